/*
 * Drives the R363 and R728 CPLD through the shared I2C CPLD service and adds its own start-up
 * sequence. logStartupInfo reads the status block, dumps it, logs the causes from kRows, and walks
 * the BIOS counters in CMOS. It writes the clear image back only after a whole read. realWarning
 * decides whether the system-error causes of register 4 are logged at all. The protected
 * constructor lets a service for another board reuse this class with its own CpldFamily.
 */
#include "svc/platform/PendraxPlatformSvc.h"

#include <exception>
#include <iomanip>

#include "core/LogDev.h"
#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

namespace {

// This source tag is used for the dump lines, for both source fields of the family and for the
// build parsing.
const char kSrc[] = "platform/PendraxPlatformSvc";

const LogLevel N = LOG_LVL_NOTICE;
const LogLevel W = LOG_LVL_WARNING;

// The system-error causes of register 4 count only with a system error in
// register 1; the DC power rails of register 10 only with the DC-DC converter
// named in register 4.
const CpldStatusRow kRows[] = {
    {8, N, "CPLD indicates prior LUMO reset", 0, 0},
    {9, N, "CPLD indicates prior Host CPU subsystem reset", 0, 0},
    {10, N, "CPLD indicates prior System error", 0, 0},
    {14, N, "CPLD indicates prior Host CPU subsystem power-off", 0, 0},
    {15, N, "CPLD indicates prior power-up or 3.3V standby power rail fault", 0, 0},
    {16, N, "LUMO reset caused by other sources (standby power loss, JTAG or pushbutton reset)", 0, 0},
    {17, N, "LUMO reset caused by LUMO subsystem", 0, 0},
    {18, N, "LUMO reset caused by Host CPU subsystem", 0, 0},
    {19, W, "LUMO reset caused by an *** LUMO watchdog timeout ***", 0, 0},
    {24, N, "Host CPU subsystem reset - PCI reset asserted", 0, 0},
    {25, N, "Host CPU subsystem reset caused by a Southbridge system reset", 0, 0},
    {26, N, "Host CPU subsystem reset caused by LUMO CPU", 0, 0},
    {32, W, "System error caused by Host CPU(s) indicating thermal trip event", 1, 0x04},
    {33, W, "System error caused by DC-DC converter power output suspect", 1, 0x04},
    {72, N, "Host CPU subsystem power-off event caused by LCD or LUMO", 0, 0},
    {73, N, "Host CPU subsystem power-off event caused by poweroff command", 0, 0},
    {80, N, "DC power error with host clock generator 3.3V power supply", 4, 0x02},
    {81, N, "DC power error with Cavium 1V power supply", 4, 0x02},
    {82, N, "DC power error with host 1.2V power supply", 4, 0x02},
    {83, N, "DC power error with BCM5695 power supply", 4, 0x02},
    {84, N, "DC power error with host 1.5V power supply", 4, 0x02},
    {85, N, "DC power error with host memory DDR power supply", 4, 0x02},
    {86, N, "DC power error with host CPU core power supply", 4, 0x02},
    {87, N, "DC power error with one of the power supplies", 4, 0x02},
};

// The bits that are not all 1 when the CPLD reports a real warning.
const uint8_t kRealWarningBits[] = {9, 10, 14, 24, 25, 32, 33, 72, 73, 80, 81, 82, 83, 84, 85, 86, 87};

// Register 4's causes are left out without a real warning.
const int kSystemErrorReg = 4;

// The BIOS's counters and the first build that keeps each. R651 boards
// walk the same table.
const struct {
    // The constructor copies these rows into biosCounters. Since that is a std::map, a later row
    // with the same index would replace an earlier one.
    unsigned char index;
    uint16_t minBuild;
    const char* name;
} kBiosCounterRows[] = {
    {0x38, 0, "Host watchdog reset counter: "},
    {0x39, 140, "PCIe recovery counter: "},
};

const int kCmosIndexPort = 0x72;
const int kCmosDataPort = 0x73;

}  // namespace

// This is defined outside the anonymous namespace, so another family can point at the same rows.
const CpldStatusRows kPendraxRows = {kRows, sizeof kRows / sizeof kRows[0]};

const CpldFamily kPendraxCpld = {
    "PendraxPlatformSvc",
    kSrc,
    0x71,
    0x20,
    {&kPendraxRows, nullptr},
    11,
    11,
    {0x00, 0xC7, 0x0F, 0x07, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF},
    nullptr,
    false,
    "Pendrax CPLD read failed : ",
    "Pendrax CPLD write failed : ",
    readCpldVersion<PendraxCpldInfo>,
    "Pendrax CPLD version read failed : ",
    kSrc,
};

