/*
 * Locates the SMBIOS 2.x entry point in the BIOS area through "/dev/mem", copies the structure
 * table it names, and indexes the structures by type as offsets into that copy. Later reads use
 * only the copy: read and multiRead copy whole structures, stringify splits out their strings, and
 * biosFact joins the two to fetch one string field.
 */
#include "dev/firmware/SMBios.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/HalRoot.h"
#include "core/LogDev.h"

// Wraps modulo 256 as an unsigned char; a valid entry point sums to 0, as 0xF0 plus 0x10 gives
// 0x100, which wraps to 0.
unsigned char calcCksum(unsigned char* data, unsigned int length) {
    unsigned char sum = 0;
    for (unsigned int i = 0; i < length; ++i) {
        sum = static_cast<unsigned char>(sum + data[i]);
    }
    return sum;
}

namespace Hal {

namespace {

const uint32_t kAreaAddr = 0xF0000;
const size_t kAreaSize = 0xFFFF;
const unsigned char kEndOfTable = 127;

// Entry-point fields.
const unsigned kEpLength = 5;
const unsigned char kEpLengthValue = 0x1F;
const unsigned kEpTableLength = 0x16;
const unsigned kEpTableAddr = 0x18;
const unsigned kEpStructures = 0x1C;

// Built byte by byte, so the result does not depend on host byte order or alignment.
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A read-only shared mapping of "/dev/mem", released when it goes.
class PhysMap {
public:
    // mmap needs a page-aligned offset, so the mapping starts at addr's page and m_lead skips
    // forward: with 4096-byte pages, 0xF1234 maps from 0xF1000 with lead 0x234, and the length
    // grows by the same amount.
    PhysMap(int fd, uint64_t addr, size_t length) : m_length(length) {
        uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        uint64_t start = addr & ~(page - 1);
        m_lead = static_cast<size_t>(addr - start);
        m_length += m_lead;
        m_p = mmap(nullptr, m_length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
        if (m_p == MAP_FAILED) {
            throw SMBiosMapErr();
        }
    }
    ~PhysMap() { munmap(m_p, m_length); }
    PhysMap(PhysMap const&) = delete;
    PhysMap& operator=(PhysMap const&) = delete;
    // The byte at the address asked for.
    const unsigned char* data() const { return static_cast<const unsigned char*>(m_p) + m_lead; }

private:
    void* m_p;
    size_t m_lead = 0;
    size_t m_length;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { ::close(m_fd); }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;

private:
    int m_fd;
};

}  // namespace

SMBios::SMBios() : entryPoint() {
    int fd = ::open(rootedPath("/dev/mem").c_str(), O_RDONLY);
    if (fd < 0) {
        throw SMBiosRdErr();
    }
    Descriptor closer(fd);
    bool accepted = false;
    {
        PhysMap area(fd, kAreaAddr, kAreaSize);
        const unsigned char* a = area.data();
        size_t from = 0;
        // Only an anchor on a 16-byte boundary is tried; each search resumes four bytes past the
        // last hit, and running out of anchors throws SMBiosDetectErr.
        while (!accepted) {
            const void* at = memmem(a + from, kAreaSize - from, "_SM_", 4);
            if (at == nullptr) {
                throw SMBiosDetectErr();
            }
            size_t pos = static_cast<size_t>(static_cast<const unsigned char*>(at) - a);
            if ((kAreaAddr + pos) % 16 == 0) {
                // An entry point that the area cuts short is no entry point;
                // nothing past the area is read.
                size_t n = kAreaSize - pos < kEntryPointSize ? kAreaSize - pos : kEntryPointSize;
                std::memset(entryPoint, 0, sizeof entryPoint);
                std::memcpy(entryPoint, a + pos, n);
                // Accepted only when the candidate is whole, its length byte matches, and all 31
                // bytes sum to 0.
                accepted = n == kEntryPointSize && entryPoint[kEpLength] == kEpLengthValue &&
                           calcCksum(entryPoint, kEntryPointSize) == 0;
            }
            from = pos + 4;
            // Stops the next search length from wrapping; leaving the loop here accepts nothing.
            if (from >= kAreaSize) {
                break;
            }
        }
    }
    // Without an accepted entry point the table stays empty, so saveHdrs indexes nothing and every
    // read finds no structure.
    if (accepted) {
        size_t length = le16(entryPoint + kEpTableLength);
        // A zero length maps and copies nothing.
        if (length > 0) {
            PhysMap map(fd, tableAddr(), length);
            table.assign(map.data(), map.data() + length);
        }
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, __FILE__, __LINE__, true) << "smbios mapped " << length << " bytes" << std::endl;
    }
    saveHdrs();
}

SMBios::~SMBios() = default;

unsigned SMBios::tableAddr() const {
    return le32(entryPoint + kEpTableAddr);
}

void SMBios::saveHdrs() {
    hdrs.clear();
    unsigned structures = le16(entryPoint + kEpStructures);
    size_t size = table.size();
    size_t pos = 0;
    // Walks the table structure by structure: each has its type at pos and its formatted length at
    // pos + 1, and the walk stops after the entry point's structure count, at type 127, or when
    // five bytes no longer remain.
    for (unsigned count = 0; count < structures && pos + 4 < size && table[pos] != kEndOfTable; ++count) {
        unsigned formatted = table[pos + 1];
        // The string set ends at the first pair of NUL bytes.
        size_t end = 0;
        // With formatted 24 and bytes "A", 0, "B", 0, 0 from offset 24, the pair is found at i =
        // 27 and end becomes 29.
        for (size_t i = pos + formatted; i + 1 < size; ++i) {
            if (table[i] == 0 && table[i + 1] == 0) {
                end = i + 2;
                break;
            }
        }
        // A missing terminator, or one that closes the table, stops indexing; structures before it
        // stay indexed.
        if (end == 0 || end >= size) {
            break;
        }
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, __FILE__, __LINE__, true)
            << "smbios: mapped hdr type:" << unsigned(table[pos]) << " (0x" << std::hex << tableAddr() + pos
            << std::dec << " #" << count << " len:" << formatted << " offset:" << pos << std::endl;
        // Each entry keeps the structure's start and its end, one past the double NUL, as offsets
        // into table.
        hdrs.insert(std::make_pair(int(table[pos]), std::make_pair(int(pos), int(end))));
        pos = end;
    }
}

