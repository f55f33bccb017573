/*
 * Drives a super-I/O watchdog first through the configuration ports and then through runtime
 * ports. superio_find checks the device id, activates logical device 0x0A, reads its runtime base
 * and adds each register offset from the row to it. It then leaves configuration mode and sets the
 * pin, configuration and mode registers. init calls superio_find once the I/O privilege is
 * granted. After that, enable, touch, disable and reboot write only the count and control ports.
 */
#include "svc/watchdog/SuperIoWatchdogSvc.h"

#include <cstring>

#include "core/LogDev.h"

namespace Hal {

SuperIoWdtRow const kVoltraneWdt = {"Voltrane WDT", 0x7C, 0x8E, 0x47, 0x65, 0x66, 0x67, 0x68, 0x1D};
SuperIoWdtRow const kCaldrixWdt = {"Caldrix WDT", 0x90, 0x04, 0x36, 0x52, 0x53, 0x54, 0x55, 0x1D};

namespace {

char const kSite[] = "svc/watchdog/SuperIoWatchdogSvc";

unsigned int const kIndexPort = 0x2E;
unsigned int const kDataPort = 0x2F;
uint8_t const kEnter = 0x55;
uint8_t const kLeave = 0xAA;
uint8_t const kLogicalDevice = 0x07;
uint8_t const kDeviceId = 0x20;
uint8_t const kRevision = 0x21;
uint8_t const kActivate = 0x30;
uint8_t const kBaseHigh = 0x60;
uint8_t const kBaseLow = 0x61;
uint8_t const kWatchdogDevice = 0x0A;
uint8_t const kDeviceIdMask = 0xFC;

uint8_t const kModeValue = 0x80;
uint8_t const kForceTimeout = 4;
uint8_t const kRebootCount = 0xFF;
uint16_t const kMaxCount = 255;

// The caller passes __LINE__ so that the log names the failing site rather than this helper.
void logError(unsigned int line, char const* text) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kSite, line, true) << text << std::endl;
}

}  // namespace

SuperIoWatchdogSvc::SuperIoWatchdogSvc(char const* name, uint8_t deviceId, uint8_t pinValue, uint8_t pinReg,
                                       uint8_t modeReg, uint8_t countReg, uint8_t configReg,
                                       uint8_t controlReg, uint8_t spareReg, Hw::Backend& hw)
    : deviceId(deviceId),
      pinValue(pinValue),
      pinReg(pinReg),
      modeReg(modeReg),
      countReg(countReg),
      configReg(configReg),
      controlReg(controlReg),
      spareReg(spareReg),
      m_hw(hw) {
    if (name != nullptr) {
        std::strncpy(this->name, name, sizeof this->name - 1);
    }
    flags = 0;
    minInterval = 1;
    maxInterval = 255;
    step = 1;
}

// Passes the fields in SuperIoWdtRow's order.
SuperIoWatchdogSvc::SuperIoWatchdogSvc(SuperIoWdtRow const& row, Hw::Backend& hw)
    : SuperIoWatchdogSvc(row.name, row.deviceId, row.pinValue, row.pinReg, row.modeReg, row.countReg,
                         row.configReg, row.controlReg, row.spareReg, hw) {}

SuperIoWatchdogSvc::~SuperIoWatchdogSvc() = default;

void SuperIoWatchdogSvc::out(uint8_t value, unsigned int port) {
    m_hw.outByte(value, port);
}

uint8_t SuperIoWatchdogSvc::in(unsigned int port) {
    // Stays 0xFF if the backend does not write it.
    unsigned char value = 0xFF;
    m_hw.inByte(port, value);
    return value;
}

uint8_t SuperIoWatchdogSvc::configRead(uint8_t reg) {
    // Index first, then data: the data port answers for whichever register was last written to the
    // index port.
    out(reg, kIndexPort);
    return in(kDataPort);
}

void SuperIoWatchdogSvc::configWrite(uint8_t reg, uint8_t value) {
    out(reg, kIndexPort);
    out(value, kDataPort);
}

