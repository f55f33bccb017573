#ifndef HAL_CORE_HALSYSEXECMD_H
#define HAL_CORE_HALSYSEXECMD_H

#include <string>

namespace Hal {

class HalSysExeCmd {
public:
    // Runs the shell command line `cmd` in a detached thread and returns at
    // once; its exit status is not reported. The caller builds the complete
    // line, output redirection included, from values it has checked.
    static void threadedSystemCmd(std::string const& cmd);
};

}  // namespace Hal

#endif
