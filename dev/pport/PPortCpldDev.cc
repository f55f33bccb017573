/*
 * Reads and writes CPLD registers through the parallel port at 0x278, using its EPP address
 * register at +3 and data register at +4, under the class lock. A read first rewrites the control
 * register at +2; a write only sends the address and the value.
 */
#include "dev/pport/PPortCpldDev.h"

#include <mutex>

namespace Hal {

char const PPortCpldPrefix[] = "PPort Cpld";
char const PPortCpldIoErrStr[] = "IO Access Error";

template <>
DevMutex StaticLockable<PPortCpldDev>::lock_("PPortCpldDev");

namespace {

uint16_t const kBase = 0x278;
unsigned int const kControl = 2;
unsigned int const kEppAddress = 3;
unsigned int const kEppData = 4;
unsigned long const kGrantFrom = 0;
unsigned long const kGrantCount = 0x3FF;

}  // namespace

PPortCpldDev::PPortCpldDev(Hw::Backend& hw) : m_hw(hw), base(kBase) {
    if (m_hw.ioperm(kGrantFrom, kGrantCount, 1) != 0) {
        throw PPortCpldIoErr();
    }
}

uint32_t PPortCpldDev::read(uint32_t reg) const {
    std::lock_guard<DevMutex> lock(lock_);
    // Access is granted for good once constructed: port I/O cannot fail.
    unsigned char control = 0xFF;
    m_hw.inByte(base + kControl, control);
    // Control bits 0xD0 are kept and 0x04 is set, the rest cleared: 0xFF becomes 0xD4.
    m_hw.outByte(static_cast<unsigned char>((control & 0xD0) | 0x04), base + kControl);
    // Only the low byte of the register number is sent, and write likewise sends only the value's
    // low byte.
    m_hw.outByte(static_cast<unsigned char>(reg), base + kEppAddress);
    unsigned char value = 0xFF;
    m_hw.inByte(base + kEppData, value);
    return value;
}

void PPortCpldDev::write(uint32_t reg, uint32_t value) {
    std::lock_guard<DevMutex> lock(lock_);
    m_hw.outByte(static_cast<unsigned char>(reg), base + kEppAddress);
    m_hw.outByte(static_cast<unsigned char>(value), base + kEppData);
}

}  // namespace Hal
