/*
 * Reads and sets a blade's front-panel LEDs by exchanging LOP packets with the lights-out
 * processor, addressed to the node for the blade's slot and encoded and decoded with LopLed. The
 * USB LCD is managed through two flags: lcdPresent follows the module's link as lcdAvailable last
 * saw it, and lcdRunning records whether the daemon's last start succeeded. lcdAvailable and the
 * registration calls decide from these flags whether to call lcdStart, lcdStop or lcdRestart,
 * which run the start and stop commands and update lcdRunning.
 */
#include "svc/annun/UlvarethAnnunSvc.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "dev/lop/LopDevErr.h"
#include "dev/sock/LopUdp.h"
#include "norv/SysExeCmd.h"
#include "svc/annun/LopLed.h"

namespace Hal {

char const ulvarethAnnunSvc[] = "UlvarethAnnunciator Service";
char const ulvarethAnnunSvcBadReplyPkt[] = "UlvarethAnnunciator Reply Pkt Error: ";

namespace {

char const kSite[] = "svc/annun/UlvarethAnnunSvc";

uint8_t const kGet = 1;
uint8_t const kSet = 2;
uint16_t const kLedDataSize = 3;

char const kLcdDaemon[] = "/usr/sbin/LCDd";
char const kLcdStart[] = "/usr/sbin/LCDd -c /etc/sysconfig/lcdproc/LCDd_ulvareth.conf &";
char const kLcdStop[] = "killall -TERM LCDd";
char const kLcdLink[] = "/dev/usb-lcd";

// The LED's object, or 0 for a selector the blade does not have.
uint16_t objectOf(uint32_t led) {
    // The status selector and its alternative both reach object 59.
    switch (led) {
        case LED_STATUS:
        case LED_STATUS_ALT:
            return 59;
        case LED_ALARM:
            return 60;
        case LED_PRIMARY:
            return 57;
        case LED_SECONDARY:
            return 58;
        default:
            return 0;
    }
}

// Sets the level, site and line on the stream and hands it back, so one stream can carry several
// log lines.
LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

void logLine(LogLevel level, unsigned int line, char const* text) {
    LogDev::Ostream os;
    at(os, level, line) << text << std::endl;
}

// The blade's node: its slot counted from 0.
morid::LopUdp ledRequest(uint8_t action, uint16_t objId, uint32_t slot) {
    morid::LopUdp req;
    req.action = action;
    req.obj_id = objId;
    req.sub_obj = 0;
    // Slot 1 becomes node 0; callers drop slot 0 first, since it would wrap to node 255.
    req.slot_id = static_cast<uint8_t>(slot - 1);
    return req;
}

}  // namespace

UlvarethAnnunSvc::UlvarethAnnunSvc(LopCmdDev& lop) : lop(lop) {}

UlvarethAnnunSvc::~UlvarethAnnunSvc() = default;

void UlvarethAnnunSvc::ledInit() {}

void UlvarethAnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot, uint32_t&) {
    LogDev::Ostream os;
    at(os, LOG_LVL_DEBUG, __LINE__) << "UlvarethAnnunSvc::ledSet: lednum " << led << " color " << color
                                    << " blink " << blink << " blade " << slot << std::endl;
    // Checked after the debug log, so ignored calls are still logged.
    if (slot == 0) {
        return;
    }
    morid::LopUdp req = ledRequest(kSet, objectOf(led), slot);
    if (req.obj_id == 0) {
        throw BadParmSvcErr("ledSet: unrecognized led object id");
    }
    if (!LopLed::setData(color, blink, req.payload)) {
        throw BadParmSvcErr("ledSet: unrecognized led color");
    }
    // Set only once setData has filled the three payload bytes; a get request leaves len as
    // constructed.
    req.len = kLedDataSize;
    std::vector<unsigned char> request = req.encode();
    std::vector<unsigned char> reply;
    try {
        lop.sendLopCmd(request, reply);
    } catch (LopDevErr const& e) {
        at(os, LOG_LVL_WARNING, __LINE__) << "ledSet error: " << e.what() << std::endl;
    } catch (std::exception const& e) {
        at(os, LOG_LVL_WARNING, __LINE__) << "ledSet exception: " << e.what() << std::endl;
    }
}

void UlvarethAnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot, uint32_t&) {
    if (slot == 0) {
        return;
    }
    morid::LopUdp req = ledRequest(kGet, objectOf(led), slot);
    if (req.obj_id == 0) {
        throw BadParmSvcErr("ledGet: unrecognized led object id");
    }
    LogDev::Ostream os;
    try {
        std::vector<unsigned char> request = req.encode();
        std::vector<unsigned char> reply;
        lop.sendLopCmd(request, reply);
        // The request's own node and object are expected back, so a reply for another blade or LED
        // is rejected.
        char const* fault = LopLed::decodeReply(reply, req.slot_id, req.obj_id, color, blink);
        if (fault != nullptr) {
            throw UlvarethAnnunReplyErr(fault);
        }
        at(os, LOG_LVL_DEBUG, __LINE__) << "UlvarethAnnunSvc::ledGet: lednum " << led << " color " << color
                                        << " blink " << blink << " blade " << slot << std::endl;
    } catch (LopDevErr const& e) {
        at(os, LOG_LVL_WARNING, __LINE__) << "ledGet error: " << e.what() << std::endl;
    } catch (std::exception const& e) {
        at(os, LOG_LVL_WARNING, __LINE__) << "ledGet exception: " << e.what() << std::endl;
    }
}

