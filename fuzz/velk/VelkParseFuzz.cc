// Fuzz target of the text forms of column values: the first byte picks the
// type, the second the size, the rest is the text. A parse writes no byte
// past the value and ends inside the text; what parses prints and parses
// back to the same bytes; the input's bytes as a value print and parse
// back as themselves.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VelkWalk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using VelkFuzz::check;
    if (size < 2) {
        return 0;
    }
    uint32_t type = data[0] % 8;
    uint32_t width = data[1] % 40;
    std::string text(reinterpret_cast<char const*>(data + 2), size - 2);
    std::vector<unsigned char> value(width + 8, 0xA5);
    char const* end = nullptr;
    int rc = velk_parse(text.c_str(), &end, value.data(), type, width);
    for (size_t i = width; i < value.size(); ++i) {
        check(value[i] == 0xA5);
    }
    check(end >= text.c_str() && end <= text.c_str() + std::strlen(text.c_str()));
    __VELKCOL c = {"v", width, 0, type, 0};
    if (rc == 0) {
        check((type >= VELK_TYPE_BITS && type <= VELK_TYPE_HEX) || width == 0);
        VelkFuzz::roundTrip(c, value.data());
    }
    // The input's own bytes as a value of the type.
    std::vector<unsigned char> raw(data + 2, data + size);
    raw.resize(width, 0);
    VelkFuzz::roundTrip(c, raw.data());
    return 0;
}
