// The M637, M363 and M728 services: the shared readings with each
// platform's temperature limits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "KivranoFixture.h"
#include "core/DevErr.h"
#include "svc/sensor/board/KivranoSensSvcs.h"

namespace {

using Hal::SensorSvc;
// Tests the per-platform services M637SensSvc, M363SensSvc and M728SensSvc on the Kivrano
// fixture's bus. Each is compared with a plain KivranoSensImpl made for the same platform name.
// Temperatures and locations must match, while each position carries the platform's own lo and hi
// limits, and the fan, processor and power queries give the implementation's counts. Two further
// tests cover a service disabled at set-up and an I2C error during the temperature query.
typedef KivranoFix::Fixture KivranoSvc;
typedef std::vector<uint32_t> Limits;

struct Platform {
    char const* name;
    std::function<Hal::SensorSvc*()> make;
    Limits lo, hi;
};

// Each make builds the service with new and hands it to the caller, who wraps it in a unique_ptr.
// The limit lists follow temperature positions in table order: three for M637, nine for the
// mezzanine platforms.
std::vector<Platform> platforms() {
    return {
        {"M637", [] { return new Hal::M637SensSvc<3, 3, 2, 2>; }, {8, 11, 7}, {49, 56, 57}},
        {"M363",
         [] { return new Hal::M363SensSvc<3, 9, 2, 2>; },
         {8, 11, 7, 0, 0, 0, 0, 0, 0},
         {49, 56, 57, 55, 80, 55, 55, 80, 55}},
        {"M728",
         [] { return new Hal::M728SensSvc<3, 9, 2, 2>; },
         {8, 11, 7, 0, 0, 0, 0, 0, 0},
         {56, 62, 63, 64, 67, 68, 57, 63, 64}},
    };
}

TEST_F(KivranoSvc, EachPlatformsLimitsOverTheSharedReadings) {
    cpld.set(0x30, 0xFB);  // -5 at the air inlet
    for (Platform const& p : platforms()) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<SensorSvc> svc(p.make());
        auto plain = make(p.name);
        std::vector<SensorSvc::TempStatus> temps, bare;
        svc->getChassisTemp(temps);
        plain->getChassisTemp(bare);
        ASSERT_EQ(p.hi.size(), temps.size());
        Limits lo, hi;
        for (size_t i = 0; i < temps.size(); ++i) {
            lo.push_back(temps[i].lo_limit);
            hi.push_back(temps[i].hi_limit);
            // Only the limits may differ from the plain implementation; value and location come
            // through unchanged.
            EXPECT_EQ(bare[i].temperature, temps[i].temperature);
            EXPECT_EQ(bare[i].location, temps[i].location);
            EXPECT_EQ(1, temps[i].chassis);
        }
        EXPECT_EQ(p.lo, lo);
        EXPECT_EQ(p.hi, hi);
        EXPECT_EQ(-5, temps[0].temperature);
        EXPECT_EQ("Air Inlet", temps[0].location);

        // The other queries are the implementation's.
        std::vector<SensorSvc::FanStatus> fans;
        std::vector<SensorSvc::CpuStatus> cpus;
        std::vector<SensorSvc::PwrStatus> pwrs;
        svc->getChassisFan(fans);
        svc->getCpuInfo(cpus);
        svc->getChassisPwr(pwrs);
        EXPECT_EQ(3u, fans.size());
        EXPECT_EQ(2u, cpus.size());
        EXPECT_EQ(2u, pwrs.size());
        EXPECT_EQ(0, svc->idxOffset());
    }
}

TEST_F(KivranoSvc, NoReadingsLeaveTheVectorEmpty) {
    main.setNak(true);  // the set-up fails: the service is disabled
    Hal::M363SensSvc<3, 9, 2, 2> svc;
    main.setNak(false);
    std::vector<SensorSvc::TempStatus> temps(2);
    svc.getChassisTemp(temps);
    EXPECT_TRUE(temps.empty());
}

// A NAK during the temperature query throws DevErr, and the caller's entry keeps its own location
// and limits.
TEST_F(KivranoSvc, AnI2cErrorLeavesTheVectorAndItsLimitsAsTheyWere) {
    Hal::M637SensSvc<3, 3, 2, 2> svc;
    std::vector<SensorSvc::TempStatus> temps(1);
    temps[0].location = "mine";
    temps[0].lo_limit = 1;
    temps[0].hi_limit = 2;
    main.setNak(true);
    EXPECT_THROW(svc.getChassisTemp(temps), Hal::DevErr);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ("mine", temps[0].location);
    EXPECT_EQ(1u, temps[0].lo_limit);
    EXPECT_EQ(2u, temps[0].hi_limit);
}

}  // namespace
