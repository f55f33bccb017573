/*
 * Fixes the binary encoding's attribute behaviour: tag TESSLTAG_ANY, every get and set refused
 * with false, and a print that writes nothing and returns whether a stream was given.
 */
#include "msg/TesslAttributeBinary_.h"

TesslTag_ TesslAttributeBinary_::getTag() const {
    return TESSLTAG_ANY;
}

bool TesslAttributeBinary_::getValue(const unsigned char*&) const {
    return false;
}

bool TesslAttributeBinary_::getValue(unsigned int&) const {
    return false;
}

bool TesslAttributeBinary_::setValue(const unsigned char*) {
    return false;
}

bool TesslAttributeBinary_::setValue(unsigned int) {
    return false;
}

bool TesslAttributeBinary_::print(std::ostream* p_ostrm, unsigned int) const {
    return p_ostrm != nullptr;
}
