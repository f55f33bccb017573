/*
 * Reads the firmware area at 0xF0000 through a read-only mapping of "/dev/mem" held from
 * construction to destruction. The searches, the string and byte reads and the revision scan all
 * index that mapping, bounded by BIOS_SIZE. The AMI tag check maps its own small page-aligned
 * window and drops it before returning. The LinuxBIOS revision instead streams "/dev/mem" from
 * address 0, finds the "LBIO" header, checks its sum and walks its records for two version texts.
 */
#include "dev/firmware/Bios.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <istream>

#include "base/HalRoot.h"
#include "core/LogDev.h"

namespace Hal {

const uint32_t Bios::BIOS_ADDR;
const uint32_t Bios::BIOS_SIZE;

namespace {

char const kUnavailable[] = "Unavailable";

// Where the AMI BIOS keeps its project tag.
const uint32_t kAmiTagAddr = 0xFF4EC;

// The LinuxBIOS signature is looked for at stream positions up to here.
const std::streamoff kLbScanEnd = 0xFFFF;
// The header is 24 bytes; the little-endian word at offset 20 is the record count.
const unsigned kLbHeaderSize = 24;
// A record head is a 4-byte tag followed by a 4-byte size that counts the head too.
const unsigned kLbRecordHead = 8;
const uint32_t kLbTagVersion = 4;
const uint32_t kLbTagExtraVersion = 5;

bool printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Unlike strstr, this searches binary data past zero bytes; it returns null when the needle is
// absent.
const unsigned char* find(const unsigned char* hay, size_t size, const char* needle) {
    return static_cast<const unsigned char*>(memmem(hay, size, needle, std::strlen(needle)));
}

void logLine(LogLevel level, unsigned line, const std::string& text) {
    LogDev::Ostream os;
    os(level, __FILE__, line, true) << text << std::endl;
}

// Ones'-complement sum of the header's little-endian 16-bit words.
uint16_t headerSum(const unsigned char* h) {
    // Folding the carry after each add keeps the sum in 16 bits: 0xFFFF + 0x0001 = 0x10000, which
    // folds to 0x0001. A correct header, its checksum field included, sums to 0xFFFF.
    uint32_t sum = 0;
    for (unsigned i = 0; i < kLbHeaderSize; i += 2) {
        sum += uint32_t(h[i]) | uint32_t(h[i + 1]) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(sum);
}

// Reads `size` payload bytes and keeps the text before their first NUL.
// Only what the stream delivers is looked at; false when it ends early.
bool readText(std::istream& in, uint32_t size, std::string& text) {
    text.clear();
    bool ended = false;
    char buf[512];
    // Reads in 512-byte chunks: a 600-byte payload takes two reads of 512 and 88 bytes, and text
    // is kept only up to the first NUL while the rest is still consumed.
    while (size > 0) {
        std::streamsize want = size < sizeof buf ? size : sizeof buf;
        if (!in.read(buf, want)) {
            return false;
        }
        size -= static_cast<uint32_t>(want);
        if (!ended) {
            const void* nul = std::memchr(buf, 0, static_cast<size_t>(want));
            size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - buf)
                                      : static_cast<size_t>(want);
            text.append(buf, n);
            // After a NUL, chunks are still read but not kept, so the stream ends just after the
            // payload.
            ended = nul != nullptr;
        }
    }
    return true;
}

bool skip(std::istream& in, uint32_t size) {
    in.ignore(size);
    return static_cast<uint32_t>(in.gcount()) == size && !in.bad();
}

enum class LbResult { Ok, NotFound, Corrupted, Unreadable };

// Finds the table in `in` (positioned at physical address 0) and reads its
// version texts.
LbResult linuxBiosTable(std::istream& in, std::string& version, std::string& extra) {
    unsigned char header[kLbHeaderSize];
    std::streamoff pos = 0;
    bool found = false;
    // Bytes outside printable ASCII are passed one at a time; a printable byte starts a 4-byte
    // read that is compared with "LBIO". The search gives up once the position passes kLbScanEnd
    // or the stream ends.
    while (!found && pos <= kLbScanEnd) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof()) {
            return LbResult::NotFound;
        }
        if (!printable(static_cast<unsigned char>(c))) {
            in.get();
            ++pos;
            continue;
        }
        if (!in.read(reinterpret_cast<char*>(header), 4)) {
            return LbResult::NotFound;
        }
        pos += 4;
        found = std::memcmp(header, "LBIO", 4) == 0;
    }
    if (!found) {
        return LbResult::NotFound;
    }
    // The remaining 20 header bytes must arrive and the whole header must sum to 0xFFFF; otherwise
    // the table counts as damaged rather than absent.
    if (!in.read(reinterpret_cast<char*>(header) + 4, kLbHeaderSize - 4) || headerSum(header) != 0xFFFF) {
        return LbResult::Corrupted;
    }
    uint32_t records = le32(header + 20);
    for (uint32_t i = 0; i < records; ++i) {
        unsigned char head[kLbRecordHead];
        if (!in.read(reinterpret_cast<char*>(head), kLbRecordHead)) {
            return LbResult::Unreadable;
        }
        uint32_t tag = le32(head);
        uint32_t size = le32(head + 4);
        // A record shorter than its own head cannot be stepped over.
        if (size < kLbRecordHead) {
            // Ends the walk; any texts already read are kept and the result is still Ok.
            break;
        }
        // Gives the payload length: a record of size 20 carries 12 bytes after its head.
        size -= kLbRecordHead;
        bool ok = tag == kLbTagVersion        ? readText(in, size, version)
                  : tag == kLbTagExtraVersion ? readText(in, size, extra)
                                              : skip(in, size);
        if (!ok) {
            return LbResult::Unreadable;
        }
    }
    return LbResult::Ok;
}

}  // namespace

