// The help viewer.
#pragma once

namespace viewers {

// Shows the help window at the topic; returns when the user closes it.
void showHelp(const char* topic);

}  // namespace viewers
