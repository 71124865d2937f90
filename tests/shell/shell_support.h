// Running the program's start-up and menu on the fake platform.
#pragma once

#include <string>
#include <vector>

#include "platform/fake.h"
#include "support/idle_keys.h"
#include "shell/startup.h"

namespace shelltest {

struct Outcome {
    bool ended = false;    // the program ended (returned or exited)
    int status = -1;
    bool waiting = false;  // it was waiting for a key when the script ran out
};

inline Outcome runTorv(std::vector<std::string> args = {"C:\\TOOLS\\TORV.EXE"}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome o;
    // The editors wait for keys by polling.
    idlekeys::reset();
    if (auto* fake = dynamic_cast<plat::FakePlatform*>(plat::installed()); fake && !fake->onEmpty)
        fake->onEmpty = idlekeys::endWhenIdle;
    try {
        o.status = shell::torvMain(static_cast<int>(args.size()), argv.data());
        o.ended = true;
    } catch (const plat::FakeExit& e) {
        o.ended = true;
        o.status = e.status;
    } catch (const plat::FakeKeysExhausted&) {
        o.waiting = true;
    }
    return o;
}

}  // namespace shelltest
