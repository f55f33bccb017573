#ifndef TESSL_TESSLATTRIBUTE_H
#define TESSL_TESSLATTRIBUTE_H

#include <iosfwd>

#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"
#include "msg/TesslTypes_.h"

// An attribute of an element. Declared for the interface's sake: attributes
// carry nothing and never reach the wire.
class TesslAttribute_ : public libkarst::BasicObject_ {
public:
    virtual TesslTag_ getTag() const = 0;
    virtual bool getValue(const unsigned char*& p_value) const = 0;
    virtual bool getValue(unsigned int& value) const = 0;
    virtual bool setValue(const unsigned char* p_value) = 0;
    virtual bool setValue(unsigned int value) = 0;
    virtual bool print(std::ostream* p_ostrm, unsigned int indent) const = 0;
};

typedef libkarst::SmartPointer_<TesslAttribute_> SP_TesslAttribute_;

#endif