int SMBios::copyStructure(Hdrs::iterator& entry, std::vector<unsigned char>& out) {
    int from = entry->second.first;
    int to = entry->second.second;
    // Rejects an entry that is negative, shorter than its two-byte terminator, or past the copied
    // table.
    if (from < 0 || to < from + 2 || static_cast<size_t>(to) > table.size()) {
        throw SMBiosRdErr();
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, __FILE__, __LINE__, true)
        << "smbios: found hdr type:" << entry->first << " (0x" << std::hex << tableAddr() + unsigned(from)
        << std::dec << " len:" << unsigned(table[size_t(from) + 1]) << std::endl;
    out.insert(out.end(), table.begin() + from, table.begin() + to);
    return static_cast<int>(out.size());
}

int SMBios::read(int type, std::vector<unsigned char>& out) {
    Hdrs::iterator it = hdrs.find(type);
    if (it == hdrs.end()) {
        return 0;
    }
    // out is cleared only once a structure is found, so a miss leaves the caller's data as it was.
    out.clear();
    return copyStructure(it, out);
}

int SMBios::multiRead(int type, std::vector<std::vector<unsigned char> >& outs) {
    outs.clear();
    auto range = hdrs.equal_range(type);
    for (Hdrs::iterator it = range.first; it != range.second; ++it) {
        std::vector<unsigned char> one;
        copyStructure(it, one);
        outs.push_back(one);
    }
    return static_cast<int>(outs.size());
}

int SMBios::stringify(const std::vector<unsigned char>& structure, std::vector<std::string>& strings) {
    strings.clear();
    if (structure.size() < 4) {
        return 0;
    }
    size_t size = structure.size();
    // Strings begin right after the formatted part, whose length is byte 1; an empty string, the
    // second NUL of the pair, ends the set.
    size_t pos = structure[1];
    while (pos < size && structure[pos] != 0) {
        size_t end = pos;
        while (end < size && structure[end] != 0) {
            ++end;
        }
        strings.emplace_back(structure.begin() + pos, structure.begin() + end);
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, __FILE__, __LINE__, true) << "smbios: found string # " << strings.size() - 1 << " ["
                                                    << strings.back() << "] len:" << end - pos << std::endl;
        pos = end + 1;
    }
    return static_cast<int>(strings.size());
}

void SMBios::biosFact(int type, unsigned stringAt, std::string& out) {
    out.clear();
    std::vector<unsigned char> structure;
    if (read(type, structure) == 0) {
        return;
    }
    std::vector<std::string> strings;
    stringify(structure, strings);
    // A structure too short to hold the field names no string.
    if (stringAt >= structure.size()) {
        return;
    }
    // The byte at stringAt holds a 1-based string number; 0 means the field has no string, and a
    // number past the set yields nothing.
    unsigned n = structure[stringAt];
    if (n == 0 || n > strings.size()) {
        return;
    }
    out = strings[n - 1];
}

void SMBios::getBiosDate(std::string& out) {
    biosFact(0, 8, out);
}

void SMBios::getBiosObj(std::string& out) {
    biosFact(1, 6, out);
}

void SMBios::getBiosRev(std::string& out) {
    biosFact(1, 7, out);
}

int SMBios::formatUUID(const hal_uuid_t& uuid, std::string& out, bool full) {
    const unsigned char* b = uuid.bytes;
    char text[40];
    // The first three fields are read big-endian from the stored bytes, with no swapping: bytes 00
    // to 0f give 00010203-0405-0607-0809-0a0b0c0d0e0f in full and 00010203-0405-0607-0a0b0c0d0e0f
    // short.
    unsigned first = unsigned(b[0]) << 24 | unsigned(b[1]) << 16 | unsigned(b[2]) << 8 | b[3];
    unsigned second = unsigned(b[4]) << 8 | b[5];
    unsigned third = unsigned(b[6]) << 8 | b[7];
    if (full) {
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", first, second,
                      third, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    } else {
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x", first, second, third,
                      b[10], b[11], b[12], b[13], b[14], b[15]);
    }
    out = text;
    return 0;
}

}  // namespace Hal
