// Hex-32 (Intel HEX) records of the PIC and processor images.
#include <cstring>

#include "base/HexDigit.h"
#include "fwm/fwm_internal.h"

namespace {

using Hal::hexDigit;

// Byte count, two address bytes, type, up to 255 data bytes, checksum.
const size_t kRecordMax = 1 + 2 + 1 + 255 + 1;

// A line of the image file: a line reader with a 128-byte buffer.
const int kLineBuffer = 128;

}  // namespace

extern "C" {

// Reads pairs of hex digits after the ':' and stops at the first character that is not a hex
// digit, such as the newline. The checksum byte must make the byte sum come to 0 mod 256. Example:
// 01 00 00 00 AB sums to 0xAC, so the checksum must be 0x54. The outputs are filled before the
// checksum test, so a line with a bad checksum still writes out and data_sum.
int convert_hex32_line(const char* line, int length, FWM_HEX32_RECORD_T* out, uint16_t* data_sum) {
    if (line == nullptr || length < 1 || line[0] != ':') {
        return 0;
    }
    uint8_t bytes[kRecordMax];
    size_t n = 0;
    // The i + 1 < length condition keeps both digits of a pair inside the given length; an odd
    // trailing digit is dropped.
    for (int i = 1; i + 1 < length && n < kRecordMax; i += 2) {
        int const hi = hexDigit(line[i]);
        int const lo = hi < 0 ? -1 : hexDigit(line[i + 1]);
        if (lo < 0) {
            break;
        }
        bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    // The checksum follows the data: a line that ends before it is no record.
    size_t const count = n > 0 ? bytes[0] : 0;
    // Five bytes beyond the data are needed: count, two address bytes, type and checksum. Example:
    // a count of 2 needs 7 decoded bytes.
    if (n < count + 5) {
        FWM_FAULT(FWM_LOG_ERR, "Record shorter than its byte count (%u of %u bytes)", static_cast<unsigned>(n),
                  static_cast<unsigned>(count + 5));
        return 0;
    }
    uint8_t sum = 0;
    uint16_t dataSum = 0;
    // sum covers count, address, type and data; dataSum only the data bytes from index 4 on,
    // wrapping at 16 bits.
    for (size_t i = 0; i < count + 4; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
        if (i >= 4) {
            dataSum = static_cast<uint16_t>(dataSum + bytes[i]);
        }
    }
    if (out != nullptr) {
        out->count = bytes[0];
        out->addr[0] = bytes[1];
        out->addr[1] = bytes[2];
        out->type = bytes[3];
        std::memcpy(out->data, bytes + 4, count);
        out->checksum = bytes[count + 4];
    }
    if (data_sum != nullptr) {
        *data_sum = dataSum;
    }
    if (static_cast<uint8_t>(0 - sum) != bytes[count + 4]) {
        FWM_FAULT(FWM_LOG_ERR, "Invalid checksum");
        return 0;
    }
    return 1;
}

// Stops at the first line that does not convert and returns 0. An empty file returns 1. accepted
// is the number of good lines before the failure, so the logged number is the failing line's
// zero-based index. A line longer than 127 characters is split by fgets, and the remainder fails
// because it does not start with ':'.
int verify_hex_file(const char* path) {
    dbg_log(FWM_LOG_INFO, "Verifying hex-32 file %s", path != nullptr ? path : "");
    std::FILE* in = Hal::Fwm::openRooted(path, "r");
    if (in == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to open file: %s", path != nullptr ? path : "");
        return 0;
    }
    char line[kLineBuffer];
    int accepted = 0;
    int ok = 1;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        FWM_HEX32_RECORD_T record;
        uint16_t sum = 0;
        if (!convert_hex32_line(line, static_cast<int>(std::strlen(line)), &record, &sum)) {
            FWM_FAULT(FWM_LOG_ERR, "Hex32 conversion failed at line %d", accepted);
            ok = 0;
            break;
        }
        ++accepted;
    }
    std::fclose(in);
    return ok;
}

}  // extern "C"

namespace Hal {
namespace Fwm {

// The file is opened once here; when the open fails, m_file is empty and next returns false from
// the first call.
HexImage::HexImage(char const* path) : m_file(openRooted(path, "r")) {}

// Lines that do not convert are skipped, so the next good record is returned. Data is filled with
// 0xFF first, so bytes past the record's count read as 0xFF.
bool HexImage::next(FWM_HEX32_RECORD_T& record, std::string& line) {
    if (!m_file) {
        return false;
    }
    char text[kLineBuffer];
    while (std::fgets(text, sizeof text, m_file.get()) != nullptr) {
        std::memset(record.data, 0xFF, sizeof record.data);
        if (convert_hex32_line(text, static_cast<int>(std::strlen(text)), &record, nullptr)) {
            line = text;
            return true;
        }
    }
    return false;
}

}  // namespace Fwm
}  // namespace Hal
