/*
 * Maps each platform service class to a revision rule and a build rule, and implements those rules
 * together with the CMOS counter walk. None of these functions keeps state of its own:
 * biosRevOnce's cache belongs to the caller. The build that walkBiosCounters compares against is
 * passed in by the caller.
 */
#include "svc/platform/PlatformBiosRules.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/firmware/Bios.h"
#include "dev/port/CMOSDev.h"
#include "dev/firmware/SMBios.h"

namespace Hal {

namespace {

const char kUnavailable[] = "Unavailable";
const char kToken[] = "build:";

// rev is assigned only after all three reads succeed, so a throwing getter leaves it as it was.
// The parts are joined by single spaces.
void summary(SMBios& smbios, std::string& rev) {
    std::string version, revision, date;
    smbios.getBiosObj(version);
    smbios.getBiosRev(revision);
    smbios.getBiosDate(date);
    rev = version + " " + revision + " " + date;
}

}  // namespace

// A class missing from this table gets rules (0, 0). For example, MibrelPlatformSvc uses revision
// rule 4 and build rule 6.
const BiosRuleRow kBiosRuleRows[] = {
    {"JuskHostPlatformSvc", 1, 0}, {"R916PlatformSvc", 1, 0},    {"M637PlatformSvc", 1, 0},
    {"CaldrixPlatformSvc", 1, 0},  {"PendraxPlatformSvc", 1, 7}, {"R651PlatformSvc", 1, 7},
    {"VoltranePlatformSvc", 2, 0}, {"Zembal2PlatformSvc", 3, 0}, {"MibrelPlatformSvc", 4, 6},
    {"SaskelPlatformSvc", 5, 0},   {"GalmuthPlatformSvc", 5, 0}, {"OstravinPlatformSvc", 5, 0},
    {"UlvarethPlatformSvc", 5, 0},
};

const size_t kBiosRuleRowCount = sizeof kBiosRuleRows / sizeof kBiosRuleRows[0];

// A null svcClass never matches any row. The default row that is returned points at the caller's
// string and does not copy it.
BiosRuleRow findBiosRule(const char* svcClass) {
    for (const BiosRuleRow& r : kBiosRuleRows) {
        if (svcClass != nullptr && std::strcmp(r.svcClass, svcClass) == 0) {
            return r;
        }
    }
    return BiosRuleRow{svcClass, 0, 0};
}

void biosRevOnce(std::string& cache, std::string& rev, bool linuxBiosFirst) {
    // A cached "Unavailable" from an earlier throw also short-circuits, so the BIOS area is never
    // read again.
    if (!cache.empty()) {
        rev = cache;
        return;
    }
    // Constructed outside the try block, so an error from the Bios constructor leaves both cache
    // and rev untouched.
    std::unique_ptr<Bios> bios(new Bios());
    try {
        if (linuxBiosFirst) {
            bios->getLinuxBiosRev(rev);
            // Falls back to the string read only when the LinuxBIOS read answers "Unavailable". If
            // that fallback throws, the cache becomes "Unavailable".
            if (rev == kUnavailable) {
                bios->getStringBiosRev(rev);
            }
        } else {
            bios->getStringBiosRev(rev);
        }
        cache = rev;
    } catch (...) {
        cache = kUnavailable;
        rev = cache;
    }
}

void biosRevEveryCall(std::string& rev) {
    std::unique_ptr<Bios> bios(new Bios());
    try {
        bios->getStringBiosRev(rev);
    } catch (...) {
        rev = kUnavailable;
    }
}

void smbiosRevOrUnavailable(std::string& rev) {
    try {
        // Constructed inside the try block, so construction errors derived from std::exception are
        // also turned into "Unavailable".
        SMBios smbios;
        summary(smbios, rev);
    } catch (std::exception&) {
        rev = kUnavailable;
    }
}

void smbiosRevLogged(std::string& rev, const char* src) {
    // Constructed outside the try block, and only DevErr is caught, so other errors reach the
    // caller.
    SMBios smbios;
    try {
        std::string text;
        summary(smbios, text);
        rev = text;
    } catch (DevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, src, __LINE__, true) << "getBiosRev error: " << e.what() << std::endl;
    }
}

// For example, "1.23" becomes "123" and then 123. strtol stops at the first non-digit, so "2.1a"
// gives 21 and an empty text gives 0. The cast keeps only the low 16 bits.
uint16_t smbiosRevDigits() {
    SMBios smbios;
    std::string rev;
    smbios.getBiosRev(rev);
    std::string digits;
    for (char c : rev) {
        if (c != '.') {
            digits += c;
        }
    }
    return static_cast<uint16_t>(std::strtol(digits.c_str(), nullptr, 10));
}

uint16_t buildFromToken(const std::string& rev, const char* src) {
    size_t at = rev.find(kToken);
    if (at == std::string::npos) {
        return 0;
    }
    // The token, then one separator; a revision that ends before the number
    // gives build 0.
    size_t from = at + std::strlen(kToken) + 1;
    uint32_t build = 0;
    for (size_t i = from; i < rev.size() && rev[i] >= '0' && rev[i] <= '9'; ++i) {
        // Masking at every step keeps the low 16 bits of the whole number, so 70000 gives 4464.
        build = (build * 10 + static_cast<uint32_t>(rev[i] - '0')) & 0xFFFFu;
    }
    LogDev::Ostream log;
    log(LOG_LVL_DEBUG, src, __LINE__, true) << "BIOS build: " << build << std::endl;
    return static_cast<uint16_t>(build);
}

void walkBiosCounters(const std::map<unsigned char, PlatformSvc::BiosCounter>& counters, CMOSDev& cmos,
                      int indexPort, int dataPort, uint16_t build) {
    LogDev::Ostream log;
    for (const auto& c : counters) {
        // A minimum of 0 means the counter is always read. A counter with a minimum of 300 is
        // skipped when the build is 250.
        if (c.second.minBiosBuild != 0 && build < c.second.minBiosBuild) {
            continue;
        }
        unsigned char value;
        {
            // The lock covers selecting the index, reading the value and clearing it. Logging
            // happens after the lock is released.
            std::lock_guard<DevMutex> g(StaticLockable<CMOSDev>::lock_);
            cmos.outByte(c.first, static_cast<unsigned int>(indexPort));
            value = cmos.inByte(static_cast<unsigned int>(dataPort));
            // Writing 0 through the data port clears the counter at the index just selected.
            cmos.outByte(0, static_cast<unsigned int>(dataPort));
        }
        if (value != 0) {
            log(LOG_LVL_WARNING, nullptr, 0, true)
                << c.second.name << static_cast<unsigned>(value) << std::endl;
        }
    }
}

}  // namespace Hal
