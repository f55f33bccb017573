/*
 * Reads 16-bit words from two Microwire EEPROMs by toggling bits of CPLD register 5: a read
 * selects one chip, shifts out the start bit, the read opcode and eight address bits, clocks in
 * sixteen data bits and deselects both chips. Bits go to the chip on 0x02, come back on 0x01, and
 * the clock is 0x04. Every helper takes the class lock, which the outer read already holds on the
 * same thread. Both write overloads throw.
 */
#include "dev/pport/PPEepromDev.h"

#include <mutex>
#include <string>

namespace Hal {

char const PPEepromPrefix[] = "PPort EEPROM";
char const PPEepromIdxErrStr[] = "Range error: ";
char const PPEepromWrErrStr[] = "Write Error";

template <>
DevMutex StaticLockable<PPEepromDev>::lock_("PPEepromDev");

namespace {

uint32_t const kControlReg = 5;
uint8_t const kDataOut = 0x01;
uint8_t const kDataIn = 0x02;
uint8_t const kClock = 0x04;
uint8_t const kChip0 = 0x08;
uint8_t const kChip1 = 0x10;
// What a deselect keeps: data out, the clock and the bits not ours.
uint8_t const kCleanupKeep = 0xE5;

// The start bit and the read opcode, 1 1 0.
uint16_t const kReadCommand = 6;
uint16_t const kReadCommandBits = 3;
uint16_t const kAddressBits = 8;
int const kWordBits = 16;

uint32_t const kChip0Limit = 0xFE;
uint32_t const kChip1First = 0x100;
uint32_t const kChip1Limit = 0x1FE;

}  // namespace

PPEepromDev::PPEepromDev() : cpld(&PPortCpldDevHolder::Instance()) {}

PPEepromDev::PPEepromDev(PPortCpldDev& dev) : cpld(&dev) {}

uint8_t PPEepromDev::getChipSel(uint32_t word, uint32_t count) {
    // Summed in 64 bits so a large count cannot wrap. Word 0x80 gives chip 0 (0x08); 0xFD is the
    // last word of chip 0, and 0xFE, 0xFF and anything from 0x1FE on throw.
    uint64_t last = static_cast<uint64_t>(word) + count;
    if (word < kChip1First && last <= kChip0Limit) {
        return kChip0;
    }
    if (word >= kChip1First && word < 2 * kChip1First && last <= kChip1Limit) {
        return kChip1;
    }
    throw PPEepromIdxErr("invalid eeprom offset:" + std::to_string(word));
}

void PPEepromDev::eeClkHi(uint8_t value) {
    std::lock_guard<DevMutex> lock(lock_);
    cpld->write(kControlReg, value | kClock);
}

void PPEepromDev::eeClkLo(uint8_t value) {
    std::lock_guard<DevMutex> lock(lock_);
    cpld->write(kControlReg, value & static_cast<uint8_t>(~kClock));
}

void PPEepromDev::eeWrite(uint16_t bits, uint16_t count) {
    std::lock_guard<DevMutex> lock(lock_);
    uint8_t value = static_cast<uint8_t>(cpld->read(kControlReg) & ~(kDataOut | kDataIn));
    // Counts above 16 send zeros for the extra high bits; kReadCommand with 3 bits sends 1, 1, 0.
    for (int i = count - 1; i >= 0; --i) {
        bool one = i < kWordBits && ((bits >> i) & 1) != 0;
        value = one ? static_cast<uint8_t>(value | kDataIn) : static_cast<uint8_t>(value & ~kDataIn);
        cpld->write(kControlReg, value);
        eeClkHi(value);
        eeClkLo(value);
    }
    // Data-in is left low after the last clock.
    cpld->write(kControlReg, value & static_cast<uint8_t>(~kDataIn));
}

uint16_t PPEepromDev::eeRead() {
    std::lock_guard<DevMutex> lock(lock_);
    uint8_t value = static_cast<uint8_t>(cpld->read(kControlReg) & ~(kDataOut | kDataIn));
    uint16_t word = 0;
    for (int i = 0; i < kWordBits; ++i) {
        eeClkHi(value);
        uint32_t reg = cpld->read(kControlReg);
        // Each bit is sampled after the rising edge and shifted in from the bottom, so after
        // sixteen rounds the first bit sampled sits at bit 15.
        word = static_cast<uint16_t>((word << 1) | (reg & kDataOut));
        value = static_cast<uint8_t>(reg & ~kDataIn);
        eeClkLo(value);
    }
    return word;
}

void PPEepromDev::eeCleanup() {
    std::lock_guard<DevMutex> lock(lock_);
    // The clock pulse after this write runs with both chips already deselected.
    uint8_t value = static_cast<uint8_t>(cpld->read(kControlReg) & kCleanupKeep);
    cpld->write(kControlReg, value);
    eeClkHi(value);
    eeClkLo(value);
}

uint16_t PPEepromDev::read(uint32_t address) {
    std::lock_guard<DevMutex> lock(lock_);
    // Byte address 0x203 is word 0x101 on chip 1, and only its low byte 0x01 is sent as the
    // address within the chip.
    uint32_t word = address >> 1;
    uint8_t chip = getChipSel(word, 1);
    uint32_t control = cpld->read(kControlReg);
    // Only the two chip-select bits change; the rest of the register is kept.
    cpld->write(kControlReg, (control & ~static_cast<uint32_t>(kChip0 | kChip1)) | chip);
    eeWrite(kReadCommand, kReadCommandBits);
    eeWrite(static_cast<uint16_t>(word & 0xFF), kAddressBits);
    uint16_t value = eeRead();
    eeCleanup();
    return value;
}

int PPEepromDev::read(std::vector<unsigned char>& bytes, uint32_t address, int length) {
    std::lock_guard<DevMutex> lock(lock_);
    // A range error part way would leave the caller's vector half filled.
    for (int off = 0; off < length; off += 2) {
        // The word is clamped rather than truncated, so an address past 32 bits still fails the
        // check.
        uint64_t word = (static_cast<uint64_t>(address) + static_cast<uint64_t>(off)) >> 1;
        getChipSel(word > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(word), 1);
    }
    for (int off = 0; off < length; off += 2) {
        uint16_t value = read(address + static_cast<uint32_t>(off));
        // Bytes are appended low first; address 0 with length 3 reads offsets 0 and 2, four bytes.
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    // The size includes whatever the vector held before the call.
    return static_cast<int>(bytes.size());
}

void PPEepromDev::write(uint32_t, uint16_t) {
    throw PPEepromWrErr();
}

void PPEepromDev::write(std::vector<unsigned char> const&, uint32_t) {
    throw PPEepromWrErr();
}

}  // namespace Hal
