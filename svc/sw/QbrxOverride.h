#ifndef HAL_SVC_SW_QBRXOVERRIDE_H
#define HAL_SVC_SW_QBRXOVERRIDE_H

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace Hal {

// The operator's override of the bridge FPGAs a model activates.
extern char const kQbrxOverridePath[];

// The first token of a text as an unsigned decimal number: white space
// skipped, then the digits up to the first other character. Empty text, a
// sign, any other first character and a value beyond 32 bits are no number
// (a stream extraction would give 0 for "abc" and wrap "-1").
std::optional<uint32_t> leadingUnsigned(std::istream& in);
std::optional<uint32_t> leadingUnsigned(std::string const& text);

// The number the override file begins with; nothing when the file is absent,
// cannot be read or begins with no number.
std::optional<uint32_t> qbrxOverride();

}  // namespace Hal

#endif
