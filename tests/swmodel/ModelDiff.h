#ifndef HAL_TESTS_SWMODEL_MODELDIFF_H
#define HAL_TESTS_SWMODEL_MODELDIFF_H

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "SwModelDump.h"
#include "svc/sw/SwSvc.h"

namespace HalTest {

// A dump's lines by the key of their record: `switch 2`, `intfc 9 "2.1"`,
// `edge "3.4"`, `nic "nic0.0"`.
inline std::map<std::string, std::string> recordsOf(std::string const& dump) {
    std::map<std::string, std::string> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        std::string::size_type const quote = line.find('"');
        std::string::size_type const end =
            quote == std::string::npos ? line.find(' ', line.find(' ') + 1) : line.find('"', quote + 1) + 1;
        out[line.substr(0, end)] = line;
    }
    return out;
}

// The keys whose records differ between the two models, or that only one
// of them has.
inline std::set<std::string> changedKeys(Hal::SwSvc const& a, Hal::SwSvc const& b) {
    std::map<std::string, std::string> const ra = recordsOf(dumpSwSvc(a));
    std::map<std::string, std::string> const rb = recordsOf(dumpSwSvc(b));
    std::set<std::string> out;
    for (auto const& r : ra) {
        auto const other = rb.find(r.first);
        if (other == rb.end() || other->second != r.second) {
            out.insert(r.first);
        }
    }
    for (auto const& r : rb) {
        if (ra.count(r.first) == 0) {
            out.insert(r.first);
        }
    }
    return out;
}

}  // namespace HalTest

#endif
