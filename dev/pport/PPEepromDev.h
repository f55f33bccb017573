#ifndef HAL_DEV_PPEEPROMDEV_H
#define HAL_DEV_PPEEPROMDEV_H

#include <loki/Singleton.h>

#include <cstdint>
#include <vector>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/StaticLockable.h"
#include "dev/pport/PPortCpldDev.h"

namespace Hal {

extern char const PPEepromPrefix[];
extern char const PPEepromIdxErrStr[];
extern char const PPEepromWrErrStr[];

// A word outside the readable part of the two chips.
typedef BasicErr<PPEepromPrefix, PPEepromIdxErrStr, DevIOErr, ErrFormatter> PPEepromIdxErr;
// Writing is not supported.
typedef BasicErr<PPEepromPrefix, PPEepromWrErrStr, DevIOErr, ErrFormatter> PPEepromWrErr;

// Two Microwire EEPROMs of 256 16-bit words, bit-banged through register 5 of
// the parallel-port CPLD: EEPROM 0 holds words 0x000-0x0FF, EEPROM 1 words
// 0x100-0x1FF, addressed by byte (the word is the byte address shifted right
// by one). The last two words of each chip cannot be read. The class lock
// comes before the CPLD's.
class PPEepromDev : public StaticLockable<PPEepromDev> {
public:
    // Takes the process's CPLD device, creating it on first use.
    PPEepromDev();
    explicit PPEepromDev(PPortCpldDev& cpld);
    ~PPEepromDev() = default;
    PPEepromDev(PPEepromDev const&) = delete;
    PPEepromDev& operator=(PPEepromDev const&) = delete;

    uint16_t read(uint32_t address);
    // Appends the words from `address` on, low byte first, while their offset
    // is below `length` (an odd length gets one byte more); returns the
    // vector's size. The range is checked before any word is read.
    int read(std::vector<unsigned char>& bytes, uint32_t address, int length);
    void write(uint32_t address, uint16_t word);
    void write(std::vector<unsigned char> const& bytes, uint32_t address);

    // The chip-select mask (0x08 or 0x10) of `count` words from `word`.
    uint8_t getChipSel(uint32_t word, uint32_t count);
    void eeClkHi(uint8_t value);
    void eeClkLo(uint8_t value);
    // Shifts the low `count` bits of `bits` out, most significant first.
    void eeWrite(uint16_t bits, uint16_t count);
    uint16_t eeRead();
    // Deselects both chips, data-in and clock low.
    void eeCleanup();

private:
    PPortCpldDev* cpld;
};

template <>
DevMutex StaticLockable<PPEepromDev>::lock_;

typedef Loki::SingletonHolder<PPEepromDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    PPEepromDevHolder;

}  // namespace Hal

#endif
