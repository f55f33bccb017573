/*
 * Builds pairs of related switch models and checks that they differ in exactly the listed records.
 * Each case holds two builder functions. Both models are created fresh, and HalTest::changedKeys
 * returns the keys of the records where they differ. That set is compared with the case's expected
 * set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ModelDiff.h"
#include "ModelPci.h"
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

// first and second are plain function pointers, so each call builds a new model and no model is
// shared between cases.
struct PairCase {
    char const* what;
    std::unique_ptr<Hal::SwSvc> (*first)();
    std::unique_ptr<Hal::SwSvc> (*second)();
    // Keys in changedKeys' own text form, one per differing record; an empty set means the pair
    // agrees in every record compared.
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
        // Comparing sets makes the order of the differences irrelevant, and c.what names the
        // failing pair in the message.
        EXPECT_EQ(c.changed, HalTest::changedKeys(*c.first(), *c.second())) << c.what;
    }
}

}  // namespace
