// Building messages: every item kind goes out and comes back as it was set,
// the record's documented words follow the building, answers keep their
// request's identity, and a build that cannot be whole is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DravnTestKit.h"

namespace {

using namespace DravnTest;

// Reads the 4-byte word at a byte offset of the record in host order; memcpy avoids an unaligned
// read. Offset 28 is compared with the running length and 296 with the level.
uint32_t word(const dravnmsg_t& m, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&m) + offset, 4);
    return v;
}

TEST(DravnBuild, EveryItemKindReadsBackAsSetAfterASocketTrip) {
    Pair pair;
    Msg out, in;
    // everyKind builds one item of each kind; after a send and receive the read-back must equal
    // it, with ident and length unchanged.
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(out.p(), everyKind()));
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(out.p(), pair.fd[1]));
    // A connected socket pair carries the frame between the two records.
    ASSERT_EQ(DRAVN_OK, dravnmsg_receive(in.p(), pair.fd[0]));
    EXPECT_EQ(out.m.ident, in.m.ident);
    EXPECT_EQ(out.m.length, in.m.length);
    DravnItems got;
    ASSERT_TRUE(HalSim::dravnRead(in.p(), got));
    EXPECT_EQ(everyKind(), got) << HalSim::dravnText(got);
    // The record just built reads back the same, once rewound.
    DravnItems again;
    ASSERT_TRUE(HalSim::dravnRead(out.p(), again));
    EXPECT_EQ(everyKind(), again);
}

TEST(DravnBuild, LengthGrowsWithEachItemAndTheOpenArrayCountsItsElements) {
    Msg msg;
    dravnmsg_t& m = msg.m;
    struct Step {
        const char* what;
        // grows is the bytes a step adds to the length word, and level the depth after the step.
        dravn_error_t (*call)(dravnmsg_t*);
        uint32_t grows;
        uint32_t level;
    };
    // Summed, the length reaches 76: opens and elements add 9 each, the "abc" string 12, the array
    // 17, the uword 11, while counts and closes add nothing. Each open, array or element goes one
    // level deeper, and each close returns one.
    const Step steps[] = {
        {"open 2911", [](dravnmsg_t* p) { return dravnmsg_set_structure_item(p, 2911); }, 9, 1},
        {"open 11011", [](dravnmsg_t* p) { return dravnmsg_set_structure_item(p, 11011); }, 9, 2},
        {"string", [](dravnmsg_t* p) { return dravnmsg_set_string_item(p, 9150, "abc"); }, 12, 2},
        {"array", [](dravnmsg_t* p) { return dravnmsg_set_array_item(p, 11013, 9149); }, 17, 3},
        {"count", dravnmsg_count_element, 0, 3},
        {"element", [](dravnmsg_t* p) { return dravnmsg_set_structure_data(p, 9149); }, 9, 4},
        {"uword", [](dravnmsg_t* p) { return dravnmsg_set_uword_item(p, 9151, 7); }, 11, 4},
        {"close element", [](dravnmsg_t* p) { return dravnmsg_close_structure_item(p, 9149); }, 0, 3},
        {"count", dravnmsg_count_element, 0, 3},
        {"element", [](dravnmsg_t* p) { return dravnmsg_set_structure_data(p, 9149); }, 9, 4},
        {"close element", [](dravnmsg_t* p) { return dravnmsg_close_structure_item(p, 9149); }, 0, 3},
    };
    uint32_t length = 0;
    for (const Step& s : steps) {
        ASSERT_EQ(DRAVN_OK, s.call(&m)) << s.what;
        length += s.grows;
        EXPECT_EQ(length, word(m, 28)) << s.what;
        EXPECT_EQ(s.level, word(m, 296)) << s.what;
    }
    // Two elements counted at the array's level, as the array helpers rely on.
    EXPECT_EQ(2u, word(m, 44 + 24 * 3));
    // Closing innermost first takes the level back to 0.
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_array_item(&m, 11013));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(&m, 11011));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(&m, 2911));
    EXPECT_EQ(0u, word(m, 296));

    DravnItems got;
    ASSERT_TRUE(HalSim::dravnRead(&m, got));
    ASSERT_EQ(1u, got.size());
    // The read gives one top item, 2911, holding 11011, holding the array with element tag 9149
    // and its two elements.
    const DravnItem* array = got[0].find(11011)->find(11013);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(9149u, array->elemTag);
    EXPECT_EQ(2u, array->items.size());
}

