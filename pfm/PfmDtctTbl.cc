/*
 * Maps platform families to their detector instantiations and dispatches detection, with a
 * file-scope hook through which tests replace every detector at once.
 */
#include "pfm/PfmDtctTbl.h"

#include "core/LogDev.h"
#include "core/NotInitialized.h"
#include "pfm/CaldrixPfmId.h"
#include "pfm/GalmuthPfmId.h"
#include "pfm/MibrelPfmId.h"
#include "pfm/PendraxPfmId.h"
#include "pfm/Q612PfmId.h"
#include "pfm/Q665PfmId.h"
#include "pfm/Zembal2PfmId.h"

namespace Hal {

namespace {
// Null until setPfmDetectorForTest installs a hook, which stays in place until reset with null.
PfmDetectorForTest testDetector = nullptr;
}

// clang-format off
PfmDtctEnt const pfmDtctTbl[] = {
    {"Q612",    true,  &dtctPfm<Q612PfmId>},
    {"Q916",    true,  &dtctPfm<Q916PfmId>},
    {"Q274",    true,  &dtctPfm<Q274PfmId>},
    {"Q665",    true,  &dtctPfm<Q665PfmId>},
    {"Q709",    true,  &dtctPfm<Q709PfmId>},
    {"Q852",    true,  &dtctPfm<Q852PfmId>},
    {"Pendrax", false, &dtctPfm<PendraxPfmId>},
    {"Caldrix", false, &dtctPfm<CaldrixPfmId>},
    {"Galmuth", false, &dtctPfm<GalmuthPfmId>},
    {nullptr,   false, nullptr},
};
// clang-format on

PfmDtctEnt const* findPfmDtct(std::string const& family) {
    // Exact comparison: "q612" finds no row and yields null.
    for (PfmDtctEnt const* row = pfmDtctTbl; row->family != nullptr; ++row) {
        if (family == row->family) {
            return row;
        }
    }
    return nullptr;
}

std::string runPfmDtct(PfmDtctEnt const& row) {
    // The hook is checked first, so it also answers for a row whose detector is null.
    if (testDetector != nullptr) {
        return testDetector(row.family);
    }
    if (row.detector != nullptr) {
        return row.detector();
    }
    // A temporary NotInitialized supplies the logged text, and a new one is then thrown.
    Hal::LogDev::Ostream os;
    os(LOG_LVL_ERR, __FILE__, __LINE__, true)
        << "Platform detection failed: " << NotInitialized().what() << std::endl;
    throw NotInitialized();
}

void setPfmDetectorForTest(PfmDetectorForTest fn) {
    testDetector = fn;
}

}  // namespace Hal
