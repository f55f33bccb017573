// Address values, tag names and the test switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DravnTestKit.h"
#include "norv/IpAddr.h"

namespace {

using namespace DravnTest;

// Spells the 16 address bytes as 32 lowercase hex digits, two per byte; the three-byte buffer
// holds two digits and the terminating zero.
std::string hex(const dravn_ip_address_t& a) {
    std::string s;
    char b[3];
    for (uint8_t x : a.addr) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

TEST(DravnIp, TextsBecomeTheSystemsAddressValue) {
    struct Case {
        const char* text;
        const char* bytes;  // hex of the 16 address bytes
        uint16_t rd;
        uint8_t prefix;
        int v4;
    };
    const Case cases[] = {
        {"10.1.1.5", "00000000000000000000ffff0a010105", 0, 0, 1},
        {"10.0.0.0/8", "00000000000000000000ffff0a000000", 0, 8, 1},
        {"192.168.1.1%7", "00000000000000000000ffffc0a80101", 7, 0, 1},
        {"fe80::1%3/64", "fe800000000000000000000000000001", 3, 64, 0},
        {"0.0.0.0", "00000000000000000000ffff00000000", 0, 0, 1},
        // Nothing an address can be made of gives the cleared value.
        {"", "00000000000000000000000000000000", 0, 0, 0},
        {"10.1.1", "00000000000000000000000000000000", 0, 0, 0},
        {"10.1.1.5.6", "00000000000000000000000000000000", 0, 0, 0},
        {"10.1.1.5/33x", "00000000000000000000000000000000", 0, 0, 0},
        {"eth0", "00000000000000000000000000000000", 0, 0, 0},
    };
    for (const Case& c : cases) {
        dravn_ip_address_t a = dravn_ip_address_from_ascii(c.text);
        EXPECT_EQ(c.bytes, hex(a)) << c.text;
        EXPECT_EQ(c.rd, a.route_domain) << c.text;
        EXPECT_EQ(c.prefix, a.prefix_len) << c.text;
        EXPECT_EQ(c.v4, dravn_ip_address_is_v4(&a)) << c.text;
    }
    // A null text gives all-zero bytes, like an unparsable one.
    EXPECT_EQ(std::string(32, '0'), hex(dravn_ip_address_from_ascii(nullptr)));

    // The same 20 bytes as the system's address class.
    dravn_ip_address_t a = dravn_ip_address_from_ascii("fe80::1%3/64");
    norvcpp::IpAddr ip;
    // The assertion fails the build if the sizes differ. The 20 bytes are the 16 address bytes, a
    // 2-byte route domain, the prefix length and a spare byte.
    static_assert(sizeof ip == sizeof a, "one layout");
    std::memcpy(static_cast<void*>(&ip), &a, sizeof a);
    // Copying the bytes in and printing them gives back the same text, route domain and prefix
    // included.
    EXPECT_EQ("fe80::1%3/64", ip.to_string(1, 1));
}

TEST(DravnIp, NetmasksCountTheirBitsAndZeroesAreTold) {
    struct Case {
        const char* mask;
        int bits;
    };
    const Case cases[] = {
        {"255.255.240.0", 20}, {"255.255.255.255", 32}, {"0.0.0.0", 0},   {"128.0.0.0", 1},
        {"255.0.255.0", -1},   {"0.0.0.255", -1},       {"ffff:ffff::", 32}, {"::", 0},
        {"ffff::ffff", -1},    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128},
    };
    for (const Case& c : cases) {
        dravn_ip_address_t m = dravn_ip_address_from_ascii(c.mask);
        EXPECT_EQ(c.bits, dravn_ip_address_bit_count(&m)) << c.mask;
    }
    // A null address also counts -1.
    EXPECT_EQ(-1, dravn_ip_address_bit_count(nullptr));

    // from_bit_count builds a mask with that many leading ones, and its second argument chooses
    // v6; 128 ones fill all 16 bytes.
    dravn_ip_address_t v6all = dravn_ip_address_from_bit_count(128, 1);
    EXPECT_EQ(std::string(32, 'f'), hex(v6all));
    dravn_ip_address_t m20 = dravn_ip_address_from_bit_count(20, 0);
    EXPECT_EQ(hex(dravn_ip_address_from_ascii("255.255.240.0")), hex(m20));
    EXPECT_EQ(20, dravn_ip_address_bit_count(&m20));
    // Counts past 128 are held at 128, and a negative count gives the zero v4 mask.
    dravn_ip_address_t held = dravn_ip_address_from_bit_count(200, 1);
    EXPECT_EQ(128, dravn_ip_address_bit_count(&held));
    dravn_ip_address_t none = dravn_ip_address_from_bit_count(-3, 0);
    EXPECT_TRUE(dravn_ip_address_is_zero_v4(&none));

    dravn_ip_address_t zero6 = dravn_ip_address_from_ascii("::");
    dravn_ip_address_t zero4 = dravn_ip_address_from_ascii("0.0.0.0");
    dravn_ip_address_t host = dravn_ip_address_from_ascii("10.1.1.5");
    EXPECT_TRUE(dravn_ip_address_is_zero(&zero6));
    EXPECT_FALSE(dravn_ip_address_is_zero_v4(&zero6));
    EXPECT_FALSE(dravn_ip_address_is_zero(&zero4));
    EXPECT_TRUE(dravn_ip_address_is_zero_v4(&zero4));
    EXPECT_FALSE(dravn_ip_address_is_zero_v4(&host));
    // Clearing turns a host address into the all-zero value.
    dravn_ip_address_clear(&host);
    EXPECT_TRUE(dravn_ip_address_is_zero(&host));
}

TEST(DravnUtil, TagsHaveNamesAndUnknownOnesTheirNumber) {
    // Known tags give their names, tag 0 gives "none", and an unknown tag gives tag_ followed by
    // its number.
    EXPECT_STREQ("result", dravn_tag_text(2900));
    EXPECT_STREQ("system_information", dravn_tag_text(2929));
    EXPECT_STREQ("hypervisor_admin_network", dravn_tag_text(9947));
    EXPECT_STREQ("none", dravn_tag_text(0));
    EXPECT_STREQ("tag_123456", dravn_tag_text(123456));
}

TEST(DravnTestSwitch, TheNthCallFailsAndNothingElseHappens) {
    // A call name the switch does not know, a call count of 0 and an error code of 0 are each
    // refused.
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravn_test_fail_call("dravnmsg_no_such_call", 1, 5));
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravn_test_fail_call("dravnmsg_send", 0, 5));
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravn_test_fail_call("dravnmsg_send", 1, 0));

    // The third of eleven counters fails: exactly the two before it are in.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_set_uquad_item", 3, 0x01020099));
    Msg msg;
    dravn_error_t st = DRAVN_OK;
    int i = 0;
    // i is incremented after the failing call too, so it ends at 3 once the third call returns the
    // set code and stops the loop.
    for (; i < 11 && st == DRAVN_OK; ++i) {
        st = dravnmsg_set_uquad_item(msg.p(), 28 + i, 100 + i);
    }
    EXPECT_EQ(0x01020099u, st);
    EXPECT_EQ(3, i);
    DravnItems got;
    ASSERT_TRUE(HalSim::dravnRead(msg.p(), got));
    // Only the two calls before the failure left items in the message.
    EXPECT_EQ((DravnItems{DravnItem::uquad(28, 100), DravnItem::uquad(29, 101)}), got);
    // Used up: the fourth call works.
    Msg more;
    EXPECT_EQ(DRAVN_OK, dravnmsg_set_uquad_item(more.p(), 28, 1));

    // A failing wake leaves a record that sleep releases; a failing receive
    // reads nothing.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_wake", 1, 0x44));
    dravnmsg_t m;
    // wake returns the set code, yet the record must still be put to sleep.
    EXPECT_EQ(0x44u, dravnmsg_wake(&m));
    dravnmsg_sleep(&m);
    Pair pair;
    ASSERT_EQ(DRAVN_OK, dravnmsg_send(more.p(), pair.fd[1]));
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_receive", 1, 0x45));
    Msg in;
    // The failed receive takes nothing from the socket. The message stays empty, and the next
    // receive still gets the frame whose first tag is 28.
    EXPECT_EQ(0x45u, dravnmsg_receive(in.p(), pair.fd[0]));
    EXPECT_EQ(0u, dravnmsg_next_tag(in.p()));
    EXPECT_EQ(DRAVN_OK, dravnmsg_receive(in.p(), pair.fd[0]));
    EXPECT_EQ(28u, dravnmsg_next_tag(in.p()));

    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 2, 0x46));
    // Reset drops the pending failure of the second send, so both later sends succeed.
    dravn_test_reset();
    EXPECT_EQ(DRAVN_OK, dravnmsg_send(more.p(), pair.fd[1]));
    EXPECT_EQ(DRAVN_OK, dravnmsg_send(more.p(), pair.fd[1]));
}

}  // namespace
