/*
 * Reaches the hardware monitor through index port 0x295 and data port 0x296: each register access
 * writes the index, waits 10 microseconds, then reads or writes the data port. Bank operations
 * take the class lock and then call set_bank and the register methods, which take it again on the
 * same thread.
 */
#include "dev/port/WinbondDev.h"

#include <chrono>
#include <mutex>

#include "base/TimeSource.h"

namespace Hal {

char const winbond[] = "winbond";
char const winbondIo[] = "I/O failure";

template <>
DevMutex StaticLockable<WinbondDev>::lock_("WinbondDev");

namespace {

unsigned int const kIndexPort = 0x295;
unsigned int const kDataPort = 0x296;
unsigned char const kBankSelect = 0x4E;
// The monitor needs this long after an index write before its data port
// answers for the new register.
std::chrono::microseconds const kIndexSettle(10);

}  // namespace

WinbondDev::WinbondDev(Hw::Backend& hw) : m_hw(hw) {
    // The grant covers ports 0 to 0x3FE, which includes both monitor ports.
    if (m_hw.ioperm(0, 0x3FF, 1) != 0) {
        throw WinbondIoErr();
    }
}

unsigned char WinbondDev::inByte(unsigned int port) {
    // 0xFF is returned when the backend leaves the value unset.
    unsigned char value = 0xFF;
    m_hw.inByte(port, value);
    return value;
}

void WinbondDev::outByte(unsigned char value, unsigned int port) {
    m_hw.outByte(value, port);
}

void WinbondDev::selectIndex(unsigned char reg) {
    outByte(reg, kIndexPort);
    Time::sleepFor(kIndexSettle);
}

// The index write and the data access stay under one lock, so no other access can reselect the
// index between them.
void WinbondDev::write_reg(unsigned char value, unsigned char reg) {
    std::lock_guard<DevMutex> lock(lock_);
    selectIndex(reg);
    outByte(value, kDataPort);
}

unsigned char WinbondDev::read_reg(unsigned char reg) {
    std::lock_guard<DevMutex> lock(lock_);
    selectIndex(reg);
    return inByte(kDataPort);
}

void WinbondDev::set_bank(unsigned char bank) {
    std::lock_guard<DevMutex> lock(lock_);
    selectIndex(kBankSelect);
    unsigned char cur = inByte(kDataPort);
    // With the register at 0xA3 and bank 5, the write is 0xA5.
    outByte(static_cast<unsigned char>((cur & 0xF0) | (bank & 0x0F)), kDataPort);
}

void WinbondDev::write_bank_reg(unsigned char value, unsigned char bank, unsigned char reg) {
    std::lock_guard<DevMutex> lock(lock_);
    set_bank(bank);
    write_reg(value, reg);
    set_bank(0);
}

unsigned char WinbondDev::read_bank_reg(unsigned char bank, unsigned char reg) {
    std::lock_guard<DevMutex> lock(lock_);
    set_bank(bank);
    unsigned char value = read_reg(reg);
    set_bank(0);
    return value;
}

}  // namespace Hal