bool UlvarethAnnunSvc::lcdIsActive() {
    return lcdRunning && lcdPresent;
}

void UlvarethAnnunSvc::lcdStart() {
    struct stat st;
    // Without the daemon binary nothing is run, and the daemon is counted as stopped.
    if (::stat(rootedPath(kLcdDaemon).c_str(), &st) != 0) {
        logLine(LOG_LVL_ERR, __LINE__, "Failed to start LCD: /usr/sbin/LCDd not found");
        lcdRunning = false;
        return;
    }
    // lcdRunning follows only the command's zero return; lcdStart does not look at lcdRunning
    // first, so its callers check it.
    if (norvcpp::SysExeCmd().systemCmd(kLcdStart) == 0) {
        lcdRunning = true;
        logLine(LOG_LVL_INFO, __LINE__, "LCDd daemon started");
    } else {
        lcdRunning = false;
        logLine(LOG_LVL_ERR, __LINE__, "Failed to start LCDd daemon");
    }
}

void UlvarethAnnunSvc::lcdStop() {
    if (!lcdRunning) {
        return;
    }
    // killall signals every process named LCDd, not only one this service started.
    if (norvcpp::SysExeCmd().systemCmd(kLcdStop) == 0) {
        lcdRunning = false;
        logLine(LOG_LVL_INFO, __LINE__, "LCDd daemon stopped");
    } else {
        logLine(LOG_LVL_ERR, __LINE__, "Failed to stop LCDd daemon");
    }
}

void UlvarethAnnunSvc::lcdRestart() {
    lcdStop();
    // The pause runs even when the stop failed, and the start is tried regardless.
    Time::sleepFor(std::chrono::seconds(1));
    lcdStart();
}

bool UlvarethAnnunSvc::lcdAvailable() {
    // The link itself: a dangling one still means the module was seen.
    struct stat st;
    // A missing link means the module is gone, so lcdPresent is cleared and the daemon is stopped.
    if (::lstat(rootedPath(kLcdLink).c_str(), &st) != 0) {
        logLine(LOG_LVL_DEBUG, __LINE__, "No USB LCD module is plugged in.");
        lcdPresent = false;
        lcdStop();
        return false;
    }
    logLine(LOG_LVL_DEBUG, __LINE__, "USB LCD module is plugged in.");
    // Example: a module pulled and re-plugged between checks recreates the link with a new change
    // time, so a running daemon is restarted; on the first sighting lcdPresent is false, so only
    // the time is recorded.
    bool moved = st.st_ctim.tv_sec != lcdChangeTime.tv_sec || st.st_ctim.tv_nsec != lcdChangeTime.tv_nsec;
    if (lcdPresent && lcdRunning && moved) {
        logLine(LOG_LVL_DEBUG, __LINE__, "USB LCD module moved since last check");
        lcdRestart();
    }
    lcdPresent = true;
    lcdChangeTime = st.st_ctim;
    return true;
}

void UlvarethAnnunSvc::lcdRegister(uint16_t) {
    // The slot is ignored. A missing module only makes sure the daemon is stopped, while a present
    // one with no daemon gets a stop, a pause and a start.
    if (!lcdPresent) {
        lcdStop();
    } else if (!lcdRunning) {
        lcdRestart();
    }
}

void UlvarethAnnunSvc::lcdUnregister() {
    if (lcdPresent) {
        logLine(LOG_LVL_INFO, __LINE__, "Shutting down LCDd");
        lcdStop();
    }
}

void UlvarethAnnunSvc::lcdToBroadcast() {
    if (lcdPresent) {
        logLine(LOG_LVL_NOTICE, __LINE__, "LCD function disabled at user request");
        // lcdUnregister checks lcdPresent again and stops the daemon; the user-disabled flag is
        // left as it is.
        lcdUnregister();
    }
}

bool UlvarethAnnunSvc::lcdGetUserDisabled() const {
    return userDisabled;
}

void UlvarethAnnunSvc::lcdSetUserDisabled(bool disabled) {
    userDisabled = disabled;
}

void UlvarethAnnunSvc::fwSetUpdating(bool updating) {
    fwUpdating = updating;
}

bool UlvarethAnnunSvc::fwGetUpdating() const {
    return fwUpdating;
}

}  // namespace Hal
