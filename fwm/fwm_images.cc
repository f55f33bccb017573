// Firmware images on disk: which names belong to which firmware, the
// versions their names carry, and which image is the newest.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fwm/fwm_internal.h"

using Hal::Fwm::NameList;

namespace {

struct FpgaImageRow {
    FWM_FPGA_T kind;
    char const* prefix;
    char const* delimiter;
    bool hexVersion;
};
// Prefixes match by the start of a name only, so "qbrx" also matches names beginning "qbrxe" and
// "trq" matches "trq24". QBRX and QBRXE2 share one row's values. Only TRQ reads its version in
// hexadecimal.
const FpgaImageRow kFpgaImages[] = {
    {FWM_FPGA_QBRX, "qbrx", "_v", false},   {FWM_FPGA_TRQ, "trq", "_ver", true},
    {FWM_FPGA_TRQ24, "trq24", "_v", false}, {FWM_FPGA_QBRXE, "qbrxe", "_v", false},
    {FWM_FPGA_QBRXE2, "qbrx", "_v", false},
};

// Returns the first row of that kind, or nullptr for a kind not listed, which the callers turn
// into a null prefix or delimiter.
FpgaImageRow const* fpgaImage(FWM_FPGA_T kind) {
    for (FpgaImageRow const& row : kFpgaImages) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

bool startsWith(char const* name, char const* prefix) {
    // An empty prefix matches every name.
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

void putPath(char* path, size_t path_size, std::string const& text) {
    if (path != nullptr && path_size > 0) {
        // snprintf truncates to path_size - 1 characters and still terminates the string.
        std::snprintf(path, path_size, "%s", text.c_str());
    }
}

// The version read right after the first occurrence of the delimiter that
// is followed by one; `read` tries one place. Each occurrence tried counts
// as a level of the search, and every level reports the result.
template <typename Read>
uint32_t searchAfterDelimiter(char const* text, char const* delimiter, Read read, char const* routine,
                              char const* resultLine) {
    if (text == nullptr || delimiter == nullptr) {
        return 0;
    }
    size_t const step = std::strlen(delimiter);
    uint32_t version = 0;
    int levels = 0;
    for (char const* from = text;;) {
        ++levels;
        char const* hit = std::strstr(from, delimiter);
        // When no delimiter is found, or none is followed by a readable version, the result stays
        // 0.
        if (hit == nullptr || read(hit + step, version)) {
            break;
        }
        if (step == 0) {
            break;  // an empty delimiter stands everywhere: one place to try
        }
        from = hit + step;
    }
    for (int i = 0; i < levels; ++i) {
        dbg_log(FWM_LOG_DEBUG, resultLine, routine, version);
    }
    return version;
}

// Of the names that begin with `prefix`, the one with the highest nonzero
// version; walking from the name that sorts last, an equal version does not
// displace the name found first.
template <typename VersionOf>
uint32_t newestImage(NameList const& names, char const* prefix, VersionOf versionOf, std::string& chosen) {
    uint32_t best = 0;
    // A version of 0 is never chosen, and chosen is left untouched when no name matches.
    for (int i = names.count() - 1; i >= 0; --i) {
        if (!startsWith(names.name(i), prefix)) {
            continue;
        }
        uint32_t const version = versionOf(names.name(i));
        if (version > best) {
            best = version;
            chosen = names.name(i);
        }
    }
    return best;
}

}  // namespace

namespace Hal {
namespace Fwm {

// Returns None when there is no '.', no '-' before the last '.', or nothing after that '-'.
// Example: "bios-1.2.3.bin" reads "1.2.3": digits 123 and two dots give Valid 123. "bios-1.2.bin"
// has one dot and is Invalid; "bios-12.bin" gives 12.
BiosNameVer biosNameVersion(char const* name, uint32_t& version) {
    version = 0;
    char const* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return BiosNameVer::None;
    }
    std::string const stem(name, dot);
    std::string::size_type const dash = stem.rfind('-');
    if (dash == std::string::npos || dash + 1 == stem.size()) {
        return BiosNameVer::None;
    }
    // The cap also bounds the value: it grows only while at most 9999999, so it stays at or below
    // 99999999 and never wraps a 32-bit value.
    const uint32_t kMax = 9999999;
    uint32_t number = 0;
    int dots = 0;
    bool valid = true;
    for (char c : stem.substr(dash + 1)) {
        if (c >= '0' && c <= '9') {
            // Past the largest valid number the value no longer matters.
            number = number > kMax ? number : number * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == '.') {
            ++dots;
        } else {
            valid = false;
        }
    }
    if (!valid || number > kMax || dots == 1 || dots > 3) {
        return BiosNameVer::Invalid;
    }
    version = number;
    return BiosNameVer::Valid;
}

// Cuts at the first '.', not the last, then reads after the last '-' before it with strtoul base
// 0. So "cpld-0x12.jed" gives 0x12 and "cpld-1.2.jed" gives 1. A text that is not a number yields
// 0 but still returns true.
bool cpldNameVersion(char const* name, uint32_t& version) {
    version = 0;
    char const* dot = std::strchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    std::string const head(name, dot);
    std::string::size_type const dash = head.rfind('-');
    if (dash == std::string::npos) {
        return false;
    }
    version = static_cast<uint32_t>(std::strtoul(head.c_str() + dash + 1, nullptr, 0));
    return true;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

const char* get_fpga_bitstream_prefix(FWM_FPGA_T kind) {
    FpgaImageRow const* row = fpgaImage(kind);
    return row != nullptr ? row->prefix : nullptr;
}

const char* get_fpga_ver_delimiter(FWM_FPGA_T kind) {
    FpgaImageRow const* row = fpgaImage(kind);
    return row != nullptr ? row->delimiter : nullptr;
}

// Example: "qbrx_v1.2.3.4.rbf" gives 0x01020304. For TRQ the fields are hexadecimal, so
// "trq_ver1a.2.3.4" gives 0x1A020304. Only matches of all four fields count.
uint32_t extract_fpga_build_ver(FWM_FPGA_T kind, const char* text, const char* delimiter) {
    FpgaImageRow const* row = fpgaImage(kind);
    bool const hex = row != nullptr && row->hexVersion;
    auto read = [hex](char const* at, uint32_t& version) {
        unsigned char f[4];
        int got;
        if (hex) {
            got = std::sscanf(at, "%hhx.%hhx.%hhx.%hhx", &f[0], &f[1], &f[2], &f[3]);
        } else {
            signed char s[4];
            got = std::sscanf(at, "%hhd.%hhd.%hhd.%hhd", &s[0], &s[1], &s[2], &s[3]);
            for (int i = 0; i < 4; ++i) {
                f[i] = static_cast<unsigned char>(s[i]);
            }
        }
        if (got != 4) {
            return false;
        }
        dbg_log(FWM_LOG_DEBUG, "%s - major: %d minor: %d maintenance: %d lab: %d", "extract_fpga_build_ver", f[0],
                f[1], f[2], f[3]);
        version = static_cast<uint32_t>(f[0]) << 24 | static_cast<uint32_t>(f[1]) << 16 |
                  static_cast<uint32_t>(f[2]) << 8 | f[3];
        return true;
    };
    return searchAfterDelimiter(text, delimiter, read, __func__, "%s - Build: %x");
}

// format must read two unsigned chars; the result is major << 8 | minor. Example: major 3 and
// minor 7 give 0x0307. A null format returns 0 before any search.
uint16_t extract_major_minor_ver(const char* text, const char* delimiter, const char* format) {
    if (format == nullptr) {
        return 0;
    }
    auto read = [format](char const* at, uint32_t& version) {
        unsigned char major = 0, minor = 0;
        if (std::sscanf(at, format, &major, &minor) != 2) {
            return false;
        }
        dbg_log(FWM_LOG_DEBUG, "%s - major: %02d minor: %02d", "extract_major_minor_ver", major, minor);
        version = static_cast<uint32_t>(major) << 8 | minor;
        return true;
    };
    return static_cast<uint16_t>(searchAfterDelimiter(text, delimiter, read, __func__, "%s - Version: %x"));
}

// An unlisted kind returns 0 without touching path. Once the directory is known, path holds
// "directory/" even when no image is found, and the full name only when a nonzero version was
// chosen.
uint32_t get_fpga_disk_ver(FWM_FPGA_T kind, char* path, size_t path_size, const char* directory) {
    char const* prefix = get_fpga_bitstream_prefix(kind);
    char const* delimiter = get_fpga_ver_delimiter(kind);
    if (prefix == nullptr) {
        return 0;
    }
    if (directory == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "invalid NULL pointer parameter");
        return 0;
    }
    putPath(path, path_size, std::string(directory) + "/");
    NameList names(directory);
    if (!names.ok()) {
        FWM_FAULT(FWM_LOG_ERR, "scanddir error: %s", names.error());
        return 0;
    }
    std::string chosen;
    uint32_t const version = newestImage(
        names, prefix, [kind, delimiter](char const* name) { return extract_fpga_build_ver(kind, name, delimiter); },
        chosen);
    if (version != 0) {
        putPath(path, path_size, std::string(directory) + "/" + chosen);
    }
    dbg_log(FWM_LOG_DEBUG, "%s - Version: %x", __func__, version);
    return version;
}

uint16_t get_major_minor_disk_ver(char* path, size_t path_size, const char* prefix, const char* delimiter,
                                  const char* format) {
    if (prefix == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "invalid prefix");
        return 0;
    }
    // This reads from the fixed firmware directory, not a caller's. A null delimiter or format
    // makes every name read 0, so nothing is chosen.
    putPath(path, path_size, FWM_FIRMWARE_DIR "/");
    NameList names(FWM_FIRMWARE_DIR);
    if (!names.ok()) {
        FWM_FAULT(FWM_LOG_ERR, "scanddir error: %s", names.error());
        return 0;
    }
    std::string chosen;
    uint32_t const version = newestImage(
        names, prefix,
        [delimiter, format](char const* name) { return extract_major_minor_ver(name, delimiter, format); }, chosen);
    if (version != 0) {
        putPath(path, path_size, FWM_FIRMWARE_DIR "/" + chosen);
    }
    dbg_log(FWM_LOG_DEBUG, "%s - Version: %x", __func__, version);
    return static_cast<uint16_t>(version);
}

// Unlike the other scanners, this empties path first and refuses a null path. Names are walked
// from the last one in the list; only a strictly higher version replaces the choice, so of equal
// versions the later-listed name stays. Invalid and None forms are skipped, and only Invalid is
// logged.
uint32_t get_bios_disk_ver(char* path, size_t path_size, const char* prefix) {
    if (path == nullptr || path_size == 0 || prefix == nullptr) {
        FWM_FAULT(FWM_LOG_ERR, "invalid NULL pointer parameter");
        return 0;
    }
    path[0] = '\0';
    NameList names(FWM_FIRMWARE_DIR);
    if (!names.ok()) {
        FWM_FAULT(FWM_LOG_DEBUG, "scanddir error: %s", names.error());
        return 0;
    }
    uint32_t best = 0;
    for (int i = names.count() - 1; i >= 0; --i) {
        char const* name = names.name(i);
        if (!startsWith(name, prefix)) {
            continue;
        }
        std::string const image = FWM_FIRMWARE_DIR "/" + std::string(name);
        dbg_log(FWM_LOG_DEBUG, "%s - Disk BIOS path: %s", __func__, image.c_str());
        uint32_t version = 0;
        Hal::Fwm::BiosNameVer const kind = Hal::Fwm::biosNameVersion(name, version);
        if (kind == Hal::Fwm::BiosNameVer::Invalid) {
            dbg_log(FWM_LOG_DEBUG, "%s - invalid version format: %s. Ignored.", __func__, name);
        }
        if (kind != Hal::Fwm::BiosNameVer::Valid || version == 0) {
            continue;
        }
        dbg_log(FWM_LOG_DEBUG, "%s - Disk BIOS ver: %d(%s)", __func__, static_cast<int>(version), image.c_str());
        if (best == 0 || version > best) {
            std::memset(path, 0, path_size);
            putPath(path, path_size, image);
            best = version;
        }
    }
    dbg_log(FWM_LOG_DEBUG, "%s - Highest disk version: %d(%s)", __func__, static_cast<int>(best), path);
    return best;
}

// The directory is scanned and path set to "dir/" even when path or prefix is missing; the loop
// then does not run and 0 is returned. A name whose version reads as 0 is never chosen.
uint32_t get_cpld_disk_ver(char* path, size_t path_size, const char* prefix) {
    bool const wantPath = path != nullptr && path_size > 0;
    putPath(path, path_size, FWM_FIRMWARE_DIR "/");
    NameList names(FWM_FIRMWARE_DIR);
    if (!names.ok()) {
        FWM_FAULT(FWM_LOG_DEBUG, "scanddir error: %s", names.error());
        return 0;
    }
    uint32_t best = 0;
    // Without a place for the path no image can be named, so none is chosen.
    for (int i = names.count() - 1; wantPath && prefix != nullptr && i >= 0; --i) {
        char const* name = names.name(i);
        if (!startsWith(name, prefix)) {
            continue;
        }
        std::string const image = FWM_FIRMWARE_DIR "/" + std::string(name);
        dbg_log(FWM_LOG_DEBUG, "%s - Disk CPLD path: %s", __func__, image.c_str());
        uint32_t version = 0;
        if (!Hal::Fwm::cpldNameVersion(name, version)) {
            continue;
        }
        dbg_log(FWM_LOG_DEBUG, "%s - Disk CPLD ver: 0x%02x", __func__, version);
        if (version > best) {
            best = version;
            putPath(path, path_size, image);
        }
    }
    dbg_log(FWM_LOG_DEBUG, "%s - Version: %x", __func__, best);
    return best;
}

}  // extern "C"
