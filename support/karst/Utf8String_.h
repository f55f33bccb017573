/*
 * Wraps a std::string in a counted object so SmartPointer_ can share it. Its constructors turn a
 * null pointer into an empty string, and it compares by bytes.
 */
#ifndef LIBKARST_UTF8STRING_H
#define LIBKARST_UTF8STRING_H

#include <cstddef>
#include <string>

#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"

namespace libkarst {

typedef char Utf8Char_;

// A counted, immutable-by-convention byte string holding UTF-8 text.
class Utf8String_ : public BasicObject_ {
public:
    Utf8String_() = default;
    explicit Utf8String_(Utf8Char_ const* s) : m_str(s != nullptr ? s : "") {}
    // Copies exactly len bytes, NULs included, so length() can exceed strlen of c_str().
    Utf8String_(Utf8Char_ const* s, size_t len) : m_str(s != nullptr ? std::string(s, len) : std::string()) {}
    explicit Utf8String_(std::string s) : m_str(std::move(s)) {}

    Utf8Char_ const* getCharacters() const { return m_str.c_str(); }
    Utf8Char_ const* c_str() const { return m_str.c_str(); }
    size_t length() const { return m_str.size(); }
    bool empty() const { return m_str.empty(); }
    std::string const& str() const { return m_str; }
    void assign(std::string s) { m_str = std::move(s); }

    bool operator==(Utf8String_ const& o) const { return m_str == o.m_str; }
    bool operator!=(Utf8String_ const& o) const { return m_str != o.m_str; }
    // Byte-wise std::string order, not a Unicode collation.
    bool operator<(Utf8String_ const& o) const { return m_str < o.m_str; }

private:
    std::string m_str;
};

typedef SmartPointer_<Utf8String_> SP_Utf8String_;

}  // namespace libkarst

#endif