TEST(DravnBuild, AnAnswerKeepsItsRequestsIdentityThroughClear) {
    Pair pair;
    Msg request, got, answer, back;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(request.p(), {DravnItem::structure(2919, {DravnItem::structure(643)})}));
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(request.p(), pair.fd[1]));
    ASSERT_EQ(DRAVN_OK, dravnmsg_receive(got.p(), pair.fd[0]));

    // A fresh record has an ident of its own, unlike the request's.
    EXPECT_NE(request.m.ident, answer.m.ident);
    // Copying the received ident into the answer, then clearing it, keeps that ident for the items
    // built after.
    answer.m.ident = got.m.ident;
    ASSERT_EQ(DRAVN_OK, dravnmsg_clear(answer.p()));
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(answer.p(), {DravnItem::structure(2920)}));
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(answer.p(), pair.fd[0]));
    ASSERT_EQ(DRAVN_OK, dravnmsg_receive(back.p(), pair.fd[1]));
    EXPECT_EQ(request.m.ident, back.m.ident);

    // Each wake gives a fresh identity; waking an awake record again (once
    // per record of a batch, slept once at the end) keeps its buffer.
    uint32_t before = request.m.ident;
    ASSERT_EQ(DRAVN_OK, dravnmsg_wake(request.p()));
    ASSERT_EQ(DRAVN_OK, dravnmsg_wake(request.p()));
    EXPECT_NE(before, request.m.ident);
    // A wake also leaves the record empty, with length 0.
    EXPECT_EQ(0u, request.m.length);
}

