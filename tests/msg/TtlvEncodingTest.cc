/*
 * Checks how HalMessageBinary_ writes messages. It covers the exact bytes of a worked example and
 * their round trip, sub-elements written in tag order, and how serialize sizes the buffer it
 * makes. It also covers the single log line each refusal leaves, reuse of a received buffer when
 * forwarding, the argument checks of the static record functions, and the text from print.
 * serialize returns the byte count written and 0 on every failure shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TtlvBytes.h"
#include "msg/HalMessageBinary_.h"

using namespace TtlvBytes;

namespace {

// The message B <- A, time-to-live 3, empty schema, element 19 holding uint 7
// under tag 40 and uint 38 under tag 42, as it travels.
const Bytes kExample = {
    0x00, 0x01, 0x00, 0x03, 0x00, 0x02, 0x42, 0x00,                          // destination
    0x00, 0x02, 0x00, 0x03, 0x00, 0x02, 0x41, 0x00,                          // source
    0x00, 0x03, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03,              // time-to-live
    0x00, 0x04, 0x00, 0x03, 0x00, 0x01, 0x00,                                // schema
    0x00, 0x13, 0x00, 0x00, 0x00, 0x26,                                      // element 19
    0x00, 0x00, 0x00, 0x01, 0x00, 0x20,                                      // its complex value
    0x00, 0x28, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04,  // 40
    0x00, 0x00, 0x00, 0x07,                                                  //
    0x00, 0x2A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x04,  // 42
    0x00, 0x00, 0x00, 0x26,                                                  //
};

class TtlvEncodingTest : public ::testing::Test {
protected:
    // Each test starts from an empty message and an empty capture.
    TtlvEncodingTest() : m_sp_message(new HalMessageBinary_()), m_log("talvo_tessl") {}

    // Fills the message kExample describes. The time-to-live stays at its default of 3 and the
    // schema stays empty, as the header bytes expect.
    void fillExample(HalMessageBinary_& m) {
        m.setDestination("B");
        m.setSource("A");
        SP_TesslElement_ sp_payload = m.createElement(19);
        // Added out of order on purpose: the encoder must sort.
        sp_payload->setSubElementValue(42, 38u);
        sp_payload->setSubElementValue(40, 7u);
        m.setPayload(sp_payload);
    }

    // A message with empty texts whose maximum encoded size is `size`,
    // made of byte-string elements.
    SP_HalMessageBinary_ messageOfSize(unsigned int size) {
        // Empty names and schema each take a 6-byte record header plus a NUL (7 bytes), and the
        // time-to-live takes 6 plus 4: 7 + 7 + 10 + 7 = 31.
        const unsigned int fixed = 31;  // header records with empty texts
        SP_HalMessageBinary_ sp(new HalMessageBinary_());
        // What is left for the payload element; for 47 this is 16.
        unsigned int payload = size - fixed;
        std::vector<unsigned char> bytes(9400, 0x5a);
        // One element costs 12 record bytes (6 for its own record, 6 for its value record), so up
        // to 12 + 9400 fits in one byte-string element. For example, 47 gives a 4-byte value.
        if (payload <= 12 + 9400) {
            SP_TesslElement_ sp_element = sp->createElement(1);
            sp_element->setValue(bytes.data(), payload - 12);
            sp->setPayload(sp_element);
            return sp;
        }
        // Larger sizes use a parent element, itself 12 record bytes, with children of at most 9400
        // value bytes each.
        SP_TesslElement_ sp_parent = sp->createElement(1);
        unsigned int left = payload - 12;
        while (left > 0) {
            // Each child needs 12 bytes of records; never leave a rest below that.
            unsigned int value = std::min(9400u, left - 12);
            // A rest of 1 to 11 bytes could not form a child, so this child gives 12 back. For
            // example, left 9420: 9400 would leave 8, so the value drops to 9388 and the last
            // child gets 20 - 12 = 8 value bytes.
            if (left - 12 - value > 0 && left - 12 - value < 12) {
                value -= 12;
            }
            SP_TesslElement_ sp_child = sp->createElement(2);
            sp_child->setValue(bytes.data(), value);
            sp_parent->addSubelements(sp_child);
            left -= 12 + value;
        }
        sp->setPayload(sp_parent);
        // Confirms the built message has exactly the size the case names.
        EXPECT_EQ(size, sp->getMaxSerializationSize());
        return sp;
    }

    SP_HalMessageBinary_ m_sp_message;
    HalTest::LogCapture m_log;
};

TEST_F(TtlvEncodingTest, WorkedExampleEncodesByteForByteAndDecodesToTheSameTree) {
    fillExample(*m_sp_message);
    // 77 is 33 header bytes plus the 44-byte payload.
    EXPECT_EQ(77u, m_sp_message->getMaxSerializationSize());
    libkarst::SP_BasicBuffer_ sp_buffer;
    ASSERT_EQ(77u, m_sp_message->serialize(sp_buffer));
    EXPECT_EQ(kExample, data(sp_buffer));
    // A buffer the message makes keeps at least 256 spare bytes in front and is never smaller than
    // 1024 bytes.
    EXPECT_GE(sp_buffer->getHeaderRoom(), 256u);
    EXPECT_EQ(1024u, sp_buffer->getCapacity());

    SP_HalMessageBinary_ sp_decoded(new HalMessageBinary_());
    ASSERT_EQ(77u, sp_decoded->deserialize(buffer(kExample)));
    EXPECT_STREQ("B", sp_decoded->getDestination());
    EXPECT_STREQ("A", sp_decoded->getSource());
    EXPECT_STREQ("", sp_decoded->getPayloadSchema());
    EXPECT_EQ(3u, sp_decoded->getTimeToLive());
    EXPECT_TRUE(sp_decoded->hasGoodPayload());
    // The raw payload is everything after the 33 header bytes: 77 - 33 = 44.
    EXPECT_EQ(44u, sp_decoded->getRawPayload()->getDataLength());

    SP_TesslElement_ sp_payload = sp_decoded->getPayload();
    ASSERT_TRUE(sp_payload);
    // Decoding the payload consumes the raw buffer.
    EXPECT_TRUE(sp_decoded->getRawPayload().isNull());
    EXPECT_EQ(19u, sp_payload->getTag());
    ASSERT_TRUE(sp_payload->querySubelements(TESSLTAG_ANY));
    std::vector<std::pair<TesslTag_, unsigned int>> seen;
    // getNextSubelement walks the set chosen by querySubelements and returns null after the last
    // one.
    for (SP_TesslElement_ sp = sp_payload->getNextSubelement(); sp; sp = sp_payload->getNextSubelement()) {
        unsigned int v = 0;
        EXPECT_TRUE(sp->getValue(v));
        seen.emplace_back(sp->getTag(), v);
    }
    // Added as 42 then 40, read back in tag order.
    EXPECT_EQ((std::vector<std::pair<TesslTag_, unsigned int>>{{40, 7}, {42, 38}}), seen);

    libkarst::SP_BasicBuffer_ sp_again;
    // Re-encoding the decoded tree gives the same bytes, so decoding keeps everything the encoder
    // writes.
    ASSERT_EQ(77u, sp_decoded->serialize(sp_again));
    EXPECT_EQ(kExample, data(sp_again));
    EXPECT_TRUE(m_log.lines().empty()) << m_log.text();
}

TEST_F(TtlvEncodingTest, EmptyNamesTravelAsSingleNuls) {
    // Nothing but a uint payload is set, so both names and the schema stay empty.
    SP_TesslElement_ sp_payload = m_sp_message->createElement(9);
    sp_payload->setValue(5u);
    m_sp_message->setPayload(sp_payload);
    libkarst::SP_BasicBuffer_ sp_buffer;
    // 47 = 31 header bytes with empty texts plus a 16-byte uint element.
    ASSERT_EQ(47u, m_sp_message->serialize(sp_buffer));
    EXPECT_EQ(cat({header("", "", 3, ""), uintElement(9, 5)}), data(sp_buffer));

    SP_HalMessageBinary_ sp_decoded(new HalMessageBinary_());
    // Stale names are set first to prove deserialize overwrites them.
    sp_decoded->setDestination("old");
    sp_decoded->setSource("old");
    ASSERT_EQ(47u, sp_decoded->deserialize(sp_buffer));
    EXPECT_STREQ("", sp_decoded->getDestination());
    EXPECT_STREQ("", sp_decoded->getSource());
    EXPECT_STREQ("", sp_decoded->getPayloadSchema());
    unsigned int v = 0;
    ASSERT_TRUE(sp_decoded->getPayload());
    EXPECT_TRUE(sp_decoded->getPayload()->getValue(v));
    EXPECT_EQ(5u, v);
}

TEST_F(TtlvEncodingTest, SubElementsEncodeInTagOrderAndEveryValueType) {
    SP_TesslElement_ sp_payload = m_sp_message->createElement(1);
    // Added in the order 9, 2, 5.
    sp_payload->setSubElementValue(9, "hi");
    const unsigned char bytes[] = {0xde, 0xad};
    sp_payload->setSubElementValue(2, bytes, 2);
    sp_payload->setSubElementValue(5, 0x01020304u);
    m_sp_message->setPayload(sp_payload);
    libkarst::SP_BasicBuffer_ sp_buffer;
    ASSERT_NE(0u, m_sp_message->serialize(sp_buffer));
    // Written as 2, 5, 9 with type codes 4 for bytes, 2 for uint and 3 for string.
    Bytes value = cat({element(2, 4, {0xde, 0xad}), uintElement(5, 0x01020304), element(9, 3, text("hi"))});
    EXPECT_EQ(cat({header("", "", 3, ""), element(1, 1, value)}), data(sp_buffer));
}

// Buffer sizing: the maximum size plus 256 spare bytes, at least 1024,
// warned above 9400, refused above 65536.
TEST_F(TtlvEncodingTest, BufferSizeRules) {
    // Each case gives the size messageOfSize builds and the buffer capacity serialize must choose.
    struct Case {
        unsigned int maxSize;
        unsigned int capacity;  // 0: refused
        const char* line;       // null: no line
    } const cases[] = {
        {47, 1024, nullptr},
        {768, 1024, nullptr},
        {769, 1025, nullptr},
        {9144, 9400, nullptr},
        {9145, 9401, "Message ( -> ) size 9145 could be too large for the peer"},
        {65280, 65536, "Message ( -> ) size 65280 could be too large for the peer"},
        {65281, 0, "Message ( -> ) size 65281 exceeds the encoding limit"},
    };
    // 768 + 256 is exactly 1024, while 769 needs 1025. 9144 + 256 = 9400 passes without a line,
    // but 9145 warns. 65280 + 256 = 65536 is the largest buffer built; at 65281 serialize returns
    // 0.
    for (const Case& c : cases) {
        SP_HalMessageBinary_ sp = messageOfSize(c.maxSize);
        m_log.clear();
        libkarst::SP_BasicBuffer_ sp_buffer;
        unsigned int n = sp->serialize(sp_buffer);
        if (c.capacity == 0) {
            EXPECT_EQ(0u, n) << c.maxSize;
        } else {
            EXPECT_EQ(c.maxSize, n);
            ASSERT_TRUE(sp_buffer);
            EXPECT_EQ(c.capacity, sp_buffer->getCapacity()) << c.maxSize;
            // The space the message does not use stays in front as header room, for example 1024 -
            // 47 = 977.
            EXPECT_EQ(c.capacity - c.maxSize, sp_buffer->getHeaderRoom());
        }
        if (c.line == nullptr) {
            EXPECT_TRUE(m_log.lines().empty()) << c.maxSize << ": " << m_log.text();
        } else {
            EXPECT_TRUE(m_log.oneLineWith(c.line)) << c.maxSize << ": " << m_log.text();
        }
    }
}

TEST_F(TtlvEncodingTest, RefusalsLeaveOneLine) {
    // An element that never got a value has type 0, which the element writer refuses.
    SP_TesslElement_ sp_valueless = m_sp_message->createElement(12);
    libkarst::SP_BasicBuffer_ sp_raw = buffer({1, 2, 3, 4, 5, 6});
    std::vector<unsigned char> big(9400, 1);
    // Seven children of 9412 bytes make a content record of 65884 bytes, more than the 65535 a
    // record length field holds. Adding 31 header bytes and the parent's 12 record bytes gives a
    // message of 65927 bytes.
    SP_TesslElement_ sp_huge = m_sp_message->createElement(1);
    for (int i = 0; i < 7; ++i) {
        SP_TesslElement_ sp_child = m_sp_message->createElement(2);
        sp_child->setValue(big.data(), 9400u);
        sp_huge->addSubelements(sp_child);
    }

    // A payload element that fails to encode says why, and the message adds
    // which message failed.
    struct Case {
        const char* name;
        std::function<void(HalMessageBinary_&)> prepare;
        unsigned int givenCapacity;  // 0: the message makes its buffer
        // The lines expected, in the order they must be logged.
        std::vector<std::string> lines;
    } const cases[] = {
        {"no payload", [](HalMessageBinary_&) {}, 0, {"HalMessageBinary_::serialize() null payload"}},
        {"element without value",
         [&](HalMessageBinary_& m) { m.setPayload(sp_valueless); },
         0,
         {"TesslElementBinary_::serialize() invalid type 0 for tag 12",
          "Serialization of Message ( -> ) of 43 bytes failed. Free space 1024"}},
        {"given buffer too small",
         [&](HalMessageBinary_& m) { m.setPayload(sp_valueless); },
         40,
         {"Not enough header space 40. Message ( -> ) needs 43"}},
        {"record longer than its length field",
         [&](HalMessageBinary_& m) { m.setPayload(sp_huge); },
         70000,
         {"HalMessageBinary_::serializeTlvHeader() length 65884 of tag 0 exceeds 65535",
          "Serialization of Message ( -> ) of 65927 bytes failed. Free space 70000"}},
    };
    for (const Case& c : cases) {
        SP_HalMessageBinary_ sp(new HalMessageBinary_());
        c.prepare(*sp);
        libkarst::SP_BasicBuffer_ sp_buffer;
        if (c.givenCapacity > 0) {
            // A supplied buffer is used as it is. The 40-byte one has too little room for the
            // 43-byte message (31 + 12), so that case logs only the size line and nothing from the
            // element writer.
            sp_buffer.reset(new libkarst::BasicBuffer_(c.givenCapacity));
            sp_buffer->setDataArea(c.givenCapacity, 0);
        }
        m_log.clear();
        EXPECT_EQ(0u, sp->serialize(sp_buffer)) << c.name;
        std::vector<std::string> lines = m_log.lines();
        // The count is checked first, so missing or extra lines fail even when the texts match.
        ASSERT_EQ(c.lines.size(), lines.size()) << c.name << ": " << m_log.text();
        for (size_t i = 0; i < lines.size(); ++i) {
            // Each expected text need only appear somewhere in its line.
            EXPECT_NE(std::string::npos, lines[i].find(c.lines[i])) << c.name << ": " << lines[i];
        }
    }
}

TEST_F(TtlvEncodingTest, ForwardingReusesTheReceivedBuffer) {
    libkarst::SP_BasicBuffer_ sp_received = buffer(kExample, 300);
    // The received buffer keeps the whole message, with spare room in front of it.
    ASSERT_EQ(77u, m_sp_message->deserialize(sp_received));
    m_sp_message->setDestination("BB");
    // Only header fields change, so the payload bytes can be sent as received.
    m_sp_message->setTimeToLive(2);

    libkarst::SP_BasicBuffer_ sp_out;
    // One byte more than 77 because "BB" is one character longer than "B".
    ASSERT_EQ(78u, m_sp_message->serialize(sp_out));
    // The same buffer object comes back: the new header went into the room in front of the
    // received payload.
    EXPECT_EQ(sp_received, sp_out) << "the payload was not copied";
    // The first 33 bytes of kExample are the old header; the rest is the untouched payload.
    Bytes expected = cat({header("BB", "A", 2, ""), Bytes(kExample.begin() + 33, kExample.end())});
    EXPECT_EQ(expected, data(sp_out));
    // Serializing hands the raw payload over to the output buffer, so the message no longer holds
    // it.
    EXPECT_TRUE(m_sp_message->getRawPayload().isNull());

    m_log.clear();
    libkarst::SP_BasicBuffer_ sp_second;
    // With the payload handed over, a second serialize has nothing to write.
    EXPECT_EQ(0u, m_sp_message->serialize(sp_second));
    EXPECT_TRUE(m_log.oneLineWith("HalMessageBinary_::serialize() null payload"));

    // Without room in front, the raw payload is copied into a new buffer.
    SP_HalMessageBinary_ sp_tight(new HalMessageBinary_());
    sp_tight->setDestination("B");
    sp_tight->setSource("A");
    // A buffer holding only the 44 payload bytes.
    libkarst::SP_BasicBuffer_ sp_tightBuffer = buffer(Bytes(kExample.begin() + 33, kExample.end()));
    sp_tight->setRawPayload(sp_tightBuffer);
    libkarst::SP_BasicBuffer_ sp_copy;
    ASSERT_EQ(77u, sp_tight->serialize(sp_copy));
    // A new buffer was made because the header could not go in front of these bytes.
    EXPECT_NE(sp_tightBuffer, sp_copy);
    EXPECT_EQ(kExample, data(sp_copy));
    // When the bytes are copied, the message keeps its raw payload.
    EXPECT_TRUE(sp_tight->getRawPayload()) << "the message keeps its payload";
}

TEST_F(TtlvEncodingTest, RecordFunctionsCheckTheirArguments) {
    // Scratch space of 16 bytes for the writers and readers below.
    unsigned char space[16] = {};
    unsigned int tag = 0;
    unsigned int type = 0;
    unsigned int length = 0;
    // Starts non-null so the test can see a failed read reset it.
    const unsigned char* p_value = space;
    // Writers take a pointer to the end of the free space and its size. A record header needs 6
    // bytes, so 5 is refused, and a 12-byte value plus its 6-byte header does not fit in 16.
    struct Case {
        const char* name;
        std::function<unsigned int()> call;
        const char* line;
    } const cases[] = {
        {"header without end", [&] { return HalMessageBinary_::serializeTtlvHeader(nullptr, 6, 1, 2, 3); },
         "HalMessageBinary_::serializeTlvHeader() null p_endOfFreespace"},
        {"header without room", [&] { return HalMessageBinary_::serializeTtlvHeader(space + 5, 5, 1, 2, 3); },
         "HalMessageBinary_::serializeTlvHeader() freespaceSize 5 is too short for TLV header of (1, 2, 3)"},
        {"record without end", [&] { return HalMessageBinary_::serializeTtlv(nullptr, 16, 1, 2, 0, space); },
         "HalMessageBinary_::serializeTlv() null p_endOfFreespace"},
        {"record without value",
         [&] { return HalMessageBinary_::serializeTtlv(space + 16, 16, 1, 2, 0, nullptr); },
         "HalMessageBinary_::serializeTlv() null p_value"},
        {"record without room",
         [&] { return HalMessageBinary_::serializeTtlv(space + 16, 16, 1, 2, 17, space); },
         "HalMessageBinary_::serializeTlv() freespaceSize 16 is too short for data length 17"},
        {"value without room for its header",
         [&] { return HalMessageBinary_::serializeTtlv(space + 16, 16, 1, 2, 12, space); },
         "is too short for TLV header"},
        {"read without bytes",
         [&] { return HalMessageBinary_::deserializeTtlvHeader(nullptr, 6, tag, type, length); },
         "HalMessageBinary_::deserializeTtlvHeader() null p_bytestream"},
        {"read record without bytes",
         [&] { return HalMessageBinary_::deserializeTtlv(nullptr, 6, tag, type, length, p_value); },
         "HalMessageBinary_::deserializeTtlv() null p_bytestream"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(0u, c.call()) << c.name;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << c.name << ": " << m_log.text();
    }
    // Failed reads set tag to 0xFFFFFFFF and the value pointer to null rather than leaving the old
    // values.
    EXPECT_EQ(0xFFFFFFFFu, tag);
    EXPECT_EQ(nullptr, p_value);

    // isValidTtlv needs a 6-byte header and the whole declared value. The 8-byte record passes
    // only when all 8 bytes are given.
    EXPECT_FALSE(HalMessageBinary_::isValidTtlv(nullptr, 6));
    EXPECT_FALSE(HalMessageBinary_::isValidTtlv(space, 5));
    Bytes rec = record(1, 3, {1, 2});
    EXPECT_TRUE(HalMessageBinary_::isValidTtlv(rec.data(), 8));
    EXPECT_FALSE(HalMessageBinary_::isValidTtlv(rec.data(), 7));
    m_log.clear();
    EXPECT_TRUE(m_log.lines().empty()) << "isValidTtlv never logs";
}

TEST_F(TtlvEncodingTest, TextForm) {
    fillExample(*m_sp_message);
    SP_TesslElement_ sp_payload = m_sp_message->getPayload();
    const unsigned char eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const unsigned char nine[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes stay on the element's line; nine move to a line of their own, and the string
    // below does too.
    sp_payload->setSubElementValue(50, eight, 8);
    sp_payload->setSubElementValue(51, nine, 9);
    sp_payload->setSubElementValue(52, "txt");
    std::ostringstream out;
    // The second argument is the starting indent.
    ASSERT_TRUE(m_sp_message->print(&out, 0));
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n"
        "<hal:Message>\n"
        "\t<hal:Sender>A</hal:Sender>\n"
        "\t<hal:Receiver>B</hal:Receiver>\n"
        "\t<hal:TimeToLive>3</hal:TimeToLive>\n"
        "\t<hal:PayloadSchema Type=\"literal\"></hal:PayloadSchema>\n"
        "\t<Tag_19 Type=\"complex\">\n"
        "\t\t<Tag_40 Type=\"uint\">7</Tag_40>\n"
        "\t\t<Tag_42 Type=\"uint\">38</Tag_42>\n"
        "\t\t<Tag_50 Type=\"binary\">+++\t00 01 02 03 04 05 06 07</Tag_50>\n"
        "\t\t<Tag_51 Type=\"binary\">\n"
        "\t\t\t+++\t00 01 02 03 04 05 06 07 08\n"
        "\t\t</Tag_51>\n"
        "\t\t<Tag_52 Type=\"string\">\n"
        "\t\t\ttxt\n"
        "\t\t</Tag_52>\n"
        "\t</Tag_19>\n"
        "</hal:Message>\n",
        out.str());

    SP_HalMessageBinary_ sp_empty(new HalMessageBinary_());
    // Schema type 7 has no name of its own and prints as "unknown".
    sp_empty->setPayloadSchema("x", static_cast<HalMessage_::SchemaType_>(7));
    std::ostringstream empty;
    ASSERT_TRUE(sp_empty->print(&empty, 1));
    // With indent 1, top-level children get two tabs, and a message with no payload prints an
    // empty null element.
    EXPECT_NE(std::string::npos, empty.str().find("\t\t<null></null>\n"));
    EXPECT_NE(std::string::npos, empty.str().find("Type=\"unknown\">x<"));
    // Printing needs a stream; null gives false.
    EXPECT_FALSE(sp_empty->print(nullptr, 0));
}

}  // namespace
