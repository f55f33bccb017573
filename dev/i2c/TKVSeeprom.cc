/*
 * Drives the TKV board's EEPROM through an I2cDev, one SMBus transfer per byte written and two per
 * byte read. A byte write sends the 16-bit address and the value as one write-word transfer, then
 * waits the write cycle. A byte read loads the address pointer with a write-byte, waits, and
 * receives one byte. read() and write() run their byte loops inside onEepromChannel, which steers
 * the multiplexer to channel 4 and back to 0. write() then recomputes the checksum at 0x1FF when
 * it started at or below that address. The byte helpers log a failure and return -1, which read()
 * and write() turn into exceptions.
 */
#include "dev/i2c/TKVSeeprom.h"

#include <cstdint>
#include <exception>
#include <mutex>

#include "core/LogDev.h"
#include "dev/i2c/I2CMux.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

namespace {

char const kSrc[] = "dev/TKVSeeprom";
char const kBus[] = "/dev/i2c-0";
unsigned const kEepromAddr = 0x50;
// The multiplexer channel of the EEPROM; kMuxOff is the setting restored afterwards.
int const kEepromChannel = 4;
int const kMuxOff = 0;
// Passed to each SMBus call as its number of further attempts.
int const kRetries = 4;
// The EEPROM's write cycle, and its settling after the address is set.
long const kSettleUs = 10000;
unsigned short const kChecksumAddr = 0x1FF;
uint64_t const kAddressSpace = 0x10000;

// Runs `body` with the multiplexer on the EEPROM's channel and switches it
// back to 0, under the multiplexer's class lock, whatever `body` throws. A
// failing first switch only releases the lock.
template <class Switch, class Body>
void onEepromChannel(Switch setMux, Body body) {
    // The lock is taken before the first switch, so that the switch, the body and the switch back
    // stay together against other users of the multiplexer class lock.
    std::lock_guard<DevMutex> lock(StaticLockable<I2CMux>::lock_);
    setMux(kEepromChannel);
    try {
        body();
    } catch (...) {
        try {
            setMux(kMuxOff);
        } catch (std::exception const&) {
            // The failure that stopped the transfer is the one to report.
        }
        // Rethrows the body's own failure, even when switching back has failed too.
        throw;
    }
    setMux(kMuxOff);
}

}  // namespace

TKVSeeprom::TKVSeeprom(int mux) : i2c(new I2cDev(kBus, kEepromAddr)), muxAddr(mux) {
    // If this throws, the unique_ptr member is already built, so it closes the I2cDev.
    i2c->smbCheckEmulMode();
}

TKVSeeprom::~TKVSeeprom() = default;

void TKVSeeprom::switchMux(int control) {
    // The multiplexer holder gets this object's bus descriptor and the EEPROM address, together
    // with the requested channel.
    I2CMuxHolder::Instance().setMux(muxAddr, control, i2c->fd(), static_cast<int>(kEepromAddr));
}

int TKVSeeprom::eepromWriteByte(unsigned short addr, unsigned char value) {
    // For address 0x0123 and value 0xAB: command 0x01, word 0xAB23. SMBus sends the word low byte
    // first, giving 0x01, 0x23, 0xAB on the bus.
    try {
        // On the bus: address high byte, address low byte, value.
        i2c->smbWriteWord(static_cast<unsigned char>(addr >> 8),
                          static_cast<unsigned short>((value << 8) | (addr & 0xFF)), kRetries);
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "SEEPROM write byte failed : " << e.what() << std::endl;
        return -1;
    }
    // The settle wait follows a successful write only; a failed one returns at once.
    i2c->usleep(kSettleUs);
    return 0;
}

int TKVSeeprom::eepromReadByte(unsigned short addr) {
    try {
        // Loads the EEPROM's address pointer, then takes the byte there.
        i2c->smbWrite(static_cast<unsigned short>(addr >> 8), static_cast<unsigned char>(addr & 0xFF),
                      kRetries);
        i2c->usleep(kSettleUs);
        return i2c->smbReadByte(kRetries);
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "SEEPROM read byte failed : " << e.what() << std::endl;
        return -1;
    }
}

