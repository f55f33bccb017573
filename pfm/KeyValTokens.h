#ifndef HAL_PFM_KEYVALTOKENS_H
#define HAL_PFM_KEYVALTOKENS_H

#include <cstdint>
#include <istream>
#include <map>
#include <string>

namespace Hal {

// Reads white-space-separated "key=value" tokens. A token is split at its
// first "=", so a value may hold further "="; a token without "=" gives an
// entry whose key and value are both the token. A key already in `out`
// keeps its value: the first occurrence wins.
void readKeyValTokens(std::istream& in, std::map<std::string, std::string>& out);

// Splits one such token at its first "=" into `key` and `value` (either may
// come out empty). False, and both untouched, when the token holds no "=".
bool splitKeyValToken(std::string const& token, std::string& key, std::string& value);

// Reads a hexadecimal number with an optional "0x"/"0X" prefix from the
// start of `text`, stopping at the first character that is not a hex digit.
// Returns false (and 0 in `out`) when no digit was found; a value too large
// for 32 bits saturates to 0xFFFFFFFF.
bool parseHex32(std::string const& text, uint32_t& out);

}  // namespace Hal

#endif
