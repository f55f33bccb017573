/*
 * Turns LED gets and sets into four-byte CAN commands, sent to the chassis controller on bus 2 for
 * slot 0 or to a blade's PIC on bus 1. The chassis LCD is served by stopping and starting a local
 * LCDd around an event registration with the chassis controller. lcdActive records what this
 * object last did to the daemon, and the two other flags are only stored.
 */
#include "svc/annun/K657AnnunSvc.h"

#include <sys/stat.h>

#include "base/CommandRunner.h"
#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/can/MkCanPicCmdDev.h"

namespace Hal {

namespace {

const char kSrc[] = "annun/K657AnnunSvc";

const char kLcdProgram[] = "/usr/sbin/LCDd";
const char kLcdStart[] = "/usr/sbin/LCDd -c /etc/sysconfig/lcdproc/LCDd_korvel.conf &";
const char kLcdStop[] = "killall -TERM LCDd";
const char kLcdKill[] = "killall -9 LCDd";

const uint8_t kLcdRegister = 0x21;
const uint8_t kLedSet = 0x52;
const uint8_t kLedGet = 0x53;
const uint8_t kChassisController = 0x50;
const uint8_t kBroadcast = 0x7F;
const uint16_t kMaxSlot = 8;

}  // namespace

K657AnnunSvc::K657AnnunSvc(CanPicCmdDev* bus1, CanPicCmdDev* bus2)
    : can(bus1 != nullptr ? bus1 : &canPicCmdDevBus1()), can2(bus2) {
    lcdStop(kLcdKill);
}

K657AnnunSvc::~K657AnnunSvc() = default;

CanPicCmdDev& K657AnnunSvc::bus2() {
    return can2 != nullptr ? *can2 : canPicCmdDevBus2();
}

void K657AnnunSvc::ledInit() {}

void K657AnnunSvc::ledFreq2Rate(unsigned& blink, _VoltraneLedRate_t& rate) {
    unsigned r = 0;
    // Halves until 1: blink 5 gives rate 2 (4 Hz), blink 1 gives steady, and anything from 8 up is
    // capped at 8 Hz.
    for (unsigned f = blink; f > 1 && r < LED_RATE_8HZ; f /= 2) {
        ++r;
    }
    rate = static_cast<_VoltraneLedRate_t>(r);
}

void K657AnnunSvc::ledCmd(unsigned& led, unsigned& color, _VoltraneLedRate_t& rate, unsigned& slot, unsigned&,
                          bool set, morid::CanUdp& rsp) {
    morid::CanUdp req;
    // A get, or a set to colour 0, sends state byte 0; otherwise state 1 with the colour code and
    // rate.
    if (!set || color == 0) {
        req.data[0] = static_cast<uint8_t>(led);
        req.data[1] = 0;
        req.data[2] = 3;
        req.data[3] = 0;
    } else {
        req.data[0] = static_cast<uint8_t>(led);
        req.data[1] = 1;
        req.data[2] = static_cast<uint8_t>(color);
        req.data[3] = static_cast<uint8_t>(rate);
    }
    uint8_t code = set ? kLedSet : kLedGet;
    // Blade slot 3 is addressed at 8; slot values are not bounded here, only masked.
    if (slot == 0) {
        bus2().remoteExeCmd(req, rsp, code, 4, kChassisController);
    } else {
        // The destination keeps 7 bits.
        can->remoteExeCmd(req, rsp, code, 4, static_cast<uint8_t>((4 * (slot - 1)) & 0x7F));
    }
}

void K657AnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                          uint32_t& timeout) {
    // The status LED is sent as LED number 1; every other function goes as its own value.
    unsigned number = led == LED_STATUS ? 1u : static_cast<unsigned>(led);
    // Maps green 1 to code 2, amber 2 to 3 and red 3 to 1; decodeLedResponse undoes this.
    unsigned code = color == LED_OFF ? 0 : color % 3 + 1;
    _VoltraneLedRate_t rate = LED_RATE_STEADY;
    ledFreq2Rate(blink, rate);
    morid::CanUdp rsp;
    ledCmd(number, code, rate, slot, timeout, true, rsp);
}

