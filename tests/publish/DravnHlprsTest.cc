// The configuration-daemon message helpers: the items each writes, in order,
// and where it stops when the library fails (through the recorder); the
// element counts, the nesting and the key read on real messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DravnRecorder.h"
#include "DravnTree.h"
#include "LogCapture.h"
#include "logging/norvlog.h"
#include "publish/dravn_hlprs.h"

namespace {

using HalSim::DravnItem;
using HalSim::DravnItems;
typedef HalTest::DravnRecorder::Call HlprCall;

// A record whose every field differs, the spare word included.
dravn_interface_stat_t hlprIntfStat(const char* name) {
    dravn_interface_stat_t rec;
    std::memset(&rec, 0, sizeof rec);
    rec.name = name;
    // spare gets 0xdead even though no expected call carries it, so a writer that emitted it would
    // fail the comparison.
    rec.spare = 0xdead;
    rec.item_3810 = 77;
    uint64_t* c = &rec.counters.pkts_in;
    for (int i = 0; i < 11; ++i) {
        c[i] = 1000 + i;
    }
    rec.pause = 3;
    rec.hidden = 1;
    return rec;
}

// The eleven counters are expected as uquad items with tags 28 to 38 and values 1000 to 1010, in
// that order.
std::vector<HlprCall> hlprCounterCalls() {
    std::vector<HlprCall> out;
    for (uint32_t i = 0; i < 11; ++i) {
        out.push_back({"uquad", 28 + i, std::to_string(1000 + i)});
    }
    return out;
}

// Expected order: name (644), 3810, then the counters inside 645, then pause (646) and hidden
// (10112).
std::vector<HlprCall> hlprIntfStatCalls() {
    std::vector<HlprCall> out = {{"string", 644, "2/mgmt"}, {"ulong", 3810, "77"}, {"open", 645, ""}};
    for (const HlprCall& c : hlprCounterCalls()) {
        out.push_back(c);
    }
    out.push_back({"close", 645, ""});
    out.push_back({"ulong", 646, "3"});
    out.push_back({"ulong", 10112, "1"});
    return out;
}

struct HlprCase {
    const char* what;
    std::function<dravn_error_t(dravnmsg_t*)> call;
    std::vector<HlprCall> calls;
};

// The record is static so that the lambdas, which capture nothing, can point into it while the
// returned cases are in use. Each array helper is expected to record a count and then open its
// element.
std::vector<HlprCase> hlprWriters() {
    static const dravn_interface_stat_t rec = hlprIntfStat("2/mgmt");
    return {
        {"allowed VLANs element", dravnmsg_add_vlan_allowed_vlans, {{"count", 0, ""}, {"element", 9149, ""}}},
        {"versions element", dravnmsg_add_hardware_version_info_versions,
         {{"count", 0, ""}, {"element", 4912, ""}}},
        {"system information", [](dravnmsg_t* m) { return dravnmsg_set_system_information(m, "BX-1"); },
         {{"open", 2929, ""}, {"string", 2930, "BX-1"}}},
        {"counters", [](dravnmsg_t* m) { return dravnmsg_from_struct_counter_stat(m, &rec.counters); },
         hlprCounterCalls()},
        {"interface statistics", [](dravnmsg_t* m) { return dravnmsg_from_struct_interface_stat(m, &rec); },
         hlprIntfStatCalls()},
    };
}

// Every writer, whole, then failing at each of its calls in turn: it writes
// exactly the items before the failed one and returns the library's status.
TEST(DravnHlprs, WritersGiveTheirItemsInOrderAndStopAtTheFirstFailure) {
    // The writers are called with a null message because the recorder takes the library calls. For
    // failure point n, exactly the first n-1 calls are recorded and n attempts are made; for
    // example, 3 calls give 3 failing runs.
    const dravn_error_t kFailure = 0x0102010Cu;
    for (const HlprCase& c : hlprWriters()) {
        {
            HalTest::DravnRecorder rec;
            EXPECT_EQ(DRAVN_OK, c.call(nullptr)) << c.what;
            EXPECT_EQ(c.calls, rec.calls()) << c.what;
        }
        for (std::size_t n = 1; n <= c.calls.size(); ++n) {
            HalTest::DravnRecorder rec;
            rec.failAt(static_cast<unsigned>(n), kFailure);
            EXPECT_EQ(kFailure, c.call(nullptr)) << c.what << ", failing call " << n;
            EXPECT_EQ(HalTest::DravnRecorder::firstOf(c.calls, n - 1), rec.calls()) << c.what << ", failing call " << n;
            EXPECT_EQ(n, rec.attempts()) << c.what << ": nothing tried after the failure";
        }
    }
}

// Failing the third call leaves only the first two counters written, tags 28 and 29.
TEST(DravnHlprs, CountersFailingAtTheThirdItemLeaveTwentyEightAndTwentyNine) {
    const dravn_interface_stat_t rec = hlprIntfStat("x");
    HalTest::DravnRecorder recorder;
    recorder.failAt(3, DRAVN_E_TOO_LONG);
    EXPECT_EQ(DRAVN_E_TOO_LONG, dravnmsg_from_struct_counter_stat(nullptr, &rec.counters));
    const std::vector<HlprCall> two = {{"uquad", 28, "1000"}, {"uquad", 29, "1001"}};
    EXPECT_EQ(two, recorder.calls());
}

// A null record is refused with DRAVN_E_ARGUMENT before any library call is attempted, so the
// attempt count stays 0.
TEST(DravnHlprs, NullRecordsAreRefusedBeforeAnythingIsWritten) {
    HalTest::DravnRecorder rec;
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravnmsg_from_struct_counter_stat(nullptr, nullptr));
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravnmsg_from_struct_interface_stat(nullptr, nullptr));
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravnmsg_get_interface(nullptr, nullptr));
    EXPECT_EQ(0u, rec.attempts());
}

