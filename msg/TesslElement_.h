/*
 * Abstract payload node that codecs implement. Callers read or write one typed value per element,
 * build and walk its sub-elements by tag, and attach tagged attributes. The walk over sub-elements
 * takes three calls in order: querySubelements, then getNextSubelement once per match, then
 * endQuerySubelements. Most operations report failure by returning false.
 */
#ifndef TESSL_TESSLELEMENT_H
#define TESSL_TESSLELEMENT_H

#include <iosfwd>

#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "msg/TesslAttribute_.h"
#include "msg/TesslTypes_.h"

class TesslElement_;
// Reference-counted handle through which elements are passed between callers and their parents.
typedef libkarst::SmartPointer_<TesslElement_> SP_TesslElement_;

// A node of a message payload: a tag and either one typed value or
// sub-elements in ascending tag order.
class TesslElement_ : public libkarst::BasicObject_ {
public:
    virtual TesslTag_ getTag() const = 0;
    virtual bool getValue(unsigned int& value) const = 0;
    virtual bool getValue(bool& value) const = 0;
    virtual bool getValue(const Utf8Char_*& p_value) const = 0;
    // Byte values come with a length because they need not end in a zero byte.
    virtual bool getValue(const unsigned char*& p_value, unsigned int& length) const = 0;
    virtual bool setValue(unsigned int value) = 0;
    virtual bool setValue(bool value) = 0;
    virtual bool setValue(const Utf8Char_* p_value) = 0;
    virtual bool setValue(const unsigned char* p_value, unsigned int length) = 0;
    virtual SP_TesslElement_ findFirstMatchingSubelement(TesslTag_ tag) const = 0;
    // Opens a walk over the sub-elements with this tag. getNextSubelement returns them one by one,
    // and endQuerySubelements closes the walk.
    virtual bool querySubelements(TesslTag_ tag) = 0;
    virtual SP_TesslElement_ getNextSubelement() = 0;
    virtual void endQuerySubelements() = 0;
    virtual bool addSubelements(SP_TesslElement_ sp_subElement) = 0;
    virtual SP_TesslAttribute_ createAttribute(TesslTag_ tag) const = 0;
    virtual SP_TesslAttribute_ getAttribute(TesslTag_ tag) const = 0;
    virtual bool setAttribute(SP_TesslAttribute_ sp_attribute) = 0;
    virtual bool print(std::ostream* p_ostrm, unsigned int indent) const = 0;
    // These address a sub-element by its tag, so the caller never handles the child itself.
    virtual bool getSubElementValue(TesslTag_ tag, unsigned int& value) const = 0;
    virtual bool getSubElementValue(TesslTag_ tag, bool& value) const = 0;
    virtual bool getSubElementValue(TesslTag_ tag, const Utf8Char_*& p_value) const = 0;
    virtual bool getSubElementValue(TesslTag_ tag, const unsigned char*& p_value,
                                    unsigned int& length) const = 0;
    virtual bool setSubElementValue(TesslTag_ tag, unsigned int value) = 0;
    virtual bool setSubElementValue(TesslTag_ tag, bool value) = 0;
    virtual bool setSubElementValue(TesslTag_ tag, const Utf8Char_* p_value) = 0;
    virtual bool setSubElementValue(TesslTag_ tag, const unsigned char* p_value, unsigned int length) = 0;
    virtual bool getAttribute(TesslTag_ tag, unsigned char*& p_value) const = 0;
    virtual bool getAttribute(TesslTag_ tag, unsigned int& value) const = 0;
    virtual bool setAttribute(TesslTag_ tag, const unsigned char* p_value) = 0;
    virtual bool setAttribute(TesslTag_ tag, unsigned int value) = 0;
    virtual bool setTag(TesslTag_ tag) = 0;
};

#endif
