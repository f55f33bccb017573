/*
 * Checks the inserters that fill the switch model's name-keyed maps: IfInserter for interfaces,
 * EdgeInserter for edges keyed by local interface, and PciInserter for NIC records, each starting
 * a record from its public template. The first test is a table of Rule entries; each lambda builds
 * a fresh map and inserter and runs under its own trace. The second test checks the PciDevInfo
 * printer on a plain string stream and on the log stream, whose text reaches the installed
 * LogCallback only while one is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SwModelDump.h"
#include "core/LogDev.h"
#include "core/LogSvc.h"
#include "svc/sw/SwSvcInserters.h"

namespace {

using HalTest::edgeFields;
using HalTest::intfcFields;
using Intfcs = std::map<std::string, Hal::Intfc>;
using Edges = std::map<std::string, Hal::SwEdge>;
using Nics = std::map<std::string, Hal::PciDevInfo>;

// Builds the edge the tests expect, field by field. Its last three arguments are local slot,
// remote slot and shadow, while the inserter takes shadow first, so the inserter call with 1, 2, 3
// matches edge(..., 2, 3, 1).
Hal::SwEdge edge(char const* localIf, Hal::SwitchName localSw, char const* remoteIf, Hal::SwitchName remoteSw,
                 Hal::SwSvc::SwType type, uint8_t localSlot, uint8_t remoteSlot, uint8_t shadow) {
    Hal::SwEdge e;
    e.type = type;
    e.localIf = localIf;
    e.localSw = localSw;
    e.localSlot = localSlot;
    e.remoteIf = remoteIf;
    e.remoteSw = remoteSw;
    e.remoteSlot = remoteSlot;
    e.shadow = shadow;
    return e;
}

// One table entry: the text names the rule in the failure trace, and check holds its assertions.
struct Rule {
    char const* what;
    std::function<void()> check;
};

TEST(SwInserters, RepeatedNameRules) {
    Rule const rules[] = {
        {"an interface inserted again is reset to the template but keeps its chip port",
         [] {
             Intfcs intfcs;
             Hal::IfInserter ins(intfcs);
             ins.tmpl.owner = Hal::Intfc::OWNER_SWITCH;
             ins.tmpl.speed = 3;
             ins.tmpl.peer = "6.4";
             // The first insert under "2.1" sets a peer and a port index that the later insert
             // must discard.
             ins("2.1", "3.3").portIndex = 6;
             Hal::IfPort const ports[] = {{"2.1", 1}};
             // std::for_each takes the inserter by value, so the row goes through a copy; the
             // single entry asserted below expects that copy to write into the same map, giving
             // "2.1" chip port 1.
             std::for_each(std::begin(ports), std::end(ports), ins);
             // The template changes between inserts, and want is taken from it afterwards, so the
             // reset must use the template current at the second call, giving speed 4.
             ins.tmpl.speed = 4;
             Hal::Intfc& again = ins("2.1", "");
             ASSERT_EQ(1u, intfcs.size());
             // The second insert must return the existing map entry, not a new record.
             EXPECT_EQ(&again, &intfcs.at("2.1"));
             Hal::Intfc want = ins.tmpl;
             want.name = "2.1";
             want.chipPort = 1;  // portIndex 6 and peer "3.3" of the first call are gone
             EXPECT_EQ(intfcFields(want), intfcFields(again));
         }},
        {"a port-table row for a name never inserted makes a default interface",
         [] {
             Intfcs intfcs;
             Hal::IfInserter ins(intfcs);
             ins.tmpl.owner = Hal::Intfc::OWNER_SWITCH;
             ins.tmpl.hidden = 1;
             ins(Hal::IfPort{"2.5", 0x10007});
             // The expected record is a default Intfc, not the template: the owner and hidden set
             // on tmpl must not appear for a name first seen in a port-table row.
             Hal::Intfc want;
             want.name = "2.5";
             want.chipPort = 7;  // the row's number cut to the field's 16 bits
             EXPECT_EQ(intfcFields(want), intfcFields(intfcs.at("2.5")));
         }},
        {"a second edge under the same local interface replaces the first",
         [] {
             Edges edges;
             // The inserter is declared const, yet inserting still works through it.
             Hal::EdgeInserter const ins(edges);
             ins("6.4", Hal::SW_5671, "3.4", Hal::SW_3, Hal::SwSvc::EDGE_LINK, 0, 0, 0);
             // Arguments six to eight: shadow, local slot, remote slot.
             ins("6.4", Hal::SW_5671, "3.4", Hal::SW_5692_2, Hal::SwSvc::EDGE_QBRX, 1, 2, 3);
             // Both calls share the key "6.4", so the second record replaces the first entirely:
             // switch, type, slots and shadow alike.
             ASSERT_EQ(1u, edges.size());
             EXPECT_EQ(edgeFields(edge("6.4", Hal::SW_5671, "3.4", Hal::SW_5692_2, Hal::SwSvc::EDGE_QBRX, 2, 3, 1)),
                       edgeFields(edges.at("6.4")));
         }},
        {"the four-argument edge is plain with zero slots and shadow mark",
         [] {
             Edges edges;
             Hal::EdgeInserter const ins(edges);
             // The first call stores nonzero slots and shadow; the four-argument call below must
             // reset them to 0 and the type to EDGE_PLAIN.
             ins("3.4", Hal::SW_5692_2, "4.1", Hal::SW_3, Hal::SwSvc::EDGE_LINK, 4, 5, 6);
             ins("3.4", Hal::SW_5692_2, "4.1", Hal::SW_5671);
             EXPECT_EQ(edgeFields(edge("3.4", Hal::SW_5692_2, "4.1", Hal::SW_5671, Hal::SwSvc::EDGE_PLAIN, 0, 0, 0)),
                       edgeFields(edges.at("3.4")));
         }},
        {"a NIC stored again moves; the next NIC gets the template, not the last edit",
         [] {
             Nics nics;
             Hal::PciInserter<Nics> const ins(nics);
             ins.tmpl.devclass = 0x0200;
             ins.tmpl.vendor = 0x100B;
             ins.tmpl.devid = 0x0020;
             ins.tmpl.owner = 1;
             ins("nic0.0", Hal::PciLoc{0, 19, 0});
             // Storing "nic0.0" again moves it from slot 19 to slot 20 and keeps one entry;
             // devindex 5 is set only through the returned reference.
             ins("nic0.0", Hal::PciLoc{0, 20, 0}).devindex = 5;
             // The next record starts from the template, so it prints devindex(0) rather than the
             // 5 just written, at bus 1, slot 0.
             Hal::PciDevInfo const& next = ins("nic4.0", Hal::PciLoc{1, 0, 0});
             ASSERT_EQ(2u, nics.size());
             EXPECT_EQ(20u, nics.at("nic0.0").slot);
             EXPECT_EQ(5, nics.at("nic0.0").devindex);
             std::ostringstream got;
             got << next;
             EXPECT_EQ("devclass(200):bus(1):slot(0):func(0):vendor(100b):devid(20):rev(0):devindex(0)owner(1)"
                       "flags(0)bandwidth_factor(1)",
                       got.str());
         }},
    };
    // An ASSERT inside a lambda returns only from that lambda, so a failing rule does not stop the
    // later ones.
    for (Rule const& r : rules) {
        SCOPED_TRACE(r.what);
        r.check();
    }
}

// Collects each logged text so the test can see what the log stream delivered.
class Recorder : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const& text, char const*, unsigned int, bool) override {
        lines.push_back(text);
    }
    std::vector<std::string> lines;
};

TEST(SwInserters, PciPrinterOnPlainAndLogStreams) {
    Hal::PciDevInfo nic;
    nic.devclass = 0x200;
    nic.slot = 0x13;
    nic.vendor = 0x100b;
    nic.devid = 0x20;
    nic.owner = 1;
    std::string const text =
        "devclass(200):bus(0):slot(13):func(0):vendor(100b):devid(20):rev(0):devindex(0)owner(1)flags(0)"
        "bandwidth_factor(1)";

    std::ostringstream os;
    // Fields print in hex without a prefix (slot 0x13 as "13"), and the stream stays usable for
    // the insertions after the record.
    os << nic << " " << 255;
    EXPECT_EQ(text + " 255", os.str());

    Recorder rec;
    // The callback is set only around the inner block, so the Ostream's lifetime ends while it is
    // installed; one line, ending in the newline from std::endl, is expected.
    Hal::LogSvc::setCallback(&rec);
    {
        Hal::LogDev::Ostream log;
        log(Hal::LOG_LVL_INFO, __FILE__, __LINE__, false) << nic << " " << 255 << std::endl;
    }
    // rec is local, so the callback is cleared before rec goes out of scope and before later tests
    // log.
    Hal::LogSvc::setCallback(nullptr);
    ASSERT_EQ(1u, rec.lines.size());
    EXPECT_EQ(text + " 255\n", rec.lines[0]);

    // With no callback set, this stream is expected to keep no text.
    Hal::LogDev::Ostream silent;
    silent(Hal::LOG_LVL_INFO, __FILE__, __LINE__, false) << nic;
    EXPECT_EQ("", silent.str());
}

}  // namespace
