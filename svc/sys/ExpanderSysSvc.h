#ifndef HAL_SVC_SYS_EXPANDERSYSSVC_H
#define HAL_SVC_SYS_EXPANDERSYSSVC_H

#include <cstdint>

#include "dev/i2c/I2cDev.h"
#include "svc/sys/BootFlagSysSvc.h"

namespace Hal {

// The system service of the boards with an always-on management processor:
// boot flags as BootFlagSysSvc keeps them, GPIO registers of the I2C port
// expander at 0x74 on "/dev/i2c-0" behind channel 4 of a multiplexer, and
// the management processor's reset, which is bit 7 of the expander's
// register 3. Every expander access holds the multiplexer's class lock from
// selecting the channel to deselecting it, the deselection included when the
// access fails.
class ExpanderSysSvc : public BootFlagSysSvc {
public:
    ~ExpanderSysSvc() override;

    // 1 when the reset sequence went out; 0, with a log line, when a write
    // failed (the writes after it are not attempted). Never throws.
    int lumoReset() override;
    // SMBus read byte data of register `reg`, with the writes' retries.
    uint8_t readGpio(uint16_t reg) override;
    void writeGpio(uint16_t reg, const uint8_t& value) override;

protected:
    // Opens the expander after the ports are gained; a failure throws and
    // leaves nothing behind.
    ExpanderSysSvc(NetBootFlag const& flag, int muxAddr);

    I2cDev gpio;

private:
    int m_muxAddr;
};

// The M637, M363 and M728 appliances: multiplexer 0x70.
class M637SysSvc : public ExpanderSysSvc {
public:
    M637SysSvc();
};

// The K586, K651 and K916 appliances, built as the M637.
class CaldrixSysSvc : public ExpanderSysSvc {
public:
    CaldrixSysSvc();
};

}  // namespace Hal

#endif
