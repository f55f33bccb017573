#ifndef HAL_SVC_PLATFORM_CPLDSTATUSBITS_H
#define HAL_SVC_PLATFORM_CPLDSTATUSBITS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/LogLevel.h"
#include "dev/i2c/I2cCpld.h"

namespace Hal {

class LogOstream;

// One row of a CPLD status-bit table: the line logged while its bit is set.
// With a qualifier mask the line is logged only while
// (block[qualReg] & qualMask) is not 0 as well.
struct LogDat {
    LogLevel level;
    std::string text;
    uint8_t qualReg;
    uint8_t qualMask;
};

// Keyed by register * 8 + bit position (0 the least significant), so a walk
// goes register by register and, within one, from bit 0 up.
typedef std::map<uint8_t, LogDat> CpldStatusBits;

// A status-bit row as a family's table lists it.
struct CpldStatusRow {
    uint8_t bit;
    LogLevel level;
    const char* text;
    uint8_t qualReg;
    uint8_t qualMask;
};

struct CpldStatusRows {
    const CpldStatusRow* rows;
    size_t count;
};

// Everything that sets one family of appliances with a status CPLD on the
// host's I2C bus apart from the others. A cleared status bit is one written
// back as 1, so each register's clear mask is the set of bits its table
// logs, apart from registers written back as read on purpose.
struct CpldFamily {
    const char* className;
    const char* source;  // the log source of the family's own lines
    int muxAddr;
    int muxChannel;
    const CpldStatusRows* rowSets[2];  // a derived family's base rows first; null ends
    size_t blockSize;                  // registers read from 0 for the start-up log
    size_t clearSize;                  // registers written back from 0 by the clear
    uint8_t clearMask[16];             // ORed into each register of the clear image
    // Mezzanine power check on register 10: the line for the low field, or
    // null for a board without the check.
    const char* mezzLowSlotLine;
    bool fanTrayCheck;  // register 11 bit 1 tells an ill-seated fan tray
    const char* readErr;
    const char* writeErr;
    // The version read of the hardware inventory: the family's record
    // layout, its error line and that line's source.
    uint8_t (*readVersion)(I2cCpld& cpld);
    const char* versionErr;
    const char* versionSrc;
};

// The Pendrax rows, which the R651 table holds too.
extern const CpldStatusRows kPendraxRows;

extern const CpldFamily kM637Cpld;
extern const CpldFamily kCaldrixCpld;
extern const CpldFamily kPendraxCpld;
extern const CpldFamily kR651Cpld;

// Every family, for the checks that walk them all.
extern const CpldFamily* const kCpldFamilies[];
extern const size_t kCpldFamilyCount;

// Register 0, the CPLD version, read as the board's record layout `Info`.
template <class Info>
uint8_t readCpldVersion(I2cCpld& cpld) {
    Info info;
    cpld.read(info);
    return info.regs[0];
}

// The family's table as the service keeps it.
void fillStatusBits(const CpldFamily& family, CpldStatusBits& bits);

// Logs, in ascending bit number, the line of every row whose bit is set in
// `block` and whose qualifier holds, with no source position. Rows of
// register `skipReg` (-1: none) are left out. A bit or qualifier beyond the
// end of `block` counts as clear.
void walkStatusBits(const CpldStatusBits& bits, const std::vector<uint8_t>& block, LogOstream& os,
                    int skipReg = -1);

// The bytes the clear writes from register 0: each register read ORed with
// its mask. Never longer than `block`, so nothing is written that was not
// read.
std::vector<uint8_t> clearImage(const CpldFamily& family, const std::vector<uint8_t>& block);

}  // namespace Hal

#endif
