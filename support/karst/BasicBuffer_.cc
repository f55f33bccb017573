/*
 * Keeps a fixed block of bytes with a movable data area inside it: header room before the area,
 * trailer room after it. setDataArea places the area, and the two extend calls move its front or
 * end edge, each testing its limit before it changes anything. copy duplicates the whole block
 * with the same area. print hands the front of the area to printBytestream for a hex dump.
 */
#include "karst/BasicBuffer_.h"

#include <cstring>
#include <new>
#include <ostream>

namespace libkarst {

// A failed or zero-size allocation leaves capacity 0, and copy relies on that to detect a failed
// allocation.
BasicBuffer_::BasicBuffer_(unsigned int capacity)
    : m_storage(capacity > 0 ? new (std::nothrow) unsigned char[capacity] : nullptr),
      m_capacity(m_storage != nullptr ? capacity : 0) {}

BasicBuffer_::~BasicBuffer_() {
    delete[] m_storage;
}

bool BasicBuffer_::setDataArea(unsigned int offset, unsigned int length) {
    // The first test keeps capacity - offset from wrapping, so offset + length is never computed.
    // Example: capacity 64, offset 60, length 8 fails, since 8 > 4.
    if (offset > m_capacity || length > m_capacity - offset) {
        return false;
    }
    m_offset = offset;
    m_length = length;
    return true;
}

bool BasicBuffer_::extendDataIntoHeader(int n) {
    if (n >= 0) {
        unsigned int u = static_cast<unsigned int>(n);
        if (u > m_offset) {
            return false;
        }
        m_offset -= u;
        m_length += u;
        return true;
    }
    // Negated as long long, because -n overflows int at INT_MIN. Example: offset 16 and length 100
    // with n = -4 give offset 20, length 96; n = 4 gives 12 and 104.
    unsigned int u = static_cast<unsigned int>(-static_cast<long long>(n));
    if (u > m_length) {
        return false;
    }
    m_offset += u;
    m_length -= u;
    return true;
}

bool BasicBuffer_::extendDataIntoTrailer(int n) {
    if (n >= 0) {
        unsigned int u = static_cast<unsigned int>(n);
        if (u > getTrailerRoom()) {
            return false;
        }
        m_length += u;
        return true;
    }
    unsigned int u = static_cast<unsigned int>(-static_cast<long long>(n));
    if (u > m_length) {
        return false;
    }
    m_length -= u;
    return true;
}

SP_BasicBuffer_ BasicBuffer_::copy() const {
    BasicBuffer_* b = new (std::nothrow) BasicBuffer_(m_capacity);
    if (b == nullptr) {
        return SP_BasicBuffer_();
    }
    SP_BasicBuffer_ sp(b);
    // The constructor reports a failed allocation as capacity 0. sp already owns b, so returning
    // an empty pointer frees it.
    if (b->m_capacity != m_capacity) {
        return SP_BasicBuffer_();
    }
    if (m_capacity > 0) {
        std::memcpy(b->m_storage, m_storage, m_capacity);
    }
    b->m_offset = m_offset;
    b->m_length = m_length;
    return sp;
}

bool BasicBuffer_::print(std::ostream& os, unsigned int length, unsigned int groupSize, unsigned int perLine,
                         char const* prefix) const {
    if (length > m_length) {
        return false;
    }
    return printBytestream(os, getData(), length, groupSize, perLine, prefix, nullptr);
}

bool printBytestream(std::ostream& os, unsigned char const* bytes, unsigned int count, unsigned int groupSize,
                     unsigned int perLine, char const* prefix, char const* suffix) {
    if (groupSize == 0 || perLine == 0 || (bytes == nullptr && count > 0)) {
        return false;
    }
    static char const kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < count; ++i) {
        // Example with groupSize 4 and perLine 8: a space goes before bytes 4 and 12. Bytes 8 and
        // 16 start a new line, after suffix and a newline.
        if (i % perLine == 0) {
            if (i > 0) {
                if (suffix != nullptr) {
                    os << suffix;
                }
                os << '\n';
            }
            if (prefix != nullptr) {
                os << prefix;
            }
        } else if (i % groupSize == 0) {
            os << ' ';
        }
        // Each byte prints as its high nibble, then its low nibble.
        os << kHex[bytes[i] >> 4] << kHex[bytes[i] & 0xf];
    }
    if (count > 0 && suffix != nullptr) {
        os << suffix;
    }
    return static_cast<bool>(os);
}

}  // namespace libkarst
