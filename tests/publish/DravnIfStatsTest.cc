// The counters of the management-side interfaces: the periodic publisher's
// announcements and counters, which interfaces count, blades' names, and the
// daemon's queries and resets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "core/HalSvcs.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::dravnResult;

class DravnIfStats : public HalTest::DravnHostFixture {
protected:
    // Builds the switch model shared by every test. The fakes keep it across cases inside a test,
    // so cases that change it must come last.
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Switch 1: "1.1" of the management switch on its NIC, "1.2" a
        // management owner's NIC (counted where the platform has "hasLumo"),
        // "1.3" of the management switch but on no NIC; switch 2 is never
        // walked.
        Hal::Switch& sw = HalTest::fakeSwitch().switches[Hal::SW_MGMT];
        // Switch 2's interface "2.1" is never walked, so it stays uncounted even after a later
        // case gives it a host owner.
        sw.name = Hal::SW_MGMT;
        addIntfc(sw, "1.1", Hal::Intfc::OWNER_MGMT_SWITCH, "nicmgmt", 0);
        addIntfc(sw, "1.2", Hal::Intfc::OWNER_HOST_ALT, "nic1.2", 1);
        addIntfc(sw, "1.3", Hal::Intfc::OWNER_MGMT_SWITCH, "eth3", 0);
        Hal::Switch& other = HalTest::fakeSwitch().switches[Hal::SW_PMX];
        other.name = Hal::SW_PMX;
        addIntfc(other, "2.1", Hal::Intfc::OWNER_MGMT_SWITCH, "nic2.1", 0);
        // "true" makes "1.2", the host-alternate owner's NIC, count alongside "1.1".
        HalTest::fakeAttrs().attrs["hasLumo"] = "true";
        HalTest::FakeMgmtIfSvc& mgmt = HalTest::fakeMgmtIf();
        mgmt.counters["1.1"] = counters(100);
        mgmt.counters["1.2"] = counters(200);
        mgmt.counters["1.3"] = counters(300);
        // Observed in the expected objects: advertised pause becomes 1, not advertised becomes 3,
        // and an interface with no pause entry, "1.3", gets 0.
        mgmt.pause["1.1"] = Hal::PAUSE_ADVERTISED;
        mgmt.pause["1.2"] = Hal::PAUSE_NOT_ADVERTISED;
    }

    static void addIntfc(Hal::Switch& sw, const std::string& name, uint32_t owner, const std::string& nic,
                         uint8_t hidden) {
        Hal::Intfc i;
        i.name = name;
        i.owner = owner;
        i.device = nic;
        i.hidden = hidden;
        sw.intfcs[name] = i;
    }
    // Fills the eleven 64-bit counters starting at pkts_in with base, base+1 and so on, relying on
    // them lying contiguously. Base 100 gives 100..110, which statObject mirrors with item tags
    // 28..38.
    static Hal::_mgmt_if_counter_stat counters(uint64_t base) {
        Hal::_mgmt_if_counter_stat c;
        uint64_t* p = &c.pkts_in;
        for (int k = 0; k < 11; ++k) {
            p[k] = base + k;
        }
        return c;
    }

    // One run of the periodic publisher, a second after the last.
    std::vector<HalSim::DravnFrame> publisherRun() {
        // Counts the frames received so far so that only this run's frames are returned. Advancing
        // the fake clock by one second is what makes the periodic update run.
        std::size_t before = hostMessages().size();
        clock.advance(std::chrono::seconds(1));
        dravn_if_stats_update();
        std::vector<HalSim::DravnFrame> all = hostMessages();
        return std::vector<HalSim::DravnFrame>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    static std::vector<DravnItems> itemsOf(const std::vector<HalSim::DravnFrame>& frames) {
        std::vector<DravnItems> out;
        for (const HalSim::DravnFrame& f : frames) {
            out.push_back(f.items);
        }
        return out;
    }

    std::vector<std::string> resets() { return HalTest::fakeMgmtIf().resets; }
};

// The full object of an interface whose counters start at `base`.
DravnItem statObject(const std::string& name, uint64_t base, uint32_t pause, uint32_t hidden) {
    DravnItems counterItems;
    for (uint32_t k = 0; k < 11; ++k) {
        counterItems.push_back(DravnItem::uquad(28 + k, base + k));
    }
    return DravnItem::structure(643, {DravnItem::string(644, name), DravnItem::ulong(3810, 0),
                                      DravnItem::structure(645, counterItems), DravnItem::ulong(646, pause),
                                      DravnItem::ulong(10112, hidden)});
}

