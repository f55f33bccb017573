// Reading messages the way the daemon's handlers do: operations, objects
// entered by naming or on purpose, objects read to their end with or without
// a close, lookups by tag, and the end of a message after any failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DravnTestKit.h"

namespace {

using namespace DravnTest;

// A create of three objects and a delete of one, as the daemon sends them.
DravnItems requests() {
    return {DravnItem::structure(
                2906, {DravnItem::structure(2091, {DravnItem::ipItem(2092, "10.1.1.5"), DravnItem::ulong(18070, 1),
                                                   DravnItem::string(99, "x")}),
                       DravnItem::structure(647, {DravnItem::string(648, "mgmt"), DravnItem::ulong(655, 1),
                                                  DravnItem::ulong(4758, 512)}),
                       DravnItem::structure(405, {DravnItem::ipItem(406, "0.0.0.0")})}),
            DravnItem::structure(2913, {DravnItem::structure(8151, {DravnItem::string(8153, "S1"),
                                                                    DravnItem::uword(10028, 3)})})};
}

void load(Msg& msg, const DravnItems& items) {
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(msg.p(), items));
    ASSERT_EQ(DRAVN_OK, dravnmsg_rewind(msg.p()));
}

TEST(DravnRead, ObjectsReadToTheirEndClosedOrNotLeadToTheNextObject) {
    Msg msg;
    load(msg, requests());
    dravnmsg_t* m = msg.p();
    ASSERT_EQ(2906u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 2906));

    // Read to its end through naming alone (the structure is entered by the
    // first next_tag), then closed: the close does nothing.
    ASSERT_EQ(2091u, dravnmsg_next_tag(m));
    std::string tags;
    for (dravn_tag_t t = dravnmsg_next_tag(m); t != 0; t = dravnmsg_next_tag(m)) {
        tags += std::to_string(t) + " ";
        if (t == 18070) {
            EXPECT_EQ(1u, dravnmsg_get_ulong_data_item_default(m, 0));
        } else {
            ASSERT_EQ(DRAVN_OK, dravnmsg_skip_data_item(m));
        }
    }
    EXPECT_EQ("2092 18070 99 ", tags);
    EXPECT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 2091));

    // Read in part, then closed: the rest is skipped.
    ASSERT_EQ(647u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 647));
    ASSERT_EQ(648u, dravnmsg_next_tag(m));
    char* name = dravnmsg_get_string_data_item_default(m, nullptr);
    EXPECT_STREQ("mgmt", name);
    std::free(name);
    EXPECT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 647));

    // Named and skipped whole, never entered.
    ASSERT_EQ(405u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_skip_data_item(m));
    EXPECT_EQ(0u, dravnmsg_next_tag(m));  // the end of the create, which is left

    // The next operation, whose object is read to its end and left unclosed.
    ASSERT_EQ(2913u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 2913));
    ASSERT_EQ(8151u, dravnmsg_next_tag(m));
    while (dravnmsg_next_tag(m) != 0) {
        dravnmsg_skip_data_item(m);
    }
    EXPECT_EQ(0u, dravnmsg_next_tag(m));
    EXPECT_EQ(0u, dravnmsg_next_tag(m));  // the end of the message stays the end
    EXPECT_EQ(DRAVN_OK, m->status);
}

TEST(DravnRead, LookupsLeaveTheReaderWhereItWasAndHandOutCopies) {
    Msg msg;
    load(msg, requests());
    dravnmsg_t* m = msg.p();
    dravnmsg_next_tag(m);
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 2906));
    dravnmsg_next_tag(m);
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 2091));

    EXPECT_EQ(1u, dravnmsg_find_ulong_item_default(m, 18070, 9));
    EXPECT_EQ(9u, dravnmsg_find_ulong_item_default(m, 99, 9));  // a string, not a ulong
    EXPECT_EQ(7u, dravnmsg_find_uword_item_default(m, 12345, 7));
    EXPECT_EQ(5u, dravnmsg_find_tag_item_default(m, 12345, 5));
    char* found = dravnmsg_find_string_item_default(m, 99, nullptr);
    char* missing = dravnmsg_find_string_item_default(m, 12345, "default");
    EXPECT_STREQ("x", found);
    EXPECT_STREQ("default", missing);
    EXPECT_EQ(nullptr, dravnmsg_find_string_item_default(m, 12345, nullptr));
    // Every text handed out belongs to the caller, a default included.
    std::free(found);
    dravn_free(missing);

    EXPECT_EQ(2092u, dravnmsg_next_tag(m));
    dravn_ip_address_t a = dravnmsg_get_ip_address_data_item_default(m, nullptr);
    EXPECT_EQ(dravn_ip_address_from_ascii("10.1.1.5").addr[15], a.addr[15]);
    ASSERT_EQ(18070u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_rewind_structure(m));
    EXPECT_EQ(2092u, dravnmsg_next_tag(m));
}

