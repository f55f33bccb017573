// The chassis-data table: this blade's copy of the chassis's mega sensor
// values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "core/HalSvcs.h"
#include "core/NullSensSvc.h"
#include "stats/HalVelk.h"

namespace {

using HalTest::fakePlatform;
using HalTest::fakeSensors;
using HalTest::Fault;
using HalTest::readVelkTable;

class VelkMegaUdp : public HalTest::VelkFixture {
protected:
    static HalTest::VelkRow megaRow() {
        HalTest::VelkTable t = readVelkTable("mega_udp_stat");
        EXPECT_EQ(1u, t.rows.size());
        return t.rows.empty() ? HalTest::VelkRow() : t.rows[0];
    }
    // Every byte of the row after its name is 0.
    static bool valuesZero(HalTest::VelkRow const& r) {
        for (std::size_t at = 64; at < r.bytes.size(); ++at) {
            if (r.bytes[at] != 0) {
                return false;
            }
        }
        return r.bytes.size() == 312;
    }
};

// The row is named for the blade's slot and carries the sensor service's
// values by column; the words that are no columns stay 0 whatever the
// service puts there. Later updates rewrite the row in place.
TEST_F(VelkMegaUdp, RowCarriesTheChassisValues) {
    ASSERT_EQ(0, Velk::updateMegaUdp());
    EXPECT_EQ("mega", megaRow().at("name"));

    startOver();
    fakePlatform().slot = 2;
    Hal::SensorSvc::MegaUdpValues& v = fakeSensors().mega;
    v.fan1 = 4100;
    v.fantray2_fan8 = 3900;
    v.fantemp2 = 31;
    v.unused17 = v.unused18 = v.unused19 = v.unused20 = 0xdead;
    v.fan5vsb = 5010;
    v.annuntemp1 = 29;
    v.unused23 = v.unused24 = v.unused25 = v.unused26 = 0xbeef;
    v.annun5vsb = 4990;
    v.mezzfan = 7700;
    ASSERT_EQ(0, Velk::updateMegaUdp());
    HalTest::VelkRow row = megaRow();
    EXPECT_EQ("2/mega", row.at("name"));
    EXPECT_EQ(55u, row.values.size());
    EXPECT_EQ("4100", row.at("fan1"));
    EXPECT_EQ("3900", row.at("fantray2_fan8"));
    EXPECT_EQ("31", row.at("fantemp2"));
    EXPECT_EQ("5010", row.at("fan5vsb"));
    EXPECT_EQ("29", row.at("annuntemp1"));
    EXPECT_EQ("4990", row.at("annun5vsb"));
    EXPECT_EQ("7700", row.at("mezzfan"));
    EXPECT_EQ("0", row.at("hosttemp1"));
    for (std::size_t at : {132, 136, 140, 144, 156, 160, 164, 168}) {
        EXPECT_EQ(0u, row.word(at)) << "word at " << at;
    }

    struct stat before = {};
    ASSERT_EQ(0, stat(bladeFile("hal_mega_udp").c_str(), &before));
    v.fan1 = 4200;
    ASSERT_EQ(0, Velk::updateMegaUdp());
    struct stat after = {};
    ASSERT_EQ(0, stat(bladeFile("hal_mega_udp").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ("4200", megaRow().at("fan1"));

    // The next run of the host replaces the file its predecessor left.
    Velk::resetForTest();
    ASSERT_EQ(0, Velk::updateMegaUdp());
    EXPECT_EQ("4200", megaRow().at("fan1"));
}

// A sensor service that fails is logged by kind, once per update, and the
// row keeps its values; the update reports success.
TEST_F(VelkMegaUdp, SensorFailuresKeepTheRow) {
    struct {
        Fault fault;
        char const* line;
    } const cases[] = {
        {Fault::notSupported, "012a0006:6: Velk::updateMegaUdp: HAL SenSvc not supported"},
        {Fault::stdError, "012a0005:5: Velk::updateMegaUdp: HAL SenSvc error: packet too old"},
        {Fault::nonStandard, "012a0005:5: Velk::updateMegaUdp: HAL Unknown Exception"},
    };
    for (auto const& c : cases) {
        startOver();
        fakeSensors().faults.set("getMegaUdpValues", c.fault, "packet too old");
        ASSERT_EQ(0, Velk::updateMegaUdp());
        ASSERT_EQ(0, Velk::updateMegaUdp());
        EXPECT_EQ((std::vector<std::string>{c.line, c.line}), log.messages());
        EXPECT_TRUE(valuesZero(megaRow()));

        fakeSensors().faults.clear();
        fakeSensors().mega.hosttemp2 = 45;
        ASSERT_EQ(0, Velk::updateMegaUdp());
        fakeSensors().faults.set("getMegaUdpValues", c.fault, "packet too old");
        fakeSensors().mega.hosttemp2 = 46;
        ASSERT_EQ(0, Velk::updateMegaUdp());
        EXPECT_EQ("45", megaRow().at("hosttemp2"));
    }
}

// The null sensor service decodes no chassis packet: a row of zeros under
// the blade's name, and nothing logged.
TEST_F(VelkMegaUdp, NullSensorServicePublishesZeros) {
    HalTest::resetAll();
    HalTest::config().fakes = true;
    HalTest::config().sensor = [] { return new Hal::NullSensSvc; };
    HalSvcs::initAll(HalTest::kTestKey);
    fakePlatform().slot = 5;
    ASSERT_EQ(0, Velk::updateMegaUdp());
    ASSERT_EQ(0, Velk::updateMegaUdp());
    HalTest::VelkRow row = megaRow();
    EXPECT_EQ("5/mega", row.at("name"));
    EXPECT_TRUE(valuesZero(row));
    EXPECT_TRUE(log.messages().empty());
}

// A build that cannot create its segment fails the update; once the way is
// clear the next update builds.
TEST_F(VelkMegaUdp, BuildFailureIsRetried) {
    root.write("/var/velk/private", "not a directory");
    EXPECT_EQ(-1, Velk::updateMegaUdp());
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: Velk::initMegaUdp: velk_create error",
                                        "012a0003:3: Velk::updateMegaUdp: Error calling Velk::initMegaUdp = "
                                        "0xffffffff"}),
              log.messages());
    EXPECT_EQ(-1, Velk::updateMegaUdp());
    EXPECT_FALSE(exists(bladeFile("hal_mega_udp")));

    ASSERT_EQ(0, std::remove(root.file("/var/velk/private").c_str()));
    EXPECT_EQ(0, Velk::updateMegaUdp());
    EXPECT_TRUE(exists(bladeFile("hal_mega_udp")));
}

}  // namespace
