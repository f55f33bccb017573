#ifndef HAL_TESTS_FWM_FWMLOPKIT_H
#define HAL_TESTS_FWM_FWMLOPKIT_H

// The firmware manager beside a simulated LOP daemon serving the remote
// processors, on the fake clock, with "/var/run" in the fixture root for
// the client sockets and the failure counters.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "FwmFixture.h"
#include "SimLopDaemon.h"
#include "SimLopProcessors.h"
#include "SimLopSerialPeer.h"
#include "base/TimeSource.h"

namespace FwmTest {

// A processor image: `records` data records and the end record.
inline std::string lopImage(unsigned records = 2) {
    std::string text;
    for (unsigned i = 0; i < records; ++i) {
        text += HalTest::hexRecordLine(8 + i) + "\n";
    }
    return text + ":00000001FF\n";
}

inline uint16_t ver(unsigned major, unsigned minor) {
    return static_cast<uint16_t>(major << 8 | minor);
}

class FwmLopFixture : public HalTest::FwmFixture {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        ASSERT_TRUE(daemon.start());
    }

    // Runs `f` on a thread of its own and moves the clock until it is done:
    // for calls that wait on a silent peer.
    template <class F>
    auto withClock(F f, Hal::Time::Duration step = std::chrono::milliseconds(100)) {
        return HalTest::runMovingClock(clock, f, step);
    }

    // The times (on the project's clock) of the log lines holding `part`.
    std::vector<Hal::Time::Duration> timesOf(std::string const& part) const {
        std::vector<Hal::Time::Duration> out;
        for (auto const& l : log.all()) {
            if (l.text.find(part) != std::string::npos) {
                out.push_back(l.at);
            }
        }
        return out;
    }

    Hal::Time::ScopedFakeSource clock;
    HalSim::SimLopDaemon daemon;
    HalSim::SimLopProcessors rps{daemon};
};

}  // namespace FwmTest

#endif
