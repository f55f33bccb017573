#ifndef HAL_PFM_PFMDTCTTBL_H
#define HAL_PFM_PFMDTCTTBL_H

#include <string>

namespace Hal {

// Runs one board detector and returns the full platform identifier, or
// throws NotInitialized.
typedef std::string (*PfmDetector)();

// A platform family whose "platform" value in /PLATFORM names only the
// family: the identifier that selects the factory depends on the fitted
// board and is found by a detector.
struct PfmDtctEnt {
    char const* family;
    // Blade families report the family as their system identifier; the
    // appliance lines report the detected identifier.
    bool sysIdIsFamily;
    // Null while the family's detector is not part of the library: such a
    // board is reported as undetected.
    PfmDetector detector;
};

// Ends with a row whose family is null.
extern PfmDtctEnt const pfmDtctTbl[];

// The row of `family` (exact comparison), or null.
PfmDtctEnt const* findPfmDtct(std::string const& family);

// Runs the family's detector. A family without one fails the way a
// detection that found no identifier fails: it logs and throws
// NotInitialized.
std::string runPfmDtct(PfmDtctEnt const& row);

// Test-only: replaces every family's detector by `fn`, which receives the
// family name; null restores the table's own detectors.
typedef std::string (*PfmDetectorForTest)(std::string const& family);
void setPfmDetectorForTest(PfmDetectorForTest fn);

}  // namespace Hal

#endif
