#ifndef HAL_TESTS_BOARDKIT_H
#define HAL_TESTS_BOARDKIT_H

// A switch model built on a simulated board in a forked child of its own:
// the PCI inventory and the devices a model binds (the CAN PIC, the LOP
// command device ...) are process-wide single instances that learn the board
// once, and a model may change class data for the whole process. The child
// gets a fixture root (PCI functions, the processor list, "/var/db/quasp",
// "/QBRX") and the fake clock; the board's kit starts its simulated peers
// there and builds the model with build(), which runs the case's steps on it
// and records what came of it: the model's dump, every line logged, the text
// of an exception that left the constructor or a step, and what the case
// noted. The dump is read back into a model the test can query.
//
// A kit for one kind of board (ChassisBladeKit.h, LopBoardKit.h) derives its
// board from Board and runs inChild() with its peers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "NetNs.h"
#include "PciFixture.h"
#include "SwModelDump.h"
#include "TestFiles.h"
#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "core/LogLevel.h"

namespace BoardKit {

// The host's side of a board: what the child writes under its root.
struct Board {
    std::vector<HalTest::PciFn> pci;   // the PCI functions, in any order
    unsigned cpus = 8;                 // processors in "/proc/cpuinfo"
    unsigned dies = 1;                 // physical ids they are dealt over; 0: none named
    std::optional<std::string> quasp;  // "/var/db/quasp", absent unless set
    std::optional<std::string> qbrx;   // "/QBRX", absent unless set
};

// A bridge FPGA on `bus`: its LBB at device 0, then `engines` XNL functions
// in order, eight functions a device from device 1. The chassis blade models
// find the LBB by device id 1 and the engines by 2; enhanced bridges use 6
// and 7.
inline void addBridge(Board& b, uint8_t bus, unsigned engines, uint16_t lbbDevid = 1, uint16_t xnlDevid = 2) {
    constexpr uint16_t kVendor = 0xB7B7, kClass = 0x0b40;
    b.pci.push_back({bus, 0, 0, kVendor, lbbDevid, kClass, 1});
    for (unsigned k = 0; k < engines; ++k) {
        uint8_t const slot = static_cast<uint8_t>(1 + k / 8), func = static_cast<uint8_t>(k % 8);
        b.pci.push_back({bus, slot, func, kVendor, xnlDevid, kClass, 1});
    }
}

// An enhanced bridge FPGA on `bus`: its LBB (device 6) and `engines` XNL
// functions (device 7).
inline void addEnhancedBridge(Board& b, uint8_t bus, unsigned engines) {
    addBridge(b, bus, engines, 6, 7);
}

struct Logged {
    Hal::LogLevel level;
    std::string text;    // without the line feed
    std::string source;  // the site's name
};

struct Outcome {
    // Why the case gave no outcome: "SKIP: ..." when the private namespace
    // was refused, else what went wrong in the child or reading it back.
    std::string failure;
    bool built = false;  // the model's constructor returned
    std::string error;   // what() of the exception that left the constructor or a step
    std::string dump;    // the model after the steps (also after one threw); empty unless built
    std::string notes;   // what the steps wrote to their note stream
    std::vector<Logged> log;
    std::unique_ptr<HalTest::DumpedSwSvc> model;  // the dump read back; null unless built

    bool skipped() const { return failure.rfind("SKIP:", 0) == 0; }
    // The texts logged at `level`, in order.
    std::vector<std::string> lines(Hal::LogLevel level) const {
        std::vector<std::string> out;
        for (Logged const& l : log) {
            if (l.level == level) {
                out.push_back(l.text);
            }
        }
        return out;
    }
};

namespace detail {

constexpr char kMagic[] = "board-outcome\n";

inline void put(std::ostream& os, std::string const& s) {
    os << s.size() << ':' << s;
}

inline bool take(std::istream& in, std::string& s) {
    std::size_t n = 0;
    char colon = 0;
    if (!(in >> n) || !in.get(colon) || colon != ':') {
        return false;
    }
    s.assign(n, '\0');
    return n == 0 || static_cast<bool>(in.read(&s[0], static_cast<std::streamsize>(n)));
}

inline std::string encode(Outcome const& o) {
    std::ostringstream os;
    os << kMagic;
    put(os, o.built ? "1" : "0");
    put(os, o.error);
    put(os, o.dump);
    put(os, o.notes);
    put(os, std::to_string(o.log.size()));
    for (Logged const& l : o.log) {
        put(os, std::to_string(l.level));
        put(os, l.text);
        put(os, l.source);
    }
    return os.str();
}

inline void decode(std::string const& text, Outcome& o) {
    if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) {
        o.failure = text.empty() ? std::string("the child gave no outcome") : text;
        return;
    }
    std::istringstream in(text.substr(sizeof kMagic - 1));
    std::string built, count;
    bool ok =
        take(in, built) && take(in, o.error) && take(in, o.dump) && take(in, o.notes) && take(in, count);
    std::size_t const n = ok ? std::stoul(count) : 0;
    for (std::size_t i = 0; ok && i < n; ++i) {
        std::string level, line, source;
        ok = take(in, level) && take(in, line) && take(in, source);
        o.log.push_back({static_cast<Hal::LogLevel>(ok ? std::stoi(level) : 0), line, source});
    }
    if (!ok) {
        o.failure = "the child's outcome is cut short";
        return;
    }
    o.built = built == "1";
    if (!o.built) {
        return;
    }
    o.model.reset(new HalTest::DumpedSwSvc);
    std::string const unread = HalTest::readSwDump(o.dump, *o.model);
    if (!unread.empty()) {
        o.failure = "the dump does not read back: " + unread;
    } else if (HalTest::dumpSwSvc(*o.model) != o.dump) {
        o.failure = "the dump read back dumps differently:\n" + HalTest::dumpSwSvc(*o.model);
    }
}

// The processor list: `cpus` processors dealt round over `dies` packages.
inline std::string cpuinfo(unsigned cpus, unsigned dies) {
    std::ostringstream os;
    for (unsigned i = 0; i < cpus; ++i) {
        os << "processor\t: " << i << "\n";
        if (dies > 0) {
            os << "physical id\t: " << i % dies << "\n";
        }
        os << "\n";
    }
    return os.str();
}

inline void writeFiles(HalTest::FixtureRoot const& root, Board const& b) {
    HalTest::PciFixture pci(root);
    for (HalTest::PciFn const& f : b.pci) {
        pci.add(f);
    }
    pci.write();
    root.write("/proc/cpuinfo", cpuinfo(b.cpus, b.dies));
    std::filesystem::create_directories(root.file("/var/run"));
    if (b.quasp) {
        root.write("/var/db/quasp", *b.quasp);
    }
    if (b.qbrx) {
        root.write("/QBRX", *b.qbrx);
    }
}

}  // namespace detail

