// Fuzz target of the chassis SEEPROM segment format: any 16 KB segment
// image through the header check, the CRC-32 check and the record walk. The
// harness sets both CRCs from the image's own bytes, so that most inputs
// reach the walk. A decoded record must hold only values that lie within the
// data read, and a pool size of 0 for pool exponents of 16 and more.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/LogSvc.h"
#include "dev/can/VoltraneSeeprom.h"
#include "norv/CrcCalculator.h"

namespace {

const std::size_t kSegment = 16384;
const std::size_t kHeader = 64;

// Formats every line, as a host that listens would.
class Sink : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};
Sink sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Hal::LogSvc::setCallback(&sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(kSegment, 0xFF);
    std::memcpy(image.data(), data, size < kSegment ? size : kSegment);
    norvcpp::CrcCalculator crc;
    std::size_t crcOffset = image[14] | (image[15] << 8);
    if (crcOffset >= kHeader && crcOffset + 8 <= kSegment) {
        crc.initCRC32();
        uint32_t c = crc.computeCRC32(image.data() + kHeader, crcOffset - kHeader);
        for (int i = 0; i < 4; ++i) {
            image[crcOffset + 4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(c >> (8 * i));
        }
    }
    image[63] = crc.computeCRC8(image.data(), 63);

    // Reads past the segment find the erased bytes of the next one.
    auto read = [&](std::vector<uint8_t>& out, uint32_t offset, int length) {
        out.assign(static_cast<std::size_t>(length), 0xFF);
        for (std::size_t i = 0; i < out.size() && offset + i < kSegment; ++i) {
            out[i] = image[offset + i];
        }
    };
    Hal::StoreSvc::VoltraneSeepromData rec;
    bool valid = Hal::VoltraneSeeprom::checkSegment(crc, rec, read);
    if (valid != (rec.valid == 1) || rec.header.size() != kHeader) {
        __builtin_trap();
    }
    Hal::VoltraneSeeprom::decodeSegment(rec);
    if (!valid) {
        if (rec.parsed != 0 || !rec.fields.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (rec.data.size() != crcOffset - kHeader + 8 || rec.parsed != 1) {
        __builtin_trap();
    }
    std::size_t total = 0;
    for (const auto& f : rec.fields) {
        total += f.second.size() + 4;
    }
    if (total > rec.data.size()) {
        __builtin_trap();
    }
    uint8_t exp = image[12];
    if (rec.macPoolSize != (exp < 16 ? 1u << exp : 0u)) {
        __builtin_trap();
    }
    return 0;
}
