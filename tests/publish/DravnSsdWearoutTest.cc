// Logical disks from the daemon and the wear-out data of solid-state disks,
// on a store that tracks which physical disk a name belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnFactsKit.h"
#include "SimDiskKit.h"
#include "dravn/dravnmsg.h"
#include "svc/store/M637StoreSvc.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::FakeStoreSvc;
using HalTest::Fault;

// Exercises how logical-disk objects from the daemon drive the publishing of a solid-state disk's
// wear-out record, against a fake store that maps logical names to physical serials. A create
// naming a known solid-state disk refreshes the store and sends one wear-out message built from
// the disk's shelf record. Other creates send nothing, and a create whose media is not solid state
// makes the store drop the name. A delete logs a removal event and drops the association, looking
// up by logical name first and by device name second. The second fixture sends the same requests
// to the M637 store over simulated bays.
const uint64_t kNoLifeEstimate = ~uint64_t(0);

// Wraps the disk's items in a structure 8060 inside an outer structure tagged op; the expected
// logs show op 2906 read as a create, 2913 as a delete and 2908 as a modify.
DravnItem logicalDisk(uint32_t op, DravnItems items) {
    return DravnItem::structure(op, {DravnItem::structure(8060, std::move(items))});
}

// Builds the expected wear-out message: serial and power-on hours always, item 10039 only when
// life is non-null, then the wear indicator under 10036 and the available space under 10037. A
// null life is how a case says the store gave no estimate.
DravnItem wearout(const char* serial, uint64_t hours, const uint64_t* life, DravnItems wear,
                  DravnItems space) {
    DravnItems items = {DravnItem::string(8156, serial), DravnItem::uquad(10038, hours)};
    if (life != nullptr) {
        items.push_back(DravnItem::uquad(10039, *life));
    }
    items.push_back(DravnItem::structure(10036, std::move(wear)));
    items.push_back(DravnItem::structure(10037, std::move(space)));
    return HalTest::modified(8155, items);
}

// Current, worst and threshold as three byte items; the same helper builds both the wear-indicator
// and the available-space triples.
DravnItems wearValues(uint8_t current, uint8_t worst, uint8_t threshold) {
    return {DravnItem::byte(10015, current), DravnItem::byte(10016, worst),
            DravnItem::byte(10017, threshold)};
}

// The fake store's shelf record for S1: each of its fields appears in the expected "Updating SSD
// wear info" log line, and its wear indicator 90/88/10 is what the first test expects published.
Hal::DiskInfo::Shelf ssdShelf(const char* serial, uint64_t hours) {
    Hal::DiskInfo::Shelf s;
    s.bay = 2;
    s.shelf = "A";
    s.name = "sdb";
    s.model = "Model S";
    s.serial = serial;
    s.is_ssd = true;
    s.power_on_hours = hours;
    s.wear_indicator.current = 90;
    s.wear_indicator.worst = 88;
    s.wear_indicator.threshold = 10;
    return s;
}

class DravnSsdWearout : public HalTest::DravnFactsFixture {
protected:
    // The announce maps d1 to serial S1 in the store and is the first of the updateDiskInfo calls
    // counted later; draining sentMessages() and clearing the log then hide its output, so each
    // test sees only what its own requests produce.
    void SetUp() override {
        HalTest::DravnFactsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The daemon announces the physical disk first.
        request({DravnItem::structure(2906, {DravnItem::structure(8155, {DravnItem::string(8156, "S1"),
                                                                         DravnItem::string(8569, "d1")})})});
        // Later creates publish S1's wear values from this shelf, which is why the expected
        // message carries 90/88/10.
        store().shelves = {ssdShelf("S1", 1200)};
        sentMessages();
        log.clear();
    }
    // The shared fake from HalTest::fakeStore(); tests set remainingLife, faults and deleted on it
    // before a request and read deleted and disks afterwards.
    FakeStoreSvc& store() { return HalTest::fakeStore(); }
};

