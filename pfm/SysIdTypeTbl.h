#ifndef HAL_PFM_SYSIDTYPETBL_H
#define HAL_PFM_SYSIDTYPETBL_H

#include <cstdint>
#include <string>

// One row of the system-type table: an identifier pattern (exact, or a
// prefix followed by "*"), its system type and its product string.
struct SysIdTypeEnt {
    char const* id;
    uint32_t type;
    char const* product;
};

// Ends with a row whose pattern is null. Row order matters: the first match
// wins.
extern SysIdTypeEnt const sysIdTypeTbl[];

// True when `id` matches the pattern: a "*" at position p makes the first p
// characters a prefix (what follows the "*" is not looked at); otherwise the
// whole identifier must be equal.
bool sysIdMatches(char const* pattern, std::string const& id);

// The system type of the first row matching `id`; stores that row's product
// string in `product`. Throws the HalSvcs "platform name not found" error,
// leaving `product` as it was, when no row matches.
uint32_t mapSysIdType(std::string const& id, std::string& product);

#endif
