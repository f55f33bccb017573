#ifndef HAL_SVC_SW_QBRXSTATEFILE_H
#define HAL_SVC_SW_QBRXSTATEFILE_H

#include <cstdint>
#include <istream>
#include <optional>

namespace Hal {

// The bridge-FPGA activation file "/QBRX": one unsigned decimal number that a
// switch model reads once, when it is built, and reads in its own range. The
// system never writes it.
class QBRXStateFile {
public:
    // The number at the front of the text: blanks skipped, then the decimal
    // digits up to the first other character. None when no digit comes first
    // (an empty text, a sign, a word) or the number does not fit 32 bits:
    // such a file says nothing, rather than 0 or a wrapped value.
    static std::optional<uint32_t> parse(std::istream& in);

    // The file's number; none when it cannot be opened or holds no number.
    static std::optional<uint32_t> read();

    // The file's number when there is one and it is at most `highest`, else
    // `fallback`.
    static uint32_t state(uint32_t highest, uint32_t fallback);
};

}  // namespace Hal

#endif
