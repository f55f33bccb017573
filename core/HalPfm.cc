/*
 * Exposes the platform identity and the hardware watchdog through C functions. The identity
 * getters only return what HalSvcs::readSystemId has cached, so they give empty strings and 0
 * until it has run, and the returned pointers point into those strings. Each watchdog function
 * runs its operation through callWatchdog. callWatchdog fetches the watchdog service, creating the
 * factory and the service on first use without platform detection, and turns every exception into
 * a log line and a result.
 */
#include <exception>

#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "core/hal_pfm.h"
#include "svc/watchdog/WatchdogSvc.h"

uint32_t pfmGetSysType(void) {
    return HalSvcs::sysType;
}
uint32_t pfmGetFamily(void) {
    return HalSvcs::sysFam;
}
uint32_t pfmGetProbeBits(void) {
    return HalSvcs::probeBits;
}
const char* pfmGetSysId(void) {
    return HalSvcs::sysId.c_str();
}
const char* pfmGetProductStr(void) {
    return HalSvcs::productStr.c_str();
}
const char* pfmGetHostId(void) {
    return HalSvcs::hostId.c_str();
}

namespace {

// What one watchdog function logs.
struct WdTexts {
    char const* suffix;        // after "Calling watchdog service for Watchdog"
    char const* notSupported;  // the service threw NoSuchSvcErr: result 0
    char const* errPrefix;     // before a standard exception's text: result 12
    char const* catchAll;      // anything else: result 12
};

// clang-format off
WdTexts const wdInit = {"Init", "hardware watchdog not supported on this platform.",
                        "HAL watchdogsvc init error: ", "HAL watchdogsvc init Unknown Exception"};
WdTexts const wdSystemActive = {"SystemActive", "hardware watchdog not supported on this platform.",
                                "HAL watchdogsvc system_active error: ",
                                "HAL watchdogsvc system_active Unknown Exception"};
WdTexts const wdEnable = {"Enable", "hardware watchdog not supported on this platform.",
                          "HAL watchdogsvc enable error: ", "HAL watchdogsvc enable Unknown Exception"};
WdTexts const wdDisable = {"Disable", "hardware watchdog not supported on this platform.",
                           "HAL watchdogsvc disable error: ", "HAL watchdogsvc disable Unknown Exception"};
WdTexts const wdTouch = {"Touch", "hardware watchdog service not supported.",
                         "HAL watchdogsvc touch error: ", "HAL watchdogsvc touch Unknown Exception"};
WdTexts const wdReboot = {"Reboot", "hardware watchdog reboot not supported.",
                          "HAL watchdogsvc reboot error: ", "HAL Unknown Exception"};
// clang-format on

int const kWdFailed = 12;

// Runs one watchdog operation and turns every exception into a log line and
// a result; nothing may cross the C interface. Only init reports device
// errors (identification failures among them) on a line of their own.
template <class Op>
int callWatchdog(WdTexts const& t, bool devErrLine, Op op) {
    // One stream serves every log line of the call.
    Hal::LogDev::Ostream os;
    try {
        // Device errors from calls other than init are rethrown. Because DevErr is a
        // std::exception, they reach the handler below, which logs errPrefix and returns 12.
        try {
            os(Hal::LOG_LVL_DEBUG, __FILE__, __LINE__, true)
                << "Calling watchdog service for Watchdog" << t.suffix << std::endl;
            // The operation's own result is returned unchanged.
            return op(HalSvcs::watchdogsvc(false));
        } catch (Hal::DevErr const& e) {
            if (!devErrLine) {
                // A bare throw rethrows the same object, so the outer handlers see its real type.
                throw;
            }
            os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true)
                << "watchdog init DEV exception: " << e.what() << std::endl;
            // The error is logged once, on this line; the outer handlers do not log it again.
            return kWdFailed;
        }
    } catch (Hal::NoSuchSvcErr const&) {
        // A platform without the service is not a failure: the result is 0, logged at NOTICE.
        os(Hal::LOG_LVL_NOTICE, __FILE__, __LINE__, true) << t.notSupported << std::endl;
        return 0;
    } catch (std::exception const& e) {
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true) << t.errPrefix << e.what() << std::endl;
        return kWdFailed;
    } catch (...) {
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true) << t.catchAll << std::endl;
        return kWdFailed;
    }
}

}  // namespace

int halWatchdogInit(void) {
    return callWatchdog(wdInit, true, [](Hal::WatchdogSvc& wd) { return wd.init(); });
}

int halWatchdogSystemActive(void) {
    return callWatchdog(wdSystemActive, false, [](Hal::WatchdogSvc& wd) { return wd.system_active(); });
}

// seconds is passed to the service as given; 0 is not treated specially here.
int halWatchdogEnable(uint16_t seconds) {
    return callWatchdog(wdEnable, false, [seconds](Hal::WatchdogSvc& wd) { return wd.enable(seconds); });
}

int halWatchdogDisable(void) {
    return callWatchdog(wdDisable, false, [](Hal::WatchdogSvc& wd) { return wd.disable(); });
}

int halWatchdogTouch(uint16_t seconds) {
    return callWatchdog(wdTouch, false, [seconds](Hal::WatchdogSvc& wd) { return wd.touch(seconds); });
}

int halWatchdogReboot(void) {
    return callWatchdog(wdReboot, false, [](Hal::WatchdogSvc& wd) { return wd.reboot(); });
}
