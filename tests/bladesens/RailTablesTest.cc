// One walk over every chassis blade's sensor tables.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "svc/sensor/blade/K657MegaCache.h"
#include "svc/sensor/blade/MibrelSensImpl.h"
#include "svc/sensor/blade/Q612Za1SensImpl.h"
#include "svc/sensor/blade/Zembal2SensImpl.h"

namespace {

using Hal::K657BaseSensSvc;
using Hal::K657MegaCache;

// Whether some packet version carries cache entry `e`.
bool carried(std::size_t e) {
    // Reports a match if any run of any version map covers e. A run covers entry through entry +
    // (last - first); for example, entry 10 with first 3 and last 5 covers 10 to 12.
    std::size_t n = 0;
    const K657MegaCache::VersionMap* maps = K657MegaCache::versionMaps(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t r = 0; r < maps[i].runCount; ++r) {
            const auto& run = maps[i].runs[r];
            if (e >= run.entry && e <= std::size_t(run.entry) + std::size_t(run.last - run.first)) {
                return true;
            }
        }
    }
    return false;
}

// A rail table paired with the row count that blade must have.
struct Blade {
    const char* name;
    K657BaseSensSvc::RailTable rails;
    std::size_t count;
};

// For each row, checks that names are unique, non-empty and printable, and that the entry lies
// below kEntries and is carried by some packet version. It also checks input is in -1..15, a
// negative input comes with a positive nominal, lo is below hi, nominal_raw and scale are
// positive, and type is at most 3.
TEST(BladeSensorTables, RailsAreWellFormed) {
    const Blade blades[] = {
        {"Q612", Hal::Q612Za1SensImpl::kProfile.rails, 18},
        {"K657W3", Hal::K657W3SensImpl::kProfile.rails, 16},
        {"K657W4", Hal::K657W4SensImpl::kProfile.rails, 18},
        {"Mibrel", Hal::MibrelSensImpl::kRails, 25},
        {"Zembal2", Hal::Zembal2SensImpl::kRails, 22},
    };
    for (const Blade& b : blades) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.count, b.rails.count);
        std::set<std::string> names;
        for (std::size_t i = 0; i < b.rails.count; ++i) {
            const K657BaseSensSvc::RailRow& r = b.rails.rows[i];
            std::string name = r.name;
            SCOPED_TRACE(name);
            EXPECT_TRUE(names.insert(name).second) << "duplicate";
            EXPECT_FALSE(name.empty());
            for (char c : name) {
                EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c)));
            }
            EXPECT_LT(r.entry, K657MegaCache::kEntries);
            EXPECT_TRUE(carried(r.entry)) << "entry " << int(r.entry) << " is in no packet";
            EXPECT_GE(r.input, -1);
            EXPECT_LE(r.input, 15);
            if (r.input < 0) {
                EXPECT_GT(r.nominal, 0);
            }
            EXPECT_LT(r.lo, r.hi);
            EXPECT_GT(r.nominal_raw, 0);
            EXPECT_GT(r.scale, 0.0f);
            EXPECT_LE(int(r.type), 3);
        }
    }
}

// The two key arrays are walked over 14 and 20 keys respectively. Each key must be below kEntries,
// carried by some packet, and not repeated within its array.
TEST(BladeSensorTables, MibrelTemperatureEntries) {
    for (const auto& t : {std::make_pair(Hal::MibrelSensImpl::kTempEntries4, std::size_t(14)),
                          std::make_pair(Hal::MibrelSensImpl::kTempEntries8, std::size_t(20))}) {
        std::set<uint8_t> seen;
        for (std::size_t k = 0; k < t.second; ++k) {
            EXPECT_LT(t.first[k], K657MegaCache::kEntries);
            EXPECT_TRUE(carried(t.first[k])) << "key " << k;
            EXPECT_TRUE(seen.insert(t.first[k]).second) << "key " << k;
        }
    }
}

}  // namespace
