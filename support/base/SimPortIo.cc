/*
 * Simulates x86 port I/O for tests. SimPortSpace checks each access against a per-port ioperm
 * bitmap and the iopl level, then hands granted accesses to the most recently plugged PortModel
 * covering the start port. Every access, granted or not, is appended to a trace and passed to the
 * observer, all under one mutex. The PortModel defaults split word and dword accesses into byte
 * accesses, so most models implement only inByte and outByte. SimBoardPorts builds the standard
 * device set and plugs it into a space.
 */
#include "base/SimPortIo.h"

#include <algorithm>
#include <cerrno>

namespace Hal {
namespace Hw {

PortModel::~PortModel() = default;

unsigned short PortModel::inWord(unsigned int port) {
    // Low byte from `port`, high byte from `port + 1`: bytes 0x34 and 0x12 give 0x1234.
    return static_cast<unsigned short>(inByte(port) | (inByte(port + 1) << 8));
}

void PortModel::outWord(unsigned short value, unsigned int port) {
    outByte(static_cast<unsigned char>(value), port);
    outByte(static_cast<unsigned char>(value >> 8), port + 1);
}

unsigned int PortModel::inDword(unsigned int port) {
    unsigned int value = 0;
    for (unsigned int i = 0; i < 4; ++i) {
        // Byte i comes from port + i and fills bits 8*i up, so the lowest port gives the least
        // significant byte.
        value |= static_cast<unsigned int>(inByte(port + i)) << (8 * i);
    }
    return value;
}

void PortModel::outDword(unsigned int value, unsigned int port) {
    for (unsigned int i = 0; i < 4; ++i) {
        outByte(static_cast<unsigned char>(value >> (8 * i)), port + i);
    }
}

int SimPortSpace::ioperm(unsigned long from, unsigned long count, int on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Subtracting instead of adding keeps from + count from overflowing. For example, from 0xFFFF
    // with count 2 fails because 2 > 1. from == kPorts with count 0 passes and changes nothing.
    if (from > kPorts || count > kPorts - from) {
        return EINVAL;
    }
    // A refusal switch only blocks opening ports; closing them always succeeds. Errors are
    // returned as positive errno values, not -1.
    if (on != 0 && m_iopermErr != 0) {
        return m_iopermErr;
    }
    std::fill(m_perm.begin() + static_cast<long>(from), m_perm.begin() + static_cast<long>(from + count),
              on != 0);
    return 0;
}

int SimPortSpace::iopl(int level) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (level < 0 || level > 3) {
        return EINVAL;
    }
    // Lowering the level needs no privilege, as with the kernel.
    if (level > m_level && m_ioplErr != 0) {
        return m_ioplErr;
    }
    // Lowering the level, or setting the same level, never consults m_ioplErr.
    m_level = level;
    return 0;
}

bool SimPortSpace::allowed(unsigned int port, unsigned int width) const {
    // Every byte of a multi-byte access must lie inside the space; a dword at 0xFFFE fails because
    // 4 > 2.
    if (port >= kPorts || width > kPorts - port) {
        return false;
    }
    // Levels 1 and 2 grant nothing extra. Below level 3, every byte needs its own ioperm bit, so a
    // word access at 0x70 with only 0x70 opened is refused.
    if (m_level == 3) {
        return true;
    }
    for (unsigned int i = 0; i < width; ++i) {
        if (!m_perm[port + i]) {
            return false;
        }
    }
    return true;
}

PortModel* SimPortSpace::modelAt(unsigned int port) const {
    // Newest slot first, so a later plug shadows an earlier one on shared ports. `port - first <
    // count` avoids overflowing first + count. Only the start port picks the model, and that model
    // then serves every byte of the access.
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        if (port >= it->first && port - it->first < it->count) {
            return it->model.get();
        }
    }
    return nullptr;
}

// Called only from access(), with m_mutex already held. The observer therefore runs under the
// lock.
void SimPortSpace::record(bool out, unsigned int width, unsigned int port, unsigned int value, bool ok) {
    if (!ok) {
        ++m_outside;
    }
    m_trace.push_back(PortAccess{out, width, port, value, ok, Time::now()});
    if (m_observer) {
        m_observer(m_trace.back());
    }
}

