/*
 * Maps a hexadecimal system type and a host name to a K55-family identifier, and throws for any
 * type it does not know.
 */
#include "pfm/DtctK55.h"

#include <cstdint>

#include "core/LogDev.h"
#include "core/NotInitialized.h"
#include "pfm/KeyValTokens.h"

std::string dtctK55(std::string const& host, std::string const& systype) {
    uint32_t type = 0;
    Hal::parseHex32(systype, type);
    if (type == 0x60 || type == 0x65) {
        return "K637";
    }
    if (type == 0x50) {
        // Example: host "r1" gives "K55r1", while the "sccp" host gives plain "K55".
        return host == "sccp" ? std::string("K55") : "K55" + host;
    }
    Hal::LogDev::Ostream os;
    os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true)
        << "K55/637: unknown systype:0x" << std::hex << type << std::endl;
    throw NotInitialized();
}