TEST_F(DravnSsdWearout, ASolidStateLogicalDiskPublishesItsPhysicalDisksWearout) {
    const uint64_t zero = 0;
    const uint64_t weeks = 10800;
    const struct {
        uint64_t life;
        const uint64_t* sent;
        const char* lifeLine;
    } cases[] = {
        {kNoLifeEstimate, nullptr,
         "012a0007:7: Updating: power_on_hours: 1200, remaining_life: no estimation"},
        {0, &zero, "012a0007:7: Updating: power_on_hours: 1200, remaining_life: 0"},
        {weeks, &weeks, "012a0007:7: Updating: power_on_hours: 1200, remaining_life: 10800"},
    };
    for (const auto& c : cases) {
        // The store's remaining life decides the life line: the all-ones kNoLifeEstimate leaves
        // item 10039 out and logs "no estimation", while 0 is sent and logged as a real value,
        // just as 10800 is.
        store().remainingLife = c.life;
        log.clear();
        request({logicalDisk(2906, {DravnItem::string(8062, "d1"), DravnItem::string(8064, "SOLID_STATE")})});
        // Available space was left as the record starts: 100, 100, 0.
        EXPECT_EQ(std::vector<DravnItems>{{wearout("S1", 1200, c.sent, wearValues(90, 88, 10),
                                                   wearValues(100, 100, 0))}},
                  sentMessages());
        // Only the remaining-life line differs between cases; the rest, with the shelf fields from
        // ssdShelf, repeats on every create because each create refreshes the store again.
        EXPECT_EQ((std::vector<std::string>{
                      "012a0007:7: dravn_logical_disk dravn_create received",
                      "012a0007:7: logical_disk create received: name[d1] media[SOLID_STATE]",
                      "012a0007:7: New SSD disk inserted, updating wearout info",
                      "012a0007:7: Updating SSD wear info of sdb(bay=2,shelf=A,model=Model S,serial=S1):"
                      "power_on_hours(1200),wi.current(90),wi.worst(88),wi.threshold(10),sa.current(100),"
                      "sa.worst(100),sa.threshold(0)",
                      c.lifeLine,
                      "012a0007:7: SSD wearout info for disk (s/n:S1) was updated.",
                      "012a0007:7: Wearout info updated for SSD sled plugged in",
                  }),
                  logLines());
    }
    // Once for the physical disk, once for each create.
    EXPECT_EQ(4, store().faults.calls("updateDiskInfo"));
}

// Each case is a create that ends without a wear-out message. The media check accepts
// "SOLID_STATE" and "solid_state" alike, but not "solid_stat".
TEST_F(DravnSsdWearout, CreatesThatPublishNothing) {
    const struct {
        const char* what;
        DravnItems items;
        Fault refresh;
        std::vector<FakeStoreSvc::Disk> deleted;
        std::vector<std::string> lines;  // after the dispatcher's own line
    } cases[] = {
        {"no media type",
         {DravnItem::string(8062, "d1")},
         Fault::none,
         {},
         {"012a0003:3: logical_disk media type unknown"}},
        {"no name", {DravnItem::string(8064, "solid_state")}, Fault::none, {}, {}},
        {"no physical disk",
         {DravnItem::string(8062, "d9"), DravnItem::string(8064, "solid_state_x")},
         Fault::none,
         {},
         {"012a0007:7: logical_disk create received: name[d9] media[solid_state_x]",
          "012a0003:3: Physical disk d9 not found for logical disk create"}},
        {"a store that cannot refresh",
         {DravnItem::string(8062, "d1"), DravnItem::string(8064, "solid_state")},
         Fault::notSupported,
         {},
         {"012a0007:7: logical_disk create received: name[d1] media[solid_state]",
          "012a0007:7: No SSD MWI update available on this platform"}},
        {"a store that fails",
         {DravnItem::string(8062, "d1"), DravnItem::string(8064, "solid_state")},
         Fault::stdError,
         {},
         {"012a0007:7: logical_disk create received: name[d1] media[solid_state]",
          "012a0003:3: HAL exception processing logical disk object: updateDiskInfo"}},
        // Last: the disk, no SSD after all, is forgotten.
        {"one letter short of solid state",
         {DravnItem::string(8062, "d1"), DravnItem::string(8064, "solid_stat")},
         Fault::none,
         {{"d1", ""}},
         {"012a0007:7: logical_disk create received: name[d1] media[solid_stat]"}},
    };
    // Faults are cleared and then set on updateDiskInfo alone, so only the refresh fails. The last
    // case must stay last: it deletes d1's association, and a later case naming d1 would take the
    // not-found path instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store().deleted.clear();
        store().faults.clear();
        store().faults.set("updateDiskInfo", c.refresh);
        log.clear();
        // The object behind is still read: the handler's result is ignored.
        uint32_t id =
            request({logicalDisk(2906, c.items), DravnItem::structure(2919, {DravnItem::structure(3095)})});
        // Exactly one frame reaches the host and it carries the request's ident: the request is
        // answered while no wear-out message goes out.
        std::vector<HalTest::DravnFrame> sent = hostMessages();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(id, sent[0].ident);
        // Drops the received frames so that the next case's hostMessages() starts empty.
        daemon.clearReceived();
        EXPECT_EQ(c.deleted, store().deleted);
        // Every create logs the dispatcher's line first; "no name" adds nothing after it.
        std::vector<std::string> lines = {"012a0007:7: dravn_logical_disk dravn_create received"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, logLines());
    }
}

