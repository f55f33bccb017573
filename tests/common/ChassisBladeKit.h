#ifndef HAL_TESTS_CHASSISBLADEKIT_H
#define HAL_TESTS_CHASSISBLADEKIT_H

// A chassis blade for its switch model, built in a forked child of its own:
// the CAN PIC, the CPLD and the PCI inventory the model reads are
// process-wide single instances that learn the blade once, and a model may
// change class data (module ids per slot) for the whole process. The child
// gets a fixture root (PCI functions, the processor list, "/var/db/quasp",
// "/QBRX") and the simulated CAN daemon with the chassis behind it (this
// blade's PIC answers for its CPLD), builds the model, runs the case's steps
// on it and hands back what came of it: the model's dump, every line logged,
// the text of an exception that left the constructor or a step, and what the
// case noted. The dump is read back into a model the test can query.
//
//   BladeKit::Outcome o = BladeKit::run<MyModel>(BladeKit::blade(3, 4));
//   BLADE_RAN(o);
//   EXPECT_EQ(..., o.model->swmap().at(Hal::SW_MGMT).intfcs.size());

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "PciFixture.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SwModelDump.h"
#include "TestFiles.h"
#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "core/LogLevel.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace BladeKit {

typedef std::vector<uint8_t> Bytes;

// A CPLD register image: `revision`, and the chassis-type field (0 for an
// 8-slot chassis, else 4) where a CPLD of that revision keeps it: bits 4-5
// of the next byte up to revision 0x11, bits 3-4 above.
inline Bytes cpldImage(uint8_t revision, uint8_t field) {
    Bytes b(16, 0);
    b[8] = revision;
    b[9] = static_cast<uint8_t>(revision <= 0x11 ? (field & 3) << 4 : (field & 3) << 3);
    return b;
}

// Everything the child sets up for one case.
struct Blade {
    uint8_t canId = 8;                 // this blade's host id on both buses: slot canId / 4 + 1
    Bytes cpld = cpldImage(0x24, 1);   // its CPLD registers
    bool silentPic = false;            // its PIC never answers
    std::vector<HalTest::PciFn> pci;   // the PCI functions, in any order
    unsigned cpus = 8;                 // processors in "/proc/cpuinfo"
    unsigned dies = 1;                 // physical ids they are dealt over; 0: none named
    std::optional<std::string> quasp;  // "/var/db/quasp", absent unless set
    std::optional<std::string> qbrx;   // "/QBRX", absent unless set
};

// A bridge FPGA on `bus`: its LBB at device 0, then `engines` XNL functions
// in order, eight functions a device from device 1. The blade models find
// the LBB by device id 1 and the engines by 2; enhanced bridges use 6 and 7.
inline void addBridge(Blade& b, uint8_t bus, unsigned engines, uint16_t lbbDevid = 1, uint16_t xnlDevid = 2) {
    constexpr uint16_t kVendor = 0xB7B7, kClass = 0x0b40;
    b.pci.push_back({bus, 0, 0, kVendor, lbbDevid, kClass, 1});
    for (unsigned k = 0; k < engines; ++k) {
        uint8_t const slot = static_cast<uint8_t>(1 + k / 8), func = static_cast<uint8_t>(k % 8);
        b.pci.push_back({bus, slot, func, kVendor, xnlDevid, kClass, 1});
    }
}

// The blade in `slot` of a chassis of `slots` (8, or 4 for any other value).
inline Blade blade(unsigned slot, unsigned slots) {
    Blade b;
    b.canId = static_cast<uint8_t>((slot - 1) * 4);
    b.cpld = cpldImage(0x24, slots == 8 ? 0 : 1);
    return b;
}

