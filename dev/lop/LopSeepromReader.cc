/*
 * Helpers shared by the LOP SEEPROM readers: an object's text up to its first zero byte, the base
 * MAC address decoded from twelve hexadecimal digits, and the logged one-second pause between
 * attempts at a critical read.
 */
#include "base/HexDigit.h"
#include "dev/lop/LopSeepromReader.h"

#include <chrono>

#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {
namespace LopSeepromReader {

namespace {

using Hal::hexDigit;

// Decodes into a local buffer and swaps it into `mac` only when every digit is valid, so a false
// result leaves `mac` as it was.
bool decodeMac(std::string const& text, std::vector<unsigned char>& mac) {
    // The length is checked first, which keeps text[2 * i + 1] in range.
    if (text.size() != 12) {
        return false;
    }
    std::vector<unsigned char> out(6);
    for (std::size_t i = 0; i < 6; ++i) {
        int hi = hexDigit(text[2 * i]);
        int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // "0a1b2c3d4e5f" gives 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F.
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    mac.swap(out);
    return true;
}

}  // namespace

std::string textOf(std::vector<unsigned char> const& data) {
    std::string text;
    for (unsigned char c : data) {
        // Data with no zero byte becomes text as a whole.
        if (c == 0) {
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void baseMacFromText(std::string const& text, std::vector<unsigned char>& mac, char const* src) {
    if (decodeMac(text, mac)) {
        return;
    }
    mac.assign(6, 0xFF);
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, src, __LINE__, true)
        << "getBaseMac: invalid mac string length "
        << " size " << std::dec << text.size() << "mac " << text << std::endl;
}

void pauseBeforeRetry(std::string const& name, char const* src) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, src, __LINE__, true)
        << "Unable to read " << name << " from SEEPROM, retrying" << std::endl;
    // The pause blocks the calling thread for the full second.
    Time::sleepFor(std::chrono::seconds(1));
}

}  // namespace LopSeepromReader
}  // namespace Hal
