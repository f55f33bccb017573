#ifndef HAL_TESTS_FWMSIMKIT_H
#define HAL_TESTS_FWMSIMKIT_H

// The firmware manager's transports on simulated devices, for tests that
// link halfwm and hal_sim_fwm. Both fixtures stand on FwmFixture and the
// fake clock, and leave the transport closed at the end.
//
// FwmLinkFixture: the test thread in a private network namespace (skipped
// where the machine refuses one) with the lights-out programming agent on
// 127.2.0.1 port 1042 in front of a QBRX flash. The link's reads wait on the
// clock without moving it: a call that has to time out runs through
// whileClockRuns(), one that must not wait at all through withClockStill().
//
// FwmPortFixture: the simulated backend with the south bridge's
// system-management function on bus 2, device 7 (I/O base kBridgeBase),
// "/dev/parport0" in the fixture root, and the two loader PICs: the
// mezzanine one with a QBRX flash, the main one with a QBRX flash and the
// TRQ flash (FPGA byte 2), which publishes to the TRQ's register 2.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "DaemonFixture.h"
#include "FwmFixture.h"
#include "NetNs.h"
#include "SimFpgaFlash.h"
#include "SimLoaderPic.h"
#include "SimLopAgent.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace HalTest {

class FwmLinkFixture : public FwmFixture {
protected:
    void SetUp() override {
        std::string const why = enterPrivateNetwork();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        agent = std::make_unique<HalSim::SimLopAgent>(flash);
        ASSERT_TRUE(agent->listening()) << agent->error();
    }
    void TearDown() override {
        if (Hal::Fwm::lopDescriptor() >= 0) {
            close_lop();
        }
        agent.reset();
    }

    // Runs `f` on a thread of its own while the clock moves on in steps of
    // 200 ms, one every millisecond or so of real time; returns what it
    // returned. The agent's answers arrive long before a wait of the link
    // could run out.
    template <class F>
    auto whileClockRuns(F f) {
        auto done = std::async(std::launch::async, f);
        advanceClockUntil(
            clock, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::milliseconds(200));
        return done.get();
    }

    // Runs `f` on a thread of its own and expects it to end without the
    // clock moving. When it has not ended after a few seconds of real time,
    // the clock is moved past every wait of the link, so that it does end,
    // and the test fails.
    template <class F>
    auto withClockStill(F f) {
        auto done = std::async(std::launch::async, f);
        bool const ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            clock.advance(std::chrono::hours(1));
        }
        EXPECT_TRUE(ended) << "waited on the clock";
        return done.get();
    }

    Hal::Time::ScopedFakeSource clock;
    HalSim::SimFpgaFlash flash{HalSim::SimFpgaFlash::kQbrx};
    std::unique_ptr<HalSim::SimLopAgent> agent;
};

class FwmPortFixture : public FwmFixture {
protected:
    static constexpr unsigned int kBridgeBase = 0x4000;
    static constexpr uint8_t kTrqByte = 2;

    FwmPortFixture() {
        put(FWM_PP_DEVICE);
        port.addSouthbridge(2, 7, kBridgeBase);
        mezzPic->attach(HalSim::SimFpgaFlash::kQbrx, mezzQbrx);
        mainPic->attach(HalSim::SimFpgaFlash::kQbrx, mainQbrx);
        mainPic->attach(kTrqByte, trq);
        trq.setRegister(HalSim::SimFpgaFlash::trqRegister(port));
        port.attachPic(Hal::Hw::SimParport::kPic, mezzPic);
        port.attachPic(Hal::Hw::SimParport::kMainPic, mainPic);
    }
    ~FwmPortFixture() override {
        if (Hal::Fwm::ppDescriptor() >= 0) {
            deinit_pp();
        }
    }

    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimParport& port = hw.sim().parport();
    HalSim::SimFpgaFlash mezzQbrx{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimFpgaFlash mainQbrx{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimFpgaFlash trq{HalSim::SimFpgaFlash::kTrq};
    std::shared_ptr<HalSim::SimLoaderPic> mezzPic = std::make_shared<HalSim::SimLoaderPic>();
    std::shared_ptr<HalSim::SimLoaderPic> mainPic = std::make_shared<HalSim::SimLoaderPic>();
};

}  // namespace HalTest

#endif
