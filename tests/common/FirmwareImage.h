#ifndef HAL_TESTS_FIRMWAREIMAGE_H
#define HAL_TESTS_FIRMWAREIMAGE_H

// Fixtures for the readers of physical memory: a sparse file that stands in
// for "/dev/mem" (byte i of the file is physical address i) or for another
// device read at offsets (an msr file), and the byte images that firmware
// leaves there: the BIOS area, a LinuxBIOS table, an SMBIOS entry point and
// its structures. Header-only and free of the test framework, so that fuzz
// targets can use it too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace HalTest {

// Where the BIOS area starts in physical memory.
const uint32_t kBiosAreaAddr = 0xF0000;

class PhysMemImage {
public:
    // Large enough for the BIOS area and an SMBIOS table placed above it.
    static const uint64_t kDefaultSize = 0x200000;

    // Creates (or empties) the file at `path`, with its directories, as
    // `size` bytes of zeros that take no disk space.
    explicit PhysMemImage(std::string const& path, uint64_t size = kDefaultSize) : m_path(path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
            throw std::runtime_error("cannot create " + path);
        }
    }
    ~PhysMemImage() { ::close(m_fd); }
    PhysMemImage(PhysMemImage const&) = delete;
    PhysMemImage& operator=(PhysMemImage const&) = delete;

    std::string const& path() const { return m_path; }

    void put(uint64_t addr, void const* data, size_t n) {
        if (n > 0 && pwrite(m_fd, data, n, static_cast<off_t>(addr)) != static_cast<ssize_t>(n)) {
            throw std::runtime_error("cannot write " + m_path);
        }
    }
    void put(uint64_t addr, std::string const& bytes) { put(addr, bytes.data(), bytes.size()); }
    // Zeros `n` bytes.
    void clear(uint64_t addr, size_t n) { put(addr, std::string(n, '\0')); }

    std::string get(uint64_t addr, size_t n) const {
        std::string out(n, '\0');
        ssize_t got = pread(m_fd, &out[0], n, static_cast<off_t>(addr));
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return out;
    }

private:
    std::string m_path;
    int m_fd;
};

// ---- little-endian fields ----

inline std::string le16(uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}

inline std::string le32(uint32_t v) {
    return le16(static_cast<uint16_t>(v & 0xFFFF)) + le16(static_cast<uint16_t>(v >> 16));
}

inline std::string le64(uint64_t v) {
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

// ---- LinuxBIOS table ----

struct LbRecord {
    uint32_t tag;
    std::string payload;
    // The record's size field; 0 gives the true size, 8 plus the payload.
    uint32_t size = 0;
};

// Tags of the version texts.
const uint32_t kLbVersion = 4;
const uint32_t kLbExtraVersion = 5;

// The 24-byte header and the records. The header's words sum to 0xFFFF in
// ones'-complement arithmetic unless `goodChecksum` is false; `count`
// overrides the record count when not negative.
inline std::string linuxBiosTable(std::vector<LbRecord> const& records, bool goodChecksum = true,
                                  int64_t count = -1) {
    std::string body;
    for (auto const& r : records) {
        uint32_t size = r.size != 0 ? r.size : static_cast<uint32_t>(8 + r.payload.size());
        body += le32(r.tag) + le32(size) + r.payload;
    }
    uint32_t n = count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(records.size());
    std::string h =
        "LBIO" + le32(24) + le32(0) + le32(static_cast<uint32_t>(body.size())) + le32(0) + le32(n);
    uint32_t sum = 0;
    for (size_t i = 0; i < h.size(); i += 2) {
        sum += uint8_t(h[i]) | uint8_t(h[i + 1]) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    uint16_t check = static_cast<uint16_t>(~sum & 0xFFFF);
    if (!goodChecksum) {
        check = static_cast<uint16_t>(check + 1);
    }
    h.replace(8, 2, le16(check));
    return h + body;
}

// ---- SMBIOS ----

// One structure: type, formatted length, handle, the rest of the formatted
// area, then the strings, each closed by a NUL, and the closing NUL (two
// NULs when there are no strings).
inline std::string smbiosStructure(uint8_t type, uint16_t handle, std::string const& formatted,
                                   std::vector<std::string> const& strings = {}) {
    std::string s;
    s += char(type);
    s += char(4 + formatted.size());
    s += le16(handle) + formatted;
    for (auto const& str : strings) {
        s += str + '\0';
    }
    if (strings.empty()) {
        s += '\0';
    }
    return s + '\0';
}

// BIOS information (type 0): vendor string 1, version string 2, release date
// string `date` (0 for none), over `strings`.
inline std::string smbiosBiosInfo(uint8_t date, std::vector<std::string> const& strings) {
    return smbiosStructure(0, 0, std::string{1, 2, 0, char(0xE0), char(date), 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           strings);
}

// System information (type 1): manufacturer string 1, product string 4,
// version string 2, serial number string 3, the UUID bytes 00 01 .. 0F.
inline std::string smbiosSystemInfo(std::string const& version, std::string const& serial,
                                    std::string const& maker = "Maker", std::string const& product = "Box") {
    std::string formatted{1, 4, 2, 3};
    for (int i = 0; i < 16; ++i) {
        formatted += char(i);
    }
    formatted += char(6);  // woken by the power switch
    return smbiosStructure(1, 1, formatted, {maker, version, serial, product});
}

// The closing structure of a table (type 127).
inline std::string smbiosEnd() {
    return smbiosStructure(127, 0xFFFF, "");
}

// The 31-byte 2.x entry point. `lengthByte` and a spoilt checksum make
// invalid ones.
inline std::string smbiosEntryPoint(uint32_t tableAddr, uint16_t tableLen, uint16_t count,
                                    uint8_t lengthByte = 0x1F, bool goodChecksum = true) {
    std::string ep = "_SM_";
    ep += '\0';  // checksum, set below
    ep += char(lengthByte);
    ep += "\x02\x08";            // version 2.8
    ep += le16(0x100);           // largest structure
    ep += std::string(6, '\0');  // revision and formatted area
    ep += "_DMI_";
    ep += '\0';  // intermediate checksum, not examined
    ep += le16(tableLen) + le32(tableAddr) + le16(count);
    ep += '\x28';
    uint8_t sum = 0;
    for (char c : ep) {
        sum = static_cast<uint8_t>(sum + uint8_t(c));
    }
    ep[4] = char(uint8_t(0 - sum + (goodChecksum ? 0 : 1)));
    return ep;
}

// Puts a valid entry point at `epAddr` (aligned, in the BIOS area) for a
// table of `count` structures at `tableAddr`.
inline void putSmbios(PhysMemImage& mem, std::string const& table, uint16_t count,
                      uint32_t epAddr = kBiosAreaAddr, uint32_t tableAddr = 0x100000) {
    mem.put(epAddr, smbiosEntryPoint(tableAddr, static_cast<uint16_t>(table.size()), count));
    mem.put(tableAddr, table);
}

}  // namespace HalTest

#endif
