/*
 * Refuses each watchdog operation with a NoSuchSvcErr from the shared signature table; none
 * returns its int, so callers get a throw instead of a status.
 */
#include "core/NullWatchdogSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullWatchdogSvc::~NullWatchdogSvc() = default;

int NullWatchdogSvc::init() {
    throwNoSuchSvc(NULL_OP_WD_INIT);
}

int NullWatchdogSvc::system_active() {
    throwNoSuchSvc(NULL_OP_WD_SYSTEM_ACTIVE);
}

// The timeout is ignored, since the call throws before using it.
int NullWatchdogSvc::enable(u_int16_t /*seconds*/) {
    throwNoSuchSvc(NULL_OP_WD_ENABLE);
}

int NullWatchdogSvc::disable() {
    throwNoSuchSvc(NULL_OP_WD_DISABLE);
}

int NullWatchdogSvc::touch(u_int16_t /*seconds*/) {
    throwNoSuchSvc(NULL_OP_WD_TOUCH);
}

int NullWatchdogSvc::reboot() {
    throwNoSuchSvc(NULL_OP_WD_REBOOT);
}

int NullWatchdogSvc::close() {
    throwNoSuchSvc(NULL_OP_WD_CLOSE);
}

}  // namespace Hal
