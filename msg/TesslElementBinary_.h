#ifndef TESSL_TESSLELEMENTBINARY_H
#define TESSL_TESSLELEMENTBINARY_H

#include <set>

#include "msg/TesslElement_.h"

class HalMessageBinary_;
class TesslElementBinary_;
typedef libkarst::SmartPointer_<TesslElementBinary_> SP_TesslElementBinary_;

// The element of the binary encoding. Its value lives inside the element, so
// setting or decoding a value never allocates. Created only through
// HalMessageBinary_::createElement.
class TesslElementBinary_ : public TesslElement_ {
public:
    TesslElementBinary_(TesslTag_ tag, const HalMessageBinary_* p_owner);
    ~TesslElementBinary_() override;
    TesslElementBinary_(const TesslElementBinary_&) = delete;
    TesslElementBinary_& operator=(const TesslElementBinary_&) = delete;

    TesslTag_ getTag() const override;
    bool setTag(TesslTag_ tag) override;

    bool getValue(unsigned int& value) const override;
    bool getValue(bool& value) const override;
    bool getValue(const Utf8Char_*& p_value) const override;
    bool getValue(const unsigned char*& p_value, unsigned int& length) const override;
    bool setValue(unsigned int value) override;
    bool setValue(bool value) override;
    bool setValue(const Utf8Char_* p_value) override;
    bool setValue(const unsigned char* p_value, unsigned int length) override;

    SP_TesslElement_ findFirstMatchingSubelement(TesslTag_ tag) const override;
    bool querySubelements(TesslTag_ tag) override;
    SP_TesslElement_ getNextSubelement() override;
    void endQuerySubelements() override;
    bool addSubelements(SP_TesslElement_ sp_subElement) override;

    bool getSubElementValue(TesslTag_ tag, unsigned int& value) const override;
    bool getSubElementValue(TesslTag_ tag, bool& value) const override;
    bool getSubElementValue(TesslTag_ tag, const Utf8Char_*& p_value) const override;
    bool getSubElementValue(TesslTag_ tag, const unsigned char*& p_value,
                            unsigned int& length) const override;
    bool setSubElementValue(TesslTag_ tag, unsigned int value) override;
    bool setSubElementValue(TesslTag_ tag, bool value) override;
    bool setSubElementValue(TesslTag_ tag, const Utf8Char_* p_value) override;
    bool setSubElementValue(TesslTag_ tag, const unsigned char* p_value, unsigned int length) override;

    SP_TesslAttribute_ createAttribute(TesslTag_ tag) const override;
    SP_TesslAttribute_ getAttribute(TesslTag_ tag) const override;
    bool setAttribute(SP_TesslAttribute_ sp_attribute) override;
    bool getAttribute(TesslTag_ tag, unsigned char*& p_value) const override;
    bool getAttribute(TesslTag_ tag, unsigned int& value) const override;
    bool setAttribute(TesslTag_ tag, const unsigned char* p_value) override;
    bool setAttribute(TesslTag_ tag, unsigned int value) override;

    bool print(std::ostream* p_ostrm, unsigned int indent) const override;

    // Ordering of the sub-element set: ascending tag; false against null.
    bool isLess(const TesslElementBinary_* p_other) const;

    // Writes the element into the freespaceSize bytes that end at
    // p_endOfFreespace; returns the bytes written, 0 on failure.
    unsigned int serialize(unsigned char* p_endOfFreespace, unsigned int freespaceSize) const;
    // Reads one element from the start of the bytes; returns the bytes used,
    // 0 on failure.
    unsigned int deserialize(const unsigned char* p_bytestream, unsigned int bytestreamLength);
    // Upper bound of serialize's result, used to size buffers.
    unsigned int getMaxSerializationSize() const;

private:
    struct SubElementOrder {
        using is_transparent = void;
        bool operator()(const SP_TesslElementBinary_& a, const SP_TesslElementBinary_& b) const {
            return a->isLess(b.get());
        }
        bool operator()(const SP_TesslElementBinary_& a, TesslTag_ tag) const { return a->m_tag < tag; }
        bool operator()(TesslTag_ tag, const SP_TesslElementBinary_& b) const { return tag < b->m_tag; }
    };
    typedef std::multiset<SP_TesslElementBinary_, SubElementOrder> SubElements;

    // A new element of the same owner; empty (with a log line) when it cannot
    // be allocated.
    SP_TesslElementBinary_ createSibling(TesslTag_ tag) const;
    SubElements::const_iterator findFirst(TesslTag_ tag) const;
    // Whether p_element is this element or lies anywhere beneath it.
    bool holds(const TesslElementBinary_* p_element) const;
    bool setFoundOrNewSubElement(TesslTag_ tag, SP_TesslElementBinary_& sp_found);
    bool deserializeComplex(const unsigned char* p_value, unsigned int length);

    const HalMessageBinary_* m_p_owner;
    TesslTag_ m_tag;
    TesslDataType_ m_type;
    unsigned char m_value[TESSL_VALUE_LIMIT];
    unsigned int m_valueLength;
    SubElements m_subElements;
    SubElements::iterator m_iterPosition;
    SubElements::iterator m_iterEnd;
};

#endif
