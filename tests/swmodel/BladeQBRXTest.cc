#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "ChassisBladeKit.h"
#include "ModelPci.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"

namespace {

using BladeKit::Outcome;
using Open = BladeKit::OpenBlade<>;

using HalTest::bridgePlaces;
using HalTest::engineName;

// Two bridges of four engines each on an eight-processor host with two dies:
// the second bridge numbers on from the first, and each is served by its die.
TEST(BladeQBRX, TwoBridgesNumberTheirEnginesOn) {
    BladeKit::Blade b = BladeKit::blade(1, 8);
    b.dies = 2;
    BladeKit::addBridge(b, 3, 4);
    BladeKit::addBridge(b, 9, 4);
    Outcome const o = BladeKit::run<Open>(b, [](Open& m, std::ostream& note) {
        m.addQBRX(0, 3, "4.1", Hal::SW_5675_3, 2, false);
        m.addQBRX(1, 9, "4.2", Hal::SW_5675_3, 2, false);
        note << m.xnlCount();
    });
    BLADE_RAN(o);
    ASSERT_EQ("", o.error);
    EXPECT_EQ("8", o.notes);
    Hal::SwSvc const& m = *o.model;
    ASSERT_EQ(2u, m.swmap().size());

    struct Bridge {
        Hal::SwitchName sw;
        uint16_t modid;
        uint32_t bus, die;
        char const* uplink;
        uint32_t first;  // its first engine's number
    } const bridges[] = {{Hal::SW_QBRX, 1, 3, 0, "4.1", 1}, {Hal::SW_QBRX_B, 2, 9, 1, "4.2", 5}};
    for (Bridge const& br : bridges) {
        SCOPED_TRACE("switch " + std::to_string(br.sw));
        Hal::Switch const& sw = m.swmap().at(br.sw);
        EXPECT_EQ(br.modid, sw.modid);
        ASSERT_EQ(4u, sw.intfcs.size());
        for (uint32_t k = 0; k < 4; ++k) {
            std::string const name = engineName(br.first + k);
            SCOPED_TRACE(name);
            Hal::Intfc const& f = sw.intfcs.at(name);
            EXPECT_EQ(engineName(br.first + std::min(k + 1, 3u)), f.peer);
            EXPECT_EQ("nic" + name, f.device);
            EXPECT_EQ(k, f.chipPort);
            EXPECT_EQ("hidden=1 mediaType=1 speed=4 mtu=1800 owner=2 role=1 internal=1",
                      "hidden=" + std::to_string(f.hidden) + " mediaType=" + std::to_string(f.mediaType) +
                          " speed=" + std::to_string(f.speed) + " mtu=" + std::to_string(f.mtu) +
                          " owner=" + std::to_string(f.owner) + " role=" + std::to_string(f.role) +
                          " internal=" + std::to_string(f.internal));
            Hal::PciDevInfo const& nic = m.pci().at("nic" + name);
            EXPECT_EQ(br.bus, nic.bus);
            EXPECT_EQ(k, nic.modid);
            EXPECT_EQ(br.first - 1 + k, nic.devindex);
            EXPECT_EQ(1u, nic.flags);
            EXPECT_EQ(br.die, nic.die);
            EXPECT_EQ(2, nic.owner);
            EXPECT_EQ(0x0200, nic.devclass);
            EXPECT_EQ(HalTest::edgeFields({Hal::SwSvc::EDGE_QBRX, name, br.sw, 0, br.uplink, Hal::SW_5675_3, 0, 0}),
                      HalTest::edgeFields(m.swedges().at(name)));
        }
        // The uplink's edge leads to the bridge's first engine and names it.
        EXPECT_EQ(HalTest::edgeFields({Hal::SwSvc::EDGE_QBRX, br.uplink, Hal::SW_5675_3, 0, engineName(br.first),
                                       br.sw, 0, static_cast<uint8_t>(br.first - 1)}),
                  HalTest::edgeFields(m.swedges().at(br.uplink)));
        Hal::PciDevInfo const& lbb = m.pci().at("qbrx_lbb" + std::to_string(br.modid - 1));
        EXPECT_EQ(br.bus, lbb.bus);
        EXPECT_EQ(br.modid, lbb.modid);
        EXPECT_EQ(br.die, lbb.die);
        EXPECT_EQ(1u, lbb.flags);
    }
    EXPECT_EQ(10u, m.swedges().size());
    EXPECT_EQ(10u, m.pci().size());
    EXPECT_EQ((std::vector<std::string>{"Publishing QBRX interfaces on bus 3 XNLs:4 (extra:0)",
                                        "Publishing QBRX interfaces on bus 9 XNLs:4 (extra:0)"}),
              o.lines(Hal::LOG_LVL_NOTICE));
}

// Which of a bridge's engines serve, by their place on the bridge ("x": an
// overflow engine), and the line that announces them. The bridge is alone on
// bus 3; a second one on bus 9 must not be taken.
TEST(BladeQBRX, EnginesTakenInOrderOrFromBothHalves) {
    struct Case {
        char const* name;
        unsigned engines, cpus;
        uint8_t bridges;
        bool balanced, overflow;
        char const* places;
        char const* line;  // after "Publishing QBRX interfaces on bus 3 "
    } const cases[] = {
        {"in order", 8, 8, 2, false, false, "0 1 2 3", "XNLs:4 (extra:4)"},
        {"in order with overflow", 8, 8, 2, false, true, "0 1 2 3 4x 5x 6x 7x", "XNLs:4 (extra:4)"},
        {"balanced", 8, 8, 2, true, false, "0 1 4 5", "XNLs:4 (extra:4)"},
        {"balanced with overflow", 8, 8, 2, true, true, "0 1 4 5 6x", "XNLs:4 (extra:4)"},
        {"balanced, odd share", 8, 6, 2, true, true, "0 4 5", "XNLs:3 (extra:5)"},
        {"balanced, one processor a bridge", 8, 2, 2, true, false, "4", "XNLs:1 (extra:7)"},
        {"balanced, fewer engines than the share", 2, 8, 1, true, true, "0 1", "XNLs:8 (extra:0)"},
        {"balanced, three engines for five", 3, 5, 1, true, false, "0 1 2", "XNLs:5 (extra:0)"},
        {"in order, fewer engines than the share", 2, 8, 1, false, true, "0 1", "XNLs:8 (extra:0)"},
        {"no processors", 4, 0, 1, false, false, "", "XNLs:0 (extra:4)"},
        {"no processors, overflow", 4, 0, 1, true, true, "2x", "XNLs:0 (extra:4)"},
        {"no engines", 0, 8, 2, true, true, "", "XNLs:4 (extra:0)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = BladeKit::blade(1, 8);
        b.cpus = c.cpus;
        BladeKit::addBridge(b, 3, c.engines);
        BladeKit::addBridge(b, 9, 3);
        Outcome const o = BladeKit::run<Open>(b, [&c](Open& m, std::ostream& note) {
            if (c.balanced) {
                m.addQBRX_balanced(0, 3, "4.1", Hal::SW_56821_2, c.bridges, c.overflow);
            } else {
                m.addQBRX(0, 3, "4.1", Hal::SW_56821_2, c.bridges, c.overflow);
            }
            note << m.xnlCount();
        });
        BLADE_RAN(o);
        ASSERT_EQ("", o.error);
        EXPECT_EQ(c.places, bridgePlaces(*o.model, Hal::SW_QBRX));
        EXPECT_EQ(std::to_string(o.model->swmap().at(Hal::SW_QBRX).intfcs.size()), o.notes);
        // The LBB is the bridge's own, whatever its engines.
        EXPECT_EQ(3u, o.model->pci().at("qbrx_lbb0").bus);
        for (auto const& n : o.model->pci()) {
            EXPECT_EQ(3u, n.second.bus) << n.first;
        }
        EXPECT_EQ(std::vector<std::string>{std::string("Publishing QBRX interfaces on bus 3 ") + c.line},
                  o.lines(Hal::LOG_LVL_NOTICE));
    }
}

// A bus without the bridge still gets its (empty) switch; a bridge count of
// 0, which would divide by zero, is refused with nothing stored.
TEST(BladeQBRX, NothingOnTheBusAndNoBridgeCount) {
    BladeKit::Blade b = BladeKit::blade(1, 8);
    BladeKit::addBridge(b, 9, 4);
    Outcome const o = BladeKit::run<Open>(b, [](Open& m, std::ostream&) {
        m.addQBRX(0, 3, "4.1", Hal::SW_5675_3, 2, true);
        m.addQBRX_balanced(1, 9, "4.2", Hal::SW_5675_3, 0, true);
    });
    BLADE_RAN(o);
    ASSERT_EQ("", o.error);
    EXPECT_EQ("switch 26 name=26 fabric=0 modid=1\n", o.dump);
    EXPECT_EQ(std::vector<std::string>{"QBRX bridge 1 refused: bridge count 0"}, o.lines(Hal::LOG_LVL_WARNING));
}

// One generated bridge: `found` engines on bus 3, `cpus` processors dealt
// over `dies` packages, shared by `bridges` bridges, the engines numbered on
// from `start`.
struct GeneratedBridge {
    unsigned found, cpus, dies;
    uint8_t bridges;
    bool balanced, overflow;
    uint32_t index, start;
};

std::ostream& operator<<(std::ostream& os, GeneratedBridge const& g) {
    return os << "found " << g.found << " cpus " << g.cpus << " dies " << g.dies << " bridges "
              << unsigned(g.bridges) << (g.balanced ? " balanced" : " in order") << (g.overflow ? " overflow" : "")
              << " index " << g.index << " start " << g.start;
}

// What is wrong with the bridge `m` built for `g`, or an empty text. Engines
// are numbered on from the start and the counter moves by the engines added;
// the share, or the engines there are, serve as ordinary engines, in order;
// overflow engines come only when asked for (in order: all the rest;
// balanced: one at most); each engine has its own place on the bridge;
// balanced engines come alike from both halves; every record is on the die
// that the processors' dies and the bridge count give.
std::string generatedBridgeFault(Open& m, GeneratedBridge const& g) {
    uint32_t const ordinary = std::min(g.cpus / g.bridges, g.found);
    unsigned const dies = g.dies == 0 ? g.cpus : std::min(g.cpus, g.dies);  // no package ids: one die each
    uint32_t const die = dies <= 1 || g.bridges <= 1 ? 0
                         : dies >= g.bridges         ? (g.index + 1) / dies
                                                     : (g.index + 1) / (g.bridges / dies);

    auto const sw = m.switches().find(static_cast<Hal::SwitchName>(Hal::SW_QBRX + g.index));
    if (sw == m.switches().end() || sw->second.modid != g.index + 1) {
        return "no bridge switch with module id " + std::to_string(g.index + 1);
    }
    uint32_t const added = m.xnlCount() - g.start;
    if (sw->second.intfcs.size() != added || m.nics().size() != added + 1) {
        return "counter moved by " + std::to_string(added) + " for " + std::to_string(sw->second.intfcs.size()) +
               " engines and " + std::to_string(m.nics().size()) + " NIC records";
    }
    uint32_t ordinaries = 0, overflows = 0, inFirstHalf = 0;
    std::vector<bool> taken(g.found, false);
    for (uint32_t k = 0; k < added; ++k) {
        std::string const name = engineName(g.start + 1 + k);
        auto const f = sw->second.intfcs.find(name);
        auto const nic = m.nics().find("nic" + name);
        if (f == sw->second.intfcs.end() || nic == m.nics().end()) {
            return name + " missing";
        }
        uint32_t const place = f->second.chipPort;
        if (place >= g.found || taken[place] || nic->second.modid != place) {
            return name + " at place " + std::to_string(place);
        }
        taken[place] = true;
        if (nic->second.die != die) {
            return name + " on die " + std::to_string(nic->second.die);
        }
        if (nic->second.flags == 1 && overflows == 0) {
            ++ordinaries;
            inFirstHalf += place < g.found / 2 ? 1 : 0;
        } else if (nic->second.flags == 2 && g.overflow) {
            ++overflows;
        } else {
            return name + " with flags " + std::to_string(nic->second.flags);
        }
    }
    if (ordinaries != ordinary) {
        return std::to_string(ordinaries) + " ordinary engines";
    }
    uint32_t const rest = g.overflow ? g.found - ordinary : 0;
    if (g.balanced ? overflows > std::min(rest, 1u) : overflows != rest) {
        return std::to_string(overflows) + " overflow engines";
    }
    uint32_t const inSecondHalf = ordinaries - inFirstHalf;
    if (g.balanced && std::max(inFirstHalf, inSecondHalf) > std::min(inFirstHalf, inSecondHalf) + 1) {
        return "halves serve " + std::to_string(inFirstHalf) + " and " + std::to_string(inSecondHalf);
    }
    auto const lbb = m.nics().find("qbrx_lbb" + std::to_string(g.index));
    if (lbb == m.nics().end() || lbb->second.die != die || lbb->second.bus != 3) {
        return "LBB record";
    }
    return std::string();
}

// Generated bridges: every count of engines from 0 to 16, shares from 0 to
// 16 and beyond (no processor, one, odd counts), 0 to 4 dies, one or two
// bridges, both placements, with and without overflow, after earlier
// engines; a second bridge on bus 4 is never taken. The child checks each
// bridge and notes what breaks.
TEST(BladeQBRX, GeneratedBridgesKeepTheirPromises) {
    Outcome const o = BladeKit::run<Open>(BladeKit::blade(1, 8), [](Open& m, std::ostream& note) {
        unsigned faults = 0;
        for (unsigned found = 0; found <= 16; ++found) {
            BladeKit::Blade inventory;
            BladeKit::addBridge(inventory, 3, found);
            BladeKit::addBridge(inventory, 4, 5);
            std::unique_ptr<Hal::PciDev> const pci = HalTest::inventoryOf(inventory.pci);
            m.setPci(*pci);
            for (unsigned cpus : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u}) {
                for (unsigned dies = 0; dies <= 4; ++dies) {
                    BladeKit::writeCpus(cpus, dies);
                    for (int variant = 0; variant < 8; ++variant) {
                        GeneratedBridge const g = {found,
                                                   cpus,
                                                   dies,
                                                   static_cast<uint8_t>(variant & 4 ? 2 : 1),
                                                   (variant & 1) != 0,
                                                   (variant & 2) != 0,
                                                   (found + cpus) % 2,
                                                   (found * 7 + cpus + dies) % 13};
                        m.switches().clear();
                        m.edges().clear();
                        m.nics().clear();
                        m.setXnlCount(g.start);
                        if (g.balanced) {
                            m.addQBRX_balanced(g.index, 3, "4.1", Hal::SW_5675_3, g.bridges, g.overflow);
                        } else {
                            m.addQBRX(g.index, 3, "4.1", Hal::SW_5675_3, g.bridges, g.overflow);
                        }
                        std::string const fault = generatedBridgeFault(m, g);
                        if (!fault.empty() && ++faults <= 20) {
                            note << g << ": " << fault << "\n";
                        }
                    }
                }
            }
        }
        if (faults > 20) {
            note << faults - 20 << " more\n";
        }
    });
    BLADE_RAN(o);
    EXPECT_EQ("", o.error);
    EXPECT_EQ("", o.notes);
}

}  // namespace
