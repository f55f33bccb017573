/*
 * Simulates an I2C bus for tests, with three device models: pointer-addressed registers, a paged
 * EEPROM and a channel multiplexer. The backend calls on SimI2cBus (select, funcs, transfer,
 * smbus, rawWrite) run under the bus mutex. Every message path ends in transferLocked. It first
 * spends any armed transfer faults, then routes each message to the device attached at its address
 * or found behind a selected multiplexer channel. It calls stop() on each device reached and
 * appends the messages and result to the trace.
 */
#include "base/SimI2c.h"

#include <algorithm>
#include <utility>

namespace Hal {
namespace Hw {

SimI2cDevice::~SimI2cDevice() = default;

void SimI2cDevice::stop() {}

SimI2cDevice* SimI2cDevice::downstream(unsigned) {
    return nullptr;
}

int SimI2cRegisters::write(SimI2cMsg const& msg) {
    if (m_nak) {
        return ENXIO;
    }
    if (msg.data.empty()) {
        return 0;
    }
    // The first byte loads the pointer, and each further byte is stored and advances it, wrapping
    // as a uint8_t: {0xFE, 1, 2, 3} stores at 0xFE, 0xFF and 0x00 and leaves the pointer at 1.
    m_pointer = msg.data[0];
    for (size_t i = 1; i < msg.data.size(); ++i) {
        m_regs[m_pointer++] = msg.data[i];
    }
    return 0;
}

int SimI2cRegisters::read(SimI2cMsg& msg) {
    if (m_nak) {
        return ENXIO;
    }
    for (auto& b : msg.data) {
        b = m_regs[m_pointer++];
    }
    return 0;
}

SimI2cEeprom::SimI2cEeprom(size_t size, size_t page) : m_mem(size, 0xFF), m_page(page) {}

int SimI2cEeprom::write(SimI2cMsg const& msg) {
    std::vector<uint8_t> const& data = msg.data;
    size_t const len = data.size();
    if (len < 2) {
        // A lone address byte leaves the address half loaded; nothing to store.
        return 0;
    }
    m_addr = ((size_t(data[0]) << 8) | data[1]) % m_mem.size();
    size_t pageStart = m_addr - m_addr % m_page;
    size_t at = m_addr;
    for (size_t i = 2; i < len; ++i) {
        m_mem[at] = data[i];
        // Data wraps inside the page and m_addr stays put: with page 64 and address 0x7E, three
        // bytes land at 0x7E, 0x7F and 0x40 (page start 0x7E - 62), and a following read starts
        // again at 0x7E.
        at = pageStart + (at - pageStart + 1) % m_page;
    }
    return 0;
}

int SimI2cEeprom::read(SimI2cMsg& msg) {
    for (auto& b : msg.data) {
        // A corrupted cell reads back inverted but stays stored as written, so at() still returns
        // the true byte.
        uint8_t v = m_mem[m_addr];
        b = m_corrupt.count(m_addr) != 0 ? static_cast<uint8_t>(~v) : v;
        m_addr = (m_addr + 1) % m_mem.size();
    }
    return 0;
}

void SimI2cEeprom::load(size_t addr, std::vector<uint8_t> const& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        m_mem[(addr + i) % m_mem.size()] = bytes[i];
    }
}

void SimI2cEeprom::corrupt(size_t addr) {
    m_corrupt.insert(addr % m_mem.size());
}

int SimI2cMux::write(SimI2cMsg const& msg) {
    if (m_nak) {
        return ENXIO;
    }
    if (!msg.data.empty()) {
        // Only the last byte of a write becomes the control word; an empty write leaves the
        // channels as they were.
        m_control = msg.data.back();
    }
    return 0;
}

int SimI2cMux::read(SimI2cMsg& msg) {
    if (m_nak) {
        return ENXIO;
    }
    std::fill(msg.data.begin(), msg.data.end(), m_control);
    return 0;
}

SimI2cDevice* SimI2cMux::downstream(unsigned addr) {
    for (auto const& b : m_branches) {
        // A branch is visible only while one of its channel bits is set: control 0x05 shows
        // branches on 0x01 and 0x04, not 0x02.
        if ((b.channel & m_control) != 0) {
            if (b.addr == addr) {
                return b.dev;
            }
            if (SimI2cDevice* d = b.dev->downstream(addr)) {
                return d;
            }
        }
    }
    return nullptr;
}

void SimI2cMux::attach(uint8_t channel, unsigned addr, SimI2cDevice* dev) {
    m_branches.push_back(Branch{channel, addr, dev});
}

SimI2cBus::SimI2cBus(std::string node) : m_node(std::move(node)) {}

void SimI2cBus::attach(unsigned addr, SimI2cDevice* dev) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (dev == nullptr) {
        m_devices.erase(addr);
    } else {
        m_devices[addr] = dev;
    }
}

void SimI2cBus::setFuncs(unsigned long funcs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_funcs = funcs;
}

void SimI2cBus::failFuncs(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_funcsErr = err;
}

void SimI2cBus::failTransfers(unsigned addr, int count, int after, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[addr] = Fault{after, count, err};
}

void SimI2cBus::setBusy(unsigned addr, bool busy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (busy) {
        m_busy.insert(addr);
    } else {
        m_busy.erase(addr);
    }
}

void SimI2cBus::shortWrite(size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_short = true;
    m_shortBytes = bytes;
}

