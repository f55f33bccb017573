/*
 * Tests the CMOS walk that the Galmuth, Ostravin and Ulvareth services make at startup, seen
 * through the simulated port bus, where each selected CMOS index is a write to port 0x70. The
 * fixture answers unconfigured LOP commands with ten zero bytes and empties the port trace.
 * indexes() reads and then clears that trace, so each call sees only the accesses since the last
 * one. The last test uses Open to hold the service mutex and checks that the walk waits for it and
 * releases it after a throw.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LopPlatformFixture.h"
#include "base/SimPortIo.h"

namespace {

using namespace LopPlatformTest;
using Hal::LOG_LVL_WARNING;

// The service with its mutex in reach.
template <class Base>
class Open : public Base {
public:
    using Base::Base;
    // Gives a test the base's protected svcMutex so it can hold it; Open keeps the base's
    // constructors and adds no state.
    Hal::DevMutex& mutex() { return *this->svcMutex; }
};

// A first CMOS bank whose data port fails.
class BrokenBank : public Hal::Hw::PortModel {
public:
    // Any walk that reads through this model fails at its first read, while index writes are
    // simply dropped.
    unsigned char inByte(unsigned int) override { throw std::runtime_error("bank gone"); }
    void outByte(unsigned char, unsigned int) override {}
};

class ApplianceBios : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Answers the reset-counter read that Ulvareth's startup makes after its walk, and any
        // other unconfigured object.
        daemon.setDefaultAnswer({0, 0, Bytes(10, 0)});
        hw.sim().ports().clearTrace();
    }
    Hal::Hw::SimCmosBank& bank() { return *hw.sim().board().cmos[0]; }
    // The CMOS indexes selected since the last look.
    std::vector<unsigned> indexes() {
        std::vector<unsigned> out;
        for (const auto& a : hw.sim().ports().trace()) {
            // Only writes to 0x70 select an index; reads and data-port traffic are skipped.
            if (a.out && a.port == 0x70) {
                out.push_back(a.value);
            }
        }
        hw.sim().ports().clearTrace();
        return out;
    }
};

// Both variants read 0x55 then 0x65, log only the nonzero 7 at 0x65 (the zero at 0x55 gives no
// "Post" line), clear 0x65 and leave 0x57 alone.
TEST_F(ApplianceBios, GalmuthAndOstravinWalkTheirTwoCounters) {
    auto g = saskel<Hal::GalmuthPlatformSvc>();
    auto o = saskel<Hal::OstravinPlatformSvc>();
    for (Hal::SaskelPlatformSvc* svc :
         {static_cast<Hal::SaskelPlatformSvc*>(g.get()), static_cast<Hal::SaskelPlatformSvc*>(o.get())}) {
        logs.clear();
        bank().setReg(0x55, 0);
        bank().setReg(0x65, 7);
        bank().setReg(0x57, 9);
        svc->logStartupInfo();
        EXPECT_EQ((std::vector<unsigned>{0x55, 0x65}), indexes());
        EXPECT_EQ(std::vector<std::string>{"Pre-OS recovery cycles: 7"}, logs.with(LOG_LVL_WARNING, "Pre"));
        EXPECT_TRUE(logs.with(LOG_LVL_WARNING, "Post").empty());
        EXPECT_EQ(0, bank().reg(0x65));
        EXPECT_EQ(9, bank().reg(0x57));
    }
    // The Saskel service itself keeps no CMOS counters.
    auto s = saskel();
    s->logStartupInfo();
    // An empty trace shows the plain service selects no index at all.
    EXPECT_TRUE(hw.sim().ports().trace().empty());
}

TEST_F(ApplianceBios, UlvarethStartupWalksItsFourteenCounters) {
    bank().setReg(0x60, 255);
    auto svc = ulvareth();
    svc->logStartupInfo();
    std::vector<unsigned> seen = indexes();
    // Asserted first so front() and back() are valid.
    ASSERT_EQ(14u, seen.size());
    EXPECT_EQ(0x55u, seen.front());
    EXPECT_EQ(0x65u, seen.back());
    EXPECT_EQ(std::vector<std::string>{"BIOS recovery error: 255"}, logs.with(LOG_LVL_WARNING, "BIOS"));
    EXPECT_EQ(0, bank().reg(0x60));
    // The reset counters follow the walk.
    EXPECT_EQ(1u, commands(2, 101).size());
}

// While the test holds the mutex the walk on the other thread selects nothing; once the guard's
// scope ends it runs to completion.
TEST_F(ApplianceBios, TheWalkHoldsTheServiceMutexAndFreesItOnAnError) {
    auto g = saskel<Open<Hal::GalmuthPlatformSvc>>();
    std::future<void> walk;
    {
        std::lock_guard<Hal::DevMutex> held(g->mutex());
        walk = std::async(std::launch::async, [&] { g->logBiosInfo(); });
        EXPECT_TRUE(indexes().empty());
    }
    walk.get();
    EXPECT_EQ((std::vector<unsigned>{0x55, 0x65}), indexes());

    hw.sim().ports().plug(0x70, 2, std::make_shared<BrokenBank>());
    EXPECT_THROW(g->logBiosInfo(), std::runtime_error);
    // Another thread can take the mutex: it was released.
    auto other = std::async(std::launch::async, [&] { std::lock_guard<Hal::DevMutex> taken(g->mutex()); });
    other.get();
}

}  // namespace
