#ifndef HAL_SVC_PLATFORM_PLATFORMBIOSRULES_H
#define HAL_SVC_PLATFORM_PLATFORMBIOSRULES_H

// How the platform services tell the BIOS revision and build, and the walk
// over the BIOS's counters in CMOS. Every reading makes and drops its own
// reader.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "svc/platform/PlatformSvc.h"

namespace Hal {

class CMOSDev;

// The revision rules (1 to 5, 0 the default that leaves the text alone) and
// the build rules (6 and 7, 0 for build 0) of each service class.
struct BiosRuleRow {
    const char* svcClass;
    int revRule;
    int buildRule;
};

extern const BiosRuleRow kBiosRuleRows[];
extern const size_t kBiosRuleRowCount;
// The row of class `svcClass`; the default row (0, 0) when it has none.
BiosRuleRow findBiosRule(const char* svcClass);

// Rules 1 and 2: the BIOS-area text (rule 2: the LinuxBIOS table first),
// read until a read gives a text and then kept in `cache`; a read that
// throws gives "Unavailable" for good. The reader's construction error
// passes, caching nothing.
void biosRevOnce(std::string& cache, std::string& rev, bool linuxBiosFirst);
// Rule 3: the BIOS-area text at every call; "Unavailable" when it throws.
void biosRevEveryCall(std::string& rev);
// Rule 4: the SMBIOS summary; "Unavailable" on any error, unlogged.
void smbiosRevOrUnavailable(std::string& rev);
// Rule 5: the SMBIOS summary; a device error while reading is logged under
// `src` and leaves `rev` alone, the reader's construction error passes.
void smbiosRevLogged(std::string& rev, const char* src);
// Rule 6: the SMBIOS revision's digits, dots left out.
uint16_t smbiosRevDigits();
// Rule 7: the number after "build:" and one separator in `rev`; 0 without
// the token (and no line), else logged under `src`.
uint16_t buildFromToken(const std::string& rev, const char* src);

// Reads, logs (when not 0) and clears each counter whose minimum build
// `build` reaches, in index order. Each counter's index write, read and
// clear hold the CMOS class lock, so that no other user moves the index in
// between.
void walkBiosCounters(const std::map<unsigned char, PlatformSvc::BiosCounter>& counters, CMOSDev& cmos,
                      int indexPort, int dataPort, uint16_t build);

}  // namespace Hal

#endif
