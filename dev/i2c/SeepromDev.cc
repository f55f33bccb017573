/*
 * Opens the EEPROM's bus node, checks that the adapter does plain I2C transfers, then reads and
 * writes the chip at 0x52 in pieces, each a combined transfer that starts with the two address
 * bytes, high byte first. Both operations hold the lock shared by every SeepromDev object for the
 * whole loop, pauses included. A read takes each piece up to the next 32-byte boundary straight
 * into the caller's vector. A write sends at most 30 bytes inside one 64-byte page, pauses, reads
 * the same range back and compares it.
 */
#include "dev/i2c/SeepromDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/HalRoot.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

// The single lock behind every SeepromDev object, defined here with its name.
template <>
DevMutex StaticLockable<SeepromDev>::lock_("SeepromDev");

namespace {

char const kSrc[] = "SeepromDev";
uint16_t const kAddr = 0x52;
// The bit of the adapter's function mask that the constructor requires.
unsigned long const kFuncI2c = 0x1;
// 65536 addresses: a range may end exactly at kSpace, so offset 0xFFFF with count 1 passes.
uint64_t const kSpace = 0x10000;
// The chip needs this long after a piece before it answers again.
auto const kPause = std::chrono::microseconds(10000);

}  // namespace

SeepromDev::SeepromDev(std::string const& path) {
    m_fd = ::open(rootedPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd == -1) {
        throw SeepromOpenErr();
    }
    unsigned long funcs = 0;
    // The descriptor is closed here before throwing, since a constructor that throws never runs
    // the destructor.
    if (Hw::backend().i2cFuncs(m_fd, funcs) != 0 || (funcs & kFuncI2c) == 0) {
        ::close(m_fd);
        m_fd = -1;
        throw SeepromIoctlErr();
    }
}

SeepromDev::~SeepromDev() {
    if (m_fd != -1) {
        ::close(m_fd);
    }
}

unsigned SeepromDev::read(std::vector<unsigned char>& out, unsigned offset, int count) {
    std::lock_guard<DevMutex> lock(lock_);
    // The end is computed wide: a 16-bit end would wrap and read nothing.
    if (count < 0 || uint64_t(offset) + uint64_t(count) > kSpace) {
        throw SeepromRdErr();
    }
    // The vector is sized first; each piece then reads straight into its own slice through
    // msgs[1].buf.
    out.assign(static_cast<size_t>(count), 0);
    uint8_t addrBytes[2];
    Hw::Backend::I2cMsg msgs[2] = {
        {kAddr, 0, 2, addrBytes},
        {kAddr, Hw::Backend::kI2cMsgRead, 0, nullptr},
    };
    unsigned const end = offset + static_cast<unsigned>(count);
    size_t pos = 0;
    for (unsigned addr = offset; addr < end;) {
        // Pieces stop at 32-byte boundaries: offset 30 with count 10 gives a piece of 2 (30 to
        // 31), then one of 8 (32 to 39).
        unsigned piece = std::min(32 - addr % 32, end - addr);
        addrBytes[0] = static_cast<uint8_t>(addr >> 8);
        addrBytes[1] = static_cast<uint8_t>(addr);
        msgs[1].len = static_cast<uint16_t>(piece);
        msgs[1].buf = out.data() + pos;
        // The pause comes before every transfer, the first one included.
        Time::sleepFor(kPause);
        if (Hw::backend().i2cRdwr(m_fd, msgs, 2) != 0) {
            throw SeepromRdErr();
        }
        addr += piece;
        pos += piece;
    }
    return static_cast<unsigned>(out.size());
}

int SeepromDev::write(std::vector<unsigned char> const& data, unsigned offset) {
    std::lock_guard<DevMutex> lock(lock_);
    // As for read: a wrapped end would write nothing and report success.
    if (uint64_t(offset) + data.size() > kSpace) {
        throw SeepromWrErr();
    }
    // Two address bytes plus at most 30 data bytes; `back` receives the piece read back.
    uint8_t buf[33];
    uint8_t back[30];
    Hw::Backend::I2cMsg msgs[2] = {
        {kAddr, 0, 0, buf},
        {kAddr, Hw::Backend::kI2cMsgRead, 0, back},
    };
    unsigned const end = offset + static_cast<unsigned>(data.size());
    size_t pos = 0;
    for (unsigned addr = offset; addr < end;) {
        // At most 30 bytes, and never across a 64-byte page.
        unsigned inPage = addr % 64;
        // From offset 0 with 100 bytes, the pieces are 30 (0 to 29), 30 (inPage 30), 4 (inPage 60,
        // up to the page end at 64), then 30 from 64, and so on.
        unsigned piece = std::min(inPage <= 33 ? 30u : 64 - inPage, end - addr);
        buf[0] = static_cast<uint8_t>(addr >> 8);
        buf[1] = static_cast<uint8_t>(addr);
        std::copy(data.begin() + pos, data.begin() + pos + piece, buf + 2);
        msgs[0].len = static_cast<uint16_t>(piece + 2);
        // Only the write message goes out here. msgs[0] is then cut to its two address bytes, so
        // the second transfer reads back from the same address.
        if (Hw::backend().i2cRdwr(m_fd, msgs, 1) != 0) {
            throw SeepromWrErr();
        }
        msgs[0].len = 2;
        msgs[1].len = static_cast<uint16_t>(piece);
        Time::sleepFor(kPause);
        if (Hw::backend().i2cRdwr(m_fd, msgs, 2) != 0) {
            throw SeepromWrErr();
        }
        // A mismatch is logged with its address and throws; the pieces before it stay written.
        if (!std::equal(back, back + piece, buf + 2)) {
            LogDev::Ostream os;
            os(LOG_LVL_ERR, kSrc, __LINE__, true)
                << "Seeprom Write verify failed at addr:0x" << std::hex << addr << std::flush;
            throw SeepromWrErr();
        }
        addr += piece;
        pos += piece;
    }
    return static_cast<int>(data.size());
}

}  // namespace Hal
