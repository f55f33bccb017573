/*
 * Exercises the Caldrix switch-model base and its K586, K651, K916, M637 and M363 models on
 * simulated boxes from CaldrixBoxes.h. Each test or case builds a fresh CaldrixBox, fills in its
 * files, PCI functions and bridge registers, and opens a LogLines capture. It then builds a model
 * and checks the switch map, edges, PCI records and log lines, and on the HiGig path also the port
 * trace, the bridge registers and the fake clock's sleeps. OpenCaldrixSwSvc re-declares the base's
 * building steps as public members, so the base tests can call them one at a time on a model built
 * from the box's source. The helpers flatten log lines, port accesses and switch keys into vectors
 * and sets, so a whole expectation compares at once.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CaldrixBoxes.h"
#include "LogLines.h"
#include "dev/firmware/MmioErr.h"
#include "svc/sw/caldrix/CaldrixSwSvc.h"

namespace {

using CaldrixBox = CaldrixKit::Box;

// The base's building steps, open to the tests.
struct OpenCaldrixSwSvc : Hal::CaldrixSwSvc {
    using CaldrixSwSvc::addMgmt;
    using CaldrixSwSvc::addQBRX;
    using CaldrixSwSvc::addQBRXe;
    using CaldrixSwSvc::CaldrixSwSvc;
    using CaldrixSwSvc::edges;
    using CaldrixSwSvc::setOnBoardQBRXHiGigSpeed;
    using CaldrixSwSvc::switches;
    using CaldrixSwSvc::xnlCounter;
};

// The lines a unit logged under its own site, as "<level> <text>".
std::vector<std::string> caldrixSiteLines(HalTest::LogLines const& log, std::string const& site) {
    // Keeps only lines whose source equals `site`, so other sites never enter the comparison. Each
    // line becomes the numeric level, a space and the text, as "5 Found 4 QBRX xnls on bus: 3
    // Publishing xnls:0".
    std::vector<std::string> out;
    for (HalTest::LogLines::Line const& l : log.all()) {
        if (l.source == site) {
            std::string t = l.text;
            // Only one trailing newline is dropped. A level-5 "No QBRX XNL device found on this
            // box \n" becomes "5 No QBRX XNL device found on this box ", keeping the space the
            // bridge test expects.
            if (!t.empty() && t.back() == '\n') {
                t.pop_back();
            }
            out.push_back(std::to_string(l.level) + " " + t);
        }
    }
    return out;
}

// The port accesses as "<port><-<value>" for a write and "<port>-><value>"
// for a read, in hex.
std::vector<std::string> caldrixPortTrace(CaldrixBox& box) {
    std::vector<std::string> out;
    // snprintf cuts an over-long line short rather than writing past the buffer.
    char buf[32];
    for (Hal::Hw::PortAccess const& a : box.hw.sim().ports().trace()) {
        // %X prints with no padding or prefix. Selecting register 0x45 through port 0xCD6 prints
        // "CD6<-45", and a read of zero from 0xCD7 prints "CD7->0".
        std::snprintf(buf, sizeof buf, "%X%s%X", a.port, a.out ? "<-" : "->", a.value);
        out.push_back(buf);
    }
    return out;
}

// The switch map's keys as plain numbers, so tests compare them with sets such as {1, 31}.
std::set<unsigned> caldrixSwitchCodes(Hal::SwSvc const& m) {
    std::set<unsigned> out;
    for (auto const& s : m.swmap()) {
        out.insert(s.first);
    }
    return out;
}

TEST(CaldrixBase, ManagementSwitchIsReplacedWhole) {
    CaldrixBox box;
    OpenCaldrixSwSvc m(box.inv.source());
    m.addMgmt(0x1678, {5, 4, 0}, 0xA3);
    // The first call's switch gains a stray interface and modid 9, so any part of it left after
    // the second call would show.
    m.switches[Hal::SW_MGMT].intfcs["stray"].name = "stray";
    m.switches[Hal::SW_MGMT].modid = 9;
    m.addMgmt(0x169C, {0, 3, 0}, 3);

    // After the second call: modid 0 and three interfaces, none of them the stray.
    Hal::Switch const& mgmt = m.swmap().at(Hal::SW_MGMT);
    EXPECT_EQ(0, mgmt.modid);
    EXPECT_EQ(3u, mgmt.intfcs.size());
    // nic0.0 takes bus 0 and slot 3 from the second call's brace list, and its device id and
    // revision from the other arguments. Vendor 0x14E4 is not passed at all.
    Hal::PciDevInfo const& nic = m.pci().at("nic0.0");
    EXPECT_TRUE(nic.bus == 0 && nic.slot == 3 && nic.devid == 0x169C && nic.rev == 3 && nic.vendor == 0x14E4);
    // Three PCI records remain after both calls.
    EXPECT_EQ(3u, m.pci().size());
}

// addQBRX on boxes whose bridge is missing, short or long of engines.
TEST(CaldrixBase, BridgeFromSeparateFunctions) {
    // Each case fills a box, calls addQBRX once for bridge 0, then checks the switch, the PCI
    // record and edge counts, and the single line logged under the base's site. A `bus` of -1
    // gives the line that says "on this box" instead of naming a bus.
    struct Case {
        char const* name;
        std::function<void(CaldrixBox&)> box;
        int bus;
        uint8_t bridges;
        int xnls;  // interfaces on switch 26; -1: no switch
        size_t nics;
        size_t edges;
        std::string line;
    } const cases[] = {
        {"no XNL on the box", [](CaldrixBox& b) { b.bridge(3, 0); }, -1, 1, -1, 0, 0,
         "5 No QBRX XNL device found on this box "},
        {"no XNL on the bus", [](CaldrixBox& b) { b.bridge(3, 4); }, 5, 1, -1, 0, 0,
         "5 No QBRX XNL device found on bus 5"},
        {"no PMXs",
         [](CaldrixBox& b) {
             // The count is written as zero here. "no quasp file" instead leaves the file absent,
             // since a Box writes it only through pmxs. Both publish nothing.
             b.pmxs(0);
             b.bridge(3, 4);
         },
         3, 1, 0, 1, 0, "5 Found 4 QBRX xnls on bus: 3 Publishing xnls:0"},
        {"no quasp file", [](CaldrixBox& b) { b.bridge(3, 4); }, 3, 1, 0, 1, 0,
         "5 Found 4 QBRX xnls on bus: 3 Publishing xnls:0"},
        {"a negative PMX count",
         [](CaldrixBox& b) {
             // pmxs takes an unsigned count, so the negative one is written to the file by hand.
             b.inv.root.write("/var/db/quasp", "quasp_pmx_count=-3\n");
             b.bridge(3, 4);
         },
         3, 1, 0, 1, 0, "5 Found 4 QBRX xnls on bus: 3 Publishing xnls:0"},
        {"fewer XNLs than PMXs",
         [](CaldrixBox& b) {
             // Six PMXs over four functions publish four interfaces, though the line reports six.
             // There are five PCI records and five edges.
             b.pmxs(6);
             b.bridge(3, 4);
         },
         -1, 1, 4, 5, 5, "5 Found 4 QBRX xnls on bus: 3 Publishing xnls:6"},
        {"PMXs shared by three",
         [](CaldrixBox& b) {
             // With a bridge count of 3, eight PMXs give the line's 2 and two published
             // interfaces, with three PCI records and three edges.
             b.pmxs(8);
             b.bridge(3, 4);
         },
         3, 3, 2, 3, 3, "5 Found 4 QBRX xnls on bus: 3 Publishing xnls:2"},
        {"no bridges to share",
         [](CaldrixBox& b) {
             // Same box as the case above, but a bridge count of 0 is refused at level 4 and
             // nothing is added.
             b.pmxs(8);
             b.bridge(3, 4);
         },
         3, 0, -1, 0, 0, "4 QBRX bridge 0 refused: bridge count 0"},
    };
    // A fresh box per case keeps files and functions from carrying across cases. The capture is
    // opened after the box is filled and before the model exists.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixBox box;
        c.box(box);
        HalTest::LogLines log;
        OpenCaldrixSwSvc m(box.inv.source());
        // Bridge 0 on the case's bus, with port "4.1". The trailing 2 and 0 are the same for every
        // case.
        m.addQBRX(0, c.bus, "4.1", Hal::SW_56822, c.bridges, 2, 0);
        // A negative `xnls` expects no switch at all, not an empty one.
        if (c.xnls < 0) {
            EXPECT_TRUE(m.swmap().empty());
        } else {
            Hal::Switch const& sw = m.swmap().at(Hal::SW_QBRX);
            EXPECT_EQ(size_t(c.xnls), sw.intfcs.size());
            // Every case that publishes gives the switch modid 4, even with zero interfaces.
            EXPECT_EQ(4, sw.modid);
        }
        EXPECT_EQ(c.nics, m.pci().size());
        EXPECT_EQ(c.edges, m.swedges().size());
        // Exactly one line is logged under the base's site in every case.
        EXPECT_EQ(std::vector<std::string>{c.line}, caldrixSiteLines(log, "sw/CaldrixSwSvc"));
    }
}

// Two bridges of one model share the PMXs and one numbering; each bridge's
// edges replace those of the same key, and the second bridge's records are
// served by the second die.
TEST(CaldrixBase, TwoBridgesNumberTheirXnlsInOneRun) {
    CaldrixBox box;
    box.pmxs(6);
    // cpus(4, 2) gives physical ids 0, 1, 0, 1, so the box has dies 0 and 1 for the two bridges.
    box.cpus(4, 2);
    box.bridge(3, 3);
    // Bus 5 holds four engines, one more than its share, so its fourth is never published.
    box.bridge(5, 4);
    OpenCaldrixSwSvc m(box.inv.source());
    // A plain PMX link seeded under "4.1" shows whether the first bridge's edge replaces it or is
    // added beside it.
    m.edges["4.1"] = {Hal::SwSvc::EDGE_LINK, "4.1", Hal::SW_56822, 0, "0.9", Hal::SW_PMX, 0, 0};
    m.addQBRX(0, 3, "4.1", Hal::SW_56822, 2, 2, 0);
    // Both calls pass a bridge count of 2, so six PMXs give each bridge three XNLs.
    m.addQBRX(1, 5, "4.2", Hal::SW_56822, 2, 2, 0);

    // The counter runs across both calls, 3 then 6, so the second bridge's names start at 0.4.
    EXPECT_EQ(6u, m.xnlCounter);
    // Each interface's peer is the next name, and the last of a bridge points at itself. Positions
    // restart at 0 per bridge, and the NIC's modid equals its position.
    struct Xnl {
        char const* name;
        Hal::SwitchName sw;
        char const* peer;
        uint32_t bus, die;
        uint8_t position;
    } const xnls[] = {
        {"0.1", Hal::SW_QBRX, "0.2", 3, 0, 0},   {"0.2", Hal::SW_QBRX, "0.3", 3, 0, 1},
        {"0.3", Hal::SW_QBRX, "0.3", 3, 0, 2},   {"0.4", Hal::SW_QBRX_B, "0.5", 5, 1, 0},
        {"0.5", Hal::SW_QBRX_B, "0.6", 5, 1, 1}, {"0.6", Hal::SW_QBRX_B, "0.6", 5, 1, 2},
    };
    for (Xnl const& x : xnls) {
        SCOPED_TRACE(x.name);
        Hal::Intfc const& i = m.swmap().at(x.sw).intfcs.at(x.name);
        EXPECT_EQ(x.peer, i.peer);
        EXPECT_EQ(x.position, i.chipPort);
        Hal::PciDevInfo const& n = m.pci().at(std::string("nic") + x.name);
        EXPECT_EQ(x.bus, n.bus);
        EXPECT_EQ(x.die, n.die);
        EXPECT_EQ(x.position, n.modid);
    }
    EXPECT_EQ(3u, m.swmap().at(Hal::SW_QBRX_B).intfcs.size());
    Hal::SwEdge const& first = m.swedges().at("4.1");
    EXPECT_TRUE(first.type == Hal::SwSvc::EDGE_QBRX && first.remoteIf == "0.1" &&
                first.remoteSw == Hal::SW_QBRX && first.shadow == 0);
    Hal::SwEdge const& second = m.swedges().at("4.2");
    // The second edge's shadow of 3 equals the number of XNLs the first bridge published before
    // it.
    EXPECT_TRUE(second.remoteIf == "0.4" && second.remoteSw == Hal::SW_QBRX_B && second.shadow == 3);
    // Eight edges in all, with the seeded one replaced rather than kept.
    EXPECT_EQ(8u, m.swedges().size());
    EXPECT_EQ(5, m.swmap().at(Hal::SW_QBRX_B).modid);
    // The second bridge's LBB record is on die 1, like its XNLs.
    EXPECT_EQ(1u, m.pci().at("qbrx_lbb1").die);
}

// Without its single function the enhanced bridge is taken as separate
// functions with XNL engines 5.
TEST(CaldrixBase, EnhancedBridgeFallsBackToSeparateFunctions) {
    // Each case offers addQBRXe the same box, a bridge of separate functions on bus 7, but a
    // different bus to search. The failed single-function lookup logs at level 7 before the
    // fallback.
    struct Case {
        char const* name;
        int bus;
        std::vector<std::string> lines;
        size_t xnls;
    } const cases[] = {
        {"on its bus",
         7,
         {"7 No QBRXE 1.1 device found on bus 7", "5 Found 2 QBRX xnls on bus: 7 Publishing xnls:4"},
         2},
        {"anywhere",
         -1,
         {"7 No QBRXE 1.1 device found on this box.", "5 Found 2 QBRX xnls on bus: 7 Publishing xnls:4"},
         2},
        {"on another bus",
         9,
         {"7 No QBRXE 1.1 device found on bus 9", "5 No QBRX XNL device found on bus 9"},
         0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixBox box;
        box.pmxs(4);
        // LBB device 4 and XNL device 5 with the default revision 2. No single function exists
        // anywhere, so every case first misses it.
        box.bridge(7, 2, 4, 5);
        HalTest::LogLines log;
        OpenCaldrixSwSvc m(box.inv.source());
        // Bus -1 searches the whole box, and the fallback's line then names bus 7, where it found
        // the engines.
        m.addQBRXe(0, c.bus, "4.2", Hal::SW_56822, 1, 0);
        EXPECT_EQ(c.lines, caldrixSiteLines(log, "sw/CaldrixSwSvc"));
        // Bus 9 holds nothing, so no switch is made.
        if (c.xnls == 0) {
            EXPECT_TRUE(m.swmap().empty());
            continue;
        }
        // Four PMXs ask for four XNLs, but bus 7 holds two engines, so there are two interfaces.
        EXPECT_EQ(c.xnls, m.swmap().at(Hal::SW_QBRX).intfcs.size());
        EXPECT_EQ(5, m.pci().at("nic0.2").devid);
        EXPECT_EQ(4, m.pci().at("qbrx_lbb0").devid);
    }
}

// The strap register's bits 1:0 decide; only pattern 2 enables HiGig.
TEST(CaldrixHiGig, StrapDecidesTheSpeedAndTheOutput) {
    // Southbridge register 0x45 is selected through index port 0xCD6, read through data port
    // 0xCD7, then written twice. With 0xA9, bits 7 and 0 give 0x81, so the HiGig writes D7 and F7
    // are 0x81 plus 0x56 and 0x76, the values the 0x00 case writes alone. Otherwise the added
    // parts are 0x16 and 0x36.
    struct Case {
        uint32_t strap;
        uint8_t gpioReg;  // what the southbridge's register 0x45 holds
        uint32_t speed;
        std::vector<std::string> trace;
        std::vector<uint32_t> enableAtWrites;  // register 0x104 at each GPIO write
    } const cases[] = {
        {0x0, 0xA9, 4, {"CD6<-45", "CD7->A9", "CD7<-97", "CD7<-B7"}, {0, 0}},
        {0x1, 0xA9, 4, {"CD6<-45", "CD7->A9", "CD7<-97", "CD7<-B7"}, {0, 0}},
        {0x2, 0xA9, 5, {"CD6<-45", "CD7->A9", "CD7<-D7", "CD7<-F7"}, {1, 1}},
        {0x3, 0xA9, 4, {"CD6<-45", "CD7->A9", "CD7<-97", "CD7<-B7"}, {0, 0}},
        {0xFFFFFFFE, 0xA9, 5, {"CD6<-45", "CD7->A9", "CD7<-D7", "CD7<-F7"}, {1, 1}},
        // Bits 7 and 0 of the register stay, the rest is the output's.
        {0x2, 0x00, 5, {"CD6<-45", "CD7->0", "CD7<-56", "CD7<-76"}, {1, 1}},
    };
    // 0xFFFFFFFE ends in binary 10, so it counts as pattern 2 and gives speed 5 despite its other
    // bits.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.strap);
        CaldrixBox box;
        // One XNL engine is enough. onBoard writes the strap into register 0x24 at BAR0.
        box.onBoard(3, 1, c.strap);
        // Preloads the register that the index write selects, so the data-port read returns it.
        box.pm->setReg(0x45, c.gpioReg);
        box.setReg(0x1450, 0x55);
        // Register 0x104 starts at 0. The recorded 1, 1 show it was set before each GPIO write,
        // and the final 0 shows it was cleared afterwards.
        box.setReg(0x104, 0x0);
        OpenCaldrixSwSvc m(box.inv.source());
        // The sleep baseline is taken after construction, so only this call's waits count.
        Hal::Time::Duration const start = box.clock.fake().slept();
        EXPECT_EQ(c.speed, m.setOnBoardQBRXHiGigSpeed());
        EXPECT_EQ(c.trace, caldrixPortTrace(box));
        EXPECT_EQ(c.enableAtWrites, box.enableAtWrites);
        EXPECT_EQ(0u, box.reg(0x104));
        // Register 0x1450 is cleared only on the HiGig path; otherwise it keeps 0x55.
        EXPECT_EQ(c.speed == 5 ? 0u : 0x55u, box.reg(0x1450));
        // The waits add up to 150 ms whether or not the strap selects HiGig.
        EXPECT_EQ(std::chrono::milliseconds(150), box.clock.fake().slept() - start);
        // Port privilege is back at 0 once the call returns.
        EXPECT_EQ(0, box.hw.sim().ports().privilegeLevel());
    }
}

// A BAR0 inside a page: the registers lie at its offset into the window, the
// highest of them too, and the words at the page's start stay as they were.
TEST(CaldrixHiGig, BarInsideAPageReachesTheRegisters) {
    // Leads of 0x10, 0x800 and 0xFF0 put BAR0 off the page start. With 0xFF0, BAR0 is 0x100FF0 and
    // register 0x1450 lands at 0x102440.
    for (uint32_t const lead : {0x10u, 0x800u, 0xFF0u}) {
        SCOPED_TRACE(lead);
        CaldrixBox box;
        // Set before onBoard, because bridge() writes BAR0 into the LBB's configuration space when
        // it is called.
        box.bar0 = CaldrixKit::kBar0 + lead;
        box.onBoard(3, 1, 2);
        box.setReg(0x1450, 0x55);
        // Decoys at the aligned base. A strap of 1 there would give speed 4, so speed 5 shows the
        // strap is read at BAR0 plus 0x24.
        box.setWord(CaldrixKit::kBar0 + 0x24, 0x1);
        box.setWord(CaldrixKit::kBar0 + 0x104, 0x66);
        box.setWord(CaldrixKit::kBar0 + 0x1450, 0x77);
        OpenCaldrixSwSvc m(box.inv.source());
        EXPECT_EQ(5u, m.setOnBoardQBRXHiGigSpeed());
        EXPECT_EQ((std::vector<uint32_t>{1, 1}), box.enableAtWrites);
        EXPECT_EQ(0u, box.reg(0x104));
        EXPECT_EQ(0u, box.reg(0x1450));
        // The decoys keep 0x66 and 0x77 while the real registers are cleared.
        EXPECT_EQ(0x66u, box.word(CaldrixKit::kBar0 + 0x104));
        EXPECT_EQ(0x77u, box.word(CaldrixKit::kBar0 + 0x1450));
    }
}

// The K651 on a box whose on-board bridge is strapped for HiGig: the whole
// sequence, its waits, and the registers a one-page window would have missed.
TEST(CaldrixHiGig, K651SetsTheBridgeAndItsPort) {
    // Building the K651 runs the HiGig sequence, so every check reads the box after construction.
    CaldrixBox box;
    box.pmxs(4);
    box.onBoard(3, 6, 2);
    box.pm->setReg(0x45, 0xA9);
    // 0x1450 lies beyond the first 0x1000 bytes from BAR0 and is expected cleared. 0x450 lies
    // inside them and keeps 0x66, so the neighbouring word is left alone.
    box.setReg(0x1450, 0x1234);
    box.setReg(0x450, 0x66);
    auto const model = box.build<Hal::K651SwSvc>();

    // Copied once so the timestamps and the string form come from the same trace. The size is
    // asserted before any indexing.
    std::vector<Hal::Hw::PortAccess> const trace = box.hw.sim().ports().trace();
    EXPECT_EQ((std::vector<std::string>{"CD6<-45", "CD7->A9", "CD7<-D7", "CD7<-F7"}), caldrixPortTrace(box));
    ASSERT_EQ(4u, trace.size());
    // A 50 ms wait after each step.
    EXPECT_EQ(std::chrono::milliseconds(50), trace[1].at - trace[0].at);
    // The data-port read and the first write share a timestamp, so no wait falls between them.
    EXPECT_EQ(trace[1].at, trace[2].at);
    EXPECT_EQ(std::chrono::milliseconds(50), trace[3].at - trace[2].at);
    // The two measured gaps come to 100 ms, so the remaining 50 ms is slept after the last write.
    EXPECT_EQ(std::chrono::milliseconds(150), box.clock.fake().slept());
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), box.enableAtWrites);
    EXPECT_EQ(0u, box.reg(0x104));
    EXPECT_EQ(0u, box.reg(0x1450));
    EXPECT_EQ(0x66u, box.reg(0x450));

    Hal::Intfc const& higig = model->swmap().at(Hal::SW_56514).intfcs.at("4.1");
    // Speed and alternate speed both follow the strap's HiGig pattern.
    EXPECT_EQ(5u, higig.speed);
    EXPECT_EQ(5u, higig.altSpeed);
}

// A device-1 function behind a PCI-to-PCI bridge is no on-board bridge; no
// bridge at all is none either. Neither touches the southbridge.
TEST(CaldrixHiGig, NoOnBoardBridgeLeavesTheSouthbridgeAlone) {
    // Each case builds a K651 that finds no on-board bridge. It expects no port access, no sleep,
    // a notice, and speed 4 on the HiGig port.
    struct Case {
        char const* name;
        std::function<void(CaldrixBox&)> box;
    } const cases[] = {
        {"behind a PCI-to-PCI bridge",
         [](CaldrixBox& b) {
             // A PCI-to-PCI bridge function (class 0x0604) at bus 0 slot 1 puts bus 3 behind it.
             // The bridge that onBoard then adds there is expected not to count as on-board.
             b.inv.fx.add(0, 1, 0, 0x8086, 0x244E, 0x0604).bridgeTo(3);
             b.onBoard(3, 6, 2);
         }},
        {"no bridge", [](CaldrixBox&) {}},
        {"only a mezzanine's single function", [](CaldrixBox& b) { b.fn(4, 0, 3, 1); }},
        // Nothing to map, so no need of physical memory.
        {"no bridge and no physical memory", [](CaldrixBox& b) { ::unlink(b.mem.path().c_str()); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixBox box;
        box.pmxs(4);
        c.box(box);
        HalTest::LogLines log;
        auto const model = box.build<Hal::K651SwSvc>();
        // No port was touched and the clock never slept.
        EXPECT_TRUE(box.hw.sim().ports().trace().empty());
        EXPECT_EQ(std::chrono::nanoseconds(0), box.clock.fake().slept());
        EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "Could not find on-board QBRX\n"));
        Hal::Intfc const& higig = model->swmap().at(Hal::SW_56514).intfcs.at("4.1");
        EXPECT_EQ(4u, higig.speed);
        EXPECT_EQ(4u, higig.altSpeed);
    }
}

// Refused port privilege skips the output, not the bridge's registers.
TEST(CaldrixHiGig, RefusedPortPrivilegeKeepsTheSpeed) {
    // Port privilege is refused with EPERM before the model is built.
    CaldrixBox box;
    box.pmxs(4);
    box.onBoard(3, 6, 2);
    box.setReg(0x1450, 0x1234);
    box.hw.sim().ports().refuseIopl(EPERM);
    HalTest::LogLines log;
    auto const model = box.build<Hal::K651SwSvc>();
    // No port access at all, yet the notice is logged and the speed is 5, since the strap still
    // reads HiGig.
    EXPECT_TRUE(box.hw.sim().ports().trace().empty());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "iopl(3) failed at setHT1100GPIO.\n"));
    EXPECT_EQ(5u, model->swmap().at(Hal::SW_56514).intfcs.at("4.1").speed);
    // Both bridge registers are still cleared, so the refusal skips only the southbridge writes.
    EXPECT_EQ(0u, box.reg(0x104));
    EXPECT_EQ(0u, box.reg(0x1450));
}

// No physical memory to map: the model is not built.
TEST(CaldrixHiGig, NoPhysicalMemoryLeavesTheConstructor) {
    // Unlike the no-bridge case, a bridge is present here, so its registers must be mapped.
    // Without the memory file, construction throws MmioRdErr.
    CaldrixBox box;
    box.onBoard(3, 6, 2);
    ::unlink(box.mem.path().c_str());
    EXPECT_THROW(box.build<Hal::K916SwSvc>(), Hal::MmioRdErr);
}

// The K586's bridge publishes as many XNLs as the PMXs ask and the bus
// holds, whichever is fewer; without any the chip's own edges stay.
TEST(K586, XnlsPublishedAreTheFewerOfPmxsAndFunctions) {
    // Four PMXs with six functions, and six with four, both publish four XNLs. No functions
    // publish none.
    struct Case {
        unsigned pmxs, functions;
        size_t xnls;
    } const cases[] = {{4, 6, 4}, {6, 4, 4}, {4, 0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.pmxs) + " PMXs, " + std::to_string(c.functions) + " functions");
        CaldrixBox box;
        box.pmxs(c.pmxs);
        box.bridge(3, c.functions);
        HalTest::LogLines log;
        auto const model = box.build<Hal::K586SwSvc>();
        // Both edges are fetched before the branch, so every case must have "4.1" and "0.1"; at()
        // throws otherwise.
        Hal::SwEdge const& up = model->swedges().at("4.1");
        Hal::SwEdge const& down = model->swedges().at("0.1");
        if (c.xnls == 0) {
            // Without XNLs only codes 1 and 31 remain, and the edges stay a PMX link and a plain
            // PMX-to-ZIVO edge.
            EXPECT_EQ((std::set<unsigned>{1, 31}), caldrixSwitchCodes(*model));
            EXPECT_TRUE(up.type == Hal::SwSvc::EDGE_LINK && up.remoteSw == Hal::SW_PMX &&
                        up.remoteIf == "0.1");
            EXPECT_TRUE(down.type == Hal::SwSvc::EDGE_PLAIN && down.localSw == Hal::SW_PMX &&
                        down.remoteSw == Hal::SW_ZIVO);
            EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "No QBRX XNL device found on this box \n"));
            continue;
        }
        EXPECT_EQ(c.xnls, model->swmap().at(Hal::SW_QBRX).intfcs.size());
        EXPECT_TRUE(up.type == Hal::SwSvc::EDGE_QBRX && up.localSw == Hal::SW_56512 &&
                    up.remoteSw == Hal::SW_QBRX);
        EXPECT_TRUE(down.type == Hal::SwSvc::EDGE_QBRX && down.localSw == Hal::SW_QBRX &&
                    down.remoteSw == Hal::SW_56512);
        // The fixed HiGig port is never set through the bridge.
        EXPECT_TRUE(box.hw.sim().ports().trace().empty());
        EXPECT_EQ(4u, model->swmap().at(Hal::SW_56512).intfcs.at("4.1").speed);
    }
}

// The override file picks the K916's bridges; whatever it holds that is no
// state from 0 to 3 means both.
TEST(K916, OverrideFileChoosesTheBridges) {
    // Each case builds the k916Box box and varies only the /QBRX file. States 2 and 3 show that
    // code 27 is the on-board switch and 26 the mezzanine's, and code 32 is there in every case.
    struct Case {
        std::optional<std::string> file;
        uint32_t state;
        std::string closing;
        std::set<unsigned> switches;
        size_t edges;
    } const cases[] = {
        {std::nullopt, 1, "Activate onboard and mezzanine QBRXs", {1, 26, 27, 32}, 8},
        {"0", 0, "Not publishing any QBRXs", {1, 32}, 0},
        {"2", 2, "Override numCPU=8 and only activate onboard QBRX ", {1, 27, 32}, 4},
        {"3", 3, "Override numCPU=8 and only activate mezzanine QBRX", {1, 26, 32}, 7},
        {"7", 1, "Activate onboard and mezzanine QBRXs", {1, 26, 27, 32}, 8},
        {"abc", 1, "Activate onboard and mezzanine QBRXs", {1, 26, 27, 32}, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file ? "\"" + *c.file + "\"" : "no file");
        CaldrixBox box;
        box.pmxs(6);
        box.cpus(4, 2);
        box.onBoard(3, 3, 2);
        box.fn(4, 0, 3, 1);
        if (c.file) {
            // Without a file /QBRX is never written, which also gives state 1.
            box.qbrx(*c.file);
        }
        HalTest::LogLines log;
        auto const model = box.build<Hal::K916SwSvc>();
        // Two lines under the model's own site: the state at level 6, then what was activated at
        // level 5. State 2's closing line ends in a space.
        EXPECT_EQ((std::vector<std::string>{"6 Set QBRX activate state to " + std::to_string(c.state),
                                            "5 " + c.closing}),
                  caldrixSiteLines(log, "sw/K916SwSvc"));
        EXPECT_EQ(c.switches, caldrixSwitchCodes(*model));
        EXPECT_EQ(c.edges, model->swedges().size());
        // The 28 interfaces and HiGig speed 5 on 4.2 stay the same in every state.
        EXPECT_EQ(28u, model->swmap().at(Hal::SW_56514).intfcs.size());
        EXPECT_EQ(5u, model->swmap().at(Hal::SW_56514).intfcs.at("4.2").speed);
        if (c.state == 0) {
            // State 0 leaves four PCI records.
            EXPECT_EQ(4u, model->pci().size());
        }
    }
}

// Alone, the enhanced bridge publishes at most eight XNLs, whatever the PMXs.
TEST(K916, MezzanineAloneStopsAtEightXnls) {
    // Twenty PMXs and state 3 activate the mezzanine alone, and it publishes eight XNLs, not
    // twenty.
    CaldrixBox box;
    box.pmxs(20);
    box.onBoard(3, 3, 2);
    box.fn(4, 0, 3, 1);
    box.qbrx("3\n");
    auto const model = box.build<Hal::K916SwSvc>();
    Hal::Switch const& mezz = model->swmap().at(Hal::SW_QBRX);
    ASSERT_EQ(8u, mezz.intfcs.size());
    for (uint32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // The records place XNL n at bus 4 slot n+1 with device 2, though the box holds only one
        // function there, at slot 0 with device 3.
        Hal::PciDevInfo const& nic = model->pci().at("nic0." + std::to_string(n));
        EXPECT_EQ(n + 1, nic.slot);
        EXPECT_EQ(2, nic.devid);
        EXPECT_EQ(4u, nic.bus);
    }
    // The last XNL is its own peer.
    EXPECT_EQ("0.8", mezz.intfcs.at("0.8").peer);
    Hal::PciDevInfo const& lbb = model->pci().at("qbrx_lbb0");
    // The LBB record sits at slot 1, device 1, on the same bus.
    EXPECT_TRUE(lbb.slot == 1 && lbb.devid == 1 && lbb.bus == 4);
    // State 3 never makes the second bridge's switch.
    EXPECT_EQ(0u, model->swmap().count(Hal::SW_QBRX_B));
}

// The M363's four bridges on boxes of two to four dies: every record of a
// bridge on one die the box has, the last bridges on the last die.
TEST(MSeries, FourBridgesStayOnTheBoxsDies) {
    // With two dies, bridges 1 to 3 share die 1; with three, they share die 2; with four, only
    // bridge 3 leaves die 0.
    struct Case {
        unsigned dies;
        std::vector<uint32_t> bridgeDies;  // of bridges 0 to 3
    } const cases[] = {
        {2, {0, 1, 1, 1}},
        {3, {1, 2, 2, 2}},
        {4, {0, 0, 0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dies);
        CaldrixBox box;
        box.pmxs(8);
        box.cpus(8, c.dies);
        CaldrixKit::m363Bridges(box);
        auto const model = box.build<Hal::M363SwSvc>();
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.bridgeDies[i], model->pci().at("qbrx_lbb" + std::to_string(i)).die);
            // The four bridges' switches are taken as consecutive codes from SW_QBRX, matching
            // codes 26 to 29 in the activation test.
            for (auto const& intfc :
                 model->swmap().at(static_cast<Hal::SwitchName>(Hal::SW_QBRX + i)).intfcs) {
                // Every interface's device record sits on its bridge's die. On failure the
                // interface name is printed.
                EXPECT_EQ(c.bridgeDies[i], model->pci().at(intfc.second.device).die) << intfc.first;
            }
        }
    }
}

// The M-series over the override states and short bridge counts, by their
// own log lines: level 6 for the state, 0 for a dead data plane, 5 for what
// was activated.
TEST(MSeries, ActivationByStateAndBridgesFound) {
    using Build = std::unique_ptr<Hal::SwSvc> (*)(CaldrixBox&);
    // Lambdas without captures convert to the plain function pointer Build, so each case names its
    // model type.
    Build const m637 = [](CaldrixBox& b) -> std::unique_ptr<Hal::SwSvc> { return b.build<Hal::M637SwSvc>(); };
    Build const m363 = [](CaldrixBox& b) -> std::unique_ptr<Hal::SwSvc> { return b.build<Hal::M363SwSvc>(); };
    // Two on-board bridges with four engines each, on buses 3 and 5.
    auto const twoOnBoard = [](CaldrixBox& b) {
        b.bridge(3, 4);
        b.bridge(5, 4);
    };
    struct PortBus {
        char const* port;
        uint32_t bus;
    };
    // States 0, 2, 3 and 4 come from the file; 7, text and no file all log state 1. Too few
    // bridges replace the activation line with a level-0 line, even when state 0 asks for none.
    struct Case {
        char const* name;
        Build build;
        char const* site;
        std::function<void(CaldrixBox&)> box;
        std::optional<std::string> file;
        std::vector<std::string> lines;
        std::set<unsigned> switches;
        std::vector<PortBus> portBuses;  // which bridge's first XNL each port reaches
        size_t xnlsPerBridge = 0;        // of the eight PMXs, as many as its bus holds
    } const cases[] = {
        {"M637 without the file",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         std::nullopt,
         {"6 Set QBRX activate state to 1", "5 Activate 1st QBRX on bus 3 2nd QBRX on bus 5"},
         {1, 26, 27, 36},
         {{"4.1", 3}, {"4.2", 5}},
         4},
        {"M637 state 0",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "0",
         {"6 Set QBRX activate state to 0", "5 Not publishing any QBRXs"},
         {1, 36},
         {}},
        {"M637 state 7",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "7",
         {"6 Set QBRX activate state to 1", "5 Activate 1st QBRX on bus 3 2nd QBRX on bus 5"},
         {1, 26, 27, 36},
         {{"4.1", 3}, {"4.2", 5}},
         4},
        {"M637 text",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "abc",
         {"6 Set QBRX activate state to 1", "5 Activate 1st QBRX on bus 3 2nd QBRX on bus 5"},
         {1, 26, 27, 36},
         {{"4.1", 3}, {"4.2", 5}},
         4},
        {"M637 state 2",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "2",
         {"6 Set QBRX activate state to 2", "5 Override numPMX=8 and only activate 1st QBRX on bus 3"},
         {1, 26, 36},
         {{"4.1", 3}},
         4},
        {"M637 state 3",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "3",
         {"6 Set QBRX activate state to 3", "5 Override numPMX=8 and only activate 2nd QBRX on bus 5"},
         {1, 27, 36},
         {{"4.2", 5}},
         4},
        {"M637 state 4",
         m637,
         "sw/M637SwSvc",
         twoOnBoard,
         "4",
         {"6 Set QBRX activate state to 4",
          "5 Override numPMX=8 and activate 1st QBRX on bus 3 2nd QBRX on bus 5"},
         {1, 26, 27, 36},
         {{"4.1", 3}, {"4.2", 5}},
         4},
        {"M637 one bridge",
         m637,
         "sw/M637SwSvc",
         [](CaldrixBox& b) { b.bridge(5, 4); },
         std::nullopt,
         {"6 Set QBRX activate state to 1",
          "0 Dataplane INOPERABLE - only 1 QBRXs found on this platform (M637)."},
         {1, 36},
         {}},
        {"M637 no bridge, state 0",
         m637,
         "sw/M637SwSvc",
         [](CaldrixBox&) {},
         "0",
         {"6 Set QBRX activate state to 0",
          "0 Dataplane INOPERABLE - only 0 QBRXs found on this platform (M637)."},
         {1, 36},
         {}},
        {"M363 all four",
         m363,
         "sw/M363SwSvc",
         CaldrixKit::m363Bridges,
         std::nullopt,
         {"6 Set QBRX activate state to 1",
          "5 Activate 1st onboard QBRX on bus 3 2nd mezzanine QBRXe on bus 7 3rd onboard QBRX on bus 5 4th "
          "mezzanine QBRXe on bus 9"},
         {1, 26, 27, 28, 29, 36},
         {{"4.1", 3}, {"4.2", 7}, {"4.3", 5}, {"4.4", 9}},
         2},
        {"M363 state 2",
         m363,
         "sw/M363SwSvc",
         CaldrixKit::m363Bridges,
         "2",
         {"6 Set QBRX activate state to 2", "5 Override numTT=8 and only activate 1st onboard QBRX on bus 3"},
         {1, 26, 36},
         {{"4.1", 3}},
         2},
        {"M363 one on-board bridge",
         m363,
         "sw/M363SwSvc",
         [](CaldrixBox& b) {
             // Bus 3's bridge plus a bridge on bus 7 with devices 4 and 5 at the default revision
             // 2 leave the line reporting one.
             b.bridge(3, 2);
             b.bridge(7, 2, 4, 5);
         },
         std::nullopt,
         {"6 Set QBRX activate state to 1",
          "0 Dataplane INOPERABLE - only 1 QBRXs found on this platform (M363)."},
         {1, 36},
         {}},
        {"M363 one enhanced bridge, state 0",
         m363,
         "sw/M363SwSvc",
         [](CaldrixBox& b) {
             // Both on-board bridges but only one with devices 4 and 5. The line reports 1 and
             // says "QBRXes".
             b.bridge(3, 2);
             b.bridge(5, 2);
             b.bridge(7, 2, 4, 5);
         },
         "0",
         {"6 Set QBRX activate state to 0",
          "0 Dataplane INOPERABLE - only 1 QBRXes found on this platform (M363)."},
         {1, 36},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixBox box;
        // Eight PMXs in every case, the count the override lines name.
        box.pmxs(8);
        c.box(box);
        if (c.file) {
            box.qbrx(*c.file);
        }
        HalTest::LogLines log;
        std::unique_ptr<Hal::SwSvc> const model = c.build(box);
        EXPECT_EQ(c.lines, caldrixSiteLines(log, c.site));
        EXPECT_EQ(c.switches, caldrixSwitchCodes(*model));
        // Each port's edge leaves switch 56822, its remote NIC is on the expected bus, and the
        // remote switch has the per-bridge XNL count. In the all-four M363 case the ports
        // alternate between on-board and enhanced bridges: 4.1 bus 3, 4.2 bus 7, 4.3 bus 5, 4.4
        // bus 9.
        for (PortBus const& pb : c.portBuses) {
            SCOPED_TRACE(pb.port);
            Hal::SwEdge const& e = model->swedges().at(pb.port);
            EXPECT_EQ(Hal::SW_56822, e.localSw);
            EXPECT_EQ(pb.bus, model->pci().at("nic" + e.remoteIf).bus);
            EXPECT_EQ(c.xnlsPerBridge, model->swmap().at(e.remoteSw).intfcs.size());
        }
        // Exactly one "56822" PCI record in every case, even with an inoperable data plane.
        EXPECT_EQ(1u, model->pci().count("56822"));
    }
}

}  // namespace