void SimPortSpace::observe(std::function<void(PortAccess const&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(hook);
}

int SimPortSpace::access(bool out, unsigned int width, unsigned int port, unsigned int& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A refused access gets no model, so its read floats high and its write is dropped. It is
    // still traced, and it returns EPERM.
    bool ok = allowed(port, width);
    PortModel* m = ok ? modelAt(port) : nullptr;
    if (out) {
        if (m != nullptr) {
            if (width == 1) {
                m->outByte(static_cast<unsigned char>(value), port);
            } else if (width == 2) {
                m->outWord(static_cast<unsigned short>(value), port);
            } else {
                m->outDword(value, port);
            }
        }
    } else if (m == nullptr) {
        // Nothing drives the lines: they float high.
        value = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    } else if (width == 1) {
        value = m->inByte(port);
    } else if (width == 2) {
        value = m->inWord(port);
    } else {
        value = m->inDword(port);
    }
    // Tracing happens after the model ran, so a read's entry holds the value it returned.
    record(out, width, port, value, ok);
    return ok ? 0 : EPERM;
}

int SimPortSpace::inByte(unsigned int port, unsigned char& value) {
    unsigned int v = 0;
    // The byte and word wrappers widen to unsigned int and narrow back afterwards. On EPERM the
    // caller still receives all ones.
    int err = access(false, 1, port, v);
    value = static_cast<unsigned char>(v);
    return err;
}

int SimPortSpace::outByte(unsigned char value, unsigned int port) {
    unsigned int v = value;
    return access(true, 1, port, v);
}

int SimPortSpace::inWord(unsigned int port, unsigned short& value) {
    unsigned int v = 0;
    int err = access(false, 2, port, v);
    value = static_cast<unsigned short>(v);
    return err;
}

int SimPortSpace::outWord(unsigned short value, unsigned int port) {
    unsigned int v = value;
    return access(true, 2, port, v);
}

int SimPortSpace::inDword(unsigned int port, unsigned int& value) {
    // The caller's own value is passed through directly, so it is overwritten even when the access
    // is refused.
    return access(false, 4, port, value);
}

int SimPortSpace::outDword(unsigned int value, unsigned int port) {
    return access(true, 4, port, value);
}

void SimPortSpace::plug(unsigned int first, unsigned int count, std::shared_ptr<PortModel> model) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Slots are appended without any overlap check. The space shares ownership of the model with
    // the caller.
    m_slots.push_back(Slot{first, count, std::move(model)});
}

void SimPortSpace::unplug(PortModel const* model) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removes every slot holding this model, compared by pointer, which frees any ports it
    // shadowed.
    m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(),
                                 [model](Slot const& s) { return s.model.get() == model; }),
                  m_slots.end());
}

void SimPortSpace::refuseIoperm(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_iopermErr = err;
}

void SimPortSpace::refuseIopl(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ioplErr = err;
}

bool SimPortSpace::granted(unsigned int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return allowed(port, 1);
}

int SimPortSpace::privilegeLevel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_level;
}

int SimPortSpace::outsideGrant() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outside;
}

std::vector<PortAccess> SimPortSpace::trace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so the caller can inspect it while later accesses keep appending.
    return m_trace;
}

void SimPortSpace::clearTrace() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace.clear();
}

unsigned char SimPortRegs::inByte(unsigned int port) {
    // std::map::operator[] inserts zero, so a port never written or set reads 0.
    return m_regs[port];
}

void SimPortRegs::outByte(unsigned char value, unsigned int port) {
    m_regs[port] = value;
}

unsigned char SimCmosBank::inByte(unsigned int port) {
    // Any port other than the index port acts as data. Bit 7 of the index is masked off, so index
    // 0x8E addresses register 0x0E. A read of the index port gives back the stored index,
    // including bit 7.
    return port == m_indexPort ? m_index : m_regs[m_index & 0x7F];
}

void SimCmosBank::outByte(unsigned char value, unsigned int port) {
    if (port == m_indexPort) {
        m_index = value;
    } else {
        m_regs[m_index & 0x7F] = value;
    }
}

void SimSmiHandler::outByte(unsigned char value, unsigned int port) {
    // The command byte is latched before anything else, so value(0xB2) shows it even when silent
    // or untaught.
    SimPortRegs::outByte(value, port);
    auto it = m_actions.find(value);
    if (m_silent || it == m_actions.end()) {
        return;
    }
    Action const& a = it->second;
    if (a.store) {
        m_settings[a.setting] = a.value;
    } else {
        // A setting that was never stored copies 0 into the mailbox.
        m_mailbox->setReg(kMailbox, setting(a.setting));
    }
    m_handled.push_back(value);
}

