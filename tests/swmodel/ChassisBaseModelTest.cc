/*
 * Tests the chassis base of the blade switch models by running each step on a simulated blade
 * through BladeKit::run. A blade is described by its CAN id, its CPLD bytes and a PIC that may
 * stay silent. run builds the model from that description, hands it and a note stream to the
 * case's lambda, and returns an Outcome. The Outcome carries the notes, the error the model
 * finished with, the logged lines and the built model. Expected wiring is computed with the ring
 * helper around, and results are looked up by name with intfc.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChassisBladeKit.h"
#include "ChassisPartSwSvc.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"

namespace {

using BladeKit::Outcome;
using Open = BladeKit::OpenBlade<>;

// Error text the management backplane and core mesh builders leave in the Outcome when the slot
// lies outside the chassis they build for; it is compared as the whole string.
char const kUnknownSlot[] = "Unknown slot for ChassisBase";

// Slot s + d of a chassis of n slots, counted round in 1 to n.
unsigned around(unsigned s, int d, unsigned n) {
    // Adding 8n before the modulo keeps the left operand non-negative for any d down to -8n, since
    // % on a negative int gives a negative result in C++. Example: s = 1, d = -1, n = 8 gives (0 -
    // 1 + 64) % 8 = 7, so slot 8; s = 3, d = 2, n = 4 gives 36 % 4 = 0, so slot 1.
    return unsigned((int(s) - 1 + d + 8 * int(n)) % int(n)) + 1;
}

std::string slotName(unsigned slot) {
    // Slot interfaces on the management switch are named this way, so slot 3 gives "7.3".
    return "7." + std::to_string(slot);
}

// Returns a pointer into the model's own maps, or null when either the switch or the interface is
// absent, so a case can assert on null before reading fields instead of letting at() throw.
Hal::Intfc const* intfc(Hal::SwSvc const& m, Hal::SwitchName sw, std::string const& name) {
    auto const s = m.swmap().find(sw);
    if (s == m.swmap().end()) {
        return nullptr;
    }
    auto const i = s->second.intfcs.find(name);
    return i == s->second.intfcs.end() ? nullptr : &i->second;
}

// The cases expect modid + perSlot × (slot − 1) cut to 16 bits, with slot 0 and modid 0 giving the
// modid back. Example: slot 2, modid 3, 4 per slot gives 3 + 4 = 7. Slot 65535 with modid 65535
// gives 327671, which wraps to 65527.
TEST(ChassisBase, ModuleIdsShiftBySlotAndTheSlotsShare) {
    struct Case {
        uint32_t perSlot;
        uint16_t slot, modid, want;
    } const cases[] = {
        {4, 0, 5, 5},
        {4, 3, 0, 0},
        {4, 1, 3, 3},
        {4, 2, 3, 7},
        {4, 4, 3, 15},
        {4, 3, 1, 9},
        {4, 65535, 65535, 65527},  // wraps to 16 bits
        {6, 4, 1, 19},
        {6, 2, 1, 7},
        {6, 1, 5, 5},
    };
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(1, 4), [&](Open& m, std::ostream& note) {
        // The first note is the per-slot count before any case sets it; the expected text requires
        // it to be 4.
        note << Open::modidsPerSlot() << "\n";
        for (Case const& c : cases) {
            // The count is set on the class, not on m, so each case's value stays in force for the
            // cases after it; every case therefore sets its own before adjusting.
            Open::setModidsPerSlot(c.perSlot);
            note << m.adjustModid(c.slot, c.modid) << "\n";
        }
    });
    BLADE_RAN(o);
    std::ostringstream want;
    want << "4\n";
    for (Case const& c : cases) {
        want << c.want << "\n";
    }
    // All results are compared as one text, so a wrong value also shows where in the case order it
    // fell.
    EXPECT_EQ(want.str(), o.notes);
}

// What the constructor learns from the blade's CAN id and CPLD. On a failed
// read it logs the device's own error once and completes with empty maps.
TEST(ChassisBase, SlotAndChassisSizeFromTheCanIdAndTheCpld) {
    struct Case {
        char const* name;
        uint8_t canId;
        uint8_t revision, sizeByte;
        bool silent;
        // A size of 0 is what the model reports when the size read fails.
        unsigned slot, size;
        char const* error;  // the CPLD's error logged, or empty
    } const cases[] = {
        {"revision 0x12, field 0", 4, 0x12, 0x00, false, 2, 8, ""},
        {"revision 0x12, field in bits 3-4", 4, 0x12, 0x08, false, 2, 4, ""},
        {"revision 0x12, bit 5 is not the field", 4, 0x12, 0x20, false, 2, 8, ""},
        {"revision 0x11, field 1 in bits 4-5", 4, 0x11, 0x10, false, 2, 4, ""},
        {"revision 0x11, bit 3 is not the field", 4, 0x11, 0x08, false, 2, 8, ""},
        {"CAN id 31 is slot 8", 31, 0x24, 0x00, false, 8, 8, ""},
        {"a PIC that never answers", 4, 0x24, 0x00, true, 2, 0, "PIC communication failed"},
        {"CAN id 32 is no chassis slot", 32, 0x24, 0x00, false, 9, 0, "Read bad slot number from Cpld (9)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b;
        // CAN ids 4, 31 and 32 read as slots 2, 8 and 9; slot 9 is past any chassis, so the size
        // read fails with the slot in its message.
        b.canId = c.canId;
        // Sixteen zero bytes, with byte 8 from the revision and byte 9 from the size byte. The
        // cases place the size field at bits 3-4 for revision 0x12 and bits 4-5 for 0x11, a set
        // field meaning 4 slots and a clear one 8.
        b.cpld = BladeKit::Bytes(16, 0);
        b.cpld[8] = c.revision;
        b.cpld[9] = c.sizeByte;
        // With a silent PIC the slot still comes from the CAN id, 2 here, but the size read fails,
        // giving size 0.
        b.silentPic = c.silent;
        Outcome const o = BladeKit::run<Open>(b, [](Open& m, std::ostream& note) {
            // The cast prints the slot as a number whatever integer type slot() returns.
            note << unsigned(m.slot()) << " " << m.chassisSlots() << "\n";
            // The CPLD keeps no failed read: asked again it fails the same way.
            try {
                // Repeats the read the constructor made. Its exception text goes into the notes
                // after the first line, so the test can require the constructor's logged line to
                // carry exactly the device's message. A read that succeeds throws nothing and
                // leaves that part empty.
                Hal::voltraneCpldDev().getChassisMaxSlots(Hal::canPicCmdDevBus1());
            } catch (std::exception const& e) {
                note << e.what();
            }
        });
        BLADE_RAN(o);
        EXPECT_TRUE(o.built);
        EXPECT_EQ("", o.error);
        EXPECT_EQ("", o.dump);
        // The notes split at the first newline: "slot size" before it, the device's error text,
        // possibly empty, after it.
        std::string::size_type const eol = o.notes.find('\n');
        ASSERT_NE(std::string::npos, eol);
        std::istringstream head(o.notes.substr(0, eol));
        unsigned slot = 0, size = 0;
        head >> slot >> size;
        std::string const cpldError = o.notes.substr(eol + 1);  // as the device gives it
        EXPECT_EQ(c.slot, slot);
        EXPECT_EQ(c.size, size);
        // An empty expected error means success, where no error line may be logged at all.
        if (*c.error == '\0') {
            EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_ERR));
            continue;
        }
        EXPECT_NE(std::string::npos, cpldError.find(c.error)) << cpldError;
        // Exactly one error line, the prefix followed by the full device text, checks that the
        // failure is logged once.
        EXPECT_EQ(std::vector<std::string>{"slot detect failure: " + cpldError}, o.lines(Hal::LOG_LVL_ERR));
    }
}

// Every slot of both chassis sizes: chip port 2j-1 carries slot s+j, chip
// port 2j slot s-j, the last chip port the blade's own slot with its own NIC.
TEST(ChassisBase, ManagementBackplaneFollowsTheWiringRuleInEverySlot) {
    // Both chassis sizes, each slot in turn, so every position where the ring wraps is exercised.
    for (unsigned n : {4u, 8u}) {
        for (unsigned s = 1; s <= n; ++s) {
            SCOPED_TRACE("slot " + std::to_string(s) + " of " + std::to_string(n));
            Outcome const o = BladeKit::run<Open>(BladeKit::blade(s, n), [](Open& m, std::ostream&) {
                m.addMgmt();
                m.addMgmtBkplane();
            });
            BLADE_RAN(o);
            ASSERT_TRUE(o.built) << o.error;
            Hal::Switch const& mgmt = o.model->swmap().at(Hal::SW_MGMT);
            EXPECT_EQ(Hal::SW_MGMT, mgmt.name);
            EXPECT_EQ(0, mgmt.modid);
            // The n slot interfaces plus the "mgmt" interface.
            EXPECT_EQ(n + 1, mgmt.intfcs.size());
            for (unsigned p = 1; p <= n; ++p) {
                // j is p / 2 rounded up, so chip ports 1 and 2 share offset 1, and chip ports 3
                // and 4 share offset 2.
                int const j = int(p + 1) / 2;
                // Odd chip ports go forward j slots and even ones back j, round the chassis, and
                // chip port n carries the blade's own slot. Slot 3 of 4: chip port 1 → 4, 2 → 2, 3
                // → around(3, 2, 4) = 1, 4 → 3, the first row of the next test's table.
                unsigned const served = p == n ? s : around(s, p % 2 == 1 ? j : -j, n);
                Hal::Intfc const* f = intfc(*o.model, Hal::SW_MGMT, slotName(served));
                ASSERT_NE(nullptr, f) << "chip port " << p;
                EXPECT_EQ(p, f->chipPort) << f->name;
                // Only chip port n has the bare device name; the others append their chip port, as
                // in "mgmt_bp3".
                EXPECT_EQ(p == n ? std::string("mgmt_bp") : "mgmt_bp" + std::to_string(p), f->device)
                    << f->name;
                EXPECT_EQ("mgmt_bp", f->peer) << f->name;
                // The six flags are compared as one string, so a mismatch shows all of them
                // together.
                EXPECT_EQ("hidden=1 mediaType=2 speed=3 mtu=1500 owner=1 role=1",
                          "hidden=" + std::to_string(f->hidden) +
                              " mediaType=" + std::to_string(f->mediaType) +
                              " speed=" + std::to_string(f->speed) + " mtu=" + std::to_string(f->mtu) +
                              " owner=" + std::to_string(f->owner) + " role=" + std::to_string(f->role))
                    << f->name;
            }
            // The blade's own management interface sits outside the slot numbering, with chip port
            // 0.
            Hal::Intfc const* user = intfc(*o.model, Hal::SW_MGMT, "mgmt");
            ASSERT_NE(nullptr, user);
            EXPECT_EQ("mgmt nicmgmt 0 0", user->peer + " " + user->device + " " +
                                              std::to_string(user->hidden) + " " +
                                              std::to_string(user->chipPort));
        }
    }
}

TEST(ChassisBase, ManagementBackplaneAsTheBoardsAreWired) {
    struct Case {
        unsigned slot, slots;
        std::vector<std::string> byChipPort;  // chip ports 1 to N
    } const cases[] = {
        {3, 4, {"7.4", "7.2", "7.1", "7.3"}},
        {8, 8, {"7.1", "7.7", "7.2", "7.6", "7.3", "7.5", "7.4", "7.8"}},
        {1, 8, {"7.2", "7.8", "7.3", "7.7", "7.4", "7.6", "7.5", "7.1"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " of " + std::to_string(c.slots));
        Outcome const o = BladeKit::run<Open>(BladeKit::blade(c.slot, c.slots), [](Open& m, std::ostream&) {
            m.addMgmt();
            m.addMgmtBkplane();
        });
        BLADE_RAN(o);
        // One entry per chip port. "mgmt" and any interface with chip port 0 or beyond N are left
        // out. A chip port nobody holds stays an empty name, which the expected table never
        // contains.
        std::vector<std::string> got(c.slots);
        for (auto const& i : o.model->swmap().at(Hal::SW_MGMT).intfcs) {
            if (i.second.chipPort >= 1 && i.second.chipPort <= c.slots) {
                got[i.second.chipPort - 1u] = i.first;
            }
        }
        EXPECT_EQ(c.byChipPort, got);
    }
}

// A slot outside the chassis: the builder has reset the interfaces from its
// template (no device, chip ports kept) and placed none of them.
TEST(ChassisBase, ManagementBackplaneRefusesASlotOutsideTheChassis) {
    struct Case {
        char const* name;
        unsigned slot;
        bool eightSlots;
        // The builder's chassis size, 4 or 8, which is how many slot interfaces it resets.
        unsigned resetCount;
    } const cases[] = {
        {"4-slot builder in slot 5", 5, false, 4},
        {"4-slot builder in slot 0", 0, false, 4},
        {"8-slot builder in slot 0", 0, true, 8},
        {"8-slot builder in slot 9", 9, true, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots no CAN id of a chassis gives are set on the model.
        Outcome const o = BladeKit::run<Open>(BladeKit::blade(1, 8), [&c](Open& m, std::ostream&) {
            // setSlot after construction overrides the slot read from the CAN id, which for
            // blade(1, 8) would be 1.
            m.setSlot(uint8_t(c.slot));
            m.addMgmt();
            if (c.eightSlots) {
                m.addMgmtBkplaneP8();
            } else {
                m.addMgmtBkplaneP4();
            }
        });
        BLADE_RAN(o);
        // A refused slot ends the run with kUnknownSlot as its error, yet nothing is logged at
        // error level.
        EXPECT_EQ(kUnknownSlot, o.error);
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_ERR));
        Hal::Switch const& mgmt = o.model->swmap().at(Hal::SW_MGMT);
        // The reset slot interfaces plus "mgmt", which the builder leaves in place.
        EXPECT_EQ(c.resetCount + 1, mgmt.intfcs.size());
        for (unsigned k = 1; k <= c.resetCount; ++k) {
            Hal::Intfc const* f = intfc(*o.model, Hal::SW_MGMT, slotName(k));
            ASSERT_NE(nullptr, f) << k;
            EXPECT_EQ("mgmt_bp", f->peer);
            EXPECT_EQ("", f->device);
            // Chip port 0 and an empty device mark a slot interface the builder did not place.
            EXPECT_EQ(0, f->chipPort);
        }
    }
}

// Repeated steps: a builder run again changes nothing; addMgmt run again
// gives "7.1" its own names back but not its chip port.
TEST(ChassisBase, ManagementStepsRunAgain) {
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(1, 8), [](Open& m, std::ostream& note) {
        m.addMgmt();
        m.addMgmtBkplaneP8();
        // Snapshot of the full model text after one builder run, compared after a second run.
        std::string const once = HalTest::dumpSwSvc(m);
        m.addMgmtBkplaneP8();
        note << (HalTest::dumpSwSvc(m) == once ? "same" : "changed") << "\n";
        // Recorded before addMgmt runs again: slot 1's own interface sits on chip port 8 with the
        // backplane names.
        note << HalTest::intfcFields(m.switches()[Hal::SW_MGMT].intfcs["7.1"]) << "\n";
        // Running addMgmt again restores peer "7.1", device "nic7.1" and hidden 1 on that
        // interface but leaves chip port 8. It adds no interface, so the count stays at 8 slots
        // plus "mgmt".
        m.addMgmt();
    });
    BLADE_RAN(o);
    std::istringstream notes(o.notes);
    std::string again, placed;
    std::getline(notes, again);
    std::getline(notes, placed);
    EXPECT_EQ("same", again);
    EXPECT_NE(std::string::npos, placed.find("peer=\"mgmt_bp\""));
    EXPECT_NE(std::string::npos, placed.find("device=\"mgmt_bp\""));
    // The trailing space keeps a chip port such as 80 from matching.
    EXPECT_NE(std::string::npos, placed.find("chipPort=8 "));
    Hal::Intfc const* own = intfc(*o.model, Hal::SW_MGMT, "7.1");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ("7.1", own->peer);
    EXPECT_EQ("nic7.1", own->device);
    EXPECT_EQ(1, own->hidden);
    EXPECT_EQ(8, own->chipPort);
    EXPECT_EQ(9u, o.model->swmap().at(Hal::SW_MGMT).intfcs.size());
}

TEST(ChassisBase, HostNicsAndTheBackplaneNicName) {
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(3, 4), [](Open& m, std::ostream& note) {
        // addPuNics runs while the slot is still 3, so the PCI entries keep "nic7.3" whatever slot
        // is set afterwards.
        m.addPuNics();
        for (uint8_t slot : {1, 8, 0}) {
            m.setSlot(slot);
            // The backplane NIC name follows the current slot with no range check, giving "nic7.8"
            // in a 4-slot chassis and "nic7.0" for slot 0.
            note << m.mgmtBkplaneNicName() << " ";
        }
    });
    BLADE_RAN(o);
    EXPECT_EQ("nic7.1 nic7.8 nic7.0 ", o.notes);
    ASSERT_EQ(2u, o.model->pci().size());
    struct Want {
        char const* name;
        uint32_t func;
    } const wants[] = {{"nicmgmt", 0}, {"nic7.3", 1}};
    // Both NICs share bus, slot and identity values and differ only in function: 0 for "nicmgmt"
    // and 1 for the own-slot NIC.
    for (Want const& w : wants) {
        SCOPED_TRACE(w.name);
        auto const p = o.model->pci().find(w.name);
        ASSERT_NE(o.model->pci().end(), p);
        EXPECT_EQ(4u, p->second.bus);
        EXPECT_EQ(3u, p->second.slot);
        EXPECT_EQ(w.func, p->second.func);
        EXPECT_EQ(0x14e4, p->second.vendor);
        EXPECT_EQ(0x1648, p->second.devid);
        EXPECT_EQ(0x10, p->second.rev);
        EXPECT_EQ(1, p->second.owner);
        EXPECT_EQ(0x0200, p->second.devclass);
    }
}

// The far-end slot of ports 1 to 7 of every slot of both chassis sizes, as
// the backplane mesh records it on both backplane switches.
TEST(ChassisBase, CoreMeshReachesEveryOtherSlotAndEveryPortAnswersBack) {
    // Far-end slot offsets of ports 1 to 7; 0: no blade (4-slot chassis).
    int const offsets8[7] = {4, 3, 5, 2, 6, 1, 7};
    // In a 4-slot chassis only ports 5 to 7 reach a blade, at offsets 2, 3 and 1; ports 1 to 4
    // still get edges, with remote slot 0.
    int const offsets4[7] = {0, 0, 0, 0, 2, 3, 1};
    // The port of the far blade that leads back, by port.
    unsigned const back8[7] = {1, 3, 2, 5, 4, 7, 6};
    // Zero entries are never read, because their ports reach no blade.
    unsigned const back4[7] = {0, 0, 0, 0, 5, 7, 6};
    for (unsigned n : {4u, 8u}) {
        // Keeps each slot's far ends for the symmetry check after all slots have run; row 0 and
        // column 0 stay unused, so slot and port numbers index directly.
        std::vector<std::vector<unsigned>> far(n + 1, std::vector<unsigned>(8, 0));
        for (unsigned s = 1; s <= n; ++s) {
            SCOPED_TRACE("slot " + std::to_string(s) + " of " + std::to_string(n));
            Outcome const o = BladeKit::run<Open>(BladeKit::blade(s, n), [](Open& m, std::ostream&) {
                m.addCoreBkplane(Hal::SW_5675_1, Hal::SW_5675_2, true);
            });
            BLADE_RAN(o);
            ASSERT_TRUE(o.built) << o.error;
            EXPECT_EQ("", o.error);
            // Seven ports on each of two switches give 14 edges in both sizes, since ports that
            // reach no blade still have one.
            EXPECT_EQ(14u, o.model->swedges().size());
            std::set<unsigned> reached;
            for (unsigned k = 1; k <= 7; ++k) {
                int const d = n == 8 ? offsets8[k - 1] : offsets4[k - 1];
                // Slot 2 of 8, port 1: offset 4 gives around(2, 4, 8) = 6.
                unsigned const want = d == 0 ? 0 : around(s, d, n);
                for (auto const& unit :
                     {std::make_pair("5.", Hal::SW_5675_1), std::make_pair("6.", Hal::SW_5675_2)}) {
                    std::string const port = unit.first + std::to_string(k);
                    auto const e = o.model->swedges().find(port);
                    ASSERT_NE(o.model->swedges().end(), e) << port;
                    // Each edge links a port to the same-named port of the same switch on the far
                    // blade, so only the remote slot varies.
                    EXPECT_EQ(HalTest::edgeFields({Hal::SwSvc::EDGE_LINK, port, unit.second, uint8_t(s), port,
                                                   unit.second, uint8_t(want), 0}),
                              HalTest::edgeFields(e->second));
                }
                far[s][k] = want;
                reached.insert(want);
            }
            if (n == 8) {
                // With the own slot added, the set reaches 8 only if the seven far slots differ
                // from each other and from s; the 4-slot table repeats 0, so the check is skipped
                // there.
                reached.insert(s);
                EXPECT_EQ(8u, reached.size()) << "every other slot once";
            }
        }
        // If slot s port k reaches t, then t's port back[k] must reach s. Slot 1 of 8, port 2: t =
        // around(1, 3, 8) = 4, and slot 4's port 3 has offset 5, so around(4, 5, 8) = 1.
        for (unsigned s = 1; s <= n; ++s) {
            for (unsigned k = 1; k <= 7; ++k) {
                unsigned const t = far[s][k];
                if (t != 0) {
                    unsigned const back = n == 8 ? back8[k - 1] : back4[k - 1];
                    EXPECT_EQ(s, far[t][back]) << "slot " << s << " port " << k << " of " << n;
                }
            }
        }
    }
}

TEST(ChassisBase, CoreMeshOfOneSwitchAndOutsideTheChassis) {
    struct Case {
        char const* name;
        BladeKit::Blade blade;
        bool zeroSlot;
        bool eightSlots;
        bool withSecond;
        char const* error;
        std::vector<unsigned> remote;  // remote slots of "5.1" to "5.7", when built
    } const cases[] = {
        {"slot 2 of 4, first switch", BladeKit::blade(2, 4), false, false, false, "", {0, 0, 0, 0, 4, 1, 3}},
        {"slot 8 of 8, first switch", BladeKit::blade(8, 8), false, true, false, "", {4, 3, 5, 2, 6, 1, 7}},
        {"4-slot mesh in slot 5", BladeKit::blade(5, 8), false, false, true, kUnknownSlot, {}},
        {"4-slot mesh in slot 0", BladeKit::blade(1, 4), true, false, true, kUnknownSlot, {}},
        {"8-slot mesh in slot 0", BladeKit::blade(1, 8), true, true, true, kUnknownSlot, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // In the slot 5 case the blade belongs to an 8-slot chassis, so the refusal comes from the
        // 4-slot builder's own size, not from the chassis read.
        Outcome const o = BladeKit::run<Open>(c.blade, [&c](Open& m, std::ostream&) {
            // Overrides the CAN-derived slot for the zero-slot cases.
            if (c.zeroSlot) {
                m.setSlot(0);
            }
            if (c.eightSlots) {
                // With withSecond false only the first switch's seven ports are built; the refused
                // cases ask for both switches.
                m.addCoreBkplaneP8(Hal::SW_5675_1, Hal::SW_5675_2, c.withSecond);
            } else {
                m.addCoreBkplaneP4(Hal::SW_5675_1, Hal::SW_5675_2, c.withSecond);
            }
        });
        BLADE_RAN(o);
        EXPECT_EQ(c.error, o.error);
        // A refused mesh leaves no edges, matching an empty remote list; a built one has exactly
        // seven.
        ASSERT_EQ(c.remote.size(), o.model->swedges().size());
        for (unsigned k = 1; k <= c.remote.size(); ++k) {
            Hal::SwEdge const& e = o.model->swedges().at("5." + std::to_string(k));
            EXPECT_EQ(c.remote[k - 1], e.remoteSlot) << e.localIf;
            EXPECT_EQ(Hal::SW_5675_1, e.remoteSw) << e.localIf;
        }
    }
}

// Edges are keyed by the local interface alone: the mesh replaces an edge of
// another switch stored under its port's name, and a later one replaces it.
TEST(ChassisBase, CoreMeshEdgesShareTheirKeysWithEveryOtherEdge) {
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(1, 8), [](Open& m, std::ostream& note) {
        // A plain edge of another switch, stored under "5.3" before the mesh runs.
        m.edges()["5.3"] = {Hal::SwSvc::EDGE_PLAIN, "5.3", Hal::SW_56503, 0, "9.1", Hal::SW_5675_3, 0, 1};
        // For slot 1 of 8, port 3 has offset 5, so the mesh writes a link edge with remote slot 6
        // over the plain one.
        m.addCoreBkplaneP8(Hal::SW_5675_1, Hal::SW_5675_2, false);
        note << HalTest::edgeFields(m.edges()["5.3"]) << "\n";
        // Writing the plain edge back after the note shows a later step wins: the final model
        // holds it, not the mesh's edge.
        m.edges()["5.3"] = {Hal::SwSvc::EDGE_PLAIN, "5.3", Hal::SW_56503, 0, "9.1", Hal::SW_5675_3, 0, 1};
    });
    BLADE_RAN(o);
    EXPECT_EQ(
        HalTest::edgeFields({Hal::SwSvc::EDGE_LINK, "5.3", Hal::SW_5675_1, 1, "5.3", Hal::SW_5675_1, 6, 0}) +
            "\n",
        o.notes);
    EXPECT_EQ(Hal::SW_56503, o.model->swedges().at("5.3").localSw);
    // Seven mesh edges and no more, because the preloaded edge shares the "5.3" key.
    EXPECT_EQ(7u, o.model->swedges().size());
}

// The size dispatch of the blade models: an unread chassis size takes the
// 4-slot management backplane, and the mesh then refuses to guess.
TEST(ChassisBase, AnUnreadChassisSizeStopsTheModel) {
    struct Case {
        unsigned slot;
        char const* error;
    } const cases[] = {
        {3, "Bad chassis totalslots detect"},
        {5, kUnknownSlot},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.slot);
        BladeKit::Blade b = BladeKit::blade(c.slot, 8);
        // The slot still comes from the CAN id, but the chassis size stays unread.
        b.silentPic = true;
        // The whole base sequence runs in order. Slot 3 fits the 4-slot backplane the model falls
        // back to, so it reaches the mesh and fails there on the size. The 4-slot backplane, which
        // runs before the mesh, refuses slot 5 first.
        Outcome const o = BladeKit::run<HalTest::ChassisPartSwSvc>(b);
        BLADE_RAN(o);
        EXPECT_FALSE(o.built);
        EXPECT_EQ(c.error, o.error);
        EXPECT_EQ(1u, o.lines(Hal::LOG_LVL_ERR).size());
    }
}

TEST(ChassisBase, ChipsReplaceTheirWholeSwitch) {
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(2, 8), [](Open& m, std::ostream& note) {
        // A stray interface and module id are put on the first backplane switch before it is
        // built.
        m.switches()[Hal::SW_5675_1].intfcs["5.9"].name = "5.9";
        m.switches()[Hal::SW_5675_1].modid = 9;
        // Building replaces the whole switch, so the stray "5.9" and modid 9 are gone afterwards.
        m.addBkplane5675_1();
        m.addBkplane5675_2(false);
        // After the false variant the second switch has fabric 0 and 8 interfaces; the true
        // variant then replaces it.
        note << m.switches()[Hal::SW_5675_2].fabric << " " << m.switches()[Hal::SW_5675_2].intfcs.size()
             << "\n";
        m.addBkplane5675_2(true);
        m.addFab5675QBRX();
        m.addExt56503();
        // Running each chip step a second time must leave the model text unchanged.
        std::string const once = HalTest::dumpSwSvc(m);
        m.addBkplane5675_1();
        m.addBkplane5675_2(true);
        m.addFab5675QBRX();
        m.addExt56503();
        note << (HalTest::dumpSwSvc(m) == once ? "same" : "changed") << "\n";
    });
    BLADE_RAN(o);
    EXPECT_EQ("0 8\nsame\n", o.notes);
    Hal::Switch const& first = o.model->swmap().at(Hal::SW_5675_1);
    EXPECT_EQ(8u, first.intfcs.size());
    EXPECT_EQ(0u, first.intfcs.count("5.9"));
    EXPECT_EQ(0, first.modid);
    EXPECT_EQ(1u, first.fabric);

    Hal::Switch const& front = o.model->swmap().at(Hal::SW_56503);
    EXPECT_EQ(23u, front.intfcs.size());
    EXPECT_EQ(3, front.modid);
    // Chip ports are not in name order: "2.6" sits on 0 while "3.8" is on 17.
    EXPECT_EQ(0, front.intfcs.at("2.6").chipPort);
    EXPECT_EQ(17, front.intfcs.at("3.8").chipPort);
    // Every front interface peers "9.1" except "9.1" itself, which peers "10.1" and is the only
    // hidden one.
    for (auto const& i : front.intfcs) {
        bool const uplink = i.first == "9.1";
        EXPECT_EQ(uplink ? "10.1" : "9.1", i.second.peer) << i.first;
        EXPECT_EQ(uplink ? 1 : 0, i.second.hidden) << i.first;
    }
    Hal::Switch const& fabric = o.model->swmap().at(Hal::SW_5675_3);
    EXPECT_EQ(5u, fabric.intfcs.size());
    for (auto const& i : fabric.intfcs) {
        // All five fabric interfaces share the one peer.
        EXPECT_EQ("4.1", i.second.peer) << i.first;
    }
}

}  // namespace
