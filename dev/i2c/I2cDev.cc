/*
 * Drives an I2C bus device file bound to one target address through the hardware backend. The
 * constructor opens the bus and selects the address. The smb* calls all funnel into smbTransfer,
 * which holds the instance lock, retries once a second and returns only the low byte of reads.
 * write sends one raw six-byte message, and failures throw I2cFileIoErr with errno set to the
 * failure's code.
 */
#include "dev/i2c/I2cDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "base/HalRoot.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

char const i2cPrefix[] = "I2C";
char const i2cFileIo[] = "File I/O Error";

namespace {

char const kSrc[] = "I2cDev";

// Any bit of SMBus emulation: quick, byte, byte data, word data, process
// call, block write, I2C block transfers, and bit 31.
unsigned long const kSmbusEmulMask = 0x8EFF0000UL;

// Puts the failure's code in errno, then throws; callers pass the backend's code or a chosen one
// such as EIO.
[[noreturn]] void fail(int err, unsigned line, char const* detail = "") {
    errno = err;
    throw I2cFileIoErr(detail, kSrc, line);
}

}  // namespace

I2cDev::I2cDev(std::string const& path, unsigned addr) : InstLockable("I2cDev"), m_addr(addr) {
    m_fd = ::open(rootedPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        fail(errno, __LINE__);
    }
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    try {
        setaddr(addr);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

I2cDev::~I2cDev() {
    if (m_fd != -1) {
        ::close(m_fd);
    }
}

void I2cDev::setaddr(unsigned addr) {
    // m_addr is updated before the select, so it holds the new address even when the select fails.
    m_addr = addr;
    int err = Hw::backend().i2cSelect(m_fd, addr, true);
    if (err != 0) {
        fail(err, __LINE__);
    }
}

void I2cDev::smbCheckEmulMode() {
    unsigned long funcs = 0;
    int err = Hw::backend().i2cFuncs(m_fd, funcs);
    if (err != 0) {
        fail(err, __LINE__);
    }
    if ((funcs & kSmbusEmulMask) == 0) {
        // errno is left as it stands: nothing failed at the system's level.
        throw I2cFileIoErr("I2c driver does not support SMBUS emulation", kSrc, __LINE__);
    }
}

int I2cDev::smbRead(unsigned short reg, int retries) {
    return smbTransfer(Op::Read, reg, Hw::Backend::kSmbusByteData, 0, retries);
}

int I2cDev::smbReadByte(int retries) {
    return smbTransfer(Op::ReadByte, 0, Hw::Backend::kSmbusByte, 0, retries);
}

void I2cDev::smbWrite(unsigned short reg, unsigned char value, int retries) {
    smbTransfer(Op::Write, reg, Hw::Backend::kSmbusByteData, value, retries);
}

void I2cDev::smbWriteByte(unsigned char value, int retries) {
    // The byte travels in the command field of an SMBus byte transfer.
    smbTransfer(Op::WriteByte, value, Hw::Backend::kSmbusByte, 0, retries);
}

void I2cDev::smbWriteWord(unsigned char command, unsigned short word, int retries) {
    smbTransfer(Op::WriteWord, command, Hw::Backend::kSmbusWordData, word, retries);
}

int I2cDev::smbTransfer(Op op, unsigned short command, int size, unsigned short data, int retries) {
    std::lock_guard<DevMutex> lock(lock_);
    LogDev::Ostream os;
    bool const read = op == Op::Read || op == Op::ReadByte;
    for (;;) {
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << (read ? "I2C device reading from 0x" : "I2C device writing to 0x") << std::hex << m_addr;
        if (op == Op::Read || op == Op::Write) {
            os << " address 0x" << static_cast<unsigned>(command);
        }
        os << std::dec << std::endl;
        uint16_t word = data;
        int err = Hw::backend().i2cSmbus(m_fd, read, static_cast<uint8_t>(command), size, word);
        if (err == 0) {
            // Reads keep only the low byte of the returned word; writes return 0.
            return read ? word & 0xFF : 0;
        }
        // A transfer is tried retries + 1 times: with 4, up to five attempts and four one-second
        // pauses; 0 or a negative count tries once.
        if (retries < 1) {
            fail(err, __LINE__);
        }
        os(LOG_LVL_INFO, kSrc, __LINE__, true);
        if (read) {
            os << "I2C device not ready for reading, retrying";
        } else if (op == Op::WriteWord) {
            // The transfer's own return value, as the kernel call gives it.
            os << "I2C device not ready for writing (" << -1 << "), retrying";
        } else {
            os << "I2C device not ready for writing, retrying";
        }
        os << std::endl;
        // The instance lock stays held through the pause, so other callers of this device wait
        // too.
        usleep(1000000);
        --retries;
    }
}

void I2cDev::write(unsigned short reg, unsigned value) {
    std::lock_guard<DevMutex> lock(lock_);
    // Register high byte first, then the value low byte first: reg 0x1234 and value 0xAABBCCDD go
    // out as 12 34 DD CC BB AA.
    unsigned char const bytes[6] = {
        static_cast<unsigned char>(reg >> 8),    static_cast<unsigned char>(reg),
        static_cast<unsigned char>(value),       static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24),
    };
    size_t written = 0;
    int err = Hw::backend().i2cWrite(m_fd, bytes, sizeof bytes, written);
    if (err != 0) {
        fail(err, __LINE__);
    }
    if (written != sizeof bytes) {
        // A partial register write is not the write asked for.
        fail(EIO, __LINE__);
    }
}

int I2cDev::read(unsigned short) {
    std::lock_guard<DevMutex> lock(lock_);
    throw I2cFileIoErr(kSrc, __LINE__);
}

// Pauses go through the time source rather than the system sleep.
void I2cDev::usleep(long microseconds) {
    Time::sleepFor(std::chrono::microseconds(microseconds));
}

}  // namespace Hal
