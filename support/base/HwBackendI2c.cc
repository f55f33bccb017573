/*
 * Carries I2C and SMBus access for both backends. The Linux side turns each call into an i2c-dev
 * ioctl or a write() and maps a failure to its errno. The simulated side keeps a list of buses
 * keyed by node and finds the bus behind a descriptor by the file it is open on. The address
 * chosen by i2cSelect is remembered per descriptor, and later SMBus and raw-write calls use it.
 * Each simulated call other than i2cBusOf holds m_i2cMutex for its whole run.
 */
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/HwBackend.h"

namespace Hal {
namespace Hw {

// ---- Linux ----

static_assert(Backend::kI2cMsgRead == I2C_M_RD && Backend::kI2cMsgNoStart == I2C_M_NOSTART,
              "message flags pass to the kernel unchanged");
// Together with the assert above, this lets flags and sizes be copied into kernel structures
// without any mapping.
static_assert(Backend::kSmbusByte == I2C_SMBUS_BYTE && Backend::kSmbusByteData == I2C_SMBUS_BYTE_DATA &&
                  Backend::kSmbusWordData == I2C_SMBUS_WORD_DATA,
              "SMBus sizes pass to the kernel unchanged");

int LinuxBackend::i2cSelect(int fd, unsigned addr, bool force) {
    return ioctl(fd, force ? I2C_SLAVE_FORCE : I2C_SLAVE, static_cast<unsigned long>(addr)) < 0 ? errno : 0;
}

int LinuxBackend::i2cFuncs(int fd, unsigned long& funcs) {
    unsigned long word = 0;
    if (ioctl(fd, I2C_FUNCS, &word) < 0) {
        return errno;
    }
    funcs = word;
    return 0;
}

int LinuxBackend::i2cSmbus(int fd, bool read, uint8_t command, int size, uint16_t& data) {
    // Preloading the word carries the value out for a write; for a read the kernel overwrites the
    // union.
    i2c_smbus_data block{};
    block.word = data;
    i2c_smbus_ioctl_data args{};
    args.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
    args.command = command;
    args.size = static_cast<uint32_t>(size);
    args.data = &block;
    if (ioctl(fd, I2C_SMBUS, &args) < 0) {
        return errno;
    }
    if (read) {
        // Only a word transfer fills the whole word; byte sizes answer through the byte member, so
        // the high half of data becomes zero.
        data = size == kSmbusWordData ? block.word : block.byte;
    }
    return 0;
}

int LinuxBackend::i2cRdwr(int fd, I2cMsg* msgs, unsigned count) {
    // The kernel messages point at the caller's buffers, so read data lands there directly with no
    // copy back.
    std::vector<i2c_msg> kmsgs(count);
    for (unsigned i = 0; i < count; ++i) {
        kmsgs[i].addr = msgs[i].addr;
        kmsgs[i].flags = msgs[i].flags;
        kmsgs[i].len = msgs[i].len;
        kmsgs[i].buf = msgs[i].buf;
    }
    i2c_rdwr_ioctl_data args{};
    args.msgs = kmsgs.data();
    args.nmsgs = count;
    return ioctl(fd, I2C_RDWR, &args) < 0 ? errno : 0;
}

int LinuxBackend::i2cWrite(int fd, void const* data, size_t len, size_t& written) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
        written = 0;
        return errno;
    }
    // A short write is not an error; the count tells the caller how much went out.
    written = static_cast<size_t>(n);
    return 0;
}

// ---- simulated ----

SimI2cBus& SimBackend::i2cBus(std::string const& node) {
    // Buses are held by unique_ptr, so a reference handed out earlier stays valid when the vector
    // grows. A node asked for the first time gets a fresh bus.
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    for (auto& b : m_i2cBuses) {
        if (b->node() == node) {
            return *b;
        }
    }
    m_i2cBuses.push_back(std::make_unique<SimI2cBus>(node));
    return *m_i2cBuses.back();
}

unsigned SimBackend::i2cAddress(int fd) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    auto it = m_i2cSelected.find(fd);
    // A descriptor that was never selected reads as address 0.
    return it == m_i2cSelected.end() ? 0 : it->second;
}

// The bus whose node `fd` has open, compared as files so that the name it
// was opened by does not matter. Caller holds m_i2cMutex.
SimI2cBus* SimBackend::i2cBusOf(int fd) {
    struct stat open {};
    if (fstat(fd, &open) != 0) {
        return nullptr;
    }
    for (auto& b : m_i2cBuses) {
        struct stat named {};
        if (stat(b->node().c_str(), &named) == 0 && named.st_dev == open.st_dev &&
            named.st_ino == open.st_ino) {
            return b.get();
        }
    }
    return nullptr;
}

int SimBackend::i2cSelect(int fd, unsigned addr, bool force) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    if (fd < 0) {
        return EBADF;
    }
    SimI2cBus* bus = i2cBusOf(fd);
    if (bus == nullptr) {
        return ENOTTY;
    }
    int err = bus->select(addr, force);
    if (err == 0) {
        // The address is stored only when the bus accepts it, so a refused select leaves the
        // previous one in place.
        m_i2cSelected[fd] = addr;
    }
    return err;
}

int SimBackend::i2cFuncs(int fd, unsigned long& funcs) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    if (fd < 0) {
        return EBADF;
    }
    SimI2cBus* bus = i2cBusOf(fd);
    return bus == nullptr ? ENOTTY : bus->funcs(funcs);
}

int SimBackend::i2cSmbus(int fd, bool read, uint8_t command, int size, uint16_t& data) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    if (fd < 0) {
        return EBADF;
    }
    SimI2cBus* bus = i2cBusOf(fd);
    if (bus == nullptr) {
        return ENOTTY;
    }
    // operator[] gives address 0 for a descriptor that never selected one, and it adds that entry
    // to the map.
    return bus->smbus(m_i2cSelected[fd], read, command, size, data);
}

int SimBackend::i2cRdwr(int fd, I2cMsg* msgs, unsigned count) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    if (fd < 0) {
        return EBADF;
    }
    SimI2cBus* bus = i2cBusOf(fd);
    if (bus == nullptr) {
        return ENOTTY;
    }
    // Read messages start as zeroed buffers of the requested length; write messages carry a copy
    // of the caller's bytes.
    std::vector<SimI2cMsg> sim;
    for (unsigned i = 0; i < count; ++i) {
        bool read = (msgs[i].flags & kI2cMsgRead) != 0;
        sim.push_back(SimI2cMsg{msgs[i].addr, msgs[i].flags,
                                read ? std::vector<uint8_t>(msgs[i].len)
                                     : std::vector<uint8_t>(msgs[i].buf, msgs[i].buf + msgs[i].len)});
    }
    int err = bus->transfer(sim);
    // Caller buffers are filled only after a successful transfer, so on error they keep what they
    // held.
    if (err == 0) {
        for (unsigned i = 0; i < count; ++i) {
            if (sim[i].read()) {
                std::copy(sim[i].data.begin(), sim[i].data.end(), msgs[i].buf);
            }
        }
    }
    return err;
}

int SimBackend::i2cWrite(int fd, void const* data, size_t len, size_t& written) {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    // This is cleared first so that every early return reports nothing written.
    written = 0;
    if (fd < 0) {
        return EBADF;
    }
    SimI2cBus* bus = i2cBusOf(fd);
    if (bus == nullptr) {
        return ENOTTY;
    }
    return bus->rawWrite(m_i2cSelected[fd], static_cast<uint8_t const*>(data), len, written);
}

}  // namespace Hw
}  // namespace Hal
