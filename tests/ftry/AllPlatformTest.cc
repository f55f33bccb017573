// Every factory key on its family's simulated board, in a child of its own:
// the key reached through identification (or the watchdog accessor), and the
// class HalSvcs holds for every kind.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Walks `rows`, each through `reach` (the report of its child): a failure
// for a row whose report disagrees with what it should be, or whose key is
// listed twice. A row whose board the machine refused is passed over, not
// the rest of the walk; returns those rows, each with its reason.
std::vector<std::string> walkRows(PlatformRow const* rows, std::size_t count,
                                  std::function<std::string(PlatformRow const&)> const& reach) {
    std::vector<std::string> refused;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        PlatformRow const& row = rows[i];
        EXPECT_TRUE(keys.insert(row.key).second) << row.key << " listed twice";
        std::string report = reach(row);
        if (report.rfind("SKIP:", 0) == 0) {
            refused.push_back(std::string(row.key) + ": " + report);
            continue;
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
    return refused;
}

TEST(AllPlatforms, EveryKeyReachesItsFactoryAndEveryKindItsClass) {
    std::vector<std::string> refused = walkRows(kPlatformRows, kPlatformRowCount, [](PlatformRow const& row) {
        return FtryKit::onBench(row.family, row.probe,
                                [&row](FtryKit::Bench& b) { return FtryKit::reachRow(b, row); });
    });
    // A disagreeing row has failed the test already; a skip only says which
    // rows went unchecked here.
    if (!refused.empty()) {
        std::string why;
        for (std::string const& r : refused) {
            why += "\n  " + r;
        }
        GTEST_SKIP() << refused.size() << " of " << kPlatformRowCount << " rows not built:" << why;
    }
}

// A row the machine refuses, then one that disagrees, then one that agrees:
// the walk goes past the first, fails on the second alone, and names the
// first with its reason.
TEST(AllPlatforms, ARefusedRowEndsNoWalk) {
    ASSERT_GE(kPlatformRowCount, 3u);
    PlatformRow const rows[] = {kPlatformRows[0], kPlatformRows[1], kPlatformRows[2]};
    auto reach = [&rows](PlatformRow const& row) -> std::string {
        if (&row == &rows[0]) {
            return "SKIP: private network namespace refused";
        }
        std::vector<std::string> lines = expectedReport(row);
        if (&row == &rows[1]) {
            lines.back() += "Elsewhere";
        }
        std::string report;
        for (std::string const& l : lines) {
            report += l + "\n";
        }
        return report;
    };
    std::vector<std::string> refused;
    EXPECT_NONFATAL_FAILURE(refused = walkRows(rows, 3, reach), rows[1].key);
    EXPECT_EQ(
        std::vector<std::string>{std::string(rows[0].key) + ": SKIP: private network namespace refused"},
        refused);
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
