/*
 * Unit tests for the binary HAL message and the tessl elements it creates. They cover message
 * defaults and refused null texts, the clash between structured and raw payloads, sub-element
 * order and query iteration, refused additions, typed values and their size limits, a serialize
 * and deserialize round trip, elements used across threads, and attributes. The fixture gives each
 * test a fresh message and a log capture. Many cases clear the capture first and then expect
 * exactly one line holding a given text. Iteration always goes querySubelements, then
 * getNextSubelement until it returns null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "msg/HalMessageBinary_.h"

namespace {

class TesslElementTest : public ::testing::Test {
protected:
    // Every test starts with its own message and an empty capture, and the capture receives the
    // lines that TesslElementBinary_ and HalMessageBinary_ log.
    TesslElementTest() : m_sp_message(new HalMessageBinary_()), m_log("talvo_tessl") {}

    // Elements come from the fixture's message, so a test that resets m_sp_message has to create
    // its elements before the reset.
    SP_TesslElement_ element(TesslTag_ tag) { return m_sp_message->createElement(tag); }

    // The result of setValue is ignored here, so a refused value only shows up later, when a get
    // fails.
    SP_TesslElement_ uintElement(TesslTag_ tag, unsigned int v) {
        SP_TesslElement_ sp = element(tag);
        sp->setValue(v);
        return sp;
    }

    // Tag and uint value of every element an iteration visits.
    static std::vector<std::pair<TesslTag_, unsigned int>> drain(SP_TesslElement_ sp_parent) {
        // Reads from wherever the current query stands, so the caller must start one first; with
        // no query, getNextSubelement returns null at once and the result is empty.
        std::vector<std::pair<TesslTag_, unsigned int>> out;
        for (SP_TesslElement_ sp = sp_parent->getNextSubelement(); sp; sp = sp_parent->getNextSubelement()) {
            unsigned int v = 0;
            // The result of getValue is ignored, so a sub-element that holds no uint is recorded
            // with value 0.
            sp->getValue(v);
            out.emplace_back(sp->getTag(), v);
        }
        return out;
    }

    // One test resets this to show that an element keeps working after the message is released.
    SP_HalMessageBinary_ m_sp_message;
    HalTest::LogCapture m_log;
};

TEST_F(TesslElementTest, NewMessageIsEmptyAndNullTextsAreRefused) {
    EXPECT_STREQ("", m_sp_message->getDestination());
    EXPECT_STREQ("", m_sp_message->getSource());
    EXPECT_STREQ("", m_sp_message->getPayloadSchema());
    // A new message reports a time to live of 3 and a literal schema type.
    EXPECT_EQ(3u, m_sp_message->getTimeToLive());
    EXPECT_EQ(HalMessage_::SCHEMA_TYPE_LITERAL, m_sp_message->getPayloadSchemaType());
    EXPECT_FALSE(m_sp_message->hasGoodPayload());
    // Creating the message and reading its defaults log nothing.
    EXPECT_TRUE(m_log.lines().empty());

    // A URI schema is set first so that the check after the loop proves a refused null schema left
    // both the text and the type as they were.
    m_sp_message->setPayloadSchema("s", HalMessage_::SCHEMA_TYPE_URI);
    // Each case passes a null text, and line is the exact log text the refusal must produce.
    struct Case {
        bool (*call)(HalMessageBinary_&);
        const char* line;
    } const cases[] = {
        {[](HalMessageBinary_& m) { return m.setDestination(nullptr); },
         "HalMessageBinary_::setDestination(): null p_destinationName"},
        {[](HalMessageBinary_& m) { return m.setSource(nullptr); },
         "HalMessageBinary_::setSource(): null p_sourceName"},
        {[](HalMessageBinary_& m) { return m.setPayloadSchema(nullptr, HalMessage_::SCHEMA_TYPE_LITERAL); },
         "HalMessageBinary_::setPayloadSchema(): null p_schema"},
    };
    for (const Case& c : cases) {
        // Clearing before each call makes oneLineWith see only the line from that one call.
        m_log.clear();
        EXPECT_FALSE(c.call(*m_sp_message)) << c.line;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << m_log.text();
    }
    EXPECT_STREQ("s", m_sp_message->getPayloadSchema());
    EXPECT_EQ(HalMessage_::SCHEMA_TYPE_URI, m_sp_message->getPayloadSchemaType());

    m_sp_message->setSource("A");
    m_sp_message->setDestination("B");
    // With source A and destination B, the swap gives destination A and source B.
    EXPECT_TRUE(m_sp_message->swapSourceDestination());
    EXPECT_STREQ("A", m_sp_message->getDestination());
    EXPECT_STREQ("B", m_sp_message->getSource());
}

TEST_F(TesslElementTest, PayloadAndRawPayloadExcludeEachOther) {
    libkarst::SP_BasicBuffer_ sp_raw(new libkarst::BasicBuffer_(16));
    SP_TesslElement_ sp_payload = uintElement(1, 1);

    m_sp_message->setRawPayload(sp_raw);
    // Setting a structured payload drops the raw one that was set before it.
    m_sp_message->setPayload(sp_payload);
    EXPECT_TRUE(m_sp_message->getRawPayload().isNull());
    EXPECT_EQ(sp_payload, m_sp_message->getPayload());

    m_sp_message->setRawPayload(sp_raw);
    EXPECT_EQ(sp_raw, m_sp_message->getRawPayload());
    // A null structured payload clears the raw payload too, so afterwards neither is held.
    m_sp_message->setPayload(SP_TesslElement_());
    EXPECT_TRUE(m_sp_message->getRawPayload().isNull());
    EXPECT_TRUE(m_sp_message->getPayload().isNull());
    EXPECT_FALSE(m_sp_message->hasGoodPayload());
}

TEST_F(TesslElementTest, SubElementsKeepTagOrderThenInsertionOrder) {
    SP_TesslElement_ sp_parent = element(100);
    // Before any query has started, getNextSubelement returns null instead of failing.
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull()) << "no iteration started";
    unsigned int n = 0;
    // Tags 7, 3, 7, 5 get values 0 to 3, so each value records its insertion position.
    for (TesslTag_ tag : {7u, 3u, 7u, 5u}) {
        ASSERT_TRUE(sp_parent->addSubelements(uintElement(tag, n++)));
    }
    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    typedef std::vector<std::pair<TesslTag_, unsigned int>> Seen;
    // An ANY query walks the sub-elements in ascending tag order and keeps insertion order among
    // equal tags: 3 (1), 5 (3), 7 (0), 7 (2).
    EXPECT_EQ((Seen{{3, 1}, {5, 3}, {7, 0}, {7, 2}}), drain(sp_parent));

    ASSERT_TRUE(sp_parent->querySubelements(7));
    EXPECT_EQ((Seen{{7, 0}, {7, 2}}), drain(sp_parent));
    // Once an iteration has run out, further calls keep returning null.
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());

    // Querying tag 6, which no sub-element has, still succeeds and simply yields nothing.
    ASSERT_TRUE(sp_parent->querySubelements(6)) << "an empty range is still an iteration";
    EXPECT_TRUE(drain(sp_parent).empty());

    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    sp_parent->getNextSubelement();
    // endQuerySubelements stops an iteration partway through; the next fetch returns null.
    sp_parent->endQuerySubelements();
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());

    unsigned int v = 0;
    // getSubElementValue takes the first match in iteration order: tag 7 gives 0, ANY gives the
    // value of tag 3, which is 1, and the absent tag 8 fails.
    EXPECT_TRUE(sp_parent->getSubElementValue(7, v));
    EXPECT_EQ(0u, v);
    EXPECT_TRUE(sp_parent->getSubElementValue(TESSLTAG_ANY, v));
    EXPECT_EQ(1u, v);
    EXPECT_FALSE(sp_parent->getSubElementValue(8, v));
    EXPECT_EQ(5u, sp_parent->findFirstMatchingSubelement(5)->getTag());
    EXPECT_TRUE(sp_parent->findFirstMatchingSubelement(4).isNull());
    EXPECT_TRUE(m_log.lines().empty()) << m_log.text();
}

TEST_F(TesslElementTest, ElementsWithoutSubElementsFindNothing) {
    // Covers an element with nothing in it and one holding a uint; both give the same answers.
    SP_TesslElement_ fresh = element(1);
    SP_TesslElement_ withValue = uintElement(2, 9);
    for (SP_TesslElement_ sp : {fresh, withValue}) {
        m_log.clear();
        // findFirstMatchingSubelement returns null without logging, but querySubelements fails and
        // logs a line, even on the element that was never given a value.
        EXPECT_TRUE(sp->findFirstMatchingSubelement(TESSLTAG_ANY).isNull());
        EXPECT_TRUE(sp->findFirstMatchingSubelement(3).isNull());
        EXPECT_TRUE(m_log.lines().empty());
        EXPECT_FALSE(sp->querySubelements(3));
        EXPECT_TRUE(
            m_log.oneLineWith("TesslElementBinary_::querySubelements() no subelements for simple type"));
    }
}

TEST_F(TesslElementTest, AddingRefusesEmptyAnyAndLoops) {
    SP_TesslElement_ sp_parent = element(1);
    SP_TesslElement_ sp_child = element(2);
    ASSERT_TRUE(sp_parent->addSubelements(sp_child));
    // An element tagged ANY can be created and given a value, but it must not go under a parent.
    SP_TesslElement_ sp_any = uintElement(TESSLTAG_ANY, 1);

    // The last two cases are loops: a parent added to itself, and a parent added under its own
    // child.
    struct Case {
        SP_TesslElement_ target;
        SP_TesslElement_ sub;
        const char* line;
    } const cases[] = {
        {sp_parent, SP_TesslElement_(), "TesslElementBinary_::addSubelements() null sp_subElement"},
        {sp_parent, sp_any, "TesslElementBinary_::addSubelements() element with tag == ANY"},
        {sp_parent, sp_parent, "would contain itself"},
        {sp_child, sp_parent, "would contain itself"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_FALSE(c.target->addSubelements(c.sub)) << c.line;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << m_log.text();
    }
    // Nothing was added: the parent still holds only the child.
    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    // Iterating shows the refused additions left the parent holding only its one child.
    EXPECT_EQ(sp_child, sp_parent->getNextSubelement());
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());
}

TEST_F(TesslElementTest, SetSubElementValueFindsOrCreates) {
    SP_TesslElement_ sp_parent = element(1);
    EXPECT_TRUE(sp_parent->setSubElementValue(5, 42u));
    // A second set with the same tag updates the existing sub-element instead of adding another
    // one.
    EXPECT_TRUE(sp_parent->setSubElementValue(5, 42u));
    ASSERT_TRUE(sp_parent->querySubelements(5));
    SP_TesslElement_ sp_five = sp_parent->getNextSubelement();
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull()) << "one sub-element only";

    // Setting a string on tag 5, which holds a uint, changes the type of the same sub-element
    // object rather than replacing it.
    EXPECT_TRUE(sp_parent->setSubElementValue(5, "text"));
    const Utf8Char_* p_text = nullptr;
    EXPECT_TRUE(sp_parent->getSubElementValue(5, p_text));
    EXPECT_STREQ("text", p_text);
    EXPECT_EQ(sp_five, sp_parent->findFirstMatchingSubelement(5)) << "the same element took the new type";

    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_TRUE(sp_parent->setSubElementValue(6, bytes, 3));
    EXPECT_TRUE(sp_parent->setSubElementValue(7, true));
    const unsigned char* p_bytes = nullptr;
    unsigned int length = 0;
    bool flag = false;
    EXPECT_TRUE(sp_parent->getSubElementValue(6, p_bytes, length));
    EXPECT_EQ(3u, length);
    EXPECT_EQ(3, p_bytes[2]);
    EXPECT_TRUE(sp_parent->getSubElementValue(7, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(m_log.lines().empty()) << m_log.text();

    // ANY is refused as a target tag, just as it is refused when adding.
    EXPECT_FALSE(sp_parent->setSubElementValue(TESSLTAG_ANY, 1u));
    EXPECT_TRUE(m_log.oneLineWith("TesslElementBinary_::setSubElementValue() Can't set with tag == ANY"));
}

TEST_F(TesslElementTest, ValueLimitsAndTypeChecks) {
    SP_TesslElement_ sp = element(1);
    // The buffer holds 9401 bytes, one more than the largest binary value that is accepted.
    std::vector<unsigned char> bytes(9401, 0xab);
    const unsigned char* p_bytes = nullptr;
    unsigned int length = 0;

    // Exactly 9400 bytes are accepted, and so is a zero-length value.
    EXPECT_TRUE(sp->setValue(bytes.data(), 9400u));
    EXPECT_TRUE(sp->getValue(p_bytes, length));
    EXPECT_EQ(9400u, length);
    EXPECT_TRUE(sp->setValue(bytes.data(), 0u));
    EXPECT_TRUE(m_log.lines().empty());

    EXPECT_FALSE(sp->setValue(bytes.data(), 9401u));
    EXPECT_TRUE(
        m_log.oneLineWith("TesslElementBinary_::setValue() binary length 9401 is too large. 9400 max"));
    m_log.clear();
    // The refused 9401-byte set wiped the earlier value: the next read reports type 0 instead of
    // returning the old bytes.
    EXPECT_FALSE(sp->getValue(p_bytes, length)) << "a failed set leaves no value";
    EXPECT_TRUE(m_log.oneLineWith("wrong data type 0. Expecting binary"));

    // Strings are handled differently from binary: 9399 characters read back whole, while 9400 are
    // accepted, logged as too long, and read back as only their first 9399.
    std::string text(9399, 'x');
    const Utf8Char_* p_text = nullptr;
    m_log.clear();
    EXPECT_TRUE(sp->setValue(text.c_str()));
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_TRUE(sp->getValue(p_text));
    EXPECT_EQ(text, p_text);
    text += 'y';
    EXPECT_TRUE(sp->setValue(text.c_str()));
    EXPECT_TRUE(m_log.oneLineWith("TesslElementBinary_::setValue() string is longer than 9400. Truncated"));
    EXPECT_TRUE(sp->getValue(p_text));
    EXPECT_EQ(text.substr(0, 9399), p_text);

    // Once a string is stored, reading it as binary or as uint fails, and the log names the stored
    // type and the type that was expected.
    struct Case {
        bool (*read)(TesslElement_&);
        const char* line;
    } const reads[] = {
        {[](TesslElement_& e) {
             const unsigned char* p = nullptr;
             unsigned int n = 0;
             return e.getValue(p, n);
         },
         "TesslElementBinary_::getValue() wrong data type 3. Expecting binary"},
        {[](TesslElement_& e) {
             unsigned int v = 0;
             return e.getValue(v);
         },
         "TesslElementBinary_::getValue() wrong data type 3. Expecting uint"},
    };
    for (const Case& c : reads) {
        m_log.clear();
        EXPECT_FALSE(c.read(*sp));
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << m_log.text();
    }
    m_log.clear();
    // A null string is refused, and like the oversized binary it leaves the element with no value:
    // the next string read reports type 0.
    EXPECT_FALSE(sp->setValue(static_cast<const Utf8Char_*>(nullptr)));
    EXPECT_TRUE(m_log.oneLineWith("TesslElementBinary_::setValue() null p_value"));
    m_log.clear();
    EXPECT_FALSE(sp->getValue(p_text));
    EXPECT_TRUE(m_log.oneLineWith("wrong data type 0. Expecting string"));

    bool flag = false;
    // A uint of 2 reads back as true through the bool getter.
    sp->setValue(2u);
    EXPECT_TRUE(sp->getValue(flag));
    EXPECT_TRUE(flag);
}

TEST_F(TesslElementTest, PlainValueOnComplexElementHidesSubElementsUntilTheNextAdd) {
    SP_TesslElement_ sp = element(1);
    sp->setSubElementValue(2, 20u);
    // A plain value on an element with sub-elements hides them: the uint reads back and
    // sub-element 2 can no longer be found.
    sp->setValue(5u);
    unsigned int v = 0;
    EXPECT_TRUE(sp->getValue(v));
    EXPECT_EQ(5u, v);
    EXPECT_TRUE(sp->findFirstMatchingSubelement(2).isNull());

    // Adding a new sub-element brings the hidden one back, so tags 2 and 3 both read again.
    sp->addSubelements(uintElement(3, 30));
    EXPECT_TRUE(sp->getSubElementValue(2, v));
    EXPECT_EQ(20u, v);
    EXPECT_TRUE(sp->getSubElementValue(3, v));
    EXPECT_EQ(30u, v);
}

TEST_F(TesslElementTest, ElementOutlivesItsMessage) {
    SP_TesslElement_ sp = element(1);
    // Only the test's own reference to the message is dropped here; the element remains held by
    // sp.
    m_sp_message.reset();
    // Creating sub-elements must not reach into the message that is gone.
    EXPECT_TRUE(sp->setSubElementValue(4, 4u));
    unsigned int v = 0;
    EXPECT_TRUE(sp->getSubElementValue(4, v));
    EXPECT_EQ(4u, v);
}

TEST_F(TesslElementTest, ValuesOfEverySizeSurviveResizingAndTheWire) {
    // Short values live in the element and long ones in a field of their own;
    // every length must read back and travel the same, also after an element
    // has moved from one to the other and back.
    const unsigned int lengths[] = {0, 1, 47, 48, 49, 1000, 9400};
    // One element is reused for every length, so each set has to replace a value of the previous
    // size.
    SP_TesslElement_ sp_reused = element(9);
    for (unsigned int length : lengths) {
        SCOPED_TRACE(length);
        // One byte more than used, so that even the empty value has an address.
        std::vector<unsigned char> bytes(length + 1);
        for (unsigned int i = 0; i < length; ++i) {
            // The byte pattern depends on both i and length, so bytes left over from an earlier
            // length would not compare equal.
            bytes[i] = static_cast<unsigned char>(i * 7 + length);
        }
        ASSERT_TRUE(sp_reused->setValue(bytes.data(), length));
        const unsigned char* p_got = nullptr;
        unsigned int got = 0;
        ASSERT_TRUE(sp_reused->getValue(p_got, got));
        ASSERT_EQ(length, got);
        EXPECT_TRUE(std::equal(p_got, p_got + length, bytes.begin()));

        // The text is one character shorter than the binary value, and empty when length is 0.
        std::string text(length == 0 ? 0 : length - 1, 'a');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char>('a' + (i + length) % 26);
        }
        // Each length builds a new outgoing message that carries both a binary and a string
        // sub-element.
        SP_HalMessageBinary_ sp_out(new HalMessageBinary_());
        SP_TesslElement_ sp_payload = sp_out->createElement(19);
        ASSERT_TRUE(sp_payload->setSubElementValue(1, bytes.data(), length));
        ASSERT_TRUE(sp_payload->setSubElementValue(2, text.c_str()));
        sp_out->setPayload(sp_payload);
        libkarst::SP_BasicBuffer_ sp_wire;
        unsigned int size = sp_out->serialize(sp_wire);
        ASSERT_GT(size, 0u);
        SP_HalMessageBinary_ sp_in(new HalMessageBinary_());
        // Deserializing must consume exactly as many bytes as serialize reported writing.
        ASSERT_EQ(size, sp_in->deserialize(sp_wire));
        ASSERT_TRUE(sp_in->getPayload()->getSubElementValue(1, p_got, got));
        ASSERT_EQ(length, got);
        EXPECT_TRUE(std::equal(p_got, p_got + length, bytes.begin()));
        const Utf8Char_* p_text = nullptr;
        ASSERT_TRUE(sp_in->getPayload()->getSubElementValue(2, p_text));
        EXPECT_EQ(text, p_text);
    }

    // A text may be set from the element's own, longer, value.
    m_log.clear();
    std::string text(200, 'x');
    text.replace(0, 10, "0123456789");
    // The 200-character text starts with the digits 0 to 9, so setting from p_own + 5 must yield
    // the 195 characters starting at "56789".
    ASSERT_TRUE(sp_reused->setValue(text.c_str()));
    const Utf8Char_* p_own = nullptr;
    ASSERT_TRUE(sp_reused->getValue(p_own));
    ASSERT_TRUE(sp_reused->setValue(p_own + 5));
    ASSERT_TRUE(sp_reused->getValue(p_own));
    EXPECT_EQ(text.substr(5), p_own);
    EXPECT_TRUE(m_log.lines().empty()) << m_log.text();
}

TEST_F(TesslElementTest, SubElementsAddedDuringAQueryAreSeenOnlyAheadOfIt) {
    typedef std::vector<std::pair<TesslTag_, unsigned int>> Seen;
    SP_TesslElement_ sp_parent = element(100);
    // Tags 3, 7, 7, 9 carry values 30, 70, 70, 90.
    for (TesslTag_ tag : {3u, 7u, 7u, 9u}) {
        ASSERT_TRUE(sp_parent->addSubelements(uintElement(tag, tag * 10)));
    }
    ASSERT_TRUE(sp_parent->querySubelements(7));
    ASSERT_EQ(7u, sp_parent->getNextSubelement()->getTag());
    // Behind the query, just before the first sub-element past its range
    // (where the query stops), inside its range, and past where it stops.
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(2, 1)));
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(8, 2)));
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(7, 3)));
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(10, 6)));
    // After the first 7 (70) was taken, the drain gives the second old 7, the new 7 (3) and then 8
    // (2), even though 8 is outside the queried tag; it stops before 9, so neither 2 nor 10 is
    // seen.
    EXPECT_EQ((Seen{{7, 70}, {7, 3}, {8, 2}}), drain(sp_parent));

    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    ASSERT_EQ(2u, sp_parent->getNextSubelement()->getTag());
    // During an ANY query that stands at tag 2, tag 1 lands behind it and is skipped, while 20
    // lands ahead of it.
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(1, 4)));
    ASSERT_TRUE(sp_parent->addSubelements(uintElement(20, 5)));
    Seen rest = drain(sp_parent);
    // The rest is 3, 7, 7, 7, 8, 9, 10 and 20: eight sub-elements, ending with the newly added 20
    // (5).
    ASSERT_EQ(8u, rest.size());
    EXPECT_EQ((std::pair<TesslTag_, unsigned int>{3, 30}), rest.front());
    EXPECT_EQ((std::pair<TesslTag_, unsigned int>{20, 5}), rest.back());
}

TEST_F(TesslElementTest, ThreadsMakeAndDropElementsOnTheirOwn) {
    // Each thread keeps the blocks of the elements it drops; they must go
    // back to the heap when it ends (the sanitizer build checks for leaks),
    // and an element made on one thread may be dropped on another.
    std::vector<unsigned char> large(5000, 0x5a);
    SP_TesslElement_ sp_handedOver;
    std::thread worker([&] {
        // Each round builds 40 sub-elements of 5000 bytes each and drops them all when its message
        // and payload go out of scope.
        for (int round = 0; round < 3; ++round) {
            SP_HalMessageBinary_ sp(new HalMessageBinary_());
            SP_TesslElement_ sp_payload = sp->createElement(19);
            for (unsigned int i = 0; i < 40; ++i) {
                sp_payload->setSubElementValue(100 + i, large.data(), static_cast<unsigned int>(large.size()));
            }
        }
        // This element is made from the fixture's message on the worker thread, then read and
        // released on the main thread.
        sp_handedOver = m_sp_message->createElement(5);
        sp_handedOver->setValue(large.data(), static_cast<unsigned int>(large.size()));
    });
    // Joining before the read makes the worker's writes to sp_handedOver visible here.
    worker.join();
    const unsigned char* p_got = nullptr;
    unsigned int got = 0;
    ASSERT_TRUE(sp_handedOver->getValue(p_got, got));
    EXPECT_EQ(large.size(), got);
    sp_handedOver.reset();
}

TEST_F(TesslElementTest, AttributesStoreNothing) {
    SP_TesslElement_ sp = element(1);
    // Attributes hold nothing: creating one and looking one up both return null.
    EXPECT_TRUE(sp->createAttribute(1).isNull());
    EXPECT_TRUE(sp->getAttribute(1).isNull());
    // setAttribute reports success, but the read that follows also succeeds while leaving v at 99,
    // so no value was stored.
    EXPECT_TRUE(sp->setAttribute(1, 7u));
    unsigned int v = 99;
    EXPECT_TRUE(sp->getAttribute(1, v));
    EXPECT_EQ(99u, v);
    // Passing a null attribute is accepted as well, and still nothing can be found.
    EXPECT_TRUE(sp->setAttribute(SP_TesslAttribute_()));
    EXPECT_TRUE(sp->getAttribute(1).isNull());
}

}  // namespace
