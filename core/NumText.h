#ifndef HAL_CORE_NUMTEXT_H
#define HAL_CORE_NUMTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Hal {

// Numbers in the key=value texts that hosts and installers write (the
// chassis file, a guest's configuration), read as a stream's extraction
// reads them, except that a failure never changes the target (an extraction
// would store 0, or the type's limit on overflow):
// - leading white space is skipped; then an optional sign, "-" only for a
//   signed type;
// - decimal digits, or hexadecimal ones when `hex` is set, after an
//   optional "0x" or "0X" ("0x" alone reads as 0);
// - the number ends at the first character that cannot continue it.
// False, with `out` untouched, when no digit follows or the number lies
// outside the range of T. T is one of int, unsigned int, unsigned short.
template <class T>
bool readNum(std::string const& text, T& out, bool hex = false);

// The bytes of a MAC address text: groups separated by ":", each a
// hexadecimal number (readNum) whose low 8 bits form the byte; a group
// that is empty or begins with no digit gives 0, a trailing ":" adds no
// group. False, with `out` holding the first `most` bytes, when there are
// more than `most` groups.
bool readMacGroups(std::string const& text, std::vector<uint8_t>& out, std::size_t most = 6);

}  // namespace Hal

#endif