void SimSmiHandler::onStore(unsigned char command, unsigned int setting, unsigned char value) {
    // Teaching a command again replaces its earlier action, whether store or fetch.
    m_actions[command] = Action{true, setting, value};
}

void SimSmiHandler::onFetch(unsigned char command, unsigned int setting) {
    m_actions[command] = Action{false, setting, 0};
}

unsigned char SimSmiHandler::setting(unsigned int setting) const {
    auto it = m_settings.find(setting);
    return it == m_settings.end() ? 0 : it->second;
}

unsigned char SimDwordReg::inByte(unsigned int port) {
    // The lane is (port - m_port) & 3; port m_port + 2 reads bits 16 to 23.
    return static_cast<unsigned char>(m_value >> (8 * ((port - m_port) & 3)));
}

void SimDwordReg::outByte(unsigned char value, unsigned int port) {
    unsigned int shift = 8 * ((port - m_port) & 3);
    // Clears the lane, then ORs in the byte: 0x11223344 with 0xAA written at lane 1 becomes
    // 0x1122AA44.
    m_value = (m_value & ~(0xFFu << shift)) | (static_cast<unsigned int>(value) << shift);
}

SimTcoTimer::SimTcoTimer(unsigned int base) : m_base(base) {
    setReg16(kCnt1, kHalt);
    setReg16(kTmr, 4);
}

unsigned short SimTcoTimer::reg16(unsigned int offset) const {
    // Offsets wrap modulo kSize, so reg16(0x1F) takes its high byte from offset 0.
    return static_cast<unsigned short>(m_regs[offset % kSize] | (m_regs[(offset + 1) % kSize] << 8));
}

void SimTcoTimer::setReg16(unsigned int offset, unsigned short value) {
    m_regs[offset % kSize] = static_cast<unsigned char>(value);
    m_regs[(offset + 1) % kSize] = static_cast<unsigned char>(value >> 8);
}

unsigned char SimTcoTimer::inByte(unsigned int port) {
    unsigned int off = port - m_base;
    // The reload register reads the live count rather than the byte array.
    if (off == kRld || off == kRld + 1) {
        // TCO_RLD reads the current count.
        return static_cast<unsigned char>(m_count >> (8 * (off - kRld)));
    }
    return m_regs[off % kSize];
}

void SimTcoTimer::outByte(unsigned char value, unsigned int port) {
    unsigned int off = (port - m_base) % kSize;
    if (off == kRld) {
        // Any value written to the low byte reloads the count from TCO_TMR.
        m_count = reg16(kTmr);
        ++m_reloads;
    } else if (off == kRld + 1) {
        // The reload happens on the low byte; a word write is one reload.
    } else if (off >= kSts1 && off < kSts2 + 2) {
        // Write-one-to-clear on offsets 4 to 7: register 0x0C written with 0x04 becomes 0x08.
        m_regs[off] = static_cast<unsigned char>(m_regs[off] & ~value);
    } else if (off == kTmr + 1) {
        // Keeps TCO_TMR at most 0x3FF.
        m_regs[off] = static_cast<unsigned char>(value & 0x03);  // 10 bits
    } else {
        m_regs[off] = value;
    }
}

unsigned char SimSuperIoConfig::deviceReg(unsigned char device, unsigned char r) const {
    // The key is (device << 8) | r, so device 7, register 0xF0 maps to 0x07F0. A pair never set
    // reads 0.
    auto it = m_device.find((static_cast<unsigned int>(device) << 8) | r);
    return it == m_device.end() ? 0 : it->second;
}

void SimSuperIoConfig::setDeviceReg(unsigned char device, unsigned char r, unsigned char value) {
    m_device[(static_cast<unsigned int>(device) << 8) | r] = value;
}

unsigned char& SimSuperIoConfig::cell(unsigned char r) {
    // The device's registers are looked up under the device number currently held in global
    // register 0x07.
    if (r < 0x30) {
        return m_global[r];
    }
    return m_device[(static_cast<unsigned int>(m_global[0x07]) << 8) | r];
}

