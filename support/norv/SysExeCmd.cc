/*
 * Forwards each command or pause to the process-wide command runner or time source; the class
 * keeps no state of its own.
 */
#include "norv/SysExeCmd.h"

#include <chrono>

#include "base/CommandRunner.h"
#include "base/TimeSource.h"

namespace norvcpp {

int SysExeCmd::systemCmd(std::string const& command) {
    return Hal::Cmd::runner().system(command);
}

int SysExeCmd::forkCmd(std::string const& command, std::string& output) {
    return Hal::Cmd::runner().fork(command, output);
}

void SysExeCmd::wait(int seconds) {
    if (seconds > 0) {
        Hal::Time::sleepFor(std::chrono::seconds(seconds));
    }
}

}  // namespace norvcpp
