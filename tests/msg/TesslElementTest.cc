#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "msg/HalMessageBinary_.h"

namespace {

class TesslElementTest : public ::testing::Test {
protected:
    TesslElementTest() : m_sp_message(new HalMessageBinary_()), m_log("talvo_tessl") {}

    SP_TesslElement_ element(TesslTag_ tag) { return m_sp_message->createElement(tag); }

    SP_TesslElement_ uintElement(TesslTag_ tag, unsigned int v) {
        SP_TesslElement_ sp = element(tag);
        sp->setValue(v);
        return sp;
    }

    // Tag and uint value of every element an iteration visits.
    static std::vector<std::pair<TesslTag_, unsigned int>> drain(SP_TesslElement_ sp_parent) {
        std::vector<std::pair<TesslTag_, unsigned int>> out;
        for (SP_TesslElement_ sp = sp_parent->getNextSubelement(); sp; sp = sp_parent->getNextSubelement()) {
            unsigned int v = 0;
            sp->getValue(v);
            out.emplace_back(sp->getTag(), v);
        }
        return out;
    }

    SP_HalMessageBinary_ m_sp_message;
    HalTest::LogCapture m_log;
};

TEST_F(TesslElementTest, NewMessageIsEmptyAndNullTextsAreRefused) {
    EXPECT_STREQ("", m_sp_message->getDestination());
    EXPECT_STREQ("", m_sp_message->getSource());
    EXPECT_STREQ("", m_sp_message->getPayloadSchema());
    EXPECT_EQ(3u, m_sp_message->getTimeToLive());
    EXPECT_EQ(HalMessage_::SCHEMA_TYPE_LITERAL, m_sp_message->getPayloadSchemaType());
    EXPECT_FALSE(m_sp_message->hasGoodPayload());
    EXPECT_TRUE(m_log.lines().empty());

    m_sp_message->setPayloadSchema("s", HalMessage_::SCHEMA_TYPE_URI);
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
        m_log.clear();
        EXPECT_FALSE(c.call(*m_sp_message)) << c.line;
        EXPECT_TRUE(m_log.oneLineWith(c.line)) << m_log.text();
    }
    EXPECT_STREQ("s", m_sp_message->getPayloadSchema());
    EXPECT_EQ(HalMessage_::SCHEMA_TYPE_URI, m_sp_message->getPayloadSchemaType());

    m_sp_message->setSource("A");
    m_sp_message->setDestination("B");
    EXPECT_TRUE(m_sp_message->swapSourceDestination());
    EXPECT_STREQ("A", m_sp_message->getDestination());
    EXPECT_STREQ("B", m_sp_message->getSource());
}

TEST_F(TesslElementTest, PayloadAndRawPayloadExcludeEachOther) {
    libkarst::SP_BasicBuffer_ sp_raw(new libkarst::BasicBuffer_(16));
    SP_TesslElement_ sp_payload = uintElement(1, 1);

    m_sp_message->setRawPayload(sp_raw);
    m_sp_message->setPayload(sp_payload);
    EXPECT_TRUE(m_sp_message->getRawPayload().isNull());
    EXPECT_EQ(sp_payload, m_sp_message->getPayload());

    m_sp_message->setRawPayload(sp_raw);
    EXPECT_EQ(sp_raw, m_sp_message->getRawPayload());
    m_sp_message->setPayload(SP_TesslElement_());
    EXPECT_TRUE(m_sp_message->getRawPayload().isNull());
    EXPECT_TRUE(m_sp_message->getPayload().isNull());
    EXPECT_FALSE(m_sp_message->hasGoodPayload());
}

TEST_F(TesslElementTest, SubElementsKeepTagOrderThenInsertionOrder) {
    SP_TesslElement_ sp_parent = element(100);
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull()) << "no iteration started";
    unsigned int n = 0;
    for (TesslTag_ tag : {7u, 3u, 7u, 5u}) {
        ASSERT_TRUE(sp_parent->addSubelements(uintElement(tag, n++)));
    }
    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    typedef std::vector<std::pair<TesslTag_, unsigned int>> Seen;
    EXPECT_EQ((Seen{{3, 1}, {5, 3}, {7, 0}, {7, 2}}), drain(sp_parent));

    ASSERT_TRUE(sp_parent->querySubelements(7));
    EXPECT_EQ((Seen{{7, 0}, {7, 2}}), drain(sp_parent));
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());

    ASSERT_TRUE(sp_parent->querySubelements(6)) << "an empty range is still an iteration";
    EXPECT_TRUE(drain(sp_parent).empty());

    ASSERT_TRUE(sp_parent->querySubelements(TESSLTAG_ANY));
    sp_parent->getNextSubelement();
    sp_parent->endQuerySubelements();
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());

    unsigned int v = 0;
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
    SP_TesslElement_ fresh = element(1);
    SP_TesslElement_ withValue = uintElement(2, 9);
    for (SP_TesslElement_ sp : {fresh, withValue}) {
        m_log.clear();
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
    SP_TesslElement_ sp_any = uintElement(TESSLTAG_ANY, 1);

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
    EXPECT_EQ(sp_child, sp_parent->getNextSubelement());
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull());
}

