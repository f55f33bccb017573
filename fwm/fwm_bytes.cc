// Byte forms the transports send: run-length encoded bitstream blocks and
// big-endian words.
#include "fwm/fwm_internal.h"

extern "C" {

uint32_t bitstream_run_length_encode(const uint8_t* in, uint32_t in_length, uint8_t* out, uint32_t out_capacity) {
    if (out == nullptr) {
        return in_length;
    }
    if (in == nullptr || in_length == 0) {
        return 0;
    }
    // An encoding that does not fit must never look shorter than the raw
    // block, or the caller would send the part that fitted in its place.
    uint32_t const unusable = out_capacity > in_length ? out_capacity : in_length;
    if (out_capacity < 2) {
        return in_length == 1 ? 2 : unusable;
    }
    out[0] = in[0];
    out[1] = 1;
    if (in_length < 2) {
        return 2;
    }
    uint32_t at = 1;  // where the open pair's count goes
    for (uint32_t i = 1; i < in_length; ++i) {
        if (in[i] == out[at - 1] && out[at] < 255) {
            ++out[at];
            continue;
        }
        if (at + 2 >= out_capacity) {
            return unusable;  // no room for the next pair
        }
        at += 2;
        out[at - 1] = in[i];
        out[at] = 1;
    }
    return at + 1;
}

void serialize(const uint32_t* words, uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
}

void deserialize(const uint8_t* bytes, uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        words[i] = static_cast<uint32_t>(bytes[4 * i]) << 24 | static_cast<uint32_t>(bytes[4 * i + 1]) << 16 |
                   static_cast<uint32_t>(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    }
}

}  // extern "C"