// On the library itself: the array helpers count at the open array's level,
// and an interface statistics object comes out nested as the daemon reads it.
struct HlprMsg {
    // Zeroes the message before dravnmsg_wake and calls dravnmsg_sleep in the destructor; copying
    // is deleted so that one message is never put to sleep twice.
    HlprMsg() {
        std::memset(&m, 0, sizeof m);
        dravnmsg_wake(&m);
    }
    ~HlprMsg() { dravnmsg_sleep(&m); }
    HlprMsg(const HlprMsg&) = delete;
    HlprMsg& operator=(const HlprMsg&) = delete;
    // Reads four bytes at a byte offset into the message, copying them so alignment does not
    // matter.
    uint32_t word(std::size_t offset) const {
        uint32_t v;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&m) + offset, 4);
        return v;
    }
    dravnmsg_t m;
};

TEST(DravnHlprs, ArrayHelpersRaiseTheOpenArraysCountOnTheLibrary) {
    struct Case {
        const char* what;
        dravn_error_t (*add)(dravnmsg_t*);
        uint32_t object, array, element;
    } const cases[] = {
        {"allowed VLANs", dravnmsg_add_vlan_allowed_vlans, 11011, 11013, 9149},
        {"versions", dravnmsg_add_hardware_version_info_versions, 4915, 4916, 4912},
    };
    for (const Case& c : cases) {
        HlprMsg msg;
        dravnmsg_t* m = &msg.m;
        ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_item(m, c.object));
        ASSERT_EQ(DRAVN_OK, dravnmsg_set_array_item(m, c.array, c.element));
        // As the test names them, the word at 296 is the nesting level and that level's count sits
        // at 44 + 24 * level; for example, level 2 puts the count at byte 92.
        const uint32_t level = msg.word(296);
        const std::size_t count = 44 + 24 * level;
        EXPECT_EQ(0u, msg.word(count)) << c.what;
        // Two elements are added and closed, which must raise the count from 0 to 2 while leaving
        // the level as it was.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(DRAVN_OK, c.add(m)) << c.what;
            ASSERT_EQ(DRAVN_OK, dravnmsg_set_ulong_item(m, 1, static_cast<uint32_t>(i))) << c.what;
            ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, c.element)) << c.what;
        }
        EXPECT_EQ(level, msg.word(296)) << c.what;
        EXPECT_EQ(2u, msg.word(count)) << c.what;
        ASSERT_EQ(DRAVN_OK, dravnmsg_close_array_item(m, c.array)) << c.what;
        ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, c.object)) << c.what;

        // Reading the message back must give one array of two element structures holding 0 and 1.
        DravnItems got;
        ASSERT_TRUE(HalSim::dravnRead(m, got)) << c.what;
        const DravnItems want = {DravnItem::structure(
            c.object, {DravnItem::array(c.array, c.element,
                                        {DravnItem::structure(c.element, {DravnItem::ulong(1, 0)}),
                                         DravnItem::structure(c.element, {DravnItem::ulong(1, 1)})})})};
        EXPECT_EQ(want, got) << c.what << "\n" << HalSim::dravnText(got);
    }
    // Outside an array there is nothing to count: the library's refusal comes
    // back and no element is opened.
    HlprMsg msg;
    // With no array open, the helper fails and the message length stays 0, so nothing was written.
    EXPECT_NE(DRAVN_OK, dravnmsg_add_vlan_allowed_vlans(&msg.m));
    EXPECT_EQ(0u, msg.m.length);
}

