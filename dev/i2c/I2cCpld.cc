/*
 * Reads and writes registers of the board CPLD one SMBus byte at a time while a multiplexer
 * channel is held. behindMux takes the multiplexer lock before any I2cDev transfer takes the
 * device lock, selects the channel, runs the block and restores channel 0. The record reads fill
 * fixed structs from register 0.
 */
#include "dev/i2c/I2cCpld.h"

#include <cstring>
#include <exception>
#include <mutex>

#include "core/LogDev.h"
#include "dev/i2c/I2CMux.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

namespace {

char const kSrc[] = "I2cCpld";
char const kBus[] = "/dev/i2c-0";
unsigned const kCpldAddr = 0x48;
// Four retries give up to five attempts per transfer, with a one-second pause between them.
int const kRetries = 4;

// Runs `body` with the multiplexer switched to `channel`, and switches it
// back to 0 on every way out. A failure to switch back while `body` already
// failed is dropped, so the caller sees the failure that stopped the block.
template <class Body>
void behindMux(int muxAddr, int channel, int fd, Body body) {
    I2CMux& mux = I2CMuxHolder::Instance();
    std::lock_guard<DevMutex> lock(StaticLockable<I2CMux>::lock_);
    try {
        mux.setMux(muxAddr, channel, fd, kCpldAddr);
        body();
    } catch (...) {
        try {
            mux.setMux(muxAddr, 0, fd, kCpldAddr);
        } catch (...) {
        }
        throw;
    }
    mux.setMux(muxAddr, 0, fd, kCpldAddr);
}

}  // namespace

I2cCpld::I2cCpld(int muxAddr, std::string const&, int channel)
    : m_dev(new I2cDev(kBus, kCpldAddr)), m_channel(channel), m_muxAddr(muxAddr) {
    // The destructor does not run for a constructor that throws, so the device is freed here.
    try {
        m_dev->smbCheckEmulMode();
    } catch (...) {
        delete m_dev;
        throw;
    }
}

I2cCpld::~I2cCpld() {
    delete m_dev;
}

unsigned I2cCpld::read(std::vector<unsigned char>& out, unsigned offset, int count) {
    out.clear();
    behindMux(m_muxAddr, m_channel, m_dev->fd(), [&] {
        // A count of zero or less reads nothing but still switches the multiplexer.
        out.resize(count > 0 ? static_cast<size_t>(count) : 0);
        for (size_t i = 0; i < out.size(); ++i) {
            // Register numbers are cut to 8 bits on the bus, so offset 250 with count 10 reads 250
            // to 255, then 0 to 3.
            int v = cpldReadByte(static_cast<unsigned short>(offset + i));
            if (v < 0) {
                throw I2cCpldRdErr();
            }
            out[i] = static_cast<unsigned char>(v);
        }
    });
    return static_cast<unsigned>(out.size());
}

int I2cCpld::write(std::vector<unsigned char> const& data, unsigned offset) {
    behindMux(m_muxAddr, m_channel, m_dev->fd(), [&] {
        for (size_t i = 0; i < data.size(); ++i) {
            if (cpldWriteByte(static_cast<unsigned short>(offset + i), data[i]) < 0) {
                throw I2cCpldWrErr();
            }
        }
    });
    return static_cast<int>(data.size());
}

template <class Info>
unsigned I2cCpld::readInfo(Info& info) {
    std::vector<unsigned char> regs;
    read(regs, 0, sizeof info);
    // Copies the registers raw, one per byte, as the static_assert demands.
    std::memcpy(&info, regs.data(), sizeof info);
    return sizeof info;
}

static_assert(sizeof(KivranoCpldInfo) == 16 && sizeof(CaldrixCpldInfo) == 16 &&
                  sizeof(PendraxCpldInfo) == 11 && sizeof(TKVCpldInfo) == 10,
              "CPLD records are one byte per register");

unsigned I2cCpld::read(KivranoCpldInfo& info) {
    return readInfo(info);
}

unsigned I2cCpld::read(CaldrixCpldInfo& info) {
    return readInfo(info);
}

unsigned I2cCpld::read(PendraxCpldInfo& info) {
    return readInfo(info);
}

unsigned I2cCpld::read(TKVCpldInfo& info) {
    return readInfo(info);
}

int I2cCpld::cpldReadByte(unsigned short reg) {
    try {
        // Two transactions: the register number is sent as a plain byte, then the value is read
        // back as a byte.
        m_dev->smbWriteByte(static_cast<unsigned char>(reg), kRetries);
        return m_dev->smbReadByte(kRetries);
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "CPLD read byte failed : " << e.what() << std::endl;
        return -1;
    }
}

int I2cCpld::cpldWriteByte(unsigned short reg, unsigned char value) {
    try {
        m_dev->smbWrite(reg, value, kRetries);
        return 0;
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "CPLD write byte failed : " << e.what() << std::endl;
        return -1;
    }
}

}  // namespace Hal