// The same for an interface the service keeps no counters for.
DravnItem zeroStatObject(const std::string& name, uint32_t pause, uint32_t hidden) {
    // Keeps the pause and hidden values; only the counters become 0.
    DravnItem o = statObject(name, 0, pause, hidden);
    for (DravnItem& c : o.items[2].items) {
        c.number = 0;
    }
    return o;
}

DravnItem nameObject(const std::string& name) {
    return DravnItem::structure(643, {DravnItem::string(644, name)});
}

DravnItem statsQuery(const char* name) {
    DravnItems items;
    // A null name leaves the interface structure empty, while "" sends an empty name item. The
    // tests expect both forms to mean all interfaces.
    if (name != nullptr) {
        items.push_back(DravnItem::string(644, name));
    }
    return DravnItem::structure(2919, {DravnItem::structure(643, items)});
}

// Completed by the interface name and ") was not found."; when no name applies, a single space
// stands in its place.
const std::string kIntfNotFound = "01020036:3: The requested INTERFACE (";

TEST_F(DravnIfStats, ThePublisherAnnouncesEachInterfaceOnceAndThenSendsItsCounters) {
    ASSERT_EQ(0, start("swmgr"));
    // Only "1.1" and "1.2" are announced. "1.3", on no NIC, is left out of the periodic run.
    const DravnItems creates = {DravnItem::structure(2906, {nameObject("1.1"), nameObject("1.2")})};
    const DravnItems modifies = {
        DravnItem::structure(2908, {statObject("1.1", 100, 1, 0), statObject("1.2", 200, 3, 1)})};
    EXPECT_EQ((std::vector<DravnItems>{creates, modifies}), itemsOf(publisherRun()));
    // The second run only sends counters: each interface is announced once per connection.
    EXPECT_EQ((std::vector<DravnItems>{modifies}), itemsOf(publisherRun()));

    // A new connection announces them again: the daemon behind it may be a
    // new one.
    stop();
    daemon.clearReceived();
    ASSERT_EQ(0, start("swmgr"));
    EXPECT_EQ((std::vector<DravnItems>{creates, modifies}), itemsOf(publisherRun()));
}

TEST_F(DravnIfStats, OnABladeEveryNameCarriesTheSlot) {
    HalTest::fakePlatform().slot = 3;
    ASSERT_EQ(0, start("swmgr"));
    EXPECT_EQ(
        (std::vector<DravnItems>{
            {DravnItem::structure(2906, {nameObject("3/1.1"), nameObject("3/1.2")})},
            {DravnItem::structure(2908, {statObject("3/1.1", 100, 1, 0), statObject("3/1.2", 200, 3, 1)})}}),
        itemsOf(publisherRun()));
    // On a blade, queries must use the slot-prefixed name; the bare "1.1" gets the not-found code.
    EXPECT_EQ((DravnItems{DravnItem::structure(2920, {statObject("3/1.1", 100, 1, 0)})}),
              answerTo(request({statsQuery("3/1.1")})));
    DravnItems answer = answerTo(request({statsQuery("1.1")}));
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ(0x01020036u, answer[0].find(2901)->number);

    request({DravnItem::structure(2921, {DravnItem::structure(643, {DravnItem::string(644, "3/1.2")})})});
    request({DravnItem::structure(2921)});
    // The named reset is recorded as "3/1.2", while the reset of all records the bare names.
    EXPECT_EQ((std::vector<std::string>{"3/1.2", "1.1", "1.2"}), resets());
}

