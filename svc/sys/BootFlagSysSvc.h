#ifndef HAL_SVC_SYS_BOOTFLAGSYSSVC_H
#define HAL_SVC_SYS_BOOTFLAGSYSSVC_H

#include <cstdint>

#include "dev/port/CMOSDev.h"
#include "svc/sys/GrubSysSvc.h"
#include "svc/sys/NetBootFlag.h"

namespace Hal {

// The system service of a board whose network-boot flag lives in the BIOS
// (NetBootFlag says where) and whose quiet boot is the boot loader's. Each
// index and data pair, and each SMI command with its mailbox read, is one
// transaction under the CMOS class lock, which every user of these ports in
// the process shares.
class BootFlagSysSvc : public GrubSysSvc {
public:
    ~BootFlagSysSvc() override;
    void setNetBoot(bool on) override;
    bool isNetBootSet() override;

    NetBootFlag const& netBootFlag() const { return m_flag; }

protected:
    // Gains the I/O ports first (CMOSIoErr when refused; nothing is left).
    explicit BootFlagSysSvc(NetBootFlag const& flag);

    // One byte of a CMOS bank; the caller holds the CMOS class lock.
    uint8_t readCmos(unsigned int indexPort, unsigned int dataPort, uint8_t index);

    CMOSDev cmos;

private:
    NetBootFlag const& m_flag;
};

}  // namespace Hal

#endif
