#ifndef HAL_TESTS_QUILLET_QUILLETKIT_H
#define HAL_TESTS_QUILLET_QUILLETKIT_H

// What the tests of quillet stand on: a fixture root with the port node, the
// simulated backend with the southbridge on bus 0, device 7 (I/O base
// kSbBase) and the TRQ behind the port, the fake clock, and the tool's
// process-wide state reset around each test. The TRQ24 fixture adds a
// "/PLATFORM" for Q916, a sparse "/dev/mem" and a device lookup that finds
// the FPGA with BAR 0 at kBar (kBarSize bytes).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The firmware manager's PCI lookup as a recorder: the calls it had, and the
// device it reports (none unless `present`).
struct PciLookup {
    struct Call {
        int instance;
        uint16_t vendor;
        uint16_t device;
    };
    static inline std::vector<Call> calls;
    static inline bool present = false;
    static inline FWM_PCI_DEV_T dev = {};

    static int get(int instance, uint16_t vendor, uint16_t device, FWM_PCI_DEV_T* out) {
        calls.push_back({instance, vendor, device});
        if (!present) {
            return 0;
        }
        *out = dev;
        return 1;
    }
    static Quillet::FwmCalls fwm() { return Quillet::FwmCalls{&PciLookup::get}; }
    static void reset() {
        calls.clear();
        present = false;
        dev = FWM_PCI_DEV_T{};
    }
};

// A run of the entry: what it printed and its exit status.
struct Outcome {
    std::string out;
    std::string err;
    int status;
};

class QuilletFixture : public ::testing::Test {
protected:
    QuilletFixture() {
        root.write("/dev/parport0", "");
        port.addSouthbridge(0, 7, kSbBase);
        Quillet::quillet_forget();
        PciLookup::reset();
    }
    ~QuilletFixture() override {
        Quillet::quillet_forget();
        PciLookup::reset();
    }

    // The entry with `args` after the program name.
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), "quillet");
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int status = 0;
        Printed const p = printedBy([&] {
            status = Quillet::quillet_main(static_cast<int>(args.size()), argv.data(), PciLookup::fwm());
        });
        Quillet::quillet_forget();
        return Outcome{p.out, p.err, status};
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
};

class Trq24Fixture : public QuilletFixture {
protected:
    Trq24Fixture() {
        root.write("/PLATFORM", "platform=Q916\n");
        root.write("/dev/mem", "");
        // Sparse: only the pages the tests touch take room.
        EXPECT_EQ(::truncate(root.file("/dev/mem").c_str(), static_cast<off_t>(kBar) + kBarSize), 0);
        PciLookup::present = true;
        PciLookup::dev.bus = 0;
        PciLookup::dev.devfn = 7 << 3;
        PciLookup::dev.vendor = 0xB7B7;
        PciLookup::dev.device = 0x0010;
        PciLookup::dev.base[0] = kBar;
        PciLookup::dev.size[0] = kBarSize;
    }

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
