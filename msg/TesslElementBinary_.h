#ifndef TESSL_TESSLELEMENTBINARY_H
#define TESSL_TESSLELEMENTBINARY_H

#include <cstddef>
#include <new>
#include <vector>

#include "msg/TesslElement_.h"

class HalMessageBinary_;
class TesslElementBinary_;
typedef libkarst::SmartPointer_<TesslElementBinary_> SP_TesslElementBinary_;

// The element of the binary encoding. A short value lives inside the element;
// a longer one gets a full-size field, taken once from a per-thread cache of
// spent ones and kept by the element, so setting or decoding a value does not
// go to the heap. Created only through HalMessageBinary_::createElement.
class TesslElementBinary_ : public TesslElement_ {
public:
    TesslElementBinary_(TesslTag_ tag, const HalMessageBinary_* p_owner);
    ~TesslElementBinary_() override;
    TesslElementBinary_(const TesslElementBinary_&) = delete;
    TesslElementBinary_& operator=(const TesslElementBinary_&) = delete;

    // Elements come and go a message at a time: they are kept in a
    // per-thread cache of spent ones rather than returned to the heap.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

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
    // Sub-elements in ascending tag order, equal tags in the order they came.
    // A vector rather than a tree: decoding appends in order, and lookups are
    // binary searches over pointers that sit next to each other.
    typedef std::vector<SP_TesslElementBinary_> SubElements;

    // A new element of the same owner; empty (with a log line) when it cannot
    // be allocated.
    SP_TesslElementBinary_ createSibling(TesslTag_ tag) const;
    SubElements::const_iterator findFirst(TesslTag_ tag) const;
    std::size_t lowerBound(TesslTag_ tag) const;
    std::size_t upperBound(TesslTag_ tag) const;
    // Inserts after any sub-elements of the same tag; a query under way goes
    // on as if the sub-elements were linked nodes.
    void insertSubElement(SP_TesslElementBinary_ sp_sub);
    // Whether p_element is this element or lies anywhere beneath it.
    bool holds(const TesslElementBinary_* p_element) const;
    bool setFoundOrNewSubElement(TesslTag_ tag, SP_TesslElementBinary_& sp_found);
    bool deserializeComplex(const unsigned char* p_value, unsigned int length);
    // Makes sure the value field holds length bytes (at most the limit);
    // false, with a log line, when the full-size field cannot be had.
    bool reserveValue(unsigned int length);

    // Room for numbers and short texts, which most elements carry.
    static const unsigned int kInlineValue = 48;

    const HalMessageBinary_* m_p_owner;
    TesslTag_ m_tag;
    TesslDataType_ m_type;
    unsigned int m_valueLength;
    SubElements m_subElements;
    // The query under way: the next index and the end of its range.
    std::size_t m_iterPosition;
    std::size_t m_iterEnd;
    // m_inlineValue, or the full-size field once a value needed it.
    unsigned char* m_value;
    unsigned char m_inlineValue[kInlineValue];
};

#endif