TEST(DravnRead, AnyFailedReadEndsTheMessageForGood) {
    struct Case {
        const char* what;
        dravn_error_t expected;
        void (*fail)(dravnmsg_t*);  // called with object 2091 named
    };
    const Case cases[] = {
        {"enter of another tag", DRAVN_E_TYPE,
         [](dravnmsg_t* m) { dravnmsg_get_structure_data_item(m, 647); }},
        {"read as another type", DRAVN_E_TYPE,
         [](dravnmsg_t* m) {
             dravnmsg_next_tag(m);
             EXPECT_EQ(4u, dravnmsg_get_ulong_data_item_default(m, 4));
         }},
        {"read with nothing named", DRAVN_E_NO_ITEM,
         [](dravnmsg_t* m) {
             dravnmsg_skip_data_item(m);
             char* s = dravnmsg_get_string_data_item_default(m, "d");
             EXPECT_STREQ("d", s);
             std::free(s);
         }},
        {"skip at the top with nothing named", DRAVN_E_NO_ITEM,
         [](dravnmsg_t* m) {
             dravnmsg_skip_data_item(m);
             dravnmsg_skip_data_item(m);
             dravnmsg_skip_data_item(m);
         }},
        {"skip failing in the library", 0x777,
         [](dravnmsg_t* m) {
             dravn_test_fail_call("dravnmsg_skip_data_item", 1, 0x777);
             dravnmsg_skip_data_item(m);
         }},
    };
    for (const Case& c : cases) {
        Msg msg;
        load(msg, {DravnItem::structure(2906, {DravnItem::structure(2091, {DravnItem::ipItem(2092, "1.2.3.4")}),
                                               DravnItem::structure(647)})});
        dravnmsg_t* m = msg.p();
        dravnmsg_next_tag(m);
        dravnmsg_get_structure_data_item(m, 2906);
        ASSERT_EQ(2091u, dravnmsg_next_tag(m)) << c.what;
        c.fail(m);
        EXPECT_EQ(c.expected, m->status) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(0u, dravnmsg_next_tag(m)) << c.what;
            EXPECT_EQ(c.expected, dravnmsg_skip_data_item(m)) << c.what;
        }
        EXPECT_EQ(c.expected, dravnmsg_rewind(m)) << c.what;
        EXPECT_EQ(0u, dravnmsg_next_tag(m)) << c.what;
        EXPECT_EQ(c.expected, dravnmsg_close_structure_item(m, 2906)) << c.what;
        dravn_test_reset();
    }
}

TEST(DravnRead, SkipWithNothingNamedLeavesTheOpenStructure) {
    // As the dispatcher passes an operation it has entered but does not
    // handle.
    Msg msg;
    load(msg, {DravnItem::structure(2145, {DravnItem::ulong(1, 1), DravnItem::structure(2)}),
               DravnItem::structure(2906)});
    dravnmsg_t* m = msg.p();
    ASSERT_EQ(2145u, dravnmsg_next_tag(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_get_structure_data_item(m, 2145));
    ASSERT_EQ(DRAVN_OK, dravnmsg_skip_data_item(m));
    EXPECT_EQ(2906u, dravnmsg_next_tag(m));
    // An empty structure read by naming is entered and left at once; its
    // close and a skip right after do nothing.
    EXPECT_EQ(0u, dravnmsg_next_tag(m));
    EXPECT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 2906));
    EXPECT_EQ(0u, dravnmsg_next_tag(m));
    EXPECT_EQ(DRAVN_OK, m->status);
}

}  // namespace
