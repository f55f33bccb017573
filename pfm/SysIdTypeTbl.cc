/*
 * Maps a system identifier string to its numeric system type and product text by scanning
 * sysIdTypeTbl from the top until the row whose id is null. sysIdMatches judges one row: a pattern
 * without "*" needs the whole identifier equal, and a pattern with "*" needs only the text before
 * the star as a prefix. mapSysIdType returns the first matching row, so an exact row must come
 * before any wildcard row sharing its prefix. For example, "Q916" stops at the exact "Q916" row
 * (0x6F), while "Q916c1Ru2" passes it and stops at "Q916c*" (0x70). Type values need not be
 * unique: "K55" and "K55S*" both give 0x50.
 */
#include "pfm/SysIdTypeTbl.h"

#include <cstring>

#include "core/HalSvcsErr.h"

// clang-format off
SysIdTypeEnt const sysIdTypeTbl[] = {
    {"K92", 0x01, "K92 appliance"},  // 1
    {"K41", 0x02, "K41 appliance"},  // 2
    {"H76", 0x03, "H76 appliance"},  // 3
    {"K76", 0x04, "K76 appliance"},  // 4
    {"S2722", 0x05, "N/A"},  // 5
    {"S2707", 0x06, "N/A"},  // 6
    {"S2708", 0x07, "N/A"},  // 7
    {"S2726", 0x08, "N/A"},  // 8
    {"S2807", 0x09, "N/A"},  // 9
    {"S5101", 0x0A, "N/A"},  // 10
    {"TEST", 0x0B, "N/A"},  // 11
    {"S2721", 0x0C, "N/A"},  // 12
    {"S5112", 0x0D, "N/A"},  // 13
    {"S2882", 0x0E, "N/A"},  // 14
    {"H93", 0x0F, "H93 appliance"},  // 15
    {"U1025", 0x10, "U1025 appliance"},  // 16
    {"OEM", 0x20, "OEM server"},  // 17
    {"DELL", 0x21, "DELL server"},  // 18
    {"HPQ_BL10E", 0x22, "HPQ BL10E server blade"},  // 19
    {"HP", 0x24, "HP server"},  // 20
    {"FSC", 0x25, "FSC server"},  // 21
    {"IBM_HS20", 0x26, "IBM HS20 server blade"},  // 22
    {"HP_BL20P", 0x27, "HP BL20P server blade"},  // 23
    {"HP_BL20P_G2", 0x28, "HP BL20P G2 server blade"},  // 24
    {"NEC_5800LA", 0x29, "NEC 5800LA server"},  // 25
    {"NEC_420MA", 0x2A, "NEC 420MA server"},  // 26
    {"IBM_HS20_T8", 0x2B, "IBM HS20 T8 server blade"},  // 27
    {"HP_DL380_G3", 0x2C, "HP DL380 G3 server"},  // 28
    {"R92", 0x32, "R92 appliance"},  // 29
    {"K67", 0x33, "K67 appliance"},  // 30
    {"K88", 0x34, "K88 appliance"},  // 31
    {"K72", 0x41, "K72 appliance"},  // 32
    {"K64", 0x42, "K64 appliance"},  // 33
    {"K15", 0x43, "K15 appliance"},  // 34
    {"K80", 0x44, "K80 appliance"},  // 35
    {"K96", 0x45, "K96 appliance"},  // 36
    {"K65", 0x46, "K65 appliance"},  // 37
    {"K83", 0x47, "K83 appliance"},  // 38
    {"R97", 0x48, "R97 appliance"},  // 39
    {"R28", 0x49, "R28 appliance"},  // 40
    {"K78", 0x4A, "K78 appliance"},  // 41
    {"K49", 0x4B, "K49 appliance"},  // 42
    {"K23", 0x4C, "K23 appliance"},  // 43
    {"K37", 0x4D, "K37 appliance"},  // 44
    {"K66", 0x4E, "K66 appliance"},  // 45
    {"R42", 0x4F, "R42 appliance"},  // 46
    {"K55", 0x50, "K55 appliance"},  // 47
    {"K55S*", 0x50, "K55 appliance with host board"},  // 48
    {"R78", 0x51, "R78 appliance"},  // 49
    {"R78a", 0x52, "R78a appliance"},  // 50
    {"K49a", 0x53, "K49a appliance"},  // 51
    {"K91", 0x54, "K91 appliance"},  // 52
    {"K40", 0x55, "K40 appliance"},  // 53
    {"K53", 0x56, "K53 appliance"},  // 54
    {"K45", 0x57, "K45 appliance"},  // 55
    {"K34", 0x58, "K34 appliance"},  // 56
    {"K657", 0x59, "K657 appliance"},  // 57
    {"K612", 0x5A, "K612 appliance"},  // 58
    {"K657ch*", 0x5B, "K657ch chassis blade"},  // 59
    {"Y612", 0x71, "Y612 appliance"},  // 60
    {"Y637", 0x75, "Y637 appliance"},  // 61
    {"Q612ch*", 0x5D, "Q612ch chassis blade"},  // 62
    {"K657cP*", 0x5E, "K657cP chassis blade"},  // 63
    {"M612", 0x5F, "M612 appliance"},  // 64
    {"K637", 0x65, "K637 appliance"},  // 65
    {"Q612", 0x61, "Q612 blade"},  // 66
    {"R612", 0x64, "R612 appliance"},  // 67
    {"R363", 0x66, "R363 appliance"},  // 68
    {"R728", 0x67, "R728 appliance"},  // 69
    {"Pendrax", 0x68, "Pendrax appliance"},  // 70
    {"K586", 0x69, "K586 appliance"},  // 71
    {"K271", 0x6A, "K271 appliance"},  // 72
    {"K651", 0x6B, "K651 appliance"},  // 73
    {"Caldrix", 0x6C, "Caldrix appliance"},  // 74
    {"R651", 0x6E, "R651 appliance"},  // 75
    {"R916", 0x6D, "R916 appliance"},  // 76
    {"Q916", 0x6F, "Q916 blade"},  // 77
    {"Q916c*", 0x70, "Q916c chassis blade"},  // 78
    {"M637", 0x72, "M637 appliance"},  // 79
    {"K916", 0x73, "K916 appliance"},  // 80
    {"M363", 0x74, "M363 appliance"},  // 81
    {"M728", 0x7A, "M728 appliance"},  // 82
    {"Q665", 0x77, "Q665 blade"},  // 83
    {"Q852", 0x78, "Q852 blade"},  // 84
    {"Q852c*", 0x79, "Q852c chassis blade"},  // 85
    {"Q665P2", 0x7D, "Q665P2 blade"},  // 86
    {"Q274", 0x7F, "Q274 blade"},  // 87
    {"Q274A", 0x80, "Q274A blade"},  // 88
    {"Q274B", 0x81, "Q274B blade"},  // 89
    {"Q274P2", 0x82, "Q274P2 blade"},  // 90
    {"Q274P2A", 0x83, "Q274P2A blade"},  // 91
    {"Q274P2B", 0x84, "Q274P2B blade"},  // 92
    {"K665", 0x87, "K665 appliance"},  // 93
    {"Q709", 0x85, "Q709 blade"},  // 94
    {"Q709P2", 0x86, "Q709P2 blade"},  // 95
    {"R549", 0x88, "R549 appliance"},  // 96
    {"R385", 0x89, "R385 appliance"},  // 97
    {"R665", 0x8A, "R665 appliance"},  // 98
    {"K709", 0x8B, "K709 appliance"},  // 99
    {"K852", 0x8C, "K852 appliance"},  // 100
    {"K549", 0x8D, "K549 appliance"},  // 101
    {"R270", 0x8E, "R270 appliance"},  // 102
    {"K385", 0x8F, "K385 appliance"},  // 103
    {nullptr, 0, nullptr},
};
// clang-format on

