#ifndef HAL_TESTS_DAEMONFIXTURE_H
#define HAL_TESTS_DAEMONFIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <future>
#include <string>

#include "Eventually.h"
#include "TestFiles.h"
#include "Thrown.h"
#include "base/TimeSource.h"

namespace HalTest {

// Moves a test's clock on in small steps until `done` holds (bounded in real
// time); returns how far it moved. A waiter that has not yet read the clock
// when the test moves it cannot be left waiting for good.
template <class Pred>
Hal::Time::Duration advanceClockUntil(Hal::Time::ScopedFakeSource& clock, Pred done,
                                      Hal::Time::Duration step = std::chrono::milliseconds(100)) {
    Hal::Time::Duration moved{0};
    bool ok = eventually(
        [&] {
            if (done()) {
                return true;
            }
            clock.advance(step);
            moved += step;
            return false;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(ok);
    return moved;
}

// Runs `f` on a thread of its own and moves the clock on until it is done
// (see advanceClockUntil); returns what `f` returned. For calls that wait on
// a silent or late peer.
template <class F>
auto runMovingClock(Hal::Time::ScopedFakeSource& clock, F f,
                    Hal::Time::Duration step = std::chrono::milliseconds(100)) {
    auto done = std::async(std::launch::async, f);
    advanceClockUntil(
        clock, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, step);
    return done.get();
}

// A fixture root, the fake clock and a running simulated daemon (any class
// with start() and received()); the daemon goes first at the end, then the
// clock, then the root.
template <class Daemon>
class DaemonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        ASSERT_TRUE(daemon.start());
    }

    // Runs `f` on a thread of its own, for calls that wait on the clock.
    template <class F>
    auto inThread(F f) {
        return std::async(std::launch::async, f);
    }

    // Moves the clock on until `done` holds; see advanceClockUntil.
    template <class Pred>
    Hal::Time::Duration advanceUntil(Pred done, Hal::Time::Duration step = std::chrono::milliseconds(100)) {
        return advanceClockUntil(clock, done, step);
    }

    template <class T>
    static bool ready(std::future<T>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Waits (real time, bounded) until the daemon has recorded `n` datagrams.
    bool daemonGot(std::size_t n) {
        return eventually([&] { return daemon.received().size() >= n; });
    }

    FixtureRoot root;
    Hal::Time::ScopedFakeSource clock;
    Daemon daemon;
};

}  // namespace HalTest

#endif