// The table shows that only a missing attribute or "false" leaves out "1.2"; "no" still counts it.
// Host "sccp" counts only the host-owned "1.4", and "sccp2" behaves like the default host.
TEST_F(DravnIfStats, WhichInterfacesCountDependsOnTheHostAndTheLumoAttribute) {
    addIntfc(HalTest::fakeSwitch().switches[Hal::SW_MGMT], "1.4", Hal::Intfc::OWNER_HOST, "nic1.4", 0);
    HalTest::fakeMgmtIf().counters["1.4"] = counters(400);
    const struct {
        const char* host;
        const char* lumo;  // null: no attribute
        std::vector<std::string> counted;
    } cases[] = {
        {"", nullptr, {"1.1"}},       {"", "false", {"1.1"}},    {"", "no", {"1.1", "1.2"}},
        {"", "true", {"1.1", "1.2"}}, {"sccp", "true", {"1.4"}}, {"sccp2", nullptr, {"1.1"}},
    };
    ASSERT_EQ(0, start("gruskd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "/" + (c.lumo != nullptr ? c.lumo : "-"));
        // hostId is process-wide, so each case sets it before querying.
        HalSvcs::hostId = c.host;
        HalTest::fakeAttrs().attrs.erase("hasLumo");
        if (c.lumo != nullptr) {
            HalTest::fakeAttrs().attrs["hasLumo"] = c.lumo;
        }
        DravnItems answer = answerTo(request({statsQuery(nullptr)}));
        ASSERT_EQ(1u, answer.size());
        std::vector<std::string> names;
        for (const DravnItem* o : answer[0].findAll(643)) {
            names.push_back(o->find(644)->text);
        }
        EXPECT_EQ(c.counted, names);
    }
}

TEST_F(DravnIfStats, AnInterfaceThatThrowsIsLeftOutOfTheRun) {
    ASSERT_EQ(0, start("swmgr"));
    // The last argument limits the fault to one firing, so only this run loses "1.1".
    HalTest::fakeMgmtIf().faults.set("getstats 1.1", HalTest::Fault::stdError, "link gone", 1);
    // Both names are still announced, but counters go only for "1.2".
    EXPECT_EQ((std::vector<DravnItems>{{DravnItem::structure(2906, {nameObject("1.1"), nameObject("1.2")})},
                                       {DravnItem::structure(2908, {statObject("1.2", 200, 3, 1)})}}),
              itemsOf(publisherRun()));
    EXPECT_EQ(1, log.countWith("012a0003:3: dravn_publish_interface_stats: 1.1 left out: link gone"));

    // A switch model that cannot be read ends the run quietly but for its
    // line; the next run is whole again.
    HalTest::fakeSwitch().faults.set("swmap", HalTest::Fault::notSupported, "", 2);
    EXPECT_TRUE(publisherRun().empty());
    EXPECT_EQ(2, log.countWith("dravn_publish_interface_stats: swmap"));
    // The interfaces were already announced, so the whole run after the fault is counters only.
    EXPECT_EQ((std::vector<DravnItems>{{DravnItem::structure(
                  2908, {statObject("1.1", 100, 1, 0), statObject("1.2", 200, 3, 1)})}}),
              itemsOf(publisherRun()));
}

TEST_F(DravnIfStats, QueriesOfOneInterfaceOrOfAll) {
    const DravnItems all = {
        DravnItem::structure(2920, {statObject("1.1", 100, 1, 0), statObject("1.2", 200, 3, 1)})};
    struct QueryCase {
        const char* what;
        const char* name;  // null: no name item
        std::function<void()> fault;
        DravnItems answer;
    };
    // Cases run in order against the same fakes. Each fault fires once, and the case that erases
    // counters is appended last because its change persists.
    std::vector<QueryCase> cases = {
        {"all", nullptr, [] {}, all},
        {"all, by an empty name", "", [] {}, all},
        {"all, one without counters",
         nullptr,
         [] { HalTest::fakeMgmtIf().faults.set("getPause 1.2", HalTest::Fault::stdError, "", 1); },
         {DravnItem::structure(2920, {statObject("1.1", 100, 1, 0)})}},
        {"one", "1.1", [] {}, {DravnItem::structure(2920, {statObject("1.1", 100, 1, 0)})}},
        {"one on no NIC", "1.3", [] {}, {DravnItem::structure(2920, {statObject("1.3", 300, 0, 0)})}},
        {"one without counters",
         "1.1",
         [] { HalTest::fakeMgmtIf().faults.set("getstats 1.1", HalTest::Fault::badParm, "no", 1); },
         {DravnItem::structure(2920, {DravnItem::structure(643)})}},
        {"one unknown",
         "9.9",
         [] {},
         {dravnResult(0x01020036, kIntfNotFound + "9.9) was not found.", 2919, 643)}},
        {"one not counted",
         "2.1",
         [] {},
         {dravnResult(0x01020036, kIntfNotFound + "2.1) was not found.", 2919, 643)}},
    };
    // Given a host owner before the service starts, "2.1" is still not found, because its switch
    // is never walked.
    HalTest::fakeSwitch().switches[Hal::SW_PMX].intfcs["2.1"].owner = Hal::Intfc::OWNER_HOST;
    // Last: counters of one interface never stand in for another's.
    cases.push_back(
        {"all, one the service keeps no counters for",
         nullptr,
         [] { HalTest::fakeMgmtIf().counters.erase("1.2"); },
         {DravnItem::structure(2920, {statObject("1.1", 100, 1, 0), zeroStatObject("1.2", 3, 1)})}});
    ASSERT_EQ(0, start("gruskd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        EXPECT_EQ(c.answer, answerTo(request({statsQuery(c.name)})));
    }
    EXPECT_EQ(1, log.countWith("012a0003:3: HAL stats not found for 1.2"));
    EXPECT_EQ(1, log.countWith("012a0003:3: HAL get stats failed for 1.1"));
}

TEST_F(DravnIfStats, ResetsOfOneInterfaceOrOfAll) {
    const DravnItem success = dravnResult(0, "", 2921);
    const struct {
        const char* what;
        DravnItems objects;  // of the reset operation
        std::function<void()> setUp;
        std::vector<std::string> resets;
        DravnItems answer;
    } cases[] = {
        {"all", {}, [] {}, {"1.1", "1.2"}, {success}},
        {"all, by an empty name",
         {DravnItem::structure(643, {DravnItem::string(644, "")})},
         [] {},
         {"1.1", "1.2"},
         {success}},
        {"one", {DravnItem::structure(643, {DravnItem::string(644, "1.2")})}, [] {}, {"1.2"}, {success}},
        {"one that fails",
         {DravnItem::structure(643, {DravnItem::string(644, "1.1")})},
         [] {
             HalTest::fakeMgmtIf().faults.set("resetstats 1.1", HalTest::Fault::stdError, "device busy", 1);
         },
         {},
         {dravnResult(HalDravn::kCodeResetFailed, "device busy", 2921)}},
        {"all, the first fails",
         {},
         [] {
             // When the first reset fails, the answer is the reset-failed code with the fault's
             // text. None is recorded, so "1.2" is not reset after the failure.
             HalTest::fakeMgmtIf().faults.set("resetstats 1.1", HalTest::Fault::stdError, "device busy", 1);
         },
         {},
         {dravnResult(HalDravn::kCodeResetFailed, "device busy", 2921)}},
        {"one unknown",
         {DravnItem::structure(643, {DravnItem::string(644, "9.9")})},
         [] {},
         {},
         {dravnResult(0x01020036, kIntfNotFound + "9.9) was not found.", 2921)}},
        {"one and an unknown object",
         {DravnItem::structure(643, {DravnItem::string(644, "1.1")}), DravnItem::structure(77)},
         [] {},
         {"1.1"},
         {success,
          dravnResult(0x01020005, "01020005:3: The requested operation is not implemented yet.", 77)}},
        {"all, without a switch model",
         {},
         [] { HalTest::fakeSwitch().faults.set("swmap", HalTest::Fault::notSupported, "", 1); },
         {},
         {dravnResult(0x01020036, kIntfNotFound + " ) was not found.", 2921)}},
        {"all of none",
         {},
         [] { HalTest::fakeSwitch().switches[Hal::SW_MGMT].intfcs.clear(); },
         {},
         {dravnResult(0x01020036, kIntfNotFound + " ) was not found.", 2921)}},
    };
    ASSERT_EQ(0, start("gruskd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // Clears the recorded resets so each case sees only its own.
        HalTest::fakeMgmtIf().resets.clear();
        EXPECT_EQ(c.answer, answerTo(request({DravnItem::structure(2921, c.objects)})));
        EXPECT_EQ(c.resets, resets());
    }
    // Each refusal is logged once.
    EXPECT_EQ(1, log.countWith("012a0003:3: HAL reset stats failed for 1.1"));
    EXPECT_EQ(1, log.countWith("012a0005:5: hal_dravn_reset_stats: HAL Svc error: device busy"));
}

TEST_F(DravnIfStats, AResetThatCannotBeEnteredResetsNothingAndFails) {
    ASSERT_EQ(0, start("gruskd"));
    // The reset operation carries a number instead of a structure. The host sends no answer and
    // resets nothing, and dispatching it directly returns an error.
    const DravnItem notAStructure = DravnItem::ulong(2921, 0);
    EXPECT_TRUE(answerTo(request({notAStructure})).empty());
    EXPECT_TRUE(resets().empty());
    EXPECT_NE(DRAVN_OK, dispatched({notAStructure}));
    EXPECT_TRUE(resets().empty());
}

}  // namespace