TEST_F(TesslElementTest, SetSubElementValueFindsOrCreates) {
    SP_TesslElement_ sp_parent = element(1);
    EXPECT_TRUE(sp_parent->setSubElementValue(5, 42u));
    EXPECT_TRUE(sp_parent->setSubElementValue(5, 42u));
    ASSERT_TRUE(sp_parent->querySubelements(5));
    SP_TesslElement_ sp_five = sp_parent->getNextSubelement();
    EXPECT_TRUE(sp_parent->getNextSubelement().isNull()) << "one sub-element only";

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

    EXPECT_FALSE(sp_parent->setSubElementValue(TESSLTAG_ANY, 1u));
    EXPECT_TRUE(m_log.oneLineWith("TesslElementBinary_::setSubElementValue() Can't set with tag == ANY"));
}

TEST_F(TesslElementTest, ValueLimitsAndTypeChecks) {
    SP_TesslElement_ sp = element(1);
    std::vector<unsigned char> bytes(9401, 0xab);
    const unsigned char* p_bytes = nullptr;
    unsigned int length = 0;

    EXPECT_TRUE(sp->setValue(bytes.data(), 9400u));
    EXPECT_TRUE(sp->getValue(p_bytes, length));
    EXPECT_EQ(9400u, length);
    EXPECT_TRUE(sp->setValue(bytes.data(), 0u));
    EXPECT_TRUE(m_log.lines().empty());

    EXPECT_FALSE(sp->setValue(bytes.data(), 9401u));
    EXPECT_TRUE(
        m_log.oneLineWith("TesslElementBinary_::setValue() binary length 9401 is too large. 9400 max"));
    m_log.clear();
    EXPECT_FALSE(sp->getValue(p_bytes, length)) << "a failed set leaves no value";
    EXPECT_TRUE(m_log.oneLineWith("wrong data type 0. Expecting binary"));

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
    EXPECT_FALSE(sp->setValue(static_cast<const Utf8Char_*>(nullptr)));
    EXPECT_TRUE(m_log.oneLineWith("TesslElementBinary_::setValue() null p_value"));
    m_log.clear();
    EXPECT_FALSE(sp->getValue(p_text));
    EXPECT_TRUE(m_log.oneLineWith("wrong data type 0. Expecting string"));

    bool flag = false;
    sp->setValue(2u);
    EXPECT_TRUE(sp->getValue(flag));
    EXPECT_TRUE(flag);
}

TEST_F(TesslElementTest, PlainValueOnComplexElementHidesSubElementsUntilTheNextAdd) {
    SP_TesslElement_ sp = element(1);
    sp->setSubElementValue(2, 20u);
    sp->setValue(5u);
    unsigned int v = 0;
    EXPECT_TRUE(sp->getValue(v));
    EXPECT_EQ(5u, v);
    EXPECT_TRUE(sp->findFirstMatchingSubelement(2).isNull());

    sp->addSubelements(uintElement(3, 30));
    EXPECT_TRUE(sp->getSubElementValue(2, v));
    EXPECT_EQ(20u, v);
    EXPECT_TRUE(sp->getSubElementValue(3, v));
    EXPECT_EQ(30u, v);
}

TEST_F(TesslElementTest, ElementOutlivesItsMessage) {
    SP_TesslElement_ sp = element(1);
    m_sp_message.reset();
    // Creating sub-elements must not reach into the message that is gone.
    EXPECT_TRUE(sp->setSubElementValue(4, 4u));
    unsigned int v = 0;
    EXPECT_TRUE(sp->getSubElementValue(4, v));
    EXPECT_EQ(4u, v);
}

TEST_F(TesslElementTest, AttributesStoreNothing) {
    SP_TesslElement_ sp = element(1);
    EXPECT_TRUE(sp->createAttribute(1).isNull());
    EXPECT_TRUE(sp->getAttribute(1).isNull());
    EXPECT_TRUE(sp->setAttribute(1, 7u));
    unsigned int v = 99;
    EXPECT_TRUE(sp->getAttribute(1, v));
    EXPECT_EQ(99u, v);
    EXPECT_TRUE(sp->setAttribute(SP_TesslAttribute_()));
    EXPECT_TRUE(sp->getAttribute(1).isNull());
}

}  // namespace
