// The bytes on the wire: one nested message against a file written by hand,
// a decoder written here from the format's description reading the
// library's frames, and a receive that refuses whatever is not one whole
// valid frame without crashing, leaking or losing step with the stream.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "DravnTestKit.h"
#include "Eventually.h"
#include "GoldenFile.h"
#include "TestFiles.h"
#include "base/TimeSource.h"

namespace {

using namespace DravnTest;
typedef std::vector<uint8_t> Bytes;

// The decoder of the format description, independent of the library.
struct Hand {
    // Keeps only a reference, so the bytes must outlive the decoder; the temporaries passed in by
    // the tests last to the end of their statement.
    explicit Hand(const Bytes& b) : bytes(b) {}
    const Bytes& bytes;

    // Reads n bytes at an offset as a big-endian number, throwing rather than reading beyond the
    // frame; bytes 00 00 01 02 give 258.
    uint32_t be(std::size_t at, int n) const {
        if (at + n > bytes.size()) {
            throw std::runtime_error("read past the frame");
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | bytes[at + i];
        }
        return v;
    }

    // Each item has a 4-byte tag, a 1-byte type and a 4-byte length, with its value starting at
    // at+9; the next item follows that value. A length reaching past end throws. Structures
    // recurse over their value. Arrays carry an element tag and an element count in their first 8
    // bytes, then their elements, whose number must equal the count.
    DravnItems items(std::size_t at, std::size_t end, uint32_t elements = 0, bool array = false) const {
        DravnItems out;
        while (at < end) {
            DravnItem it;
            it.tag = be(at, 4);
            it.type = bytes.at(at + 4);
            uint32_t len = be(at + 5, 4);
            std::size_t v = at + 9;
            if (v + len > end) {
                throw std::runtime_error("item past its level");
            }
            switch (it.type) {
            case DRAVN_TYPE_BYTE:
            case DRAVN_TYPE_UWORD:
            case DRAVN_TYPE_ULONG:
            case DRAVN_TYPE_LONG:
            case DRAVN_TYPE_TAG:
                // Integer kinds take their width from the length, so a byte item has length 1 and
                // a ulong length 4.
                it.number = be(v, static_cast<int>(len));
                break;
            case DRAVN_TYPE_UQUAD:
                // A quad is two big-endian halves, high half first.
                it.number = (static_cast<uint64_t>(be(v, 4)) << 32) | be(v + 4, 4);
                break;
            case DRAVN_TYPE_STRING:
                it.text.assign(bytes.begin() + v, bytes.begin() + v + len);
                break;
            case DRAVN_TYPE_MAC:
                std::copy(bytes.begin() + v, bytes.begin() + v + 6, it.mac.begin());
                break;
            case DRAVN_TYPE_IP:
                // An address takes 20 bytes: 16 address bytes, a 2-byte route domain, the prefix
                // length and a spare byte.
                std::copy(bytes.begin() + v, bytes.begin() + v + 16, it.ip.addr);
                it.ip.route_domain = static_cast<uint16_t>(be(v + 16, 2));
                it.ip.prefix_len = bytes.at(v + 18);
                it.ip.spare = bytes.at(v + 19);
                break;
            case DRAVN_TYPE_STRUCT:
                it.items = items(v, v + len);
                break;
            case DRAVN_TYPE_ARRAY:
                it.elemTag = be(v, 4);
                it.items = items(v + 8, v + len, be(v + 4, 4), true);
                break;
            default:
                throw std::runtime_error("unknown type");
            }
            out.push_back(it);
            at = v + len;
        }
        if (array && out.size() != elements) {
            throw std::runtime_error("array count differs from its elements");
        }
        return out;
    }

