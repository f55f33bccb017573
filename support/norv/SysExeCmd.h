#ifndef NORVCPP_SYSEXECMD_H
#define NORVCPP_SYSEXECMD_H

#include <string>

namespace norvcpp {

// Runs command lines through the shell, by way of the system's command runner
// (which tests replace with a recorder).
class SysExeCmd {
public:
    SysExeCmd() = default;
    ~SysExeCmd() = default;
    // Runs `command` to its end; its exit status, negative when it could not
    // be started.
    int systemCmd(std::string const& command);
    // As systemCmd, and places what the command printed into `output`.
    int forkCmd(std::string const& command, std::string& output);
    // A pause of `seconds` on the system's clock; runs nothing. Callers use it
    // between groups of hardware writes. Zero or less returns at once.
    void wait(int seconds);
};

}  // namespace norvcpp

#endif
