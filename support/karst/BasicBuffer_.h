#ifndef LIBKARST_BASICBUFFER_H
#define LIBKARST_BASICBUFFER_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "karst/BasicObject_.h"
#include "karst/SmartPointer_.h"

namespace libkarst {

class BasicBuffer_;
typedef SmartPointer_<BasicBuffer_> SP_BasicBuffer_;

// Storage of fixed capacity with a data area inside it. The bytes before the
// data area are header room (encoders write backwards into it), the bytes
// after it trailer room (receivers append into it).
//
// Allocation failure is reported, not thrown: the buffer then has capacity 0
// and every operation that needs room fails.
class BasicBuffer_ : public BasicObject_ {
public:
    explicit BasicBuffer_(unsigned int capacity);
    ~BasicBuffer_() override;
    BasicBuffer_(BasicBuffer_ const&) = delete;
    BasicBuffer_& operator=(BasicBuffer_ const&) = delete;

    unsigned int getCapacity() const { return m_capacity; }
    unsigned char* getStorage() { return m_storage; }
    unsigned char const* getStorage() const { return m_storage; }

    unsigned int getDataOffset() const { return m_offset; }
    unsigned int getDataLength() const { return m_length; }
    unsigned char* getData() { return m_storage + m_offset; }
    unsigned char const* getData() const { return m_storage + m_offset; }
    unsigned int getHeaderRoom() const { return m_offset; }
    unsigned int getTrailerRoom() const { return m_capacity - m_offset - m_length; }

    // Places the data area; false (and no change) when it does not fit.
    bool setDataArea(unsigned int offset, unsigned int length);
    // Positive n grows the data area over n bytes of header room; negative n
    // gives up -n bytes at its front. False (and no change) past either end.
    bool extendDataIntoHeader(int n);
    // Positive n grows the data area over n bytes of trailer room; negative n
    // gives up -n bytes at its end. False (and no change) past either end.
    bool extendDataIntoTrailer(int n);

    // An independent buffer of the same capacity, data area and bytes; empty
    // when it cannot be allocated.
    SP_BasicBuffer_ copy() const;

    // Hex dump of the first `length` bytes of the data area, `groupSize` bytes
    // to a group and `perLine` bytes to a line, each line started by `prefix`
    // (may be null). False when `length` exceeds the data area or the layout
    // arguments are zero.
    bool print(std::ostream& os, unsigned int length, unsigned int groupSize, unsigned int perLine,
               char const* prefix = nullptr) const;

private:
    unsigned char* m_storage;
    unsigned int m_capacity;
    unsigned int m_offset = 0;
    unsigned int m_length = 0;
};

// Hex dump of `count` bytes: `groupSize` bytes to a group, `perLine` to a line,
// each line between `prefix` and `suffix` (either may be null). False when the
// layout arguments are zero or the bytes are missing.
bool printBytestream(std::ostream& os, unsigned char const* bytes, unsigned int count, unsigned int groupSize,
                     unsigned int perLine, char const* prefix, char const* suffix);

}  // namespace libkarst

#endif