std::vector<SimI2cBus::Transfer> SimI2cBus::trace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trace;
}

void SimI2cBus::clearTrace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace.clear();
}

int SimI2cBus::select(unsigned addr, bool force) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (addr > 0x7F) {
        return EINVAL;
    }
    // A refusal set by failSelect comes before the busy check and holds even with force.
    auto refused = m_selectErr.find(addr);
    if (refused != m_selectErr.end()) {
        return refused->second;
    }
    if (!force && m_busy.count(addr) != 0) {
        return EBUSY;
    }
    return 0;
}

void SimI2cBus::failSelect(unsigned addr, int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (err == 0) {
        m_selectErr.erase(addr);
    } else {
        m_selectErr[addr] = err;
    }
}

int SimI2cBus::funcs(unsigned long& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_funcsErr != 0) {
        return m_funcsErr;
    }
    out = m_funcs;
    return 0;
}

SimI2cDevice* SimI2cBus::find(unsigned addr) {
    // A device attached at the address wins. Otherwise each attached device is asked in address
    // order for one it connects downstream, and the first answer is used. Callers hold m_mutex.
    auto it = m_devices.find(addr);
    if (it != m_devices.end()) {
        return it->second;
    }
    for (auto const& d : m_devices) {
        if (SimI2cDevice* behind = d.second->downstream(addr)) {
            return behind;
        }
    }
    return nullptr;
}

int SimI2cBus::transfer(std::vector<SimI2cMsg>& msgs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return transferLocked(msgs);
}

int SimI2cBus::transferLocked(std::vector<SimI2cMsg>& msgs) {
    int err = 0;
    // A fault switch counts each transfer once per address it touches.
    std::set<unsigned> seen;
    for (auto const& m : msgs) {
        // Repeated messages to one address are skipped, so a write-then-read to the same device
        // spends one fault count.
        if (!seen.insert(m.addr).second) {
            continue;
        }
        auto f = m_faults.find(m.addr);
        if (f == m_faults.end()) {
            continue;
        }
        // A fault lets `after` transfers through, then fails the next `count`: with after 1, count
        // 2, the first passes and the next two fail. Several faulting addresses each spend a
        // count, and the first error in message order is returned.
        if (f->second.after > 0) {
            --f->second.after;
        } else if (f->second.count > 0) {
            --f->second.count;
            if (err == 0) {
                err = f->second.err;
            }
        }
    }
    std::vector<SimI2cDevice*> took;
    for (size_t i = 0; err == 0 && i < msgs.size(); ++i) {
        SimI2cMsg& m = msgs[i];
        SimI2cDevice* dev = find(m.addr);
        if (dev == nullptr) {
            err = ENXIO;
            break;
        }
        // Each device is recorded once, even when it takes several messages or answers at several
        // addresses.
        if (std::find(took.begin(), took.end(), dev) == took.end()) {
            took.push_back(dev);
        }
        err = m.read() ? dev->read(m) : dev->write(m);
    }
    // Stop reaches every device that took a message, also after a device error; a fault error
    // reached none.
    for (SimI2cDevice* dev : took) {
        dev->stop();
    }
    m_trace.push_back(Transfer{msgs, err});
    return err;
}

int SimI2cBus::smbus(unsigned addr, bool read, uint8_t command, int size, uint16_t& data) {
    uint16_t const rd = 0x0001;
    std::vector<SimI2cMsg> msgs;
    switch (size) {
        case 1:  // byte
            msgs.push_back(read ? SimI2cMsg{addr, rd, {0}} : SimI2cMsg{addr, 0, {command}});
            break;
        case 2:  // byte data
            if (read) {
                msgs.push_back(SimI2cMsg{addr, 0, {command}});
                msgs.push_back(SimI2cMsg{addr, rd, {0}});
            } else {
                msgs.push_back(SimI2cMsg{addr, 0, {command, static_cast<uint8_t>(data)}});
            }
            break;
        case 3:  // word data
            if (read) {
                msgs.push_back(SimI2cMsg{addr, 0, {command}});
                msgs.push_back(SimI2cMsg{addr, rd, {0, 0}});
            } else {
                // Word data goes low byte first: data 0x1234 writes {command, 0x34, 0x12}.
                msgs.push_back(SimI2cMsg{
                    addr, 0, {command, static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8)}});
            }
            break;
        default:
            return EINVAL;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    int err = transferLocked(msgs);
    if (err == 0 && read) {
        std::vector<uint8_t> const& in = msgs.back().data;
        // A two-byte reply assembles low first, {0x34, 0x12} giving 0x1234; a one-byte reply
        // leaves the high byte 0.
        data = in.size() == 2 ? static_cast<uint16_t>(in[0] | (in[1] << 8)) : in[0];
    }
    return err;
}

int SimI2cBus::rawWrite(unsigned addr, uint8_t const* data, size_t len, size_t& written) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = len;
    if (m_short) {
        // The one-shot short-write fault cuts the bytes put on the bus, and written reports that
        // count: 10 bytes after shortWrite(4) write 4.
        n = std::min(len, m_shortBytes);
        m_short = false;
    }
    std::vector<SimI2cMsg> msgs{SimI2cMsg{addr, 0, std::vector<uint8_t>(data, data + n)}};
    int err = transferLocked(msgs);
    written = err == 0 ? n : 0;
    return err;
}

}  // namespace Hw
}  // namespace Hal
