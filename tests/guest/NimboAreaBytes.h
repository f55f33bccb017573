#ifndef HAL_TESTS_GUEST_NIMBOAREABYTES_H
#define HAL_TESTS_GUEST_NIMBOAREABYTES_H

// A host shared-memory area written byte by byte from the layout's tables,
// without the project's layout code, so that the readers are checked against
// the format and not against themselves. The bytes are a heap buffer of
// exactly the area's length: a read past its end is a sanitizer report.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FirmwareImage.h"

namespace HalTest {

class NimboAreaBytes {
public:
    static constexpr uint16_t kVersion = 0xB701;

    explicit NimboAreaBytes(uint32_t length) : m_bytes(length, 0) {}

    // The 32-byte header: signature, status, segment count, stamp.
    NimboAreaBytes& header(uint16_t status, uint16_t count, uint64_t secs = 1000, uint32_t usecs = 0,
                           std::string const& signature = "-NvNimbv1.0-") {
        return put(0, signature + le16(status) + le16(count) + le64(secs) + le32(usecs) + le32(0));
    }
    // Entry `index` (0..13) of the table at 32: flags, id, version, a
    // reserved word, size, offset.
    NimboAreaBytes& entry(unsigned index, uint16_t flags, uint16_t id, uint16_t version, uint32_t size,
                          uint32_t offset) {
        return put(32 + 16 * index, le16(flags) + le16(id) + le16(version) + le16(0) + le32(size) + le32(offset));
    }
    // A segment's 24-byte header at `offset` (status, reserved, second
    // factor, seconds, microseconds, first factor, reserved), then `data`.
    NimboAreaBytes& segment(uint32_t offset, uint16_t status, uint16_t factor1, uint16_t factor2, uint64_t secs,
                            uint32_t usecs, std::string const& data = std::string()) {
        return put(offset, le16(status) + std::string(4, '\0') + le16(factor2) + le64(secs) + le32(usecs) +
                               le16(factor1) + le16(0) + data);
    }
    NimboAreaBytes& put(size_t at, std::string const& bytes) {
        if (at + bytes.size() > m_bytes.size()) {
            throw std::out_of_range("past the area");
        }
        bytes.copy(reinterpret_cast<char*>(m_bytes.data()) + at, bytes.size());
        return *this;
    }
    std::string get(size_t at, size_t n) const {
        return std::string(reinterpret_cast<char const*>(m_bytes.data()) + at, n);
    }

    unsigned char* data() { return m_bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace HalTest

#endif
