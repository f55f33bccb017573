// Every factory key on its family's simulated board, in a child of its own:
// the key reached through identification (or the watchdog accessor), and the
// class HalSvcs holds for every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FtryKit.h"
#include "core/HalSvcs.h"
#include "core/SvcFtry.h"

namespace {

using FtryKit::kKindNames;
using FtryKit::kKinds;
using FtryKit::kPlatformRowCount;
using FtryKit::kPlatformRows;
using FtryKit::PlatformRow;

std::vector<std::string> linesOf(std::string const& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// What the child of `row` should report (reachRow).
std::vector<std::string> expectedReport(PlatformRow const& row) {
    std::vector<std::string> out = {std::string("key ") + row.key,
                                    std::string("ftry ") + row.key + "SvcFtry"};
    for (std::size_t k = 0; k < kKinds; ++k) {
        out.push_back(std::string(kKindNames[k]) + ": Hal::" + row.classes[k]);
    }
    return out;
}

TEST(AllPlatforms, EveryKeyReachesItsFactoryAndEveryKindItsClass) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < kPlatformRowCount; ++i) {
        PlatformRow const& row = kPlatformRows[i];
        EXPECT_TRUE(keys.insert(row.key).second) << row.key << " listed twice";
        std::string report = FtryKit::onBench(
            row.family, row.probe, [&row](FtryKit::Bench& b) { return FtryKit::reachRow(b, row); });
        if (report.rfind("SKIP:", 0) == 0) {
            GTEST_SKIP() << row.key << ": " << report;
        }
        std::vector<std::string> got = linesOf(report);
        std::vector<std::string> want = expectedReport(row);
        if (got.size() != want.size()) {
            ADD_FAILURE() << row.key << ": " << report;
            continue;
        }
        for (std::size_t l = 0; l < want.size(); ++l) {
            EXPECT_EQ(want[l], got[l]) << row.key;
        }
    }
}

// The program links no test factory: the table holds the library's keys,
// and nothing else.
TEST(AllPlatforms, TheRegistryHoldsExactlyTheTablesKeysInByteOrder) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kPlatformRowCount; ++i) {
        keys.push_back(kPlatformRows[i].key);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> registered = Hal::SvcFtryTbl::Instance().RegisteredIds();
    EXPECT_TRUE(std::is_sorted(registered.begin(), registered.end()));
    EXPECT_EQ(keys, registered);
}

}  // namespace
