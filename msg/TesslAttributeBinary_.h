/*
 * Declares the attribute of the binary encoding, overriding each pure virtual of TesslAttribute_
 * so that it can be created; none of the overrides stores a value.
 */
#ifndef TESSL_TESSLATTRIBUTEBINARY_H
#define TESSL_TESSLATTRIBUTEBINARY_H

#include "msg/TesslAttribute_.h"

// The attribute of the binary encoding: holds nothing, sets nothing.
class TesslAttributeBinary_ : public TesslAttribute_ {
public:
    TesslTag_ getTag() const override;
    bool getValue(const unsigned char*& p_value) const override;
    bool getValue(unsigned int& value) const override;
    bool setValue(const unsigned char* p_value) override;
    bool setValue(unsigned int value) override;
    bool print(std::ostream* p_ostrm, unsigned int indent) const override;
};

#endif
