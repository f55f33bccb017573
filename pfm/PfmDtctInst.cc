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
    {nullptr,    false,     false,     false,  false,    nullptr},
};
// clang-format on

PfmDtctInst const& pfmDtctInst(char const* name) {
    for (PfmDtctInst const* row = pfmDtctInstTbl; row->name != nullptr; ++row) {
        if (name != nullptr && std::strcmp(name, row->name) == 0) {
            return *row;
        }
    }
    throw std::logic_error(std::string("no detector instance named ") + (name != nullptr ? name : "(null)"));
}

}  // namespace Hal
