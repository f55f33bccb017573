/*
 * Reads the activation file at its rooted path and turns its leading decimal number into an
 * optional value. state() applies the caller's upper bound and fallback. The file is opened anew
 * on each call.
 */
#include "svc/sw/QBRXStateFile.h"

#include <cctype>
#include <fstream>

#include "base/HalRoot.h"

namespace Hal {

namespace {

char const kPath[] = "/QBRX";

}  // namespace

std::optional<uint32_t> QBRXStateFile::parse(std::istream& in) {
    // The sentry skips leading white space and fails on a stream that is already failed or empty.
    std::istream::sentry const blanksSkipped(in);
    if (!blanksSkipped) {
        return std::nullopt;
    }
    uint64_t value = 0;
    bool digits = false;
    for (int c = in.peek(); c != std::char_traits<char>::eof() && std::isdigit(c); c = in.peek()) {
        in.get();
        // The 64-bit accumulator catches a number past UINT32_MAX before it wraps: "4294967296"
        // fails on its last digit.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
        digits = true;
    }
    if (!digits) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> QBRXStateFile::read() {
    std::ifstream file(rootedPath(kPath));
    if (!file) {
        return std::nullopt;
    }
    return parse(file);
}

uint32_t QBRXStateFile::state(uint32_t highest, uint32_t fallback) {
    std::optional<uint32_t> const n = read();
    // An out-of-range number falls back like a missing one: with highest 3, a file holding "7"
    // gives the fallback.
    return n && *n <= highest ? *n : fallback;
}

}  // namespace Hal
