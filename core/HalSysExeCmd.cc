/*
 * Runs a shell command off the calling thread by wrapping it in a ThreadedAction task whose run()
 * hands the stored line to SysExeCmd::systemCmd.
 */
#include "core/HalSysExeCmd.h"

#include "core/ThreadedAction.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

class SysExeCmdAction : public ThreadedAction::Task {
public:
    // Copies the line so the task keeps its own command, whatever becomes of the caller's string.
    explicit SysExeCmdAction(std::string const& cmd) : m_cmd(cmd) {}
    void run() override { m_exe.systemCmd(m_cmd); }

private:
    std::string m_cmd;
    norvcpp::SysExeCmd m_exe;
};

}  // namespace

void HalSysExeCmd::threadedSystemCmd(std::string const& cmd) {
    ThreadedAction().run(new SysExeCmdAction(cmd));
}

}  // namespace Hal
