#ifndef HAL_DEV_CRYPTCANDEV_H
#define HAL_DEV_CRYPTCANDEV_H

#include <vector>

#include "dev/can/CanPicCmdDev.h"
#include "dev/crypt/CryptDevErr.h"
#include "dev/crypt/CryptSpec.h"

namespace Hal {

// The secure-memory chip on the I2C bus behind a CAN PIC: each chip command
// is spelled out as single-byte PIC commands, under the command device's lock
// and with the PIC's bus locked for this host from start to stop. A select
// followed by a transfer is still two commands; the caller serialises them.
class CryptCanDev {
public:
    // `pic` must outlive the accessor. Detects the chip.
    CryptCanDev(CanPicCmdDev& pic, unsigned char picId);
    CryptCanDev(const CryptCanDev&) = delete;
    CryptCanDev& operator=(const CryptCanDev&) = delete;

    const ChipInfo& getInfo() const { return info_; }
    void detectChip();

    // One chip command; `toChip` sends the first `len` bytes of `data`,
    // otherwise `len` bytes come back into it. Either way `data` must hold
    // `len` bytes.
    void execCmd(int cmd, unsigned char p1, unsigned char p2, std::vector<unsigned char>& data, unsigned char len,
                 bool toChip);

    void readCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len);
    void writeCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len);
    void readFuse(std::vector<unsigned char>& data, unsigned char len);
    void readCksum(std::vector<unsigned char>& data, unsigned char len);
    void readCrypto(int set, std::vector<unsigned char>& data);
    void selectZone(int zone, ZoneInfo& info);
    void readZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2, unsigned char len);
    // Sends the first `len` bytes of `data`, which is left as it is.
    void writeZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2, unsigned char len);

private:
    bool detected_ = false;
    ChipInfo info_;
    CanPicCmdDev& pic_;
    unsigned char picId_;
};

}  // namespace Hal

#endif