bool sysIdMatches(char const* pattern, std::string const& id) {
    // Only the first "*" counts; any characters after it in the pattern are never compared.
    char const* star = std::strchr(pattern, '*');
    if (star == nullptr) {
        // No star: std::string compared with a C string needs every character equal, so "Q665P2"
        // does not match the "Q665" row.
        return id == pattern;
    }
    // p is the prefix length, the star's offset: for "Q916c*" it is 5, so "Q916c" must begin the
    // identifier.
    std::string::size_type p = static_cast<std::string::size_type>(star - pattern);
    // The size test rejects an identifier shorter than the prefix before comparing, so "Q916"
    // fails "Q916c*". A pattern that is only "*" gives p 0 and matches every identifier.
    return id.size() >= p && id.compare(0, p, pattern, p) == 0;
}

// Rows are tried strictly in table order, and the product string is written only when a row
// matches.
uint32_t mapSysIdType(std::string const& id, std::string& product) {
    // The scan depends on the closing row with a null id; each row before it must have a non-null
    // pattern.
    for (SysIdTypeEnt const* row = sysIdTypeTbl; row->id != nullptr; ++row) {
        if (sysIdMatches(row->id, id)) {
            product = row->product;
            return row->type;
        }
    }
    // Reached only after every row has been tried without a match.
    throw Hal::HalSvcsSysMapNotFoundErr();
}