TEST_F(DravnSsdWearout, ADeletedDiskRaisesItsEventAndDropsItsAssociation) {
    // A second association, from name sdc to S2, for the case whose logical name is unknown.
    store().addPhysicalDisk("sdc", "S2");
    const struct {
        DravnItems items;
        std::vector<FakeStoreSvc::Disk> deleted;
        std::vector<std::string> lines;
    } cases[] = {
        {{DravnItem::string(8062, "d1"), DravnItem::string(8063, "sdc")},
         {{"d1", "S1"}},
         {"012a0007:7: logical_disk delete received: name[d1] dev[sdc]",
          "012a0009:4: SSD drive d1 (S/N: S1) was removed!"}},
        // No association under the name: the device name's is dropped, and
        // the event names the logical disk.
        {{DravnItem::string(8062, "L2"), DravnItem::ulong(1, 5), DravnItem::string(8063, "sdc")},
         {{"sdc", "S2"}},
         {"012a0007:7: logical_disk delete received: name[L2] dev[sdc]",
          "012a0009:4: SSD drive L2 (S/N: S2) was removed!"}},
        {{DravnItem::string(8062, "d1")},
         {},
         {"012a0007:7: logical_disk delete received: name[d1] dev[]",
          "012a0003:3: Physical disk d1 not found for logical disk delete"}},
    };
    // Cases run in order: the first drops d1's association, so the third, naming d1 again without
    // a device, finds nothing and deletes nothing. The second case shows an unrecognised item with
    // tag 1 being skipped, and the lookup falling back from L2 to the device name sdc.
    for (const auto& c : cases) {
        store().deleted.clear();
        log.clear();
        request({logicalDisk(2913, c.items)});
        EXPECT_EQ(c.deleted, store().deleted);
        std::vector<std::string> lines = {"012a0007:7: dravn_obj_delete logical_disk"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, logLines());
    }
    // Both associations, d1 from SetUp and sdc from above, were dropped by the deletes.
    EXPECT_TRUE(store().disks.empty());
    // Deletes only log and update the store; nothing is sent to the daemon.
    EXPECT_TRUE(sentMessages().empty());

    // A modify of a logical disk is not handled.
    log.clear();
    // A modify gets only the dispatcher's catch-all line and no logical-disk lines.
    request({logicalDisk(2908, {DravnItem::string(8062, "d1")})});
    EXPECT_EQ(std::vector<std::string>{"012a0007:7: other dravn_modify (tag=8060) messages"}, logLines());
}

TEST_F(DravnSsdWearout, AnUnreadableObjectIsIgnored) {
    // Makes skipping the unrecognised tag-1 item fail with DRAVN_E_FRAME, so the whole object is
    // ignored even though d1 is named in it, and nothing is deleted.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_skip_data_item", 1, DRAVN_E_FRAME));
    request({logicalDisk(2913, {DravnItem::ulong(1, 5), DravnItem::string(8062, "d1")})});
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: dravn_obj_delete logical_disk",
                                        "012a0004:4: dravn_process_logical_disk: request ignored: unable to "
                                        "read dravn_logical_disk message."}),
              logLines());
    EXPECT_TRUE(store().deleted.empty());
}

TEST_F(DravnSsdWearout, TheWearoutPublisherCalledDirectly) {
    // A null or empty serial returns 0x01020002 and a serial the store does not know returns
    // 0x01020036, neither of them logging or sending; S1, associated in SetUp, publishes one
    // message.
    EXPECT_EQ(0x01020002u, dravn_update_ssd_wearout_info(sock.fd, nullptr));
    EXPECT_EQ(0x01020002u, dravn_update_ssd_wearout_info(sock.fd, ""));
    EXPECT_EQ(0x01020036u, dravn_update_ssd_wearout_info(sock.fd, "S9"));
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(0u, dravn_update_ssd_wearout_info(sock.fd, "S1"));
    EXPECT_EQ(1u, sentMessages().size());

    // When writing a byte item fails during the build, the publisher returns that same error, logs
    // it and sends nothing.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_set_byte_item", 4, DRAVN_E_TOO_LONG));
    log.clear();
    EXPECT_EQ(DRAVN_E_TOO_LONG, dravn_update_ssd_wearout_info(sock.fd, "S1"));
    EXPECT_TRUE(sentMessages().empty());
    EXPECT_EQ(1, log.countWith("012a0003:3: Failed to update SSD wearout information (1020104)"));

    const struct {
        Fault fault;
        dravn_error_t status;
        const char* line;
    } failures[] = {
        {Fault::notSupported, 0x01020005u, "012a0007:7: No SSD MWI update available on this platform"},
        {Fault::stdError, 0x012A0041u,
         "012a0003:3: HAL exception publishing SSD wear-out info: getDiskShelf"},
        {Fault::nonStandard, 0x012A0041u,
         "012a0003:3: HAL exception publishing SSD wear-out info: unknown exception"},
    };
    // Faults in getDiskShelf: an unsupported call returns 0x01020005, while a standard exception
    // and any other thrown value both return 0x012A0041, with a line naming the exception's text
    // or "unknown exception".
    for (const auto& f : failures) {
        store().faults.set("getDiskShelf", f.fault);
        log.clear();
        EXPECT_EQ(f.status, dravn_update_ssd_wearout_info(sock.fd, "S1"));
        EXPECT_EQ(std::vector<std::string>{f.line}, logLines());
    }
    // None of the failing calls sent a message.
    EXPECT_TRUE(sentMessages().empty());
}