int SuperIoWatchdogSvc::superio_find() {
    out(kEnter, kIndexPort);
    // Only the upper six bits are compared: a read of 0x7E masks to 0x7C and matches the Voltrane
    // row.
    if ((configRead(kDeviceId) & kDeviceIdMask) != deviceId) {
        out(kLeave, kIndexPort);
        logError(__LINE__, "Super I/O chip not found");
        return -1;
    }
    // The revision is read and not used.
    configRead(kRevision);
    configWrite(kLogicalDevice, kWatchdogDevice);
    configWrite(kActivate, 1);
    uint16_t high = configRead(kBaseHigh);
    uint16_t low = configRead(kBaseLow);
    // Example: a base of 0x0A00 with the Caldrix row's count offset 0x53 puts countPort at 0x0A53.
    runtimeBase = static_cast<uint16_t>(high << 8 | low);
    modePort = static_cast<uint16_t>(runtimeBase + modeReg);
    countPort = static_cast<uint16_t>(runtimeBase + countReg);
    configPort = static_cast<uint16_t>(runtimeBase + configReg);
    controlPort = static_cast<uint16_t>(runtimeBase + controlReg);
    sparePort = static_cast<uint16_t>(runtimeBase + spareReg);
    pinPort = static_cast<uint16_t>(runtimeBase + pinReg);
    // Configuration mode is left before the runtime writes, which go to ports outside the
    // configuration pair.
    out(kLeave, kIndexPort);

    out(pinValue, pinPort);
    out(0, configPort);
    out(kModeValue, modePort);
    return 0;
}

int SuperIoWatchdogSvc::init() {
    if (initialised()) {
        return 0;
    }
    if (m_hw.iopl(3) != 0) {
        logError(__LINE__, "SuperIo watchdog iopl");
        // Unlike the other operations, which return 1, init fails with -1.
        return -1;
    }
    int found = superio_find();
    if (found == 0) {
        flags |= kInitialised;
    } else {
        // A failed search leaves the service uninitialised, so a later init searches again.
        flags &= ~kInitialised;
    }
    return found;
}

int SuperIoWatchdogSvc::system_active() {
    return 0;
}

int SuperIoWatchdogSvc::enable(u_int16_t seconds) {
    if (!initialised()) {
        return 1;
    }
    uint16_t count = seconds;
    if (count != 0) {
        roundupInterval(&count);
    }
    if (rebooting == 0) {
        // The count register holds 8 bits, so a request such as 300 is written as 255.
        if (count > kMaxCount) {
            count = kMaxCount;
        }
        out(static_cast<uint8_t>(count), countPort);
        // This update sits inside the branch, so after reboot currentInterval keeps its last
        // value.
        currentInterval = count;
    }
    flags |= kEnabled;
    return 0;
}

int SuperIoWatchdogSvc::touch(u_int16_t seconds) {
    if (!initialised()) {
        return 1;
    }
    // While disabled, touch writes nothing and still returns 0.
    if ((flags & kEnabled) != 0) {
        enable(seconds);
    }
    return 0;
}

int SuperIoWatchdogSvc::disable() {
    if (!initialised()) {
        return 1;
    }
    out(0, countPort);
    flags &= ~kEnabled;
    return 0;
}

int SuperIoWatchdogSvc::reboot() {
    if (!initialised()) {
        return 1;
    }
    // The count is set to its largest value before the forced time-out goes to the control port.
    out(kRebootCount, countPort);
    out(kForceTimeout, controlPort);
    rebooting = 1;
    return 0;
}

int SuperIoWatchdogSvc::close() {
    return 0;
}

VoltraneWatchdogSvc::VoltraneWatchdogSvc() : SuperIoWatchdogSvc(kVoltraneWdt) {}

VoltraneWatchdogSvc::~VoltraneWatchdogSvc() = default;

CaldrixWatchdogSvc::CaldrixWatchdogSvc() : SuperIoWatchdogSvc(kCaldrixWdt) {}

CaldrixWatchdogSvc::~CaldrixWatchdogSvc() = default;

}  // namespace Hal
