/*
 * Tests of norvcpp::IpAddr parsing, printing, masks, netmask lengths and route domains, and of
 * norvutil::StringUtil::split. Most cases are tables of input and expected output.
 */
#include <gtest/gtest.h>

#include "norv/IpAddr.h"
#include "norv/StringUtil.h"

namespace {

TEST(IpAddr, ParsesAndPrintsTable) {
    struct {
        char const* in;
        bool ok;
        char const* plain;
        char const* withPrefix;
        bool v4;
    } const cases[] = {
        {"10.1.2.3", true, "10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3/24", true, "10.1.2.3", "10.1.2.3/24", true},
        {"fe80::1/64", true, "fe80::1", "fe80::1/64", false},
        {"10.1.2.3/33", false, "", "", true},
        {"10.1.2", false, "", "", true},
        {"host.example", false, "", "", true},
        {"10.0.0.1/x", false, "", "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        norvcpp::IpAddr a;
        ASSERT_EQ(c.ok, a.from_string(c.in));
        if (!c.ok) {
            EXPECT_TRUE(a.isUnspecified());
            continue;
        }
        EXPECT_EQ(c.plain, a.to_string(0, 0));
        EXPECT_EQ(c.withPrefix, a.to_string(1, 0));
        EXPECT_EQ(c.v4, a.isV4());
    }
}

TEST(IpAddr, MaskAndEquality) {
    norvcpp::IpAddr a, m, net;
    ASSERT_TRUE(a.from_string("192.168.7.130"));
    m.create_mask(25, true);
    EXPECT_EQ("255.255.255.128", m.to_string(0, 0));
    net.apply_netmask(a, m);
    EXPECT_EQ("192.168.7.128", net.to_string(0, 0));
    EXPECT_TRUE(net.isV4());
    norvcpp::IpAddr b;
    ASSERT_TRUE(b.from_string("192.168.7.130"));
    EXPECT_EQ(a, b);
    // The route domain takes part in equality, and it is printed after a percent sign when
    // to_string's second argument is set.
    b.setRouteDomain(2);
    EXPECT_NE(a, b);
    EXPECT_EQ("192.168.7.130%2", b.to_string(0, 1));
    // With false the mask is IPv6: 65 bits are four full groups plus the top bit of the fifth.
    m.create_mask(65, false);
    EXPECT_EQ("ffff:ffff:ffff:ffff:8000::", m.to_string(0, 0));
}

TEST(IpAddr, NetmaskLengthTable) {
    const struct {
        const char* mask;
        int len;
    } cases[] = {
        {"255.255.255.0", 24}, {"255.255.0.0", 16},   {"0.0.0.0", 0},     {"255.255.255.255", 32},
        {"255.255.240.0", 20}, {"255.0.255.0", -1},   {"0.255.255.255", -1}, {"ffff:ffff::", 32},
        {"::", 0},             {"ffff::ffff", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        norvcpp::IpAddr m;
        ASSERT_TRUE(m.from_string(c.mask));
        // Non-contiguous masks give -1.
        EXPECT_EQ(c.len, m.netmask_len());
    }
    // The optional status is set to 0 on success and -1 on failure, and it may be nullptr.
    int status = 7;
    norvcpp::IpAddr a;
    EXPECT_TRUE(a.from_string("0.0.0.0", &status));
    EXPECT_EQ(0, status);
    EXPECT_FALSE(a.from_string("300.1.1.1", &status));
    EXPECT_EQ(-1, status);
    EXPECT_TRUE(a.from_string("10.1.1.1", nullptr));
}

TEST(StringUtil, SplitTable) {
    using V = std::vector<std::string>;
    // A limit of 0 splits at every separator, while a limit of 2 keeps the rest whole in the last
    // part. Empty input yields one empty field, and a trailing separator yields a trailing empty
    // field.
    EXPECT_EQ((V{"a", "b", "", "c"}), norvutil::StringUtil::split("a\nb\n\nc", '\n', 0));
    EXPECT_EQ((V{""}), norvutil::StringUtil::split("", '\n', 0));
    EXPECT_EQ((V{"a", "b=c=d"}), norvutil::StringUtil::split("a=b=c=d", '=', 2));
    EXPECT_EQ((V{"x", ""}), norvutil::StringUtil::split("x\n", '\n', 0));
}

}  // namespace