struct Logged {
    Hal::LogLevel level;
    std::string text;  // without the line feed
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

constexpr char kMagic[] = "blade-outcome\n";
constexpr uint8_t kOwnSpr = 15;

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
        std::string level, line;
        ok = take(in, level) && take(in, line);
        o.log.push_back({static_cast<Hal::LogLevel>(ok ? std::stoi(level) : 0), line});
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

inline void writeFiles(HalTest::FixtureRoot const& root, Blade const& b) {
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

// Builds `Model` (default-constructible, a switch model) on blade `b` in a
// forked child and runs `steps` on it there; `steps` may write to the note
// stream what the test should see besides the model. Test expectations
// inside `steps` are lost with the child: hand results back as notes.
template <class Model>
Outcome run(Blade const& b, std::function<void(Model&, std::ostream&)> const& steps = {}) {
    std::string const text = HalTest::runIsolated([&]() -> std::string {
        Outcome o;
        HalTest::FixtureRoot root;
        detail::writeFiles(root, b);
        Hal::Time::ScopedFakeSource clock;
        HalSim::SimCanDaemon daemon;
        for (uint8_t bus : {1, 2}) {
            daemon.setIds(bus, {b.canId, HalSim::SimChassisCan::kOwnPic, detail::kOwnSpr});
        }
        if (!daemon.start()) {
            return "the simulated CAN daemon did not start";
        }
        {
            HalSim::SimChassisCan chassis(daemon);
            chassis.ownPic().setCpld(b.cpld);
            chassis.ownPic().setMute(b.silentPic);
            HalTest::LogLines log;
            std::ostringstream notes;
            std::unique_ptr<Model> model;
            try {
                model.reset(new Model());
            } catch (std::exception const& e) {
                o.error = e.what();
            }
            if (model) {
                o.built = true;
                try {
                    if (steps) {
                        steps(*model, notes);
                    }
                } catch (std::exception const& e) {
                    o.error = e.what();
                }
                o.dump = HalTest::dumpSwSvc(*model);
                model.reset();
            }
            o.notes = notes.str();
            for (HalTest::LogLines::Line const& l : log.all()) {
                std::string t = l.text;
                if (!t.empty() && t.back() == '\n') {
                    t.pop_back();
                }
                o.log.push_back({l.level, t});
            }
        }
        daemon.stop();
        return detail::encode(o);
    });
    Outcome o;
    detail::decode(text, o);
    return o;
}

// The model `Model` builds on `b`, read back, for code that wants a model
// alone (the walker). A failure is added to the running test; null after
// one, when the constructor threw, and when the child was refused.
template <class Model>
std::unique_ptr<Hal::SwSvc> builtModel(Blade const& b) {
    Outcome o = run<Model>(b);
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

// The base's build steps made public, with its state, for cases that run
// steps one by one. `Base` is ChassisBaseSwSvc or a model derived from it
// whose constructor builds nothing.
template <class Base = Hal::ChassisBaseSwSvc>
class OpenBlade : public Base {
public:
    using Base::addBkplane5675_1;
    using Base::addBkplane5675_2;
    using Base::addCoreBkplane;
    using Base::addCoreBkplaneP4;
    using Base::addCoreBkplaneP8;
    using Base::addExt56503;
    using Base::addFab5675QBRX;
    using Base::addMgmt;
    using Base::addMgmtBkplane;
    using Base::addMgmtBkplaneP4;
    using Base::addMgmtBkplaneP8;
    using Base::addPuNics;
    using Base::addQBRX;
    using Base::addQBRX_balanced;
    using Base::mgmtBkplaneNicName;

    uint8_t slot() const { return this->slot_; }
    // A slot no CAN id gives (0).
    void setSlot(uint8_t slot) { this->slot_ = slot; }
    uint16_t chassisSlots() const { return this->chassisSlots_; }
    uint32_t xnlCount() const { return this->xnlCount_; }
    // Bridge engines numbered before, as if an earlier bridge had them.
    void setXnlCount(uint32_t n) { this->xnlCount_ = n; }
    // Another PCI inventory for the steps that look for bridges; it must
    // outlive the steps.
    void setPci(Hal::PciDev const& inventory) { this->pciDev_ = &inventory; }
    static uint32_t modidsPerSlot() { return Base::modidsPerSlot_; }
    static void setModidsPerSlot(uint32_t n) { Base::modidsPerSlot_ = n; }

    // The maps as the steps write them, to store a record before a step.
    std::map<Hal::SwitchName, Hal::Switch>& switches() { return this->swmap_; }
    std::map<std::string, Hal::SwEdge>& edges() { return this->swedges_; }
    std::map<std::string, Hal::PciDevInfo>& nics() { return this->pci_; }
};

}  // namespace BladeKit

// Skips the test when the child's private namespace was refused; fails it
// when the case gave no outcome.
#define BLADE_RAN(outcome)                           \
    do {                                             \
        if ((outcome).skipped())                     \
            GTEST_SKIP() << (outcome).failure;       \
        ASSERT_EQ(std::string(), (outcome).failure); \
    } while (0)

#endif
