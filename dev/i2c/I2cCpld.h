#ifndef HAL_DEV_I2CCPLD_H
#define HAL_DEV_I2CCPLD_H

#include <string>
#include <vector>

#include "dev/i2c/CaldrixCpldInfo.h"
#include "dev/i2c/I2cCpldErr.h"
#include "dev/i2c/KivranoCpldInfo.h"
#include "dev/i2c/PendraxCpldInfo.h"
#include "dev/i2c/TKVCpldInfo.h"

namespace Hal {

class I2cDev;

// The board CPLD at 0x48 of "/dev/i2c-0", behind a multiplexer channel,
// reached register by register over SMBus. Each block holds the
// multiplexer's class lock and leaves the multiplexer at 0.
class I2cCpld {
public:
    // `path` is not used: the CPLD is always on "/dev/i2c-0". Throws the
    // I2C error when the bus cannot be opened or emulates no SMBus.
    I2cCpld(int muxAddr, std::string const& path, int channel);
    ~I2cCpld();
    I2cCpld(I2cCpld const&) = delete;
    I2cCpld& operator=(I2cCpld const&) = delete;

    // Replaces `out` with `count` registers from `offset`; returns the count.
    // Throws I2cCpldRdErr; `out` then holds the registers read so far.
    unsigned read(std::vector<unsigned char>& out, unsigned offset, int count);
    // Writes `data` to consecutive registers from `offset`; returns its size.
    // Throws I2cCpldWrErr; earlier registers stay written.
    int write(std::vector<unsigned char> const& data, unsigned offset);

    // The register block from register 0; each returns the record's size.
    unsigned read(KivranoCpldInfo& info);
    unsigned read(CaldrixCpldInfo& info);
    unsigned read(PendraxCpldInfo& info);
    unsigned read(TKVCpldInfo& info);

    // The register's value, or -1 after a logged failure.
    int cpldReadByte(unsigned short reg);
    // 0, or -1 after a logged failure.
    int cpldWriteByte(unsigned short reg, unsigned char value);

private:
    template <class Info>
    unsigned readInfo(Info& info);

    I2cDev* m_dev;
    int m_channel;
    int m_muxAddr;
};

}  // namespace Hal

#endif