Bios::Bios() : fd(-1), area(nullptr) {
    fd = ::open(rootedPath("/dev/mem").c_str(), O_RDONLY);
    if (fd < 0) {
        throw BiosRdErr();
    }
    // On a mapping failure the descriptor is closed here, since a throwing constructor gets no
    // destructor call.
    void* p = mmap(nullptr, BIOS_SIZE, PROT_READ, MAP_SHARED, fd, BIOS_ADDR);
    if (p == MAP_FAILED) {
        ::close(fd);
        throw BiosMapErr();
    }
    area = static_cast<const unsigned char*>(p);
}

Bios::~Bios() {
    munmap(const_cast<unsigned char*>(area), BIOS_SIZE);
    ::close(fd);
}

bool Bios::findString(const char* text, unsigned int& offset) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    const unsigned char* at = find(area, BIOS_SIZE, text);
    if (at == nullptr) {
        return false;
    }
    offset = static_cast<unsigned int>(at - area);
    return true;
}

bool Bios::findAMIProjectTag(const char* tag) {
    if (tag == nullptr || *tag == '\0') {
        return false;
    }
    size_t n = std::strlen(tag);
    // mmap needs a page-aligned offset: with 4096-byte pages, start is 0xFF000 and lead is 0x4EC.
    // The tag's bytes therefore sit lead bytes into the window, which ends one byte past the tag's
    // length.
    uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    uint32_t start = kAmiTagAddr & ~(page - 1);
    size_t lead = kAmiTagAddr - start;
    size_t length = lead + n + 1;
    void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, start);
    if (p == MAP_FAILED) {
        throw BiosMapErr();
    }
    bool found = memmem(static_cast<const unsigned char*>(p) + lead, n + 1, tag, n) != nullptr;
    munmap(p, length);
    return found;
}

