#ifndef HAL_DEV_TKVSEEPROM_H
#define HAL_DEV_TKVSEEPROM_H

#include <memory>
#include <vector>

#include "dev/i2c/TKVSeepromErr.h"

namespace Hal {

class I2cDev;

// The management board's serial EEPROM at 0x50 on "/dev/i2c-0", behind
// channel 4 of a multiplexer. Byte by byte over SMBus: bytes 0 to 510 are
// data and byte 511 holds their sum modulo 256, which every write that
// starts in that region brings up to date. read() and write() switch the
// multiplexer to the EEPROM and back to 0 under the multiplexer's class
// lock, on every path; the byte and checksum operations use the bus as it
// stands, for callers that hold that lock themselves. Reads and writes are
// virtual, so that a store can be handed a device of another kind.
class TKVSeeprom {
public:
    // Throws the I2cDev errors when the bus cannot be opened or offers no
    // SMBus transfers.
    explicit TKVSeeprom(int muxAddr);
    virtual ~TKVSeeprom();
    TKVSeeprom(TKVSeeprom const&) = delete;
    TKVSeeprom& operator=(TKVSeeprom const&) = delete;

    // 0, or -1 (with an error line) when the transfer failed.
    int eepromWriteByte(unsigned short addr, unsigned char value);
    // The byte, or -1 (with an error line) when a transfer failed.
    int eepromReadByte(unsigned short addr);

    // `out` becomes `length` bytes from `offset` on, the address wrapping
    // from 0xFFFF to 0; returns the count. Throws TKVSeepromRdErr, before
    // the bus is touched for a negative length.
    virtual int read(std::vector<unsigned char>& out, unsigned offset, int length);
    // Writes `in` from `offset` on; returns its size. A range past 0xFFFF is
    // refused with TKVSeepromWrErr before anything is written: wrapping would
    // land in the checksummed region behind the checksum's back. A failed
    // byte throws TKVSeepromWrErr with the bytes before it written and the
    // checksum not updated.
    virtual int write(std::vector<unsigned char> const& in, unsigned offset);

    // The checksum (0 to 255) when byte 511 holds it, else -1.
    int eepromVerifyChecksum();
    // 0 once byte 511 holds the checksum of bytes 0 to 510, else -1.
    int eepromUpdateChecksum();

private:
    // The sum of bytes 0 to 510 modulo 256, or -1 when a read fails.
    int dataSum();
    void switchMux(int control);

    std::unique_ptr<I2cDev> i2c;
    int muxAddr;
};

}  // namespace Hal

#endif
