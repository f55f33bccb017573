/*
 * Adds the I2C port expander to the BIOS boot-flag service. Each GPIO read or write opens a
 * multiplexer channel scope, makes one SMBus transfer with retries, and closes the scope.
 * lumoReset sends its reset sequence through writeGpio, so the multiplexer is released between
 * writes, and it turns any exception into a log line and a 0 result.
 */
#include "svc/sys/ExpanderSysSvc.h"

#include <exception>

#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2CMuxScope.h"

namespace Hal {

namespace {

char const kSite[] = "svc/sys/ExpanderSysSvc";

unsigned int const kExpanderAddr = 0x74;
int const kExpanderChannel = 4;
// One attempt and four more, a second apart.
int const kRetries = 4;

// Register 3 bit 7 is the processor's reset line: outputs set, the line
// driven low, then released.
struct GpioWrite {
    uint16_t reg;
    uint8_t value;
};
GpioWrite const kResetSequence[] = {{6, 0xFF}, {7, 0x7F}, {3, 0x7F}, {3, 0xFF}};

}  // namespace

ExpanderSysSvc::ExpanderSysSvc(NetBootFlag const& flag, int muxAddr)
    : BootFlagSysSvc(flag), gpio(HostI2cPath, kExpanderAddr), m_muxAddr(muxAddr) {}

ExpanderSysSvc::~ExpanderSysSvc() = default;

void ExpanderSysSvc::writeGpio(uint16_t reg, const uint8_t& value) {
    // The scope lives until the return, so the channel stays selected for the whole transfer,
    // retries included.
    I2CMuxScope channel(m_muxAddr, kExpanderChannel, gpio);
    gpio.smbWrite(reg, value, kRetries);
}

uint8_t ExpanderSysSvc::readGpio(uint16_t reg) {
    I2CMuxScope channel(m_muxAddr, kExpanderChannel, gpio);
    return static_cast<uint8_t>(gpio.smbRead(reg, kRetries));
}

int ExpanderSysSvc::lumoReset() {
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "LUMO Reset called" << std::endl;
    try {
        for (GpioWrite const& w : kResetSequence) {
            writeGpio(w.reg, w.value);
        }
    } catch (NoSuchSvcErr const& e) {
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "Service " << e.what() << " unavailable for this platform" << std::endl;
        return 0;
    } catch (std::exception const& e) {
        os(LOG_LVL_ERR, kSite, __LINE__, true) << "ResetReq exception: " << e.what() << std::endl;
        return 0;
    }
    return 1;
}

M637SysSvc::M637SysSvc() : ExpanderSysSvc(NetBootFlags::cmos89, 0x70) {}

CaldrixSysSvc::CaldrixSysSvc() : ExpanderSysSvc(NetBootFlags::cmos89, 0x70) {}

}  // namespace Hal
