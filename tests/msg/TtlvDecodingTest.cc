/*
 * Checks how HalMessageBinary_ reads a byte stream. deserialize decodes the header records at
 * once: destination, source, time-to-live and schema, in that order. The payload is kept as a raw
 * buffer and is decoded only when getPayload is called. A bad header makes deserialize return 0
 * and keeps no raw payload. A bad payload leaves the message usable: getPayload gives null, logs
 * one line and keeps the raw bytes. A payload that decodes replaces the raw buffer, so
 * getRawPayload turns null.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TtlvBytes.h"
#include "msg/HalMessageBinary_.h"

using namespace TtlvBytes;

namespace {

class TtlvDecodingTest : public ::testing::Test {
protected:
    // The capture lives as long as the fixture, so each case clears it just before the step whose
    // log lines it checks.
    TtlvDecodingTest() : m_log("talvo_tessl") {}

    // A message decoded from the example header and `payload`.
    SP_HalMessageBinary_ received(const Bytes& payload) {
        SP_HalMessageBinary_ sp(new HalMessageBinary_());
        // Only the payload varies: the header always names B and A, a time-to-live of 3 and an
        // empty schema.
        Bytes all = cat({header("B", "A", 3, ""), payload});
        // Equal sizes prove deserialize consumed every byte even when the payload will later fail,
        // because payload checks wait for getPayload.
        EXPECT_EQ(all.size(), sp->deserialize(buffer(all)));
        return sp;
    }

    HalTest::LogCapture m_log;
};

// Builds values at or just past the 9400-byte value limit used below.
Bytes filled(size_t n, unsigned char c) {
    return Bytes(n, c);
}

TEST_F(TtlvDecodingTest, BadHeaderRecordsAreRefused) {
    // Valid header records in the order deserialize demands; the cases reorder, drop or retype
    // them. Names are type 3 (string) and the time-to-live is type 2 with a 4-byte big-endian
    // value.
    const Bytes dest = record(1, 3, text("B"));
    const Bytes src = record(2, 3, text("A"));
    const Bytes ttl = record(3, 2, be32(3));
    // Each case gives the bytes and a fragment of the one expected log line. Later messages append
    // the destination and source already read, so the text shows how far decoding got. A record
    // header takes 6 bytes, so a 5-byte stream is refused, and a destination claiming 10 value
    // bytes finds only the 2 of text("B").
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    } const cases[] = {
        {"empty", {}, "HalMessageBinary_::deserializeTtlvHeader() bytestreamLength 0 is too short"},
        {"truncated header",
         {0, 1, 0, 3, 0},
         "HalMessageBinary_::deserializeTtlvHeader() bytestreamLength 5 is too short"},
        {"length past the end", record(1, 3, text("B"), 10),
         "HalMessageBinary_::deserializeTtlv() data length 10 is too large for remaining stream 2"},
        {"source first", cat({src, dest, ttl}),
         "HalMessageBinary_::deserialize() Expecting TESSLTAG_DESTINATION_NAME got 2"},
        {"destination as number", cat({record(1, 2, be32(1)), src}),
         "HalMessageBinary_::deserialize(TESSLTAG_DESTINATION_NAME) Expecting TESSL_STRING got 2"},
        {"source missing", cat({dest, ttl}),
         "HalMessageBinary_::deserialize() Expecting TESSLTAG_SOURCE_NAME got 3 dest B"},
        {"source as bytes", cat({dest, record(2, 4, text("A"))}),
         "HalMessageBinary_::deserialize(TESSLTAG_SOURCE_NAME) Expecting TESSL_STRING got 4 dest B"},
        {"source truncated", cat({dest, {0, 2, 0}}), "bytestreamLength 3 is too short"},
        {"time-to-live missing", cat({dest, src, record(4, 3, text(""))}),
         "HalMessageBinary_::deserialize() Expecting TESSLTAG_TIME_TO_LIVE got 4 dest B src A"},
        {"time-to-live as text", cat({dest, src, record(3, 3, text("3"))}),
         "HalMessageBinary_::deserialize(TESSLTAG_TIME_TO_LIVE) Expecting TESSL_UINT got 3 dest B src A"},
        {"time-to-live of 2 bytes", cat({dest, src, record(3, 2, {0, 3})}),
         "HalMessageBinary_::deserialize(TESSLTAG_TIME_TO_LIVE) invalid length 2 dest B src A"},
        {"schema missing", cat({dest, src, ttl, uintElement(5, 1)}),
         "HalMessageBinary_::deserialize() Expecting TESSLTAG_SCHEMA_URI got 5 dest B src A"},
        {"schema as number", cat({dest, src, ttl, record(4, 2, be32(0))}),
         "HalMessageBinary_::deserialize(TESSLTAG_SCHEMA_URI) Expecting TESSL_STRING got 2 dest B src A"},
        {"schema past the end", cat({dest, src, ttl, record(4, 3, text("s"), 3)}),
         "data length 3 is too large for remaining stream 2"},
    };
    // A fresh message per case, so no earlier decode leaves names or a payload behind.
    for (const Case& c : cases) {
        SP_HalMessageBinary_ sp(new HalMessageBinary_());
        m_log.clear();
        // A refused header gives 0 consumed bytes, never a partial count.
        EXPECT_EQ(0u, sp->deserialize(buffer(c.bytes))) << c.name;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << c.name << ": " << m_log.text();
        // Unlike a bad payload in the next test, a refused header leaves no raw payload.
        EXPECT_TRUE(sp->getRawPayload().isNull()) << c.name;
    }
    // A null buffer is refused before any record is read.
    SP_HalMessageBinary_ sp(new HalMessageBinary_());
    m_log.clear();
    EXPECT_EQ(0u, sp->deserialize(libkarst::SP_BasicBuffer_()));
    EXPECT_TRUE(m_log.oneLineWith("HalMessageBinary_::deserialize() null sp_buffer"));
}

TEST_F(TtlvDecodingTest, BadPayloadsGiveNoElementAndKeepTheRawPayload) {
    // A well-formed 16-byte uint child: a 6-byte element record wrapping a 10-byte value record
    // (6-byte header plus 4 value bytes). Cutting 5 bytes leaves 11, so the outer record's claimed
    // 10 exceeds the 5 left after its header.
    const Bytes child = uintElement(20, 1);
    // looksGood shows that hasGoodPayload only checks that the outer element record fits the
    // stream. Cases whose wrapper overruns give false; cases with a bad inner record or type give
    // true and fail only in getPayload.
    struct Case {
        const char* name;
        Bytes payload;
        bool looksGood;  // what hasGoodPayload tells before decoding
        const char* line;
    } const cases[] = {
        {"empty", {}, false, "HalMessageBinary_::deserializeTtlvHeader() bytestreamLength 0 is too short"},
        {"truncated wrapper", {0, 19, 0, 0}, false, "bytestreamLength 4 is too short"},
        {"wrapper past the end", record(19, 0, record(0, 2, be32(1)), 20), false,
         "TesslElementBinary_::deserialize() tag 19 length 20 is larger than allowed length 10"},
        {"element 5 bytes short", Bytes(child.begin(), child.end() - 5), false,
         "TesslElementBinary_::deserialize() tag 20 length 10 is larger than allowed length 5"},
        {"value record past its wrapper", record(19, 0, record(0, 2, be32(1), 8)), true,
         "HalMessageBinary_::deserializeTtlv() data length 8 is too large for remaining stream 4"},
        {"value record with a tag", record(19, 0, record(5, 2, be32(1))), true,
         "TesslElementBinary_::deserialize() for element 19, expecting TESSLTAG_ELEMENT_CONTENT, got 5"},
        {"unknown type", element(19, 9, {1}), true,
         "TesslElementBinary_::deserialize() tag 19 has invalid data type 9"},
        {"no type", element(19, 0, {}), true,
         "TesslElementBinary_::deserialize() tag 19 has invalid data type 0"},
        {"uint of no bytes", element(19, 2, {}), true,
         "TesslElementBinary_::deserialize() tag 19 of UINT type has an invalid length 0"},
        {"string past the value limit", element(19, 3, filled(9401, 'x')), true,
         "TesslElementBinary_::deserialize() tag 19 of STRING type has a length 9401 exceeding the limit"},
        {"bytes past the value limit", element(19, 4, filled(9401, 1)), true,
         "TesslElementBinary_::deserialize() tag 19 of BINARY type has a length 9401 exceeding the limit"},
        {"complex of no bytes", element(19, 1, {}), true, "bytestreamLength 0 is too short"},
        {"complex with a bad child", element(19, 1, element(20, 9, {})), true,
         "tag 20 has invalid data type 9"},
        {"complex with 6 stray bytes", element(19, 1, cat({child, filled(6, 0)})), true,
         "bytestreamLength 0 is too short"},
    };
    // Six stray zero bytes are long enough for a record header, so they are read as another child
    // whose content record is then missing, hence 'bytestreamLength 0'. The 3 stray bytes in the
    // accepted cases are too few for a header and only draw a warning.
    for (const Case& c : cases) {
        SP_HalMessageBinary_ sp = received(c.payload);
        // Asked before decoding, so the answer rests on the outer record alone.
        EXPECT_EQ(c.looksGood, sp->hasGoodPayload()) << c.name;
        // Cleared here so the expected line can only come from getPayload.
        m_log.clear();
        // getPayload does the decoding and gives null on any failure.
        EXPECT_TRUE(sp->getPayload().isNull()) << c.name;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << c.name << ": " << m_log.text();
        // A failed decode leaves the received bytes untouched and still attached to the message.
        ASSERT_TRUE(sp->getRawPayload()) << c.name;
        EXPECT_EQ(c.payload, data(sp->getRawPayload())) << c.name;
    }
}

TEST_F(TtlvDecodingTest, AcceptedPayloads) {
    // 9400 is the value limit. A string that fills it without a NUL comes back one character
    // shorter: 9399 x's.
    std::string longText(9400, 'x');
    struct Case {
        const char* name;
        Bytes payload;
        std::function<void(TesslElement_&)> check;
        const char* line;  // a warning, or null
    } const cases[] = {
        {"uint of 1 byte", element(19, 2, {0x2a}),
         [](TesslElement_& e) {
             // uint values of 1 to 4 bytes are read big-endian, so {1, 0} gives 256 and {1, 0, 0}
             // gives 65536.
             unsigned int v = 0;
             EXPECT_TRUE(e.getValue(v));
             EXPECT_EQ(42u, v);
         },
         nullptr},
        {"uint of 2 bytes", element(19, 2, {1, 0}),
         [](TesslElement_& e) {
             unsigned int v = 0;
             EXPECT_TRUE(e.getValue(v));
             EXPECT_EQ(256u, v);
         },
         nullptr},
        {"uint of 3 bytes", element(19, 2, {1, 0, 0}),
         [](TesslElement_& e) {
             unsigned int v = 0;
             EXPECT_TRUE(e.getValue(v));
             EXPECT_EQ(65536u, v);
         },
         nullptr},
        {"uint of 4 bytes", element(19, 2, {0xfe, 0xdc, 0xba, 0x98}),
         [](TesslElement_& e) {
             unsigned int v = 0;
             EXPECT_TRUE(e.getValue(v));
             EXPECT_EQ(0xfedcba98u, v);
         },
         nullptr},
        {"uint of 6 bytes", element(19, 2, {0, 0, 0, 0, 0, 5}),
         [](TesslElement_& e) {
             // Six bytes are accepted with a warning about the length; with leading zeros the
             // value reads as 5.
             unsigned int v = 0;
             EXPECT_TRUE(e.getValue(v));
             EXPECT_EQ(5u, v);
         },
         "tag 19 of UINT type has length 6"},
        {"string at the value limit without NUL", element(19, 3, filled(9400, 'x')),
         [&](TesslElement_& e) {
             const Utf8Char_* p = nullptr;
             EXPECT_TRUE(e.getValue(p));
             // The last of the 9400 bytes is lost, leaving room for the terminator.
             EXPECT_EQ(longText.substr(0, 9399), p);
         },
         nullptr},
        {"string with an inner NUL", element(19, 3, {'a', 'b', 0, 'c', 0}),
         [](TesslElement_& e) {
             const Utf8Char_* p = nullptr;
             EXPECT_TRUE(e.getValue(p));
             // Reading stops at the first NUL, so the 'c' after it is dropped.
             EXPECT_STREQ("ab", p);
         },
         nullptr},
        {"string without NUL", element(19, 3, {'a', 'b', 'c'}),
         [](TesslElement_& e) {
             const Utf8Char_* p = nullptr;
             EXPECT_TRUE(e.getValue(p));
             EXPECT_STREQ("abc", p);
         },
         nullptr},
        {"bytes at the value limit", element(19, 4, filled(9400, 7)),
         [](TesslElement_& e) {
             const unsigned char* p = nullptr;
             unsigned int n = 0;
             EXPECT_TRUE(e.getValue(p, n));
             EXPECT_EQ(9400u, n);
             // The last byte of the 9400 is readable, so nothing was cut.
             EXPECT_EQ(7, p[9399]);
         },
         nullptr},
        {"no bytes", element(19, 4, {}),
         [](TesslElement_& e) {
             const unsigned char* p = nullptr;
             // n starts at 1 so the test sees it set to 0.
             unsigned int n = 1;
             EXPECT_TRUE(e.getValue(p, n));
             EXPECT_EQ(0u, n);
         },
         nullptr},
        {"complex with 3 stray bytes", element(19, 1, cat({uintElement(20, 1), filled(3, 0)})),
         [](TesslElement_& e) {
             unsigned int v = 0;
             // The child is still found even though 3 stray bytes follow it inside the complex
             // value.
             EXPECT_TRUE(e.getSubElementValue(20, v));
             EXPECT_EQ(1u, v);
         },
         "Tag 19 has unused data of 3 bytes"},
        {"bytes after the element", cat({uintElement(19, 1), filled(3, 0)}),
         [](TesslElement_& e) { EXPECT_EQ(19u, e.getTag()); },
         "HalMessageBinary_::getPayload(): used 16 bytes out of 19"},
        {"nested elements", element(19, 1, element(20, 1, cat({uintElement(22, 2), uintElement(21, 1)}))),
         [](TesslElement_& e) {
             // The children were given as 22 then 21.
             SP_TesslElement_ sp_inner = e.findFirstMatchingSubelement(20);
             ASSERT_TRUE(sp_inner);
             ASSERT_TRUE(sp_inner->querySubelements(TESSLTAG_ANY));
             // Decoding sorts children by tag, so 21 comes out first.
             EXPECT_EQ(21u, sp_inner->getNextSubelement()->getTag()) << "sorted on decoding";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        // Names every failure below with its case.
        SCOPED_TRACE(c.name);
        SP_HalMessageBinary_ sp = received(c.payload);
        m_log.clear();
        SP_TesslElement_ sp_payload = sp->getPayload();
        ASSERT_TRUE(sp_payload);
        // A successful decode drops the raw payload.
        EXPECT_TRUE(sp->getRawPayload().isNull());
        c.check(*sp_payload);
        // A null line means the case may log nothing at all.
        if (c.line == nullptr) {
            EXPECT_TRUE(m_log.lines().empty()) << m_log.text();
        } else {
            EXPECT_TRUE(m_log.oneLineWith(c.line)) << m_log.text();
        }
    }
}

TEST_F(TtlvDecodingTest, FailedPayloadDecodingCanBeRetried) {
    // Type 9 is not a valid data type, so decoding fails.
    SP_HalMessageBinary_ sp = received(element(19, 9, {}));
    EXPECT_TRUE(sp->getPayload().isNull());
    EXPECT_TRUE(sp->getPayload().isNull());
    // A failure is not remembered: each call decodes again and logs its own line.
    EXPECT_EQ(2u, m_log.lines().size()) << "each attempt says why";
    // The raw bytes survive both attempts, so a later retry still has its input.
    EXPECT_TRUE(sp->getRawPayload());
}

}  // namespace
