#ifndef HAL_TESTS_TEXTBYTES_H
#define HAL_TESTS_TEXTBYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace HalTest {

// A text's bytes, as a device image or a datagram carries them.
inline std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace HalTest

#endif