unsigned char SimSuperIoConfig::inByte(unsigned int port) {
    // Outside configuration mode, the index port also reads 0xFF.
    if (!m_config) {
        return 0xFF;
    }
    return port == m_indexPort ? m_index : cell(m_index);
}

void SimSuperIoConfig::outByte(unsigned char value, unsigned int port) {
    if (port == m_indexPort) {
        if (!m_config) {
            // The entry key counts only when its writes follow each other; a
            // wrong byte may itself start the key again.
            if (m_keys < m_key.size() && value == m_key[m_keys]) {
                ++m_keys;
            } else {
                // Key {0x87, 0x87} fed 0x87, 0x10, 0x87, 0x87 counts 1, 0, 1, 2 and enters on the
                // last write. An empty key enters on any index write.
                m_keys = !m_key.empty() && value == m_key[0] ? 1 : 0;
            }
            if (m_keys == m_key.size()) {
                m_config = true;
                m_keys = 0;
            }
        } else if (value == kLeave) {
            // Leaving keeps m_index. Inside config mode, 0xAA therefore can never be selected as
            // an index.
            m_config = false;
        } else {
            m_index = value;
        }
        return;
    }
    // Data writes outside configuration mode are dropped.
    if (m_config) {
        cell(m_index) = value;
    }
}

unsigned char SimWinbondMonitor::bankReg(unsigned char bank, unsigned char r) const {
    // The bank is masked to its low four bits; registers outside 0x50 to 0x5F are shared by all
    // banks.
    if (r >= 0x50 && r <= 0x5F) {
        return m_banked[bank & 0x0F][r - 0x50];
    }
    return m_regs[r];
}

void SimWinbondMonitor::setBankReg(unsigned char bank, unsigned char r, unsigned char value) {
    if (r >= 0x50 && r <= 0x5F) {
        m_banked[bank & 0x0F][r - 0x50] = value;
    } else {
        m_regs[r] = value;
    }
}

unsigned char& SimWinbondMonitor::cell(unsigned char r) {
    if (r >= 0x50 && r <= 0x5F) {
        // The bank comes from register 0x4E at the moment of access, so writing 0x4E switches the
        // bank for later accesses.
        return m_banked[bank()][r - 0x50];
    }
    return m_regs[r];
}

unsigned char SimWinbondMonitor::inByte(unsigned int port) {
    if (port == m_indexPort) {
        return m_index;
    }
    // Only data-port accesses are logged, never index-port writes.
    unsigned char value = cell(m_index);
    m_log.push_back(RegAccess{false, bank(), m_index, value});
    return value;
}

void SimWinbondMonitor::outByte(unsigned char value, unsigned int port) {
    if (port == m_indexPort) {
        m_index = value;
    } else {
        // Logged before the store, so a write to 0x4E records the bank in force before it.
        m_log.push_back(RegAccess{true, bank(), m_index, value});
        cell(m_index) = value;
    }
}

// The SMI handler's mailbox is cmos[1], the bank at 0x72. The monitor and the super-I/O chip
// answer at their index port and the next one.
SimBoardPorts::SimBoardPorts(SimPortSpace& space)
    : cmos{std::make_shared<SimCmosBank>(0x70), std::make_shared<SimCmosBank>(0x72),
           std::make_shared<SimCmosBank>(0x74)},
      smi(std::make_shared<SimSmiHandler>(cmos[1])),
      superIo(std::make_shared<SimSuperIoConfig>(0x2E)),
      monitor(std::make_shared<SimWinbondMonitor>(0x295)),
      boardRegs(std::make_shared<SimPortRegs>()),
      gpioLevel(std::make_shared<SimDwordReg>(kGpioLevel)),
      tco(std::make_shared<SimTcoTimer>(kTcoBase)) {
    // Each bank takes its index port and the data port after it. A test that plugs another model
    // afterwards shadows these.
    for (auto const& bank : cmos) {
        space.plug(bank->indexPort(), 2, bank);
    }
    space.plug(0xB2, 1, smi);
    space.plug(0x2E, 2, superIo);
    space.plug(0x295, 2, monitor);
    space.plug(0x5E1, 4, boardRegs);
    space.plug(kGpioLevel, 4, gpioLevel);
    space.plug(kTcoBase, SimTcoTimer::kSize, tco);
}

}  // namespace Hw
}  // namespace Hal