// The M637's own store, over a solid-state disk in its bays.
class DravnSsdOnM637 : public HalTest::DravnFactsFixture {
protected:
    // Installs the real M637 store: the empty i2c nodes are registered as simulated buses,
    // resetForTest clears the services so that initAll builds the store from the factory, and the
    // bay disk gives SSD S1 its simulated attributes of 1200 hours and 90.
    void SetUp() override {
        HalTest::DravnFactsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The store's board SEEPROM sits on the host's bus; nothing here reads it.
        for (const char* node : {"/dev/i2c-0", "/dev/i2c/0"}) {
            root.write(node, "");
            hw.sim().i2cBus(root.file(node));
        }
        HalSvcs::resetForTest();
        HalTest::config().store = [] { return new Hal::M637StoreSvc; };
        HalSvcs::initAll(HalTest::kTestKey);
        HalSvcs::sysId = "M637";
        HalTest::addBayDisk(root, hw.sim(), 'b', 1, "S1", HalTest::ssdAttrs(1200, 90));
        log.clear();
    }

    // The simulated hardware backend that SetUp fills with bus nodes and bay disks.
    Hal::Hw::ScopedSimBackend hw;
};

// The same announce-then-create path as with the fake store, but the wear values come from the bay
// disk: wear 90/90/0 and available space 99/99/0.
TEST_F(DravnSsdOnM637, TheDrivesWearoutIsPublishedAndItsRemovalForgotten) {
    request({DravnItem::structure(
        2906, {DravnItem::structure(8155, {DravnItem::string(8156, "S1"), DravnItem::string(8569, "d1")})})});
    request({logicalDisk(2906, {DravnItem::string(8062, "d1"), DravnItem::string(8064, "solid_state")})});
    // 90 % of the life left after 1200 hours: 10800 hours more.
    const uint64_t life = 10800;
    // The 10800 follows as 1200 × 90 / 10: using 10 % of the life took 1200 hours.
    EXPECT_EQ(
        std::vector<DravnItems>{{wearout("S1", 1200, &life, wearValues(90, 90, 0), wearValues(99, 99, 0))}},
        sentMessages());

    log.clear();
    // The second delete of d1 finds no association, so the removal event and the not-found line
    // are each logged once.
    request({logicalDisk(2913, {DravnItem::string(8062, "d1")})});
    request({logicalDisk(2913, {DravnItem::string(8062, "d1")})});
    EXPECT_EQ(1, log.countWith("012a0009:4: SSD drive d1 (S/N: S1) was removed!"));
    EXPECT_EQ(1, log.countWith("012a0003:3: Physical disk d1 not found for logical disk delete"));
}

// A rotational disk: its create sends nothing, its delete raises no removal event, and afterwards
// the store has no disk under d2, with the lookup setting serial to empty instead of leaving
// "stale".
TEST_F(DravnSsdOnM637, ADiskThatIsNoSsdIsNotReportedAsAnSsdWhenRemoved) {
    HalTest::addBayDisk(root, hw.sim(), 'c', 2, "H2", {});
    request({DravnItem::structure(
        2906, {DravnItem::structure(8155, {DravnItem::string(8156, "H2"), DravnItem::string(8569, "d2")})})});
    request({logicalDisk(2906, {DravnItem::string(8062, "d2"), DravnItem::string(8064, "rotational")})});
    request({logicalDisk(2913, {DravnItem::string(8062, "d2")})});
    EXPECT_TRUE(sentMessages().empty());
    EXPECT_EQ(0, log.countWith("was removed!"));
    std::string serial = "stale";
    HalSvcs::storesvc().findPhysicalDisk("d2", serial);
    EXPECT_EQ("", serial);
}

}  // namespace
