#ifndef HAL_TESTS_SWMODEL_BRIDGEVIEW_H
#define HAL_TESTS_SWMODEL_BRIDGEVIEW_H

#include <cstdint>
#include <sstream>
#include <string>

#include "svc/sw/SwSvc.h"

namespace HalTest {

inline std::string engineName(uint32_t n) {
    return "0." + std::to_string(n);
}

// The engines of a bridge switch in number order, each as its place on the
// bridge (its chip port), marked "x" when its NIC record makes it an
// overflow engine; "no switch" when the model has no such switch.
inline std::string bridgePlaces(Hal::SwSvc const& m, Hal::SwitchName sw) {
    auto const s = m.swmap().find(sw);
    if (s == m.swmap().end()) {
        return "no switch";
    }
    std::ostringstream os;
    for (uint32_t n = 1; n <= 256; ++n) {
        auto const i = s->second.intfcs.find(engineName(n));
        if (i == s->second.intfcs.end()) {
            continue;
        }
        auto const nic = m.pci().find(i->second.device);
        bool const overflow = nic != m.pci().end() && nic->second.flags == 2;
        os << (os.tellp() > 0 ? " " : "") << i->second.chipPort << (overflow ? "x" : "");
    }
    return os.str();
}

// The engine numbers of a bridge switch as runs, "1-12 25-36"; "no switch"
// when the model has no such switch.
inline std::string engineNumbers(Hal::SwSvc const& m, Hal::SwitchName sw) {
    auto const s = m.swmap().find(sw);
    if (s == m.swmap().end()) {
        return "no switch";
    }
    std::ostringstream os;
    uint32_t runFrom = 0;
    for (uint32_t n = 1; n <= 257; ++n) {
        bool const has = n <= 256 && s->second.intfcs.count(engineName(n)) != 0;
        if (has && runFrom == 0) {
            runFrom = n;
        } else if (!has && runFrom != 0) {
            os << (os.tellp() > 0 ? " " : "") << runFrom;
            if (n - 1 != runFrom) {
                os << "-" << n - 1;
            }
            runFrom = 0;
        }
    }
    return os.str();
}

// Where the edge stored under `localIf` leads: "<remote interface>@<remote
// switch>", with "/<shadow>" when it has one; "none" without an edge.
inline std::string edgeTarget(Hal::SwSvc const& m, std::string const& localIf) {
    auto const e = m.swedges().find(localIf);
    if (e == m.swedges().end()) {
        return "none";
    }
    std::string out = e->second.remoteIf + "@" + std::to_string(e->second.remoteSw);
    if (e->second.shadow != 0) {
        out += "/" + std::to_string(e->second.shadow);
    }
    return out;
}

}  // namespace HalTest

#endif
