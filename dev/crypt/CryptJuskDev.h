#ifndef HAL_DEV_CRYPTJUSKDEV_H
#define HAL_DEV_CRYPTJUSKDEV_H

#include <vector>

#include "dev/crypt/CryptDevErr.h"
#include "dev/crypt/CryptSpec.h"

namespace Hal {

// The secure-memory chip on the host's own I2C bus ("/dev/i2c/0"): each chip
// command is one combined transfer whose first address byte is the command.
// No lock: callers serialise their use, select-then-transfer pairs included.
class CryptJuskDev {
public:
    // Opens the bus, checks it does plain I2C and detects the chip; throws
    // (and keeps nothing open) when any of that fails.
    CryptJuskDev();
    ~CryptJuskDev();
    CryptJuskDev(const CryptJuskDev&) = delete;
    CryptJuskDev& operator=(const CryptJuskDev&) = delete;

    const ChipInfo& getInfo() const { return info_; }
    void detectChip();

    // One chip command: `len` data bytes go to the chip from `data`, or come
    // back into it (which must hold them) for the read commands.
    void execCmd(int cmd, unsigned char p1, unsigned char p2, std::vector<unsigned char>& data, unsigned char len);

    void readCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len);
    void writeCfg(std::vector<unsigned char>& data, unsigned char addr, unsigned char len);
    void readFuse(std::vector<unsigned char>& data, unsigned char len);
    void readCksum(std::vector<unsigned char>& data, unsigned char len);
    // Key set `set`'s record, attempts counter first.
    void readCrypto(int set, std::vector<unsigned char>& data);
    void selectZone(int zone, ZoneInfo& info);
    // A transfer within the selected zone, at most pageSize bytes.
    void readZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2, unsigned char len);
    // Cuts or zero-pads `data` to `len` first.
    void writeZone(std::vector<unsigned char>& data, unsigned char a1, unsigned char a2, unsigned char len);

    // Attempts counters of a key set, and of a password set's write (flag 0)
    // or read (flag 1) password.
    unsigned char getAAC(int set);
    unsigned char getPAC(int set, int readFlag);
    // One read of the byte at `addr`; a failure costs a pause before it
    // leaves, for a chip still busy with the command before.
    void ackPoll(std::vector<unsigned char>& data, int addr);
    int cnvtAttempts(unsigned char counter);
    int getAuthsLeft(int set);
    int getPwdsLeft(int set, int readFlag);
    // True when the chip took the verification (its counter reads full).
    bool verifyAuth(int set, std::vector<unsigned char>& data);
    bool verifyPwd(int set, const Passwd& pwd, int readFlag);

private:
    int fd_ = -1;
    ChipInfo info_;
    bool detected_ = false;
};

}  // namespace Hal

#endif