PendraxPlatformSvc::PendraxPlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : PendraxPlatformSvc(kPendraxCpld, chassis, net) {}

// The public constructor delegates here with kPendraxCpld. A subclass passes its own family but
// keeps these BIOS counters and the CMOSDev created here.
PendraxPlatformSvc::PendraxPlatformSvc(const CpldFamily& f, ClusterDev& chassis, NetLnkSock& net)
    : I2cCpldPlatformSvc(f, chassis, net), cmosDev(new CMOSDev()) {
    for (const auto& r : kBiosCounterRows) {
        biosCounters[r.index] = BiosCounter{r.minBuild, r.name};
    }
}

PendraxPlatformSvc::~PendraxPlatformSvc() = default;

void PendraxPlatformSvc::logStartupInfo() {
    std::vector<uint8_t> block;
    // The outcome of the read is kept, but the block is dumped and walked either way, so a failed
    // read still logs whatever the accessor left in it.
    bool whole = readCpldBits(block);
    logCpldBits(block);
    logBiosInfo(biosCounters, cmosDev, kCmosIndexPort, kCmosDataPort);
    // Only a block read whole is written back: the image of a partial one
    // would rewrite registers never read and clear causes never logged.
    if (whole) {
        clearCpldBits(block);
    }
}

uint16_t PendraxPlatformSvc::getBiosBuild() {
    std::string rev;
    getBiosRev(rev);
    // For example, a revision ending in "build: 142" gives 142, and a revision without "build:"
    // gives 0.
    return buildFromToken(rev, kSrc);
}

// The accessor's count is narrowed to int; any exception it throws reaches the caller.
int PendraxPlatformSvc::readCpld(std::vector<uint8_t>& out, uint32_t address, int count) {
    return static_cast<int>(cpld->read(out, address, count));
}

int PendraxPlatformSvc::writeCpld(const std::vector<uint8_t>& data, uint32_t address) {
    return cpld->write(data, address);
}

bool PendraxPlatformSvc::readCpldBits(std::vector<uint8_t>& block) {
    try {
        // Reads family.blockSize registers starting at register 0 in one call. Any std::exception,
        // not only a device error, turns into false.
        cpld->read(block, 0, static_cast<int>(family.blockSize));
        return true;
    } catch (std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, family.source, __LINE__, true) << family.readErr << e.what() << std::endl;
        return false;
    }
}

void PendraxPlatformSvc::clearCpldBits(const std::vector<uint8_t>& block) {
    try {
        // clearImage combines the family with the block that was read. Any std::exception is
        // logged at error level and not passed on.
        cpld->write(clearImage(family, block), 0);
    } catch (std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, family.source, __LINE__, true) << family.writeErr << e.what() << std::endl;
    }
}

void PendraxPlatformSvc::logCpldBits(const std::vector<uint8_t>& block) {
    LogDev::Ostream os;
    // Writes one debug line per register, for example "CPLD register 4: 0x0a". std::dec is set
    // again for the index because std::hex stays set on a stream.
    for (size_t r = 0; r < block.size(); ++r) {
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "CPLD register " << std::dec << r << ": 0x" << std::hex << std::setw(2) << std::setfill('0')
            << static_cast<unsigned>(block[r]) << std::endl;
    }
    // A value of -1 names no register to leave out, while 4 drops bits 32 and 33. For example,
    // eleven registers that all read 0xFF show every real-warning bit as 1, so realWarning is
    // false and those two causes are skipped. If register 1 reads 0xFD instead, bit 9 is 0 and the
    // two causes are logged.
    walkStatusBits(statusBits, block, os, realWarning(block) ? -1 : kSystemErrorReg);
}

bool PendraxPlatformSvc::realWarning(const std::vector<uint8_t>& block) const {
    for (uint8_t bit : kRealWarningBits) {
        // Bit n is bit n % 8 of register n / 8. For example, 83 is register 10 with mask 0x08, and
        // 9 is register 1 with mask 0x02.
        size_t reg = bit / 8u;
        // A bit the block does not hold was never read as 1.
        if (reg >= block.size() || (block[reg] & (1u << (bit % 8))) == 0) {
            return true;
        }
    }
    // This is reached only when every listed bit is present and set.
    return false;
}

}  // namespace Hal