int Bios::getString(std::string& out, unsigned int offset) {
    if (offset >= BIOS_SIZE) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, __FILE__, __LINE__, true) << "offset value too big " << std::endl;
        return -1;
    }
    const char* text = reinterpret_cast<const char*>(area) + offset;
    // strnlen bounds the text by the area's end, so a string without a NUL stops there: offset
    // 0xFFF0 yields at most 15 bytes.
    out.assign(text, strnlen(text, BIOS_SIZE - offset));
    return 0;
}

int Bios::read(std::vector<unsigned char>& out, unsigned int offset, int count) {
    if (count < 0 || offset > BIOS_SIZE) {
        out.clear();
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(count);
    // The sum is taken in 64 bits so a large count cannot wrap; offset 0xFFF0 with count 100 is
    // clipped to 15 bytes.
    if (uint64_t(offset) + n > BIOS_SIZE) {
        n = BIOS_SIZE - offset;
    }
    out.resize(n);
    if (n > 0) {
        std::memcpy(out.data(), area + offset, n);
    }
    return static_cast<int>(out.size());
}

int Bios::write(const std::vector<unsigned char>&, unsigned int) {
    return 0;
}

void Bios::getStringBiosRev(std::string& rev) {
    rev.clear();
    const unsigned char* mark = find(area, BIOS_SIZE, "OBJ");
    if (mark == nullptr) {
        mark = find(area, BIOS_SIZE, "TYAN");
    }
    if (mark == nullptr) {
        rev = kUnavailable;
    } else {
        // The printable run around the marker, both ends included.
        size_t first = static_cast<size_t>(mark - area);
        size_t last = first;
        while (first > 0 && printable(area[first - 1])) {
            --first;
        }
        while (last + 1 < BIOS_SIZE && printable(area[last + 1])) {
            ++last;
        }
        while (area[first] == ' ') {
            ++first;
        }
        while (area[last] == ' ') {
            --last;
        }
        // Leading lowercase letters are dropped: a run " abcOBJ 1.2  x " between non-printable
        // bytes trims to "abcOBJ 1.2  x" and then becomes "OBJ 1.2  x".
        while (first <= last && area[first] >= 'a' && area[first] <= 'z') {
            ++first;
        }
        if (first > last || last - first + 1 < 2) {
            rev = kUnavailable;
        } else {
            rev.assign(reinterpret_cast<const char*>(area) + first, last - first + 1);
        }
    }
    std::string::size_type at;
    // Collapses each run of spaces to a single space, so the example becomes "OBJ 1.2 x";
    // "Unavailable" passes through unchanged.
    while ((at = rev.find("  ")) != std::string::npos) {
        rev.erase(at, 1);
    }
    LogDev::Ostream os;
    os(LOG_LVL_INFO, __FILE__, __LINE__, true) << "BIOS: " << rev << std::endl;
}

void Bios::getLinuxBiosRev(std::string& rev) {
    std::ifstream in(rootedPath("/dev/mem"), std::ios::in | std::ios::binary);
    if (!in) {
        rev = kUnavailable;
        logLine(LOG_LVL_WARNING, __LINE__, "Memory access error, unable to get BIOS info");
        return;
    }
    std::string version;
    std::string extra;
    // Each failure leaves `rev` as "Unavailable" and logs a warning; only a complete walk builds
    // the revision text.
    switch (linuxBiosTable(in, version, extra)) {
        case LbResult::NotFound:
            rev = kUnavailable;
            logLine(LOG_LVL_WARNING, __LINE__, "LinuxBIOS table not found");
            return;
        case LbResult::Corrupted:
            rev = kUnavailable;
            logLine(LOG_LVL_WARNING, __LINE__, "LinuxBIOS table header corrupted");
            return;
        case LbResult::Unreadable:
            rev = kUnavailable;
            logLine(LOG_LVL_WARNING, __LINE__, "Memory access error, unable to get BIOS info");
            return;
        case LbResult::Ok:
            break;
    }
    rev = "LinuxBIOS " + version + " " + extra;
    logLine(LOG_LVL_INFO, __LINE__, "BIOS Rev: " + rev);
}

}  // namespace Hal