    // Head fields, then the body's items.
    DravnItems frame(uint32_t& ident, uint32_t& kind) const {
        // The first 4 bytes count the rest of the frame, so a 96-byte frame starts with 92. A
        // 2-byte marker and version 1 follow. The kind is at byte 7, the ident at bytes 8 to 11,
        // and the items start at byte 16.
        if (be(0, 4) + 4 != bytes.size() || be(4, 2) != 0x4456 || bytes.at(6) != 1) {
            throw std::runtime_error("bad frame head");
        }
        kind = bytes.at(7);
        ident = be(8, 4);
        return items(16, bytes.size());
    }
};

// Reads a hex dump. Text from '#' to the end of a line is a comment, any other non-hex character
// is ignored, and digits pair up into bytes, with a last unpaired digit dropped.
Bytes hexFile(const std::string& path) {
    Bytes out;
    std::string text = HalTest::readFile(path);
    std::string digits;
    bool comment = false;
    for (char ch : text) {
        comment = ch == '#' ? true : (ch == '\n' ? false : comment);
        if (!comment && std::isxdigit(static_cast<unsigned char>(ch))) {
            digits += ch;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Copies the library's encoded frame out of the message so tests can compare and alter it.
Bytes frameOf(dravnmsg_t* m) {
    const unsigned char* b = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DRAVN_OK, dravnmsg_frame(m, &b, &n));
    return Bytes(b, b + n);
}

TEST(DravnWire, ANestedMessageIsTheBytesWrittenByHand) {
    Msg msg;
    dravnmsg_t* m = msg.p();
    // The ident is set before building so that it appears in the frame head.
    m->ident = 0x01020304;
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_item(m, 2911));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_item(m, 679));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_string_item(m, 8701, "K88"));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_uword_item(m, 5070, 3));
    // count_element is called once, before the single structure element is written, and the closes
    // then run innermost first.
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_array_item(m, 4918, 4912));
    ASSERT_EQ(DRAVN_OK, dravnmsg_count_element(m));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_structure_data(m, 4912));
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_ulong_item(m, 5, 7));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 4912));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_array_item(m, 4918));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 679));
    ASSERT_EQ(DRAVN_OK, dravnmsg_close_structure_item(m, 2911));
    Bytes golden = hexFile(HalTest::goldenPath(__FILE__, "nested_message.hex"));
    // The size is checked first, so a short or missing golden file fails plainly instead of as a
    // long byte diff.
    ASSERT_EQ(96u, golden.size());
    EXPECT_EQ(golden, frameOf(m));

    // The hand decoder reads the file as the library reads the bytes.
    uint32_t ident = 0, kind = 0;
    // Decoding the golden bytes both by hand and through the library, then comparing the trees,
    // checks that the two readers agree and not only the writer.
    DravnItems byHand = Hand(golden).frame(ident, kind);
    EXPECT_EQ(0x01020304u, ident);
    EXPECT_EQ(1u, kind);
    Msg loaded;
    ASSERT_EQ(DRAVN_OK, dravnmsg_load_frame(loaded.p(), golden.data(), golden.size()));
    DravnItems byLibrary;
    ASSERT_TRUE(HalSim::dravnRead(loaded.p(), byLibrary));
    EXPECT_EQ(byHand, byLibrary);
}

TEST(DravnWire, TheHandDecoderReadsEveryKindTheLibraryWrites) {
    Msg msg;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(msg.p(), everyKind()));
    uint32_t ident = 0, kind = 0;
    // Any item the library wrote in a layout the hand decoder does not expect would throw or
    // compare unequal here.
    DravnItems got = Hand(frameOf(msg.p())).frame(ident, kind);
    EXPECT_EQ(msg.m.ident, ident);
    EXPECT_EQ(everyKind(), got) << HalSim::dravnText(got);
}

TEST(DravnWire, EveryCutOfAFrameFailsTheReceive) {
    Msg msg;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(msg.p(), everyKind()));
    Bytes frame = frameOf(msg.p());
    // Each prefix, from 0 bytes up to one byte short of the frame, is sent and the writer closed.
    // The receive then meets end of stream inside the frame and must report CLOSED with an empty
    // message.
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
        Pair pair;
        pair.write(Bytes(frame.begin(), frame.begin() + cut));
        pair.closeEnd(1);
        Msg in;
        EXPECT_EQ(DRAVN_E_CLOSED, dravnmsg_receive(in.p(), pair.fd[0])) << cut;
        EXPECT_EQ(0u, dravnmsg_next_tag(in.p())) << cut;
    }
}