int TKVSeeprom::read(std::vector<unsigned char>& out, unsigned offset, int length) {
    if (length < 0) {
        throw TKVSeepromRdErr();
    }
    onEepromChannel(
        [this](int c) { switchMux(c); },
        [&] {
            out.assign(static_cast<std::size_t>(length), 0);
            for (int i = 0; i < length; ++i) {
                // The address is cut to 16 bits, so offset 0xFFFF with length 2 reads 0xFFFF and
                // then 0x0000.
                int b = eepromReadByte(static_cast<unsigned short>(offset + static_cast<unsigned>(i)));
                if (b < 0) {
                    throw TKVSeepromRdErr();
                }
                out[static_cast<std::size_t>(i)] = static_cast<unsigned char>(b);
            }
        });
    return static_cast<int>(out.size());
}

int TKVSeeprom::write(std::vector<unsigned char> const& in, unsigned offset) {
    // Summed in 64 bits: a 32-bit sum near the top of the offsets would wrap
    // round to a small one and pass.
    if (uint64_t{offset} + in.size() > kAddressSpace) {
        throw TKVSeepromWrErr();
    }
    onEepromChannel([this](int c) { switchMux(c); },
                    [&] {
                        for (std::size_t i = 0; i < in.size(); ++i) {
                            // No wrap can happen here, because the range check above capped offset
                            // plus size at 0x10000.
                            unsigned short addr = static_cast<unsigned short>(offset + i);
                            LogDev::Ostream os;
                            os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                                << "TKVSeeprom: writing 0x" << std::hex << static_cast<unsigned>(in[i])
                                << " to 0x" << addr << std::dec << std::endl;
                            if (eepromWriteByte(addr, in[i]) < 0) {
                                throw TKVSeepromWrErr();
                            }
                        }
                        // Only a write that starts at or below 0x1FF refreshes the checksum. A
                        // write from 0x1F0 of 32 bytes does, while one starting at 0x200 leaves it
                        // as it was.
                        if (offset <= kChecksumAddr && eepromUpdateChecksum() < 0) {
                            throw TKVSeepromWrErr();
                        }
                    });
    return static_cast<int>(in.size());
}

int TKVSeeprom::dataSum() {
    unsigned sum = 0;
    // Bytes 0 to 0x1FE, 511 reads. The unsigned sum reaches at most 511 × 255 = 130305, so it
    // cannot overflow.
    for (unsigned short addr = 0; addr < kChecksumAddr; ++addr) {
        int b = eepromReadByte(addr);
        if (b < 0) {
            return -1;
        }
        sum += static_cast<unsigned>(b);
    }
    // Only the low byte is kept: a sum of 0x1234 gives 0x34.
    return static_cast<int>(sum & 0xFF);
}

int TKVSeeprom::eepromUpdateChecksum() {
    int sum = dataSum();
    if (sum < 0) {
        return -1;
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "TKVSeeprom: updating checksum 0x" << std::hex << sum << std::dec << " at 0x"
        << "1ff" << std::endl;
    int r = eepromWriteByte(kChecksumAddr, static_cast<unsigned char>(sum));
    if (r < 0) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "SEEPROM update checksum failed" << std::endl;
        return r;
    }
    return 0;
}

int TKVSeeprom::eepromVerifyChecksum() {
    int sum = dataSum();
    if (sum < 0) {
        return -1;
    }
    // A failed read returns -1, which never equals a sum of 0 or more, so it also ends in the
    // invalid branch.
    int stored = eepromReadByte(kChecksumAddr);
    if (stored != sum) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "SEEPROM checksum invalid" << std::endl;
        return -1;
    }
    return sum;
}

}  // namespace Hal
