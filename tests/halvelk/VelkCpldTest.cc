// The CPLD statistics table in its three layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "stats/HalVelk.h"
#include "stats/velk_internal.h"

namespace {

using HalTest::fakeAttrs;
using HalTest::fakePlatform;
using HalTest::Fault;
using HalTest::readVelkTable;

class VelkCpld : public HalTest::VelkFixture {
protected:
    // The platform's registers: offset i, name "reg<i>", value `base` + i.
    static std::vector<Hal::LopCpldStat> lopRegisters(int n, int base = 0) {
        std::vector<Hal::LopCpldStat> regs(n);
        for (int i = 0; i < n; ++i) {
            regs[i].offset = static_cast<uint8_t>(i);
            std::snprintf(regs[i].regname, sizeof regs[i].regname, "reg%d", i);
            regs[i].val = static_cast<uint8_t>(base + i);
        }
        return regs;
    }
    // Whether another thread can take the "updateCpld" lock now.
    static bool cpldLockFreeForOthers() {
        return std::async(std::launch::async,
                          [] {
                              bool got = VelkTestAccess::cpldLock().try_lock();
                              if (got) {
                                  VelkTestAccess::cpldLock().unlock();
                              }
                              return got;
                          })
            .get();
    }
    static ino_t inode(std::string const& path) {
        struct stat st = {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

// Which table a platform builds follows its attributes, the CAN PICs first
// and the lights-out processor last; without any of them nothing is built.
TEST_F(VelkCpld, AttributesChooseTheLayout) {
    struct {
        std::map<std::string, std::string> attrs;
        char const* segment;  // null: none
    } const cases[] = {
        {{}, nullptr},
        {{{"hasCanPic", "false"}, {"hasLumo", "false"}, {"hasLop", "false"}}, nullptr},
        {{{"hasCanPic", "true"}}, "hal_chassis_cpld"},
        {{{"hasLumo", "true"}}, "hal_tkv_cpld"},
        {{{"hasLop", "true"}}, "hal_lop_cpld"},
        {{{"hasCanPic", "true"}, {"hasLumo", "true"}, {"hasLop", "true"}}, "hal_chassis_cpld"},
        {{{"hasCanPic", "true"}, {"hasLop", "true"}}, "hal_chassis_cpld"},
        {{{"hasLumo", "yes"}, {"hasLop", "true"}}, "hal_tkv_cpld"},
        {{{"hasCanPic", "false"}, {"hasLop", ""}}, "hal_lop_cpld"},
    };
    char const* const all[] = {"hal_chassis_cpld", "hal_tkv_cpld", "hal_lop_cpld"};
    for (auto const& c : cases) {
        startOver();
        fakeAttrs().attrs = c.attrs;
        fakePlatform().lopCpld = lopRegisters(2);
        EXPECT_EQ(0, Velk::updateCpld());
        for (char const* seg : all) {
            bool want = c.segment != nullptr && std::strcmp(seg, c.segment) == 0;
            EXPECT_EQ(want, exists(bladeFile(seg))) << seg << " for " << (c.segment ? c.segment : "none");
        }
    }
}

// The chassis row: its name carries the slot, its 21 values are the CPLD's
// widened, the two unpublished bytes stay out, and later updates rewrite
// the row in place.
TEST_F(VelkCpld, ChassisRowCarriesTheCpldValues) {
    for (auto const& named : std::map<uint16_t, std::string>{{0, "cpld"}, {3, "3/cpld"}, {12, "12/cpld"}}) {
        startOver();
        fakeAttrs().attrs["hasCanPic"] = "true";
        fakePlatform().slot = named.first;
        ASSERT_EQ(0, Velk::updateCpld());
        HalTest::VelkTable t = readVelkTable("cpld_stat");
        ASSERT_EQ(1u, t.rows.size());
        EXPECT_EQ(named.second, t.rows[0].at("name"));
    }

    Hal::ChassisCpldInfo& info = fakePlatform().chassisCpld;
    info.aliveSlots = {1, 2};
    info.board_id = 0xfffe;
    info.board_rev = 2;
    info.cpld_rev = 3;
    info.chas_rev = 4;
    info.chas_id = 5;
    info.slot_id = 6;
    uint8_t* bytes[] = {&info.card_pres_a,     &info.card_pres_b,  &info.pwr_pres,    &info.pwr_good,
                        &info.pwr_stat,        &info.bd_rst_count, &info.sr_count,    &info.pic1_count,
                        &info.pic2_count,      &info.wdt_count,    &info.kbrc_count,  &info.qbrx_done_count,
                        &info.thermtrip_count, &info.pwr_mode,     &info.qbrx_timeout};
    for (std::size_t i = 0; i < std::size(bytes); ++i) {
        *bytes[i] = static_cast<uint8_t>(0xf1 + i);
    }
    info.reg7_bits = 0xee;
    info.reg5 = 0xee;
    std::string file = bladeFile("hal_chassis_cpld");
    ino_t before = inode(file);
    ASSERT_EQ(0, Velk::updateCpld());
    EXPECT_EQ(before, inode(file));

    HalTest::VelkRow row = readVelkTable("cpld_stat").rows.at(0);
    std::map<std::string, std::string> want = {
        {"name", "12/cpld"},        {"board_id", "65534"},      {"board_rev", "2"},
        {"cpld_rev", "3"},          {"chas_rev", "4"},          {"chas_id", "5"},
        {"slot_id", "6"},           {"card_pres_a", "241"},     {"card_pres_b", "242"},
        {"pwr_pres", "243"},        {"pwr_good", "244"},        {"pwr_stat", "245"},
        {"bd_rst_count", "246"},    {"sr_count", "247"},        {"pic1_count", "248"},
        {"pic2_count", "249"},      {"wdt_count", "250"},       {"kbrc_count", "251"},
        {"qbrx_done_count", "252"}, {"thermtrip_count", "253"}, {"pwr_mode", "254"},
        {"qbrx_timeout", "255"},
    };
    EXPECT_EQ(want, row.values);
    for (std::size_t at = 0; at < row.bytes.size(); ++at) {
        EXPECT_NE(0xee, row.bytes[at]) << "an unpublished byte at " << at;
    }
}

// A service failure inside the chosen update is logged by kind and the
// update reports success; the lock is free afterwards.
TEST_F(VelkCpld, ServiceFailuresAreLoggedAndTheLockIsFree) {
    struct {
        Fault fault;
        char const* line;
    } const cases[] = {
        {Fault::notSupported, "012a0005:5: Velk::updateCpld: HAL Svc not supported"},
        {Fault::stdError, "012a0005:5: Velk::updateCpld: HAL Svc error: cpld bus"},
        {Fault::badParm, "012a0005:5: Velk::updateCpld: HAL Svc error: cpld bus"},
        {Fault::nonStandard, "012a0005:5: Velk::updateCpld: HAL Unknown Exception"},
    };
    for (char const* layout : {"hasCanPic", "hasLop"}) {
        for (auto const& c : cases) {
            startOver();
            fakeAttrs().attrs[layout] = "true";
            fakePlatform().faults.set("getChassisCpldInfo", c.fault, "cpld bus");
            fakePlatform().faults.set("getLopCpldInfo", c.fault, "cpld bus");
            EXPECT_EQ(0, Velk::updateCpld()) << layout;
            EXPECT_EQ(std::vector<std::string>{c.line}, log.messages()) << layout;
            EXPECT_TRUE(cpldLockFreeForOthers()) << layout;
        }
    }
}

// A service that throws while the segment is being built leaves no segment
// behind; the next update builds it in full.
TEST_F(VelkCpld, AThrowDuringTheBuildLeavesNothing) {
    fakeAttrs().attrs["hasCanPic"] = "true";
    fakePlatform().slot = 4;
    fakePlatform().faults.set("getChassisSlotId", Fault::stdError, "no slot", 1);
    EXPECT_EQ(0, Velk::updateCpld());
    EXPECT_TRUE(log.anyLineWith("Velk::updateCpld: HAL Svc error: no slot"));
    EXPECT_FALSE(exists(bladeFile("hal_chassis_cpld")));
    EXPECT_FALSE(exists(privateFile("hal_chassis_cpld")));

    EXPECT_EQ(0, Velk::updateCpld());
    EXPECT_EQ("4/cpld", readVelkTable("cpld_stat").rows.at(0).at("name"));
}

// The chassis and LOP updates hold "updateCpld" across the service call;
// the TKV update takes no lock.
TEST_F(VelkCpld, LockIsHeldAcrossTheServiceCall) {
    struct {
        char const* attr;
        char const* op;
        bool held;
    } const cases[] = {
        {"hasCanPic", "getChassisCpldInfo", true},
        {"hasLop", "getLopCpldInfo", true},
        {"hasLumo", "getTKVCpldInfo", false},
    };
    for (auto const& c : cases) {
        startOver();
        fakeAttrs().attrs[c.attr] = "true";
        fakePlatform().lopCpld = lopRegisters(1);
        int seen = -1;
        fakePlatform().faults.onCall(c.op, [&] { seen = cpldLockFreeForOthers() ? 0 : 1; });
        EXPECT_EQ(0, Velk::updateCpld());
        EXPECT_EQ(c.held ? 1 : 0, seen) << c.op;
    }
}

// The LOP table follows the number of registers the platform reads: each
// change rebuilds the segment with the new count.
TEST_F(VelkCpld, LopTableFollowsTheRegisterCount) {
    fakeAttrs().attrs["hasLop"] = "true";
    for (int n : {3, 4, 4, 3}) {
        fakePlatform().lopCpld = lopRegisters(n, 10 * n);
        ASSERT_EQ(0, Velk::updateCpld()) << n;
    }
    EXPECT_EQ(2, log.countWith("012a0005:5: reinitialize LOP CPLD sensors"));
    HalTest::VelkTable t = readVelkTable("cpld_stat");
    ASSERT_EQ(3u, t.rows.size());
    std::map<std::string, std::string> regs;
    for (HalTest::VelkRow const& r : t.rows) {
        regs[r.at("regname")] = r.at("offset") + " " + r.at("val");
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"reg0", "0 30"}, {"reg1", "1 31"}, {"reg2", "2 32"}}),
              regs);
}

// No registers read: the segment is published without its table, and a
// count that appears later brings the table in.
TEST_F(VelkCpld, LopTableWithoutRegisters) {
    fakeAttrs().attrs["hasLop"] = "true";
    ASSERT_EQ(0, Velk::updateCpld());
    EXPECT_TRUE(exists(bladeFile("hal_lop_cpld")));
    HalTest::VelkTable none = readVelkTable("cpld_stat");
    EXPECT_TRUE(none.subscribed);
    EXPECT_FALSE(none.found);

    fakePlatform().lopCpld = lopRegisters(2, 5);
    ASSERT_EQ(0, Velk::updateCpld());
    EXPECT_EQ(2u, readVelkTable("cpld_stat").rows.size());
}

// More registers than rows: every update fails its build, publishes
// nothing and keeps nothing of the attempt; at 256 it builds.
TEST_F(VelkCpld, TooManyLopRegistersFailEveryUpdate) {
    fakeAttrs().attrs["hasLop"] = "true";
    fakePlatform().lopCpld = lopRegisters(257);
    EXPECT_EQ(-1, Velk::updateCpld());
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: Velk::initCpldRows: row exceeds max",
                                        "012a0003:3: Velk::initLopCpld: cpld_stat_table row create failure",
                                        "012a0005:5: Velk::updateLopCpld: initLopCpld failed!"}),
              log.messages());
    EXPECT_FALSE(exists(bladeFile("hal_lop_cpld")));
    EXPECT_FALSE(exists(privateFile("hal_lop_cpld")));

    int mappings = HalTest::mappingCount();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(-1, Velk::updateCpld());
    }
    EXPECT_EQ(mappings, HalTest::mappingCount());

    fakePlatform().lopCpld = lopRegisters(256);
    EXPECT_EQ(0, Velk::updateCpld());
    EXPECT_EQ(256u, readVelkTable("cpld_stat").rows.size());
}