TEST(DravnWire, FramesThatAreNotWholeAndValidAreRefusedAndTheStreamGoesOn) {
    Msg msg;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(msg.p(), {DravnItem::structure(2911, {DravnItem::ulong(3, 3)}),
                                                      DravnItem::ulongArray(25, 5, {1, 2})}));
    const Bytes good = frameOf(msg.p());
    // Offsets in `good`: 16 the 2911 head, 25 its member 3, 38 the array head.
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> put;
    };
    // Each case patches the good frame and sends it ahead of an untouched copy. Setting 25 + 8,
    // the low byte of member 3's length, to 5 makes that member end at 39, past its structure's
    // end at 38. Setting 16 + 8 to 0x40 makes the structure 64 bytes long.
    const Case inBody[] = {
        {"a structure longer than its frame", 16 + 8, {0x40}},
        {"a member longer than its structure", 25 + 8, {0x05}},
        {"a 32-bit item of 3 bytes", 25 + 8, {0x03}},
        {"an unknown type", 25 + 4, {0x63}},
        {"tag 0", 25, {0, 0, 0, 0}},
        {"an array counting three of two", 38 + 13, {3}},
        {"an array element of another type", 38 + 17 + 4, {DRAVN_TYPE_BYTE}},
    };
    for (const Case& c : inBody) {
        Bytes bad = good;
        std::copy(c.put.begin(), c.put.end(), bad.begin() + c.at);
        Pair pair;
        pair.write(bad);
        pair.write(good);
        Msg in;
        EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_receive(in.p(), pair.fd[0])) << c.what;
        EXPECT_EQ(0u, dravnmsg_next_tag(in.p())) << c.what;
        Msg next;
        // Refusing a bad body still consumes the whole bad frame, so the next receive reads the
        // good frame with its ident.
        EXPECT_EQ(DRAVN_OK, dravnmsg_receive(next.p(), pair.fd[0])) << c.what;
        EXPECT_EQ(msg.m.ident, next.m.ident) << c.what;
    }
    // Head cases break the length, marker, version or kind. 0x00100000 asks for a 1 MiB frame, and
    // 11 covers 15 bytes, one short of the 16-byte head. Both receive and load_frame must refuse
    // each one.
    const Case inHead[] = {
        {"garbage", 0, {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!'}},
        {"another version", 6, {2}},
        {"an unknown kind", 7, {9}},
        {"a length beyond the largest frame", 0, {0x00, 0x10, 0x00, 0x00}},
        {"a length shorter than the head", 0, {0, 0, 0, 11}},
    };
    for (const Case& c : inHead) {
        Bytes bad = good;
        std::copy(c.put.begin(), c.put.end(), bad.begin() + c.at);
        Pair pair;
        pair.write(bad);
        Msg in;
        EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_receive(in.p(), pair.fd[0])) << c.what;
        Msg loaded;
        EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_load_frame(loaded.p(), bad.data(), bad.size())) << c.what;
    }
    Msg in;
    // load_frame also needs the buffer to be exactly as long as its length field says, so one byte
    // short or one byte over is refused.
    EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_load_frame(in.p(), good.data(), good.size() - 1));
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(DRAVN_E_FRAME, dravnmsg_load_frame(in.p(), longer.data(), longer.size()));
}

TEST(DravnWire, AFrameCutByTheWaitIsFinishedByTheNextReceive) {
    // The fake clock lets the wait elapse without real time. The poll below advances it 100 ms at
    // a time until the receive on its own thread returns.
    Hal::Time::ScopedFakeSource clock;
    Msg msg;
    ASSERT_EQ(DRAVN_OK, HalSim::dravnBuild(msg.p(), everyKind()));
    Bytes frame = frameOf(msg.p());
    Pair pair;
    // Only the first 30 bytes are sent, so the receive is left waiting for the rest.
    pair.write(Bytes(frame.begin(), frame.begin() + 30));
    Msg in;
    auto first = std::async(std::launch::async, [&] { return dravnmsg_receive(in.p(), pair.fd[0]); });
    Hal::Time::Duration start = Hal::Time::now();
    ASSERT_TRUE(HalTest::eventually([&] {
        if (first.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            return true;
        }
        clock.advance(std::chrono::milliseconds(100));
        return false;
    }));
    EXPECT_EQ(DRAVN_E_TIMEOUT, first.get());
    // At least DRAVN_RECEIVE_WAIT_MS of fake time has passed before the timeout.
    EXPECT_GE(Hal::Time::now() - start, std::chrono::milliseconds(DRAVN_RECEIVE_WAIT_MS));

    pair.write(Bytes(frame.begin() + 30, frame.end()));
    // Receiving into the same record finishes the frame whose first 30 bytes were already read,
    // and the whole tree comes back.
    ASSERT_EQ(DRAVN_OK, dravnmsg_receive(in.p(), pair.fd[0]));
    DravnItems got;
    ASSERT_TRUE(HalSim::dravnRead(in.p(), got));
    EXPECT_EQ(everyKind(), got);
}

TEST(DravnWire, SendingToAPeerThatHasGoneFailsWithoutASignal) {
    Pair pair;
    pair.closeEnd(0);
    Msg msg;
    ASSERT_EQ(DRAVN_OK, dravnmsg_set_ulong_item(msg.p(), 1, 1));
    // SIGPIPE keeps its default action here: a raised one would end the test.
    EXPECT_EQ(DRAVN_E_CLOSED, dravnmsg_send(msg.p(), pair.fd[1]));
    // A negative descriptor is refused as an argument error by both send and receive.
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravnmsg_send(msg.p(), -1));
    EXPECT_EQ(DRAVN_E_ARGUMENT, dravnmsg_receive(msg.p(), -1));
}

}  // namespace
