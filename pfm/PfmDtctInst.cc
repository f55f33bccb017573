/*
 * Holds the switch table that dtctPfm reads for each detector, and finds a row by exact,
 * case-sensitive name.
 */
#include "pfm/PfmDtctInst.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Hal {

// clang-format off
PfmDtctInst const pfmDtctInstTbl[] = {
    // name      boardFirst fwRecovery hasMezz cacheType baseId
    {"Caldrix",  false,     false,     false,  true,     nullptr},
    {"Pendrax",  false,     false,     false,  true,     nullptr},
    {"Galmuth",  false,     false,     false,  true,     nullptr},
    {"Q612",     true,      true,      true,   false,    nullptr},
    {"Q916",     true,      true,      true,   false,    "Q916"},
    {"Q852",     true,      true,      true,   false,    "Q852"},
    {"Q665",     true,      true,      false,  false,    nullptr},
    {"Q274",     true,      true,      false,  false,    "Q274"},
    {"Q709",     true,      true,      false,  false,    "Q709"},
    {nullptr,    false,     false,     false,  false,    nullptr},
};
// clang-format on

PfmDtctInst const& pfmDtctInst(char const* name) {
    // Linear scan up to the null-name row; when a name is duplicated, the first row wins.
    for (PfmDtctInst const* row = pfmDtctInstTbl; row->name != nullptr; ++row) {
        // A null name matches no row and so always reaches the throw.
        if (name != nullptr && std::strcmp(name, row->name) == 0) {
            return *row;
        }
    }
    throw std::logic_error(std::string("no detector instance named ") + (name != nullptr ? name : "(null)"));
}

}  // namespace Hal
