/*
 * Checks the socket address type on three text forms: local paths, TCP and UDP with dotted address
 * and port. It covers parsing into a type, text and wildcard flag, conversion to and from native
 * socket structures, equality, wildcard setup, copying and the single log line each failure
 * writes. Log lines are captured through a named logger and matched by substring. Most checks set
 * a known good address first, so a failed call can be seen to keep or clear state.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LogCapture.h"
#include "msg/HalSocketAddress_.h"

namespace {

typedef HalSocketAddress_ A;

struct ParseCase {
    char const* text;
    bool ok;
    A::AddressType_ type;  // type after the call, also after a failure
    char const* realName;  // text form after success
    bool wildcard;
    char const* logPart;  // the one line a failure logs
};

TEST(HalSocketAddress, ParsesEveryTextForm) {
    ParseCase const cases[] = {
        {"local://", true, A::LOCAL, "local://", true, nullptr},
        {"local://?", true, A::LOCAL, "local://?", false, nullptr},
        {"local:///var/run/x.sock", true, A::LOCAL, "local:///var/run/x.sock", false, nullptr},
        {"local://rel/path", true, A::LOCAL, "local://rel/path", false, nullptr},
        {"inettcp://", true, A::INET_TCP, "inettcp://0.0.0.0:0", true, nullptr},
        {"inetudp://", true, A::INET_UDP, "inetudp://0.0.0.0:0", true, nullptr},
        {"inettcp://10.1.2.3:80", true, A::INET_TCP, "inettcp://10.1.2.3:80", false, nullptr},
        {"inetudp://10.1.2.3:80", true, A::INET_UDP, "inetudp://10.1.2.3:80", false, nullptr},
        {"inettcp://0.0.0.0:5000", true, A::INET_TCP, "inettcp://0.0.0.0:5000", false, nullptr},
        {"inettcp://0.0.0.0:0", true, A::INET_TCP, "inettcp://0.0.0.0:0", true, nullptr},
        {"inettcp://10.1.2.3:0", true, A::INET_TCP, "inettcp://10.1.2.3:0", false, nullptr},
        {"inettcp://10.1.2.3:70000", true, A::INET_TCP, "inettcp://10.1.2.3:4464", false, nullptr},
        {"inettcp://10.1.2.3:12ab", true, A::INET_TCP, "inettcp://10.1.2.3:12", false, nullptr},
        {"inettcp://10.1.2.3:x", true, A::INET_TCP, "inettcp://10.1.2.3:0", false, nullptr},
        {"inettcp://010.1.2.3:08", true, A::INET_TCP, "inettcp://8.1.2.3:8", false, nullptr},
        {"inettcp://?", false, A::INET_TCP, nullptr, true, "setRealName(inettcp://?) invalid port"},
        {"inetudp://?", false, A::INET_UDP, nullptr, true, "setRealName(inetudp://?) invalid port"},
        {"inettcp://10.1.2.3", false, A::INET_TCP, nullptr, true, "invalid port"},
        {"inettcp://10.1.2.3:", false, A::INET_TCP, nullptr, true, "invalid port"},
        {"inettcp://1.2.3:80", false, A::INET_TCP, nullptr, true, "invalid address length 5"},
        {"inettcp://100.100.100.1000:80", false, A::INET_TCP, nullptr, true, "invalid address length 16"},
        {"inettcp://abcdefgh:80", false, A::INET_TCP, nullptr, true,
         "setRealName(inettcp://abcdefgh:80) invalid address"},
        {"INETTCP://10.1.2.3:80", false, A::UNSPECIFIED, nullptr, true, "invalid type"},
        {"inetxxx://10.1.2.3:80", false, A::UNSPECIFIED, nullptr, true, "invalid type"},
        {"tcp://10.1.2.3:80", false, A::UNSPECIFIED, nullptr, true, "invalid type"},
        {"local:/abcdefghij", false, A::UNSPECIFIED, nullptr, true,
         "setRealName(local:/abcdefghij) invalid type"},
        {"local:/", false, A::UNSPECIFIED, nullptr, true, "invalid type"},
        {"", false, A::UNSPECIFIED, nullptr, true, "invalid type"},
    };
    // Each case starts from a successful local address, which logs nothing. The capture therefore
    // holds only what the tested call writes.
    for (ParseCase const& c : cases) {
        SCOPED_TRACE(c.text);
        HalTest::LogCapture log("talvo_tessl");
        A a;
        ASSERT_TRUE(a.setRealName("local://previous"));
        EXPECT_EQ(c.ok, a.setRealName(c.text));
        EXPECT_EQ(c.type, a.getType());
        EXPECT_EQ(c.wildcard, a.isWildcard());
        if (c.ok) {
            EXPECT_EQ(c.realName, a.getRealName());
            EXPECT_TRUE(log.lines().empty()) << log.text();
        } else {
            // A failed parse keeps the old text but cannot be used natively.
            EXPECT_EQ("local://previous", a.getRealName());
            EXPECT_EQ(0u, a.getNativeLength());
            EXPECT_TRUE(log.oneLineWith(c.logPart)) << log.text();
        }
    }
}

// A null text returns false and logs one line. The earlier TCP type, native length 16 and port 80
// all survive.
TEST(HalSocketAddress, NullTextChangesNothing) {
    HalTest::LogCapture log("talvo_tessl");
    A a;
    ASSERT_TRUE(a.setRealName("inettcp://10.1.2.3:80"));
    EXPECT_FALSE(a.setRealName(nullptr));
    EXPECT_TRUE(log.oneLineWith("HalSocketAddress_::setRealName() null p_name"));
    EXPECT_EQ(A::INET_TCP, a.getType());
    EXPECT_EQ(16u, a.getNativeLength());
    EXPECT_EQ(80, a.getInetPort());
}

// The native length of 110 is the size of a Linux sockaddr_un, so the path holds at most 107
// characters plus its terminator. Byte 110 still holding the 0xAA fill shows fillInNative writes
// no further.
TEST(HalSocketAddress, LongLocalPathIsCutTo107Bytes) {
    std::string path(200, 'p');
    A a;
    ASSERT_TRUE(a.setRealName(("local://" + path).c_str()));
    EXPECT_EQ("local://" + path.substr(0, 107), a.getRealName());
    EXPECT_EQ(110u, a.getNativeLength());
    HalSockNativeAddr_ n;
    std::memset(&n, 0xAA, sizeof(n));
    ASSERT_TRUE(a.fillInNative(&n));
    EXPECT_EQ(AF_UNIX, n.un.sun_family);
    EXPECT_EQ(107u, strnlen(n.un.sun_path, sizeof(n.un.sun_path)));
    // Only the native length is written.
    EXPECT_EQ(0xAA, n.bytes[110]);
}

// The bool passed to extractFromNative chooses UDP when true. isEqual compares the type as well,
// so the UDP read-back no longer equals the TCP original.
TEST(HalSocketAddress, NativeFormRoundTrips) {
    A tcp;
    ASSERT_TRUE(tcp.setRealName("inettcp://192.168.7.9:6500"));
    HalSockNativeAddr_ n;
    ASSERT_TRUE(tcp.fillInNative(&n));
    EXPECT_EQ(AF_INET, n.in.sin_family);
    EXPECT_EQ(htons(6500), n.in.sin_port);
    EXPECT_EQ(inet_addr("192.168.7.9"), n.in.sin_addr.s_addr);

    A back;
    ASSERT_TRUE(back.extractFromNative(&n.in, false));
    EXPECT_TRUE(back.isEqual(tcp));
    EXPECT_EQ("inettcp://192.168.7.9:6500", back.getRealName());
    ASSERT_TRUE(back.extractFromNative(&n.in, true));
    EXPECT_EQ("inetudp://192.168.7.9:6500", back.getRealName());
    EXPECT_FALSE(back.isEqual(tcp));

    A local;
    ASSERT_TRUE(local.setRealName("local:///tmp/a"));
    ASSERT_TRUE(local.fillInNative(&n));
    A localBack;
    ASSERT_TRUE(localBack.extractFromNative(&n.un));
    EXPECT_TRUE(localBack.isEqual(local));
    EXPECT_EQ("local:///tmp/a", localBack.getRealName());
}

// Two addresses are equal only when type, address and port all match.
TEST(HalSocketAddress, EqualityAndWildcards) {
    A tcp, udp, tcp2, other;
    ASSERT_TRUE(tcp.setRealName("inettcp://10.1.2.3:80"));
    ASSERT_TRUE(udp.setRealName("inetudp://10.1.2.3:80"));
    ASSERT_TRUE(tcp2.setRealName("inettcp://10.1.2.3:80"));
    ASSERT_TRUE(other.setRealName("inettcp://10.1.2.3:81"));
    EXPECT_TRUE(tcp.isEqual(tcp2));
    EXPECT_FALSE(tcp.isEqual(udp));
    EXPECT_FALSE(tcp.isEqual(other));

    // Unset addresses equal nothing, not even each other or themselves.
    A unset1, unset2;
    EXPECT_FALSE(unset1.isEqual(unset2));
    EXPECT_FALSE(unset1.isEqual(unset1));
    unset2.initializeAsWildcard(A::UNSPECIFIED);
    EXPECT_FALSE(unset1.isEqual(unset2));
    EXPECT_TRUE(unset1.isWildcard());

    // Wildcard setup replaces the earlier TCP address entirely. The native length follows the
    // type: 110 for local, 16 for inet and 0 for unspecified.
    struct {
        A::AddressType_ type;
        char const* text;
        unsigned nativeLength;
    } const wild[] = {{A::LOCAL, "local://?", 110},
                      {A::INET_TCP, "inettcp://?", 16},
                      {A::INET_UDP, "inetudp://?", 16},
                      {A::UNSPECIFIED, "", 0}};
    for (auto const& w : wild) {
        A a;
        ASSERT_TRUE(a.setRealName("inettcp://10.1.2.3:80"));
        EXPECT_TRUE(a.initializeAsWildcard(w.type));
        EXPECT_EQ(w.type, a.getType());
        EXPECT_EQ(w.text, a.getRealName());
        EXPECT_EQ(w.nativeLength, a.getNativeLength());
        EXPECT_TRUE(a.isWildcard());
    }
    // The wildcard texts are output only: read back they name no wildcard.
    A readBack;
    EXPECT_TRUE(readBack.setRealName("local://?"));
    EXPECT_FALSE(readBack.isWildcard());
}

// The copy keeps its own text and type after the source is reassigned, and its reference count
// starts at 0.
TEST(HalSocketAddress, CopiesAreIndependent) {
    A a;
    ASSERT_TRUE(a.setRealName("inettcp://10.1.2.3:80"));
    A b = a;
    ASSERT_TRUE(a.setRealName("local:///tmp/z"));
    EXPECT_EQ("inettcp://10.1.2.3:80", b.getRealName());
    EXPECT_EQ(A::INET_TCP, b.getType());
    EXPECT_EQ(0, b.getRefCount());
}

// Addresses from failed parses have native size 0, so fillInNative logs the size it expected. An
// unknown scheme leaves type 0. The null-pointer calls and updateRealName on an unset address each
// log exactly one line, in call order, and leave the type UNSPECIFIED.
TEST(HalSocketAddress, NativeFailuresAreReported) {
    struct {
        char const* text;
        char const* logPart;
    } const cases[] = {
        {"inettcp://1.2.3:80", "fillInNative(INET_TCP) wrong native size 0. Expecting 16"},
        {"inetudp://10.1.2.3", "fillInNative(INET_UDP) wrong native size 0. Expecting 16"},
        {"bogus://whatever", "fillInNative() unknown type 0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        A a;
        a.setRealName(c.text);
        HalTest::LogCapture log("talvo_tessl");
        HalSockNativeAddr_ n;
        EXPECT_FALSE(a.fillInNative(&n));
        EXPECT_TRUE(log.oneLineWith(c.logPart)) << log.text();
    }
    HalTest::LogCapture log("talvo_tessl");
    A a;
    EXPECT_FALSE(a.fillInNative(nullptr));
    EXPECT_FALSE(a.extractFromNative(static_cast<HalSockNativeAddrUn_ const*>(nullptr)));
    EXPECT_FALSE(a.extractFromNative(static_cast<HalSockNativeAddrIn_ const*>(nullptr), false));
    EXPECT_FALSE(a.updateRealName());
    auto lines = log.lines();
    ASSERT_EQ(4u, lines.size()) << log.text();
    EXPECT_NE(std::string::npos, lines[0].find("fillInNative() null p_addr"));
    EXPECT_NE(std::string::npos, lines[1].find("extractFromNative() null p_udsAddr"));
    EXPECT_NE(std::string::npos, lines[2].find("extractFromNative() null p_inetAddr"));
    EXPECT_NE(std::string::npos, lines[3].find("updateRealName() invalid type 0"));
    EXPECT_EQ(A::UNSPECIFIED, a.getType());
}

}  // namespace
