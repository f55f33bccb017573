#ifndef TESSL_TESSLTYPES_H
#define TESSL_TESSLTYPES_H

#include <cstdint>

#include "karst/BasicBuffer_.h"
#include "karst/SmartPointer_.h"
#include "karst/Utf8String_.h"

// Scalar types and constants shared by messages, elements and their encoding.

using libkarst::SP_Utf8String_;
using libkarst::Utf8Char_;
using libkarst::Utf8String_;

typedef uint32_t TesslTag_;

// Lookups and iterations with this tag match every tag; no sub-element has it.
constexpr TesslTag_ TESSLTAG_ANY = 0xFFFFFFFFu;
// Fixed roles in the wire records of a message and of an element's value.
constexpr TesslTag_ TESSLTAG_ELEMENT_CONTENT = 0;
constexpr TesslTag_ TESSLTAG_DESTINATION_NAME = 1;
constexpr TesslTag_ TESSLTAG_SOURCE_NAME = 2;
constexpr TesslTag_ TESSLTAG_TIME_TO_LIVE = 3;
constexpr TesslTag_ TESSLTAG_SCHEMA_URI = 4;

// Type of an element's value, and the type field of a wire record.
enum TesslDataType_ : int {
    TESSL_NONE = 0,
    TESSL_COMPLEX = 1,
    TESSL_UINT = 2,
    TESSL_STRING = 3,
    TESSL_BINARY = 4,
};

// The most bytes an element value holds: a text of 9399 characters and its NUL.
constexpr unsigned int TESSL_VALUE_LIMIT = 9400;

// Signed difference a - b; non-zero against TESSLTAG_ANY means "not ANY".
inline int32_t tesslTagCompare(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

#endif
