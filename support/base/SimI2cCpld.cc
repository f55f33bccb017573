/*
 * Models a board CPLD whose latching status bits stay set until a 1 is written to them. Reads and
 * writes move one shared register pointer and log each register byte. Per-register faults refuse
 * reads or writes, and one-shot hooks run after a register is read. All state sits behind a
 * recursive mutex, so a hook called inside read() can call set() or latch().
 */
#include "base/SimI2cCpld.h"

#include <cerrno>
#include <utility>

namespace Hal {
namespace Hw {

int SimI2cCpld::write(SimI2cMsg const& msg) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (msg.data.empty()) {
        return 0;
    }
    uint8_t reg = msg.data[0];
    // The whole message is refused before anything is stored, as a device
    // that does not acknowledge its register byte.
    for (size_t i = 1; i < msg.data.size(); ++i) {
        // Checks each register the data bytes would reach, wrapping like the pointer. A one-byte
        // write reaches none, so it is never refused and only loads the pointer.
        if (m_failWrite.count(static_cast<uint8_t>(reg + i - 1)) != 0) {
            return EIO;
        }
    }
    m_pointer = reg;
    for (size_t i = 1; i < msg.data.size(); ++i) {
        uint8_t v = msg.data[i];
        uint8_t latching = m_latching[m_pointer];
        // Latched bits survive unless written as 1, and other bits take the written value. With
        // latching 0x0F, register 0x05 and 0x31 written, the result is 0x30 | 0x04 = 0x34.
        uint8_t kept = static_cast<uint8_t>(m_regs[m_pointer] & latching & ~v);
        m_regs[m_pointer] = static_cast<uint8_t>((v & ~latching) | kept);
        m_accesses.push_back({true, m_pointer, v});
        ++m_pointer;
    }
    return 0;
}

int SimI2cCpld::read(SimI2cMsg& msg) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    uint8_t p = m_pointer;
    for (size_t i = 0; i < msg.data.size(); ++i) {
        // The whole range is checked first, so a refused read returns EIO without moving the
        // pointer, logging or running hooks.
        if (m_failRead.count(static_cast<uint8_t>(p + i)) != 0) {
            return EIO;
        }
    }
    for (auto& b : msg.data) {
        uint8_t reg = m_pointer++;
        b = m_regs[reg];
        m_accesses.push_back({false, reg, b});
        auto hook = m_hooks.find(reg);
        if (hook != m_hooks.end()) {
            // Moved out and erased before it runs, so it fires once and may register a new hook
            // for the same register.
            std::function<void(SimI2cCpld&)> run = std::move(hook->second);
            m_hooks.erase(hook);
            run(*this);
        }
    }
    return 0;
}

void SimI2cCpld::setStatus(uint8_t reg, uint8_t mask) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_latching[reg] = mask;
}

void SimI2cCpld::afterRead(uint8_t reg, std::function<void(SimI2cCpld&)> hook) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hooks[reg] = std::move(hook);
}

void SimI2cCpld::failRead(uint8_t reg, bool fail) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (fail) {
        m_failRead.insert(reg);
    } else {
        m_failRead.erase(reg);
    }
}

void SimI2cCpld::failWrite(uint8_t reg, bool fail) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (fail) {
        m_failWrite.insert(reg);
    } else {
        m_failWrite.erase(reg);
    }
}

std::vector<std::pair<uint8_t, uint8_t>> SimI2cCpld::writes() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (Access const& a : m_accesses) {
        if (a.write) {
            out.emplace_back(a.reg, a.value);
        }
    }
    return out;
}

uint8_t SimI2cCpld::get(uint8_t reg) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_regs[reg];
}

void SimI2cCpld::set(uint8_t reg, uint8_t value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_regs[reg] = value;
}

void SimI2cCpld::latch(uint8_t reg, uint8_t bits) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_regs[reg] = static_cast<uint8_t>(m_regs[reg] | bits);
}

std::vector<SimI2cCpld::Access> SimI2cCpld::accesses() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_accesses;
}

void SimI2cCpld::clearAccesses() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_accesses.clear();
}

}  // namespace Hw
}  // namespace Hal