void K657AnnunSvc::decodeLedResponse(const morid::CanUdp& rsp, LedColor& color, uint32_t& blink) {
    unsigned code = rsp.data[1] == 1 ? rsp.data[2] : 0;
    unsigned rate = rsp.data[3];
    // Code 1 gives (2 % 3) + 1, which is red; code 2 gives green and code 3 amber. Rate 2 decodes
    // to 4 Hz.
    color = code == 0 ? LED_OFF : static_cast<LedColor>((code + 1) % 3 + 1);
    // The PICs send codes 0 to 3; a code past the word's width would shift
    // beyond it and is taken as no blinking.
    blink = rate == 0 || rate >= 32 ? 0 : 1u << rate;
}

void K657AnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                          uint32_t& timeout) {
    unsigned number = led == LED_STATUS ? 1u : static_cast<unsigned>(led);
    unsigned code = 3;
    _VoltraneLedRate_t rate = LED_RATE_STEADY;
    morid::CanUdp rsp;
    ledCmd(number, code, rate, slot, timeout, false, rsp);
    decodeLedResponse(rsp, color, blink);
}

bool K657AnnunSvc::lcdIsActive() {
    return lcdActive;
}

void K657AnnunSvc::lcdStop(const std::string& command) {
    // An empty command means the TERM stop; lcdActive is cleared whatever the command returns.
    Cmd::runner().system(command.empty() ? std::string(kLcdStop) : command);
    lcdActive = false;
}

void K657AnnunSvc::lcdStart() {
    LogDev::Ostream os;
    struct stat st;
    // Checked under the HAL root; a missing daemon is logged and leaves the LCD inactive without
    // throwing.
    if (::stat(rootedPath(kLcdProgram).c_str(), &st) != 0) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "Failed to start LCD: /usr/sbin/LCDd not found" << std::endl;
        lcdActive = false;
        return;
    }
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Starting LCDd" << std::endl;
    // The trailing & returns at once, so lcdActive is set without confirming the daemon came up.
    Cmd::runner().system(kLcdStart);
    lcdActive = true;
}

void K657AnnunSvc::lcdRegisterTo(uint16_t slot) {
    LogDev::Ostream os;
    if (slot == 0) {
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Registering LCD event to broadcast" << std::endl;
    } else {
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Registering LCD event for slot " << slot << std::endl;
    }
    if (slot > kMaxSlot) {
        throw BadParmSvcErr("lcdRegister() - unrecognized slot and non-broadcast");
    }
    morid::CanUdp req, rsp;
    // Slot 0 asks for broadcast; slot 3, for example, registers address 10.
    req.data[0] = slot == 0 ? kBroadcast : static_cast<uint8_t>(4 * (slot - 1) + 2);
    req.data[1] = 0;
    bus2().remoteCanCmd(req, rsp, kLcdRegister, 2, kChassisController, true);
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Registering LCD event succeed." << std::endl;
}

void K657AnnunSvc::lcdRegister(uint16_t slot) {
    // If the registration throws, lcdStart is never reached and lcdActive stays false.
    lcdStop(std::string());
    lcdRegisterTo(slot);
    lcdStart();
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "LCDd daemon started." << std::endl;
}

void K657AnnunSvc::lcdUnregister() {
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Shutting down LCDd" << std::endl;
    lcdStop(std::string());
}

void K657AnnunSvc::lcdToBroadcast() {
    // Stops the daemon and registers broadcast but does not restart it, so lcdIsActive reports
    // false afterwards.
    lcdUnregister();
    lcdRegisterTo(0);
}

bool K657AnnunSvc::lcdGetUserDisabled() const {
    return lcdUserDisabled;
}

void K657AnnunSvc::lcdSetUserDisabled(bool disabled) {
    lcdUserDisabled = disabled;
}

void K657AnnunSvc::fwSetUpdating(bool updating) {
    fwUpdating = updating;
}

bool K657AnnunSvc::fwGetUpdating() const {
    return fwUpdating;
}

}  // namespace Hal
