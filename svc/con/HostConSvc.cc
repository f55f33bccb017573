#include "svc/con/HostConSvc.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

char const kConsole[] = "/dev/ttyS0";

std::string const kGettyRestart = "/usr/bin/killall -q agetty";
// SIGHUP to every bash whose process-list line names the console.
std::string const kShellHangUp =
    "/bin/kill -HUP `/bin/ps -A | /bin/grep ttyS0 | /bin/grep -v grep | /bin/grep bash | "
    "/bin/awk '{print $1}'` >/dev/null 2>&1";

}  // namespace

HostConSvc::HostConSvc() : tty(kConsole), ttyLock("HostConSvc") {}

HostConSvc::~HostConSvc() = default;

BAUD HostConSvc::getBaud() {
    return tty.getBaud();
}

void HostConSvc::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(ttyLock);
    setTty(baud);
}

void HostConSvc::setTty(BAUD baud) {
    if (tty.getBaud() == baud) {
        return;
    }
    tty.setBaud(baud);
    ::sync();
    // Both are best effort: a getty or shell that survives keeps the old
    // speed until it is restarted some other way, and the line is set anyway.
    norvcpp::SysExeCmd cmd;
    std::string output;
    cmd.forkCmd(kGettyRestart, output);
    cmd.systemCmd(kShellHangUp);
}

}  // namespace Hal
