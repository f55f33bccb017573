#ifndef HAL_TESTS_FWM_FWMCANKIT_H
#define HAL_TESTS_FWM_FWMCANKIT_H

// The firmware manager beside the simulated CAN daemon, on the fake clock,
// with "/var/run" in the fixture root for the client sockets and the failure
// counters. The blade sits in slot 1: host id 2, PIC ids 0 (bus 1) and 3
// (bus 2), SPR id 1. Its host PICs and the chassis's first fan-tray PIC
// answer; each runs firmware 1.00 with boot loader 1.20 until a test says
// otherwise.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "FwmFixture.h"
#include "SimCanDaemon.h"
#include "SimCanPic.h"
#include "base/TimeSource.h"
#include "fwm/fwm_cpic_internal.h"

namespace FwmTest {

// The version answer of a PIC: firmware minor, major, boot-loader minor,
// major.
inline std::vector<uint8_t> canVersion(uint16_t firmware, uint16_t bootLoader) {
    return {static_cast<uint8_t>(firmware & 0xFF), static_cast<uint8_t>(firmware >> 8),
            static_cast<uint8_t>(bootLoader & 0xFF), static_cast<uint8_t>(bootLoader >> 8)};
}

class FwmCanFixture : public HalTest::FwmFixture {
protected:
    static constexpr uint8_t kOwnHost = 2;
    static constexpr uint8_t kHostPic1 = 0;
    static constexpr uint8_t kHostPic2 = 3;
    static constexpr uint8_t kSpr = 1;
    static constexpr uint8_t kFanTray = 0x40;

    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        daemon.setIds(1, {kOwnHost, kHostPic1, kSpr});
        daemon.setIds(2, {kOwnHost, kHostPic2, kSpr});
        for (HalSim::SimCanPic* pic : {&hostPic1, &hostPic2, &fanTray}) {
            pic->setVersion(canVersion(0x0100, 0x0114));
        }
        daemon.attachPic(1, &hostPic1);
        daemon.attachPic(2, &hostPic2);
        daemon.attachPic(1, &fanTray);
        ASSERT_TRUE(daemon.start());
    }

    // Runs `f` while the clock moves: for calls that wait on a silent or
    // late daemon.
    template <class F>
    auto withClock(F f) {
        return HalTest::runMovingClock(clock, f);
    }

    // The datagrams of one request kind the daemon received, once every
    // request sent so far is recorded.
    std::vector<HalSim::SimCanDatagram> received(uint8_t request) {
        EXPECT_TRUE(daemon.settle());
        return daemon.received(request);
    }

    // The request kinds the daemon received, in order.
    std::vector<uint8_t> requestKinds() {
        EXPECT_TRUE(daemon.settle());
        std::vector<uint8_t> out;
        for (HalSim::SimCanDatagram const& d : daemon.received()) {
            out.push_back(d.bytes.size() > 2 ? d.bytes[2] : 0);
        }
        return out;
    }

    // The payloads of the daemon's requests of one kind.
    std::vector<std::vector<uint8_t>> payloads(uint8_t request) {
        std::vector<std::vector<uint8_t>> out;
        for (HalSim::SimCanDatagram const& d : received(request)) {
            out.emplace_back(d.bytes.begin() + 8, d.bytes.end());
        }
        return out;
    }

    Hal::Time::Duration slept() { return clock.fake().slept(); }

    // The daemon goes first at the end: its thread reaches the PICs and the
    // clock.
    Hal::Time::ScopedFakeSource clock;
    HalSim::SimCanPic hostPic1{kHostPic1};
    HalSim::SimCanPic hostPic2{kHostPic2};
    HalSim::SimCanPic fanTray{kFanTray};
    HalSim::SimCanDaemon daemon;
};

}  // namespace FwmTest

#endif