// Rewrites the processor list under the fixture root, for steps that call a
// build step again on other processors.
inline void writeCpus(unsigned cpus, unsigned dies) {
    std::ofstream(Hal::rootedPath("/proc/cpuinfo")) << detail::cpuinfo(cpus, dies);
}

// The steps a case runs on the built model; they may write to the note
// stream what the test should see besides the model. Test expectations
// inside them are lost with the child: hand results back as notes.
template <class Model>
using Steps = std::function<void(Model&, std::ostream&)>;

// Inside the child, with the board's peers running: builds `Model`
// (default-constructible, a switch model), runs `steps` on it and records
// the outcome in `o`. With `clock`, the building runs on a thread of its own
// while the clock is moved on in steps, for a peer that is meant to leave
// the model waiting out its time-outs.
template <class Model>
void build(Outcome& o, Steps<Model> const& steps, Hal::Time::ScopedFakeSource* clock = nullptr) {
    HalTest::LogLines log;
    std::ostringstream notes;
    auto const work = [&]() {
        std::unique_ptr<Model> model;
        try {
            model.reset(new Model());
        } catch (std::exception const& e) {
            o.error = e.what();
        }
        if (!model) {
            return;
        }
        o.built = true;
        try {
            if (steps) {
                steps(*model, notes);
            }
        } catch (std::exception const& e) {
            o.error = e.what();
        }
        o.dump = HalTest::dumpSwSvc(*model);
    };
    if (clock == nullptr) {
        work();
    } else {
        std::future<void> done = std::async(std::launch::async, work);
        bool const finished = HalTest::eventually(
            [&] {
                if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    return true;
                }
                clock->advance(std::chrono::milliseconds(100));
                return false;
            },
            std::chrono::seconds(20));
        if (!finished) {
            // The child cannot leave its thread behind: it ends here.
            std::string const text = "the model was still building after its peers' time-outs";
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::_Exit(1);
        }
        done.get();
    }
    o.notes = notes.str();
    for (HalTest::LogLines::Line const& l : log.all()) {
        std::string t = l.text;
        if (!t.empty() && t.back() == '\n') {
            t.pop_back();
        }
        o.log.push_back({l.level, t, l.source});
    }
}

// Runs `child` in a forked child of its own and reads back the outcome it
// recorded. `child` sets up its world, calls build() and returns an empty
// text, or why the case could not run.
inline Outcome outcomeIn(std::function<std::string(Outcome&)> const& child) {
    std::string const text = HalTest::runIsolated([&]() -> std::string {
        Outcome o;
        std::string const why = child(o);
        return why.empty() ? detail::encode(o) : why;
    });
    Outcome o;
    detail::decode(text, o);
    return o;
}

// Runs `withPeers` in a forked child on a fixture root holding `b`'s files,
// with the fake clock installed. It starts the board's peers, calls build()
// and stops them; it returns an empty text, or why the case could not run.
inline Outcome inChild(Board const& b,
                       std::function<std::string(Outcome&, Hal::Time::ScopedFakeSource&)> const& withPeers) {
    return outcomeIn([&](Outcome& o) -> std::string {
        HalTest::FixtureRoot root;
        detail::writeFiles(root, b);
        Hal::Time::ScopedFakeSource clock;
        return withPeers(o, clock);
    });
}

// The model of an outcome, for code that wants a model alone (the walker).
// A failure is added to the running test; null after one, when the
// constructor threw, and when the child was refused.
inline std::unique_ptr<Hal::SwSvc> modelOf(Outcome o) {
    if (!o.failure.empty()) {
        if (!o.skipped()) {
            ADD_FAILURE() << o.failure;
        }
        return nullptr;
    }
    if (!o.built) {
        ADD_FAILURE() << "the model's constructor threw: " << o.error;
        return nullptr;
    }
    return std::move(o.model);
}

}  // namespace BoardKit

// Skips the test when the child's private namespace was refused; fails it
// when the case gave no outcome.
#define BOARD_RAN(outcome)                           \
    do {                                             \
        if ((outcome).skipped())                     \
            GTEST_SKIP() << (outcome).failure;       \
        ASSERT_EQ(std::string(), (outcome).failure); \
    } while (0)

#endif
