// Running the program's start-up and menu on the fake platform.
#pragma once

#include <string>
#include <vector>

#include "platform/fake.h"
#include "shell/startup.h"

namespace shelltest {

namespace detail {
inline long idlePolls = 0;
// The editors wait for keys by polling (their key bars follow the Shift
// key); once the script is used up, a long run of empty polls counts as
// waiting for a key.
inline bool endWhenIdle(plat::FakePlatform&) {
    if (++idlePolls > 20000) throw plat::FakeKeysExhausted{};
    return false;
}
}  // namespace detail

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
    detail::idlePolls = 0;
    if (auto* fake = dynamic_cast<plat::FakePlatform*>(plat::installed()); fake && !fake->onEmpty)
        fake->onEmpty = detail::endWhenIdle;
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
