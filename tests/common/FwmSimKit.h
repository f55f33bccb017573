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
//
// FwmPciRegister: the version register of a PCI FPGA (QBRX by default) as
// its flash publishes it at each load: the function in "/proc/bus/pci/devices"
// and "/dev/mem" in the fixture root.
//
// FwmArmRig: the ARM FPGA loader on a pty linked at "/dev/ttyACM0", a QBRX
// flash behind its device 0; with whileSerialTimesOut() for the reads that
// must run out of polls, and the tty links of "/sys/class/tty" that name
// the loader's ports (TtyLinks.h).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "DaemonFixture.h"
#include "FirmwareImage.h"
#include "FwmFixture.h"
#include "NetNs.h"
#include "PciFixture.h"
#include "SimArmLoader.h"
#include "SimFpgaFlash.h"
#include "SimLoaderPic.h"
#include "SimLopAgent.h"
#include "TtyLinks.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_serial_internal.h"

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

class FwmPciRegister {
public:
    static constexpr uint64_t kRegionBase = 0x10000;

    // Function 0xB7B7:`device` (the `instance`-th of its id) with region 0
    // at kRegionBase; each load of `flash` writes its version, BCD, at
    // `offset` into the region.
    FwmPciRegister(FixtureRoot const& root, HalSim::SimFpgaFlash& flash, uint16_t device = 0x0001,
                   uint32_t offset = 0x308, int instance = 1)
        : m_pci(root), m_mem(root.file("/dev/mem"), kRegionBase * static_cast<uint64_t>(instance + 1)) {
        for (int i = 1; i <= instance; ++i) {
            HalTest::PciFunction& fn =
                m_pci.add(static_cast<uint8_t>(2 + i), 0, 0, 0xB7B7, device, 0x0580);
            fn.base[0] = kRegionBase * static_cast<uint64_t>(i);
            fn.size[0] = 0x1000;
        }
        m_pci.write();
        flash.setRegister(
            HalSim::SimFpgaFlash::physMemRegister(m_mem.path(), kRegionBase * static_cast<uint64_t>(instance) + offset));
    }

private:
    PciFixture m_pci;
    PhysMemImage m_mem;
};

class FwmArmRig {
public:
    FwmArmRig() { loader.attach(0, flash); }
    ~FwmArmRig() {
        if (Hal::Fwm::serialDescriptor() > 0) {
            close_serial();
        }
        loader.stop();
    }
    FwmArmRig(FwmArmRig const&) = delete;
    FwmArmRig& operator=(FwmArmRig const&) = delete;

    // False where the machine gives no pty.
    bool start() { return loader.start(); }

    HalSim::SimFpgaFlash flash{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimArmLoader loader{0};
};

// Runs `f` on a thread of its own; once the host has read `bytesFirst` bytes
// from the line (what the loader sends before it falls silent), moves the
// clock on in steps of an hour until `f` has ended, so that every poll budget
// left runs out. Returns what `f` returned. Bytes the host has read cannot
// be on their way, so no wait runs out before its bytes arrive.
template <class F>
auto whileSerialTimesOut(Hal::Time::ScopedFakeSource& clock, F f, unsigned long bytesFirst = 0) {
    unsigned long const from = Hal::Fwm::serialBytesIn();
    auto done = std::async(std::launch::async, f);
    EXPECT_TRUE(eventually([&] { return Hal::Fwm::serialBytesIn() >= from + bytesFirst; }))
        << "the host read " << Hal::Fwm::serialBytesIn() - from << " bytes";
    advanceClockUntil(
        clock, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::hours(1));
    return done.get();
}

}  // namespace HalTest

#endif
