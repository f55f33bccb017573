// The chassis blades' store over the simulated chassis SEEPROM set.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ChassisFixture.h"
#include "svc/store/VoltraneStoreSvc.h"

namespace {

using namespace ChassisTest;
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

const uint8_t kOwn = HalSim::SimChassisCan::kOwnPic;
const uint8_t kMainboard = 0xA6;
const uint16_t kPart400 = 0x104;

Bytes mainboard(const std::vector<SimSeepromField>& fields) {
    SimSegmentHeader h;
    h.boardType = 0x0A01;
    return HalSim::SimChassisCan::segment(h, fields);
}

class VoltraneStore : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        store.reset(new Hal::VoltraneStoreSvc(*seeprom));
    }
    void TearDown() override {
        store.reset();
        Fixture::TearDown();
    }
    // A fresh chassis whose main board SEEPROM holds `seg` (nothing when
    // empty), and a store over a fresh accessor: records are kept once read.
    void chassisWith(const Bytes& seg) {
        store.reset();
        restart();
        if (!seg.empty()) {
            load(1, kOwn, kMainboard, 0, seg);
        }
        store.reset(new Hal::VoltraneStoreSvc(*seeprom));
    }

    std::unique_ptr<Hal::VoltraneStoreSvc> store;
};

TEST_F(VoltraneStore, TheRecordHoldsOnlyTheMainBoardsPartNumber) {
    const std::string longPart = "400-1234-01-ABCDEFGHIJKLM";  // 25 characters
    struct Case {
        const char* what;
        Bytes segment;
        std::string part;    // what the record holds at 160
        const char* logged;  // the debug line
    };
    const Case cases[] = {
        {"part number cut to 19", mainboard({{0x0101, text("MB")}, {kPart400, text(longPart)}}),
         longPart.substr(0, 19), "400 level part num:400-1234-01-ABCDEFG"},
        {"part number ends at a zero byte", mainboard({{kPart400, {'4', '0', '0', 0, 'X'}}}), "400",
         "400 level part num:400"},
        {"no part number item", mainboard({{0x0101, text("MB")}}), "", "400 level part num:"},
        {"no valid segment", Bytes(), "", "unable to read part#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chassisWith(c.segment);
        SysInfo info;
        std::memset(&info, 0xAA, sizeof info);
        EXPECT_EQ(338, store->readSysInfo(info));
        Bytes want(sizeof info, 0);
        std::copy(c.part.begin(), c.part.end(), want.begin() + 160);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
        EXPECT_EQ(want, Bytes(p, p + sizeof info));
        EXPECT_EQ(std::vector<std::string>{c.logged}, log.with(Hal::LOG_LVL_DEBUG, c.logged));
    }
}

TEST_F(VoltraneStore, StoreAreaAndRecordsComeFromTheAccessor) {
    EXPECT_STREQ("KORVEL Server Storage", store->getComponentName());
    // The store area: primary behind PIC 0x50 on bus 2, secondary behind 0x54 on bus 1.
    HalSim::SimChassisSeeprom& primary = sim->image(2, 0x50, 0xA0);
    HalSim::SimChassisSeeprom& secondary = sim->image(1, 0x54, 0xA0);
    Bytes data = text("stored");
    EXPECT_EQ(6, store->write(data, 0x3900));
    EXPECT_EQ(data, primary.bytes(0x7930, 6));
    EXPECT_EQ(data, secondary.bytes(0x7930, 6));
    Bytes v = {1};
    EXPECT_EQ(6, store->read(v, 0x3900, 6));
    EXPECT_EQ(data, v);
    // Outside the area, and a length no device takes: nothing.
    EXPECT_EQ(0, store->read(v, 0x3FCF, 2));
    EXPECT_EQ(0, store->read(v, 0x3800, -1));
    EXPECT_EQ(0, store->read(v, 0x3800, std::numeric_limits<ssize_t>::max()));
    EXPECT_EQ(0, store->write(data, 0x3FCE));

    load(1, kOwn, kMainboard, 0, mainboard({{0x0101, text("MBID")}}));
    Record rec;
    store->getMainboardSeeprom(rec);
    EXPECT_EQ(text("MBID"), rec.fields[0x0101]);
    // The accessor's errors reach the caller.
    EXPECT_THROW(store->getMezzanineSeeprom(rec), Hal::CritDevErr);
    EXPECT_THROW(store->getFanTraySeeprom(rec), Hal::DevIOErr);
}

}  // namespace