TEST(DravnBuild, ABuildThatCannotBeWholeIsRefusedAndKeepsWhatCameBefore) {
    struct Case {
        const char* what;
        dravn_error_t (*call)(dravnmsg_t*);
        dravn_error_t expected;
    };
    // Each starts from 2911 open, holding one ulong item.
    const Case cases[] = {
        {"close of another tag", [](dravnmsg_t* p) { return dravnmsg_close_structure_item(p, 2912); },
         DRAVN_E_NOT_OPEN},
        {"array close of a structure", [](dravnmsg_t* p) { return dravnmsg_close_array_item(p, 2911); },
         DRAVN_E_NOT_OPEN},
        {"element outside an array", [](dravnmsg_t* p) { return dravnmsg_add_ulong_data(p, 1); }, DRAVN_E_NOT_OPEN},
        {"structure element outside an array",
         [](dravnmsg_t* p) { return dravnmsg_set_structure_data(p, 9149); }, DRAVN_E_NOT_OPEN},
        {"element count outside an array", dravnmsg_count_element, DRAVN_E_NOT_OPEN},
        {"item straight into an array",
         [](dravnmsg_t* p) {
             // The array opens here, so the plain item after it is refused.
             dravnmsg_set_array_item(p, 11013, 5);
             return dravnmsg_set_ulong_item(p, 7, 1);
         },
         DRAVN_E_NOT_OPEN},
        {"tag 0", [](dravnmsg_t* p) { return dravnmsg_set_ulong_item(p, 0, 1); }, DRAVN_E_ARGUMENT},
        {"array element tag 0", [](dravnmsg_t* p) { return dravnmsg_set_array_item(p, 11013, 0); },
         DRAVN_E_ARGUMENT},
        {"null string", [](dravnmsg_t* p) { return dravnmsg_set_string_item(p, 7, nullptr); }, DRAVN_E_ARGUMENT},
        {"null MAC", [](dravnmsg_t* p) { return dravnmsg_set_mac_item(p, 7, nullptr); }, DRAVN_E_ARGUMENT},
        {"send with 2911 open", [](dravnmsg_t* p) { return dravnmsg_send(p, 1); }, DRAVN_E_NOT_OPEN},
        {"rewind with 2911 open", dravnmsg_rewind, DRAVN_E_NOT_OPEN},
        {"past the largest frame",
         [](dravnmsg_t* p) {
             std::string big(DRAVN_MAX_FRAME, 'x');
             return dravnmsg_set_string_item(p, 7, big.c_str());
         },
         DRAVN_E_TOO_LONG},
        {"eleven levels deep",
         [](dravnmsg_t* p) {
             dravn_error_t st = DRAVN_OK;
             // Opens up to ten more structures on top of 2911, stopping at the first refusal,
             // which must be DRAVN_E_DEPTH.
             for (int i = 0; i < 10 && st == DRAVN_OK; ++i) {
                 st = dravnmsg_set_structure_item(p, 100 + i);
             }
             return st;
         },
         DRAVN_E_DEPTH},
    };
    for (const Case& c : cases) {
        Msg msg;
        ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_item(msg.p(), 2911));
        ASSERT_EQ(DRAVN_OK, dravnmsg_set_ulong_item(msg.p(), 3, 3));
        // The level after the setup, 1, is where the cleanup loop below stops.
        uint32_t level = msg.m.level;
        EXPECT_EQ(c.expected, c.call(msg.p())) << c.what;
        // What was built before stays whole: closing what is open gives the
        // one item.
        while (msg.m.level > level) {
            // Each open level's kind says which close it needs; the array case leaves an array
            // open, the depth case several structures.
            dravnmsg_level_t& l = msg.m.levels[msg.m.level];
            if (l.kind == DRAVN_TYPE_ARRAY) {
                ASSERT_EQ(DRAVN_OK, dravnmsg_close_array_item(msg.p(), l.tag)) << c.what;
            } else {
                ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(msg.p(), l.tag)) << c.what;
            }
        }
        ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(msg.p(), 2911)) << c.what;
        DravnItems got;
        ASSERT_TRUE(HalSim::dravnRead(msg.p(), got)) << c.what;
        // The first item inside 2911 is still the ulong, so a refused call left no partial item
        // behind.
        EXPECT_EQ(DravnItem::ulong(3, 3), got.at(0).items.at(0)) << c.what;
    }

    // A record that is asleep, or was received, takes no items.
    dravnmsg_t asleep;
    // A record never woken holds arbitrary bytes, here 0x5a in each, and still refuses with
    // DRAVN_E_ASLEEP.
    std::memset(&asleep, 0x5a, sizeof asleep);
    EXPECT_EQ(DRAVN_E_ASLEEP, dravnmsg_set_ulong_item(&asleep, 1, 1));
    EXPECT_EQ(DRAVN_E_ASLEEP, dravnmsg_send(&asleep, 1));
    dravnmsg_sleep(&asleep);
    Msg read;
    // A rewound record is being read, so adding items to it gives DRAVN_E_BUSY.
    ASSERT_EQ(DRAVN_OK, dravnmsg_rewind(read.p()));
    EXPECT_EQ(DRAVN_E_BUSY, dravnmsg_set_ulong_item(read.p(), 1, 1));
}

TEST(DravnBuild, AnUncountedArrayElementMakesAFrameNoReceiverTakes) {
    Pair pair;
    Msg out, in;
    // There is no count before the element: the build and send succeed, but the receiver rejects
    // the frame and has no tag to give.
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_array_item(out.p(), 11013, 9149));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_data(out.p(), 9149));  // not counted
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(out.p(), 9149));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_array_item(out.p(), 11013));
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(out.p(), pair.fd[1]));
    EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_receive(in.p(), pair.fd[0]));
    EXPECT_EQ(0u, dravnmsg_next_tag(in.p()));
}

}  // namespace
