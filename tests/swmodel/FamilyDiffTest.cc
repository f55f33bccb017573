#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "ModelPci.h"
#include "SwModelDump.h"
#include "svc/sw/ormkil/Base1025SwSvc.h"
#include "svc/sw/appliance/BaseQuovSwSvc.h"
#include "svc/sw/nic/Jx1424SwSvc.h"
#include "svc/sw/ormkil/K23SwSvc.h"
#include "svc/sw/ormkil/K40SwSvc.h"
#include "svc/sw/ormkil/K49SwSvc.h"
#include "svc/sw/ormkil/K53SwSvc.h"
#include "svc/sw/ormkil/K55SwSvc.h"
#include "svc/sw/ormkil/K55aSwSvc.h"
#include "svc/sw/ormkil/K66SwSvc.h"
#include "svc/sw/appliance/K72SwSvc.h"
#include "svc/sw/ormkil/K78SwSvc.h"
#include "svc/sw/nic/K88SwSvc.h"

namespace {

// A dump's lines by the key of their record: `switch 2`, `intfc 9 "2.1"`,
// `edge "3.4"`, `nic "nic0.0"`.
std::map<std::string, std::string> recordsOf(std::string const& dump) {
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
std::set<std::string> changedKeys(Hal::SwSvc const& a, Hal::SwSvc const& b) {
    std::map<std::string, std::string> const ra = recordsOf(HalTest::dumpSwSvc(a));
    std::map<std::string, std::string> const rb = recordsOf(HalTest::dumpSwSvc(b));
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

struct PairCase {
    char const* what;
    std::unique_ptr<Hal::SwSvc> (*first)();
    std::unique_ptr<Hal::SwSvc> (*second)();
    std::set<std::string> changed;
};

// Models of one family that differ in only a few records, each pair with the
// records it differs in.
TEST(SwModelFamilies, SiblingsDifferOnlyWhereTheirOwnStepsStore) {
    PairCase const cases[] = {
        {"K53 is the base board unchanged",
         HalTest::build<Hal::Base1025SwSvc>,
         HalTest::build<Hal::K53SwSvc>,
         {}},
        {"K40 rewires the two uplinks",
         HalTest::build<Hal::Base1025SwSvc>,
         HalTest::build<Hal::K40SwSvc>,
         {"edge \"3.4\"", "edge \"6.4\""}},
        {"K49 has other data NICs than K78",
         HalTest::build<Hal::K78SwSvc>,
         HalTest::build<Hal::K49SwSvc>,
         {"nic \"nic0.0\"", "nic \"nic0.1\"", "nic \"nic0.2\""}},
        {"K55a places K55's NICs elsewhere",
         HalTest::build<Hal::K55SwSvc>,
         HalTest::build<Hal::K55aSwSvc>,
         {"nic \"nic0.0\"", "nic \"nic0.1\"", "nic \"nic0.2\""}},
        {"K66 keeps the base's front-panel chip, has plain PMX ports, visible host ports and no edges from "
         "them",
         HalTest::build<Hal::K23SwSvc>,
         HalTest::build<Hal::K66SwSvc>,
         {"intfc 2 \"0.1\"", "intfc 2 \"0.2\"", "intfc 2 \"0.3\"", "intfc 2 \"0.4\"", "intfc 9 \"2.1\"",
          "intfc 9 \"2.2\"", "intfc 10 \"4.3\"", "intfc 10 \"4.4\"", "edge \"4.3\"", "edge \"4.4\""}},
        {"K72 adds front ports to both chips and nothing else",
         HalTest::build<Hal::BaseQuovSwSvc>,
         HalTest::build<Hal::K72SwSvc>,
         {"intfc 4 \"1.17\"", "intfc 4 \"1.18\"", "intfc 4 \"1.19\"", "intfc 4 \"1.20\"", "intfc 4 \"1.21\"",
          "intfc 4 \"1.22\"", "intfc 4 \"1.23\"", "intfc 4 \"1.24\"", "intfc 6 \"2.3\"", "intfc 6 \"2.4\""}},
        {"K88 and K45 have the same switches",
         HalTest::build<Hal::K88SwSvc>,
         HalTest::build<Hal::Jx1424SwSvc>,
         {"nic \"nic1.1\"", "nic \"nic1.2\"", "nic \"nicmgmt\""}},
    };
    for (PairCase const& c : cases) {
        EXPECT_EQ(c.changed, changedKeys(*c.first(), *c.second())) << c.what;
    }
}

}  // namespace
