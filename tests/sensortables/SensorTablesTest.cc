// The walk over every sensor platform's tables: a new platform joins by one
// row in its kind's registry.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/sensor/lop/LopSensObjTbl.h"

namespace {

using Hal::SensorSvc;

// True only for a non-empty string whose characters are all printable and none of them a space.
bool printable(const std::string& s) {
    for (unsigned char c : s) {
        if (!std::isprint(c) || c == ' ') {
            return false;
        }
    }
    return !s.empty();
}

// Builds the id-to-row map on the first call and reuses it after that; rows with equal ids
// collapse into one key, which the size check below relies on.
const std::map<uint16_t, const Hal::LopSensRow*>& lopObjects() {
    static std::map<uint16_t, const Hal::LopSensRow*> byId;
    if (byId.empty()) {
        for (std::size_t i = 0; i < Hal::kLopSensRowCount; ++i) {
            byId[Hal::kLopSensRows[i].id] = &Hal::kLopSensRows[i];
        }
    }
    return byId;
}

TEST(SensorTables, LopObjectTable) {
    // The row count is pinned at 230, so adding or dropping a row means updating this number.
    EXPECT_EQ(230u, Hal::kLopSensRowCount);
    EXPECT_EQ(Hal::kLopSensRowCount, lopObjects().size()) << "ids are not unique";
    // The LOP firmware names two generations of mezzanine rails alike; their
    // rows share a key. No other name may come twice.
    const std::set<std::string> sharedNames = {"mezz_3.3v", "mezz_2.5v", "mezz_1.0v", "mezz_0.75v"};
    std::map<std::string, int> names;
    for (std::size_t i = 0; i < Hal::kLopSensRowCount; ++i) {
        const Hal::LopSensRow& row = Hal::kLopSensRows[i];
        std::string name = row.name;
        EXPECT_TRUE(printable(name)) << row.id;
        // Counts each name as it is seen: the four shared names may occur twice, any other only
        // once.
        EXPECT_LE(++names[name], sharedNames.count(name) ? 2 : 1) << name;
        EXPECT_LE(row.type, SensorSvc::SENSOR_PSU_STATE) << name;
        EXPECT_LE(row.subsys, SensorSvc::SUBSYS_BLADE_STATUS) << name;
        // Board objects carry the slot prefix, up to three digits.
        std::size_t longest = row.place == Hal::kBoardObj ? name.size() + 4 : name.size();
        EXPECT_LE(longest, 31u) << name;
    }
}

TEST(SensorTables, LopPlatformRules) {
    std::set<std::string> platforms;
    // Each platform name may appear only once across the rule registry.
    for (std::size_t p = 0; p < Hal::kLopPfmSensRuleCount; ++p) {
        const Hal::LopPfmSensRules& r = *Hal::kLopPfmSensRules[p];
        SCOPED_TRACE(r.platform);
        EXPECT_TRUE(platforms.insert(r.platform).second);
        // The counts are checked against the array sizes first, so the loops below never index
        // past an array.
        ASSERT_LE(r.fanCount, r.fans.size());
        ASSERT_LE(r.psuCount, r.psus.size());
        ASSERT_LE(r.tempSubsysCount, r.tempSubsys.size());
        std::set<uint16_t> ids;
        // Checks one id: unique within this platform, present in the object table, of the expected
        // type, and of the expected subsystem unless subsys is negative.
        auto expect = [&](uint16_t id, int type, int subsys) {
            EXPECT_TRUE(ids.insert(id).second) << id << " twice";
            auto it = lopObjects().find(id);
            ASSERT_NE(lopObjects().end(), it) << id << " not in the object table";
            EXPECT_EQ(type, it->second->type) << id;
            if (subsys >= 0) {
                EXPECT_EQ(subsys, it->second->subsys) << id;
            }
        };
        for (std::size_t i = 0; i < r.fanCount; ++i) {
            expect(r.fans[i], SensorSvc::SENSOR_FAN, SensorSvc::SUBSYS_CHASSIS);
        }
        expect(r.cpuTemp, SensorSvc::SENSOR_TEMP, SensorSvc::SUBSYS_NONE);
        if (r.cpuFan != r.fans[1]) {  // one platform takes its CPU speed from a system fan
            expect(r.cpuFan, SensorSvc::SENSOR_FAN, -1);
        }
        for (std::size_t i = 0; i < r.psuCount; ++i) {
            expect(r.psus[i], SensorSvc::SENSOR_PSU_STATE, SensorSvc::SUBSYS_PSU);
        }
        // Temperature subsystems may not repeat and must stay within the subsystem bound.
        std::set<uint8_t> subsys;
        for (std::size_t i = 0; i < r.tempSubsysCount; ++i) {
            EXPECT_TRUE(subsys.insert(r.tempSubsys[i]).second);
            EXPECT_LE(r.tempSubsys[i], SensorSvc::SUBSYS_BLADE_STATUS);
        }
    }
}

}  // namespace