TEST(DravnHlprs, InterfaceStatisticsObjectReadsBackNested) {
    const dravn_interface_stat_t rec = hlprIntfStat("2/7.1");
    HlprMsg msg;
    // The writer is wrapped in a 643 structure here so that its flat calls can be read back as one
    // nested object.
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_item(&msg.m, 643));
    ASSERT_EQ(DRAVN_OK, dravnmsg_from_struct_interface_stat(&msg.m, &rec));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(&msg.m, 643));
    DravnItems counters;
    for (uint32_t i = 0; i < 11; ++i) {
        counters.push_back(DravnItem::uquad(28 + i, 1000 + i));
    }
    const DravnItems want = {DravnItem::structure(
        643, {DravnItem::string(644, "2/7.1"), DravnItem::ulong(3810, 77), DravnItem::structure(645, counters),
              DravnItem::ulong(646, 3), DravnItem::ulong(10112, 1)})};
    DravnItems got;
    ASSERT_TRUE(HalSim::dravnRead(&msg.m, got));
    EXPECT_EQ(want, got) << HalSim::dravnText(got);
}

// The key of a received interface object, on messages the library reads.
TEST(DravnHlprs, GetInterfaceReadsTheKeyOrReportsItMissing) {
    // The key 648 is accepted only as the first member of a 647 object, and an empty key still
    // counts as present. A missing or later key gives DRAVN_E_NO_KEYS, and another object type
    // gives DRAVN_E_TYPE.
    struct Case {
        const char* what;
        DravnItems message;
        dravn_error_t status;
        const char* name;  // null: none expected
    } const cases[] = {
        {"key first", {DravnItem::structure(647, {DravnItem::string(648, "2/mgmt"), DravnItem::ulong(13702, 9)})},
         DRAVN_OK, "2/mgmt"},
        {"empty key", {DravnItem::structure(647, {DravnItem::string(648, "")})}, DRAVN_OK, ""},
        {"key not first",
         {DravnItem::structure(647, {DravnItem::ulong(13702, 9), DravnItem::string(648, "2/mgmt")})},
         DRAVN_E_NO_KEYS, nullptr},
        {"no members", {DravnItem::structure(647)}, DRAVN_E_NO_KEYS, nullptr},
        {"no interface object", {DravnItem::structure(643, {DravnItem::string(648, "2/mgmt")})}, DRAVN_E_TYPE,
         nullptr},
    };
    HalTest::LogCapture log("talvo_dravn");
    for (const Case& c : cases) {
        HlprMsg msg;
        ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(&msg.m, c.message)) << c.what;
        ASSERT_EQ(DRAVN_OK, dravnmsg_rewind(&msg.m)) << c.what;
        // Moves past the object's tag, so the function starts where the dispatcher would leave it.
        dravnmsg_next_tag(&msg.m);  // the dispatcher has named the object
        clear_norverr();
        // name starts non-null so that the cases expecting null prove the function wrote it.
        char* name = reinterpret_cast<char*>(&msg);  // anything but null
        EXPECT_EQ(c.status, dravnmsg_get_interface(&msg.m, &name)) << c.what;
        if (c.name != nullptr) {
            ASSERT_NE(nullptr, name) << c.what;
            EXPECT_STREQ(c.name, name) << c.what;
            EXPECT_EQ(0u, get_norverrno()) << c.what;
        } else {
            EXPECT_EQ(nullptr, name) << c.what;
        }
        // Only the missing-key cases are checked for the recorded error number and its text.
        if (c.status == DRAVN_E_NO_KEYS) {
            EXPECT_EQ(DRAVN_E_NO_KEYS, get_norverrno()) << c.what;
            EXPECT_NE(nullptr, std::strstr(get_norvstrerror(), "This object message has no keys.")) << c.what;
        }
        dravn_free(name);
    }
    // The missing key must leave nothing in the captured "talvo_dravn" log.
    EXPECT_EQ("", log.text()) << "the missing key is recorded, not logged";
}

}  // namespace
