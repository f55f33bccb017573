#ifndef HAL_TESTS_QUILLET_QUILLETKIT_H
#define HAL_TESTS_QUILLET_QUILLETKIT_H

// What the tests of quillet stand on: a fixture root with the port node, the
// simulated backend with the southbridge on bus 0, device 7 (I/O base
// kSbBase) and the TRQ behind the port, the fake clock, a recording firmware
// manager (FwmScript.h), and the tool's process-wide state reset around each
// test. run() takes the entry through a forked child (ProgramRun.h). The
// TRQ24 fixture adds a "/PLATFORM" for Q916, a sparse "/dev/mem" and a
// device lookup that finds the FPGA with BAR 0 at kBar (kBarSize bytes).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FwmScript.h"
#include "ProgramRun.h"
#include "StdStreamCapture.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "tools/quillet/Quillet.h"
#include "tools/quillet/TrqPp.h"

namespace QuilletTest {

unsigned int const kSbBase = 0x1100;
uint32_t const kBar = 0xfe000000;
uint32_t const kBarSize = 0x100000;

// What a piece of the tool printed on either stream.
struct Printed {
    std::string out;
    std::string err;
};

template <class F>
Printed printedBy(F f) {
    HalTest::StderrCapture err;
    HalTest::StdoutCapture out;
    f();
    return Printed{out.text(), err.text()};
}

// A run of the entry in a forked child: what it printed, its exit status,
// and what it left on the simulated backend, read there once the entry
// returned (the parent's backend never sees the child's calls).
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    // The port's events and TRQ frames (count with its read flag, word
    // address), the I/O port accesses, whether the port was still claimed,
    // and how far the project clock moved.
    std::vector<std::string> events;
    std::vector<std::pair<unsigned, uint32_t>> frames;
    size_t portAccesses = 0;
    bool claimed = false;
    Hal::Time::Duration slept{0};
    std::string transcript;
};

class QuilletFixture : public ::testing::Test {
protected:
    QuilletFixture() {
        root.write("/dev/parport0", "");
        port.addSouthbridge(0, 7, kSbBase);
        Quillet::quillet_forget();
    }
    ~QuilletFixture() override { Quillet::quillet_forget(); }

    // The entry with `args` after the program name and the script's
    // firmware manager, in a forked child on the simulated backend.
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), "quillet");
        HalTools::FwmCalls const table = fwm.table();
        HalTest::ChildRecord backend;
        Hal::Hw::SimParport* const sim = &port;
        Hal::Hw::ScopedSimBackend* const simHw = &hw;
        Hal::Time::FakeSource* const fake = &clock.fake();
        HalTest::ProgramResult const r = HalTest::runMainInChild(
            [&table, &backend, sim, simHw, fake](int argc, char** argv) {
                Hal::Time::Duration const start = fake->now();
                int const status = Quillet::quillet_main(argc, argv, table);
                for (std::string const& e : sim->events()) {
                    backend.add("event " + e);
                }
                for (auto const& f : sim->trqFrames()) {
                    backend.add("frame " + std::to_string(f.first) + " " + std::to_string(f.second));
                }
                backend.add("ports " + std::to_string(simHw->sim().ports().trace().size()));
                backend.add(std::string("claimed ") + (sim->claimed() ? "1" : "0"));
                backend.add("slept " + std::to_string((fake->now() - start).count()));
                return status;
            },
            args);
        Outcome o;
        o.out = r.out;
        o.err = r.err;
        o.status = r.status;
        o.transcript = r.transcript();
        EXPECT_EQ(r.failure, "") << args[1];
        for (std::string const& line : backend.lines()) {
            std::string const what = line.substr(0, line.find(' '));
            std::string const rest = line.substr(what.size() + 1);
            if (what == "event") {
                o.events.push_back(rest);
            } else if (what == "frame") {
                size_t const gap = rest.find(' ');
                o.frames.emplace_back(static_cast<unsigned>(std::stoul(rest.substr(0, gap))),
                                      static_cast<uint32_t>(std::stoul(rest.substr(gap + 1))));
            } else if (what == "ports") {
                o.portAccesses = std::stoul(rest);
            } else if (what == "claimed") {
                o.claimed = rest == "1";
            } else if (what == "slept") {
                o.slept = Hal::Time::Duration(std::stoll(rest));
            }
        }
        return o;
    }

    // Opens the port as the entry does before a TRQ1 command.
    void openPort() {
        ASSERT_EQ(Quillet::trq_pp_open("/dev/parport0"), 0);
        port.clearEvents();
        hw.sim().ports().clearTrace();
    }

    HalTest::FixtureRoot root;
    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimParport& port = hw.sim().parport();
    // The firmware manager: finds no PCI device unless told.
    HalTest::FwmScript fwm;
};

class Trq24Fixture : public QuilletFixture {
protected:
    Trq24Fixture() {
        root.write("/PLATFORM", "platform=Q916\n");
        root.write("/dev/mem", "");
        // Sparse: only the pages the tests touch take room.
        EXPECT_EQ(::truncate(root.file("/dev/mem").c_str(), static_cast<off_t>(kBar) + kBarSize), 0);
        fwm.pciDevs[kTrq24Device] = trq24Device(kBarSize);
    }

    // The FPGA on bus 0, device 7, BAR 0 at kBar.
    static FWM_PCI_DEV_T trq24Device(uint32_t barSize) {
        FWM_PCI_DEV_T dev = {};
        dev.bus = 0;
        dev.devfn = 7 << 3;
        dev.vendor = 0xB7B7;
        dev.device = 0x0010;
        dev.base[0] = kBar;
        dev.size[0] = barSize;
        return dev;
    }
    // The lookup of the first TRQ24 function, as the script keys it.
    static inline std::tuple<int, uint16_t, uint16_t> const kTrq24Device{1, 0xB7B7, 0x0010};

    // A word of BAR 0 at byte offset `at`, in the file the window maps.
    uint32_t word(uint32_t at) {
        uint32_t v = 0;
        int fd = ::open(root.file("/dev/mem").c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, &v, sizeof v, static_cast<off_t>(kBar) + at), static_cast<ssize_t>(sizeof v));
        ::close(fd);
        return v;
    }
    void setWord(uint32_t at, uint32_t v) {
        int fd = ::open(root.file("/dev/mem").c_str(), O_WRONLY);
        EXPECT_EQ(::pwrite(fd, &v, sizeof v, static_cast<off_t>(kBar) + at), static_cast<ssize_t>(sizeof v));
        ::close(fd);
    }
};

// A TRQ reply header for `count` words at `address`, and `words` words of
// zeros behind it: with `count` or `address` not those asked for, a reply
// the tool must refuse.
inline std::vector<unsigned char> trqReply(unsigned count, uint32_t address, unsigned words) {
    std::vector<unsigned char> r = {
        static_cast<unsigned char>(count >> 8),    static_cast<unsigned char>(count),
        static_cast<unsigned char>(address >> 24), static_cast<unsigned char>(address >> 16),
        static_cast<unsigned char>(address >> 8),  static_cast<unsigned char>(address)};
    r.resize(r.size() + 4 * words, 0);
    return r;
}

// The TRQ's next `frames` read frames go unanswered.
inline void silenceTrq(Hal::Hw::SimParport& port, int frames) {
    for (int i = 0; i < frames; ++i) {
        port.queueTrqAnswer({});
    }
}

// How many times `part` occurs in `text`.
inline size_t occurrences(std::string const& text, std::string const& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

}  // namespace QuilletTest

#endif