// A row that cannot be made fails the build of every layout: nothing is
// published, the update reports the failure, and the next one builds.
TEST_F(VelkCpld, ARowThatCannotBeMadeFailsTheBuild) {
    struct {
        char const* attr;
        char const* segment;
        std::vector<std::string> lines;
    } const cases[] = {
        {"hasLumo",
         "hal_tkv_cpld",
         {"012a0003:3: Velk::initCpldRows: row create failure",
          "012a0003:3: Velk::initTKVCpld: cpld_stat_table row create failure",
          "012a0003:3: Velk::updateTKVCpld: Error calling Velk::initTKVCpld = 0xffffffff"}},
        {"hasCanPic",
         "hal_chassis_cpld",
         {"012a0003:3: Velk::initCpldRows: row create failure",
          "012a0003:3: Velk::initChassisCpld: cpld_stat_table row create failure",
          "012a0003:3: Velk::updateChassisCpld: Error calling Velk::initChassisCpld = 0xffffffff"}},
        {"hasLop",
         "hal_lop_cpld",
         {"012a0003:3: Velk::initCpldRows: row create failure",
          "012a0003:3: Velk::initLopCpld: cpld_stat_table row create failure",
          "012a0005:5: Velk::updateLopCpld: initLopCpld failed!"}},
    };
    for (auto const& c : cases) {
        startOver();
        fakeAttrs().attrs[c.attr] = "true";
        fakePlatform().lopCpld = lopRegisters(3);
        velk_test_fail_row_create(c.segment == std::string("hal_lop_cpld") ? 1 : 0);
        EXPECT_NE(0, Velk::updateCpld()) << c.segment;
        EXPECT_EQ(c.lines, log.messages()) << c.segment;
        EXPECT_FALSE(exists(bladeFile(c.segment))) << c.segment;
        EXPECT_FALSE(exists(privateFile(c.segment))) << c.segment;

        EXPECT_EQ(0, Velk::updateCpld()) << c.segment;
        EXPECT_TRUE(readVelkTable("cpld_stat").found) << c.segment;
    }
}

// The TKV row: the first eight status bytes, shown in hexadecimal.
TEST_F(VelkCpld, TkvRowHoldsTheFirstEightStatusBytes) {
    fakeAttrs().attrs["hasLumo"] = "true";
    Hal::TKVCpldInfo& tkv = fakePlatform().tkvCpld;
    tkv = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x5a, 0x99, 0xaa};
    ASSERT_EQ(0, Velk::updateCpld());
    HalTest::VelkRow row = readVelkTable("cpld_stat").rows.at(0);
    EXPECT_EQ((std::map<std::string, std::string>{{"version", "11"},
                                                  {"common_stat", "22"},
                                                  {"lumo_rst", "33"},
                                                  {"host_rst", "44"},
                                                  {"sys_err", "55"},
                                                  {"host_lcd_stat", "66"},
                                                  {"lumo_wd", "77"},
                                                  {"magic", "5A"}}),
              row.values);
    EXPECT_EQ(8u, row.bytes.size());
}

}  // namespace
