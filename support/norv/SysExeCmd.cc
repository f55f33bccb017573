#include "norv/SysExeCmd.h"

#include "base/CommandRunner.h"

namespace norvcpp {

int SysExeCmd::systemCmd(std::string const& command) {
    return Hal::Cmd::runner().system(command);
}

int SysExeCmd::forkCmd(std::string const& command, std::string& output) {
    return Hal::Cmd::runner().fork(command, output);
}

}  // namespace norvcpp
