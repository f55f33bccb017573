#ifndef HAL_SVC_SYS_K657CRYPTSYSSVC_H
#define HAL_SVC_SYS_K657CRYPTSYSSVC_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DevMutex.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/crypt/CryptCanDev.h"
#include "svc/sys/K657SysSvc.h"

namespace Hal {

// A K657 blade's non-volatile areas in a secure-memory chip behind the PIC
// at 0x54, laid out as for CryptSysSvc. The blade has no way yet to detect
// the chip, so detectCryptChip() answers false and the non-volatile
// operations leave their arguments as they were.
class K657CryptSysSvc : public K657SysSvc {
public:
    // `pic` is shared and outlives the service.
    explicit K657CryptSysSvc(CanPicCmdDev& pic = canPicCmdDevBus1());
    ~K657CryptSysSvc() override;

    void readNvAppInfo(int offset, std::vector<uint8_t>& data, int length) override;
    void getNvAppInfo(NvAppInfo& info) override;
    void readNvSysInfo(int offset, std::vector<uint8_t>& data, int length) override;
    using SysSvc::writeNvAppInfo;
    void writeNvAppInfo(int offset, std::vector<uint8_t>& data, int length);

    bool detectCryptChip() { return detected; }

    static DevMutex lock_;

private:
    // Kept for the chip detection the blade does not have yet.
    [[maybe_unused]] CanPicCmdDev& canPic;
    [[maybe_unused]] uint8_t picAddr = 0x54;
    std::unique_ptr<CryptCanDev> chip;
    bool detected = false;
};

}  // namespace Hal

#endif
