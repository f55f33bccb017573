// An FPGA image file written whole into one flash slot: through the loader
// PIC on the parallel port, in blocks over the lights-out link (tried up to
// three times, the blocks shrinking when the agent asks), or through the ARM
// FPGA loader with a progress line. The link and the loader take blocks
// run-length encoded when that is shorter, and the whole file with its MD5
// digest.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

// Status values compared with the devices' answers. Only kResultSuccess means a step worked, and
// kResultBlockTooLarge is the answer on which the lights-out upload shrinks its block.
const int kResultSuccess = 1;
const int kResultNoMemory = 31;
const int kResultNoFile = 32;
const int kResultNoHeader = 34;
const int kResultBadLength = 21;
const int kResultBlockTooLarge = 252;

const uint8_t kPpCmdProgramFlash = 3;
// Size of each read for the checksum, and of each write to the parallel port.
const uint32_t kPpPiece = 32768;

const int kLopTries = 3;
// The first block size on the link. A too-large answer drops it by kLopBlockStep, giving 4096,
// 3840 and so on down to 256, and the try ends when the next size would be 0.
const uint32_t kLopBlock = 4096;
const uint32_t kLopBlockStep = 256;
// Room given to the run-length encoder, twice the largest raw block.
const uint32_t kLopEncodeBuffer = 8192;

const uint32_t kSpiBlock = 4096;

const size_t kDigestSize = 16;

// A descriptor closed on every way out.
class Fd {
public:
    // Takes ownership of fd. A negative value, as from a failed open, is held but never closed.
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Not copyable, so one descriptor is never closed twice.
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A heap buffer that may be missing, freed on every way out.
struct Buffer {
    // p is null when the allocation fails, and each user checks it before use; freeing a null p
    // does nothing.
    explicit Buffer(size_t n) : p(static_cast<uint8_t*>(std::malloc(n))) {}
    ~Buffer() { std::free(p); }
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;
    uint8_t* p;
};

// The MD5 digest of the raw bytes sent.
class Md5 {
public:
    // m_ok starts false if the context could not be made or initialised. Each later call keeps it
    // false, so a failure at any step shows only at finish.
    Md5() : m_ctx(EVP_MD_CTX_new()) { m_ok = m_ctx != nullptr && EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr) == 1; }
    ~Md5() { EVP_MD_CTX_free(m_ctx); }
    Md5(Md5 const&) = delete;
    Md5& operator=(Md5 const&) = delete;

    void add(uint8_t const* data, size_t n) {
        // An empty add leaves the digest as it was without calling the library.
        m_ok = m_ok && (n == 0 || EVP_DigestUpdate(m_ctx, data, n) == 1);
    }
    // False when the digest could not be formed; `out` is then zeros, which
    // the device refuses.
    bool finish(uint8_t* out) {
        std::memset(out, 0, kDigestSize);
        unsigned int n = 0;
        m_ok = m_ok && EVP_DigestFinal_ex(m_ctx, out, &n) == 1 && n == kDigestSize;
        return m_ok;
    }

private:
    EVP_MD_CTX* m_ctx;
    bool m_ok = false;
};

// A 32-bit sum that wraps on overflow; the bytes ff 01 give 0x100.
uint32_t byteSum(uint8_t const* data, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return sum;
}

// The step of the percentage lines. An image shorter than 100 bytes still
// counts in whole bytes rather than dividing by zero.
uint32_t percentStep(int fd) {
    // Leaves the file offset at the end, so callers rewind before reading. A 250000-byte image
    // gives a step of 2500, and percent is bytes sent divided by 2500.
    off_t const size = ::lseek(fd, 0, SEEK_END);
    uint32_t const step = size > 0 ? static_cast<uint32_t>(size / 100) : 0;
    return step > 0 ? step : 1;
}

int openImage(char const* routine, char const* path) {
    int const fd = ::open(Hal::Fwm::rooted(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied before logging, since the log call may change it.
        int const err = errno;
        FWM_FAULT_AS(FWM_LOG_ERR, routine, "Error opening file %s: %s.", path, std::strerror(err));
    }
    return fd;
}

ssize_t readSome(int fd, uint8_t* buf, size_t n) {
    ssize_t r;
    do {
        // A read interrupted by a signal is retried rather than reported.
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Fills `buf` as far as the file goes; short only at its end.
ssize_t readFull(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t const r = readSome(fd, buf + got, n - got);
        if (r < 0) {
            // An error after some bytes were read returns those bytes, so the error shows only on
            // the next call. -1 comes back only when nothing was read.
            return got > 0 ? static_cast<ssize_t>(got) : -1;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// ---- parallel port ----

bool imageSum(int fd, uint32_t& sum) {
    // Rewinds, because get_image_offset and get_image_length moved the offset. It then sums every
    // byte of the file, header included, in kPpPiece reads.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        int const err = errno;
        FWM_FAULT_AS(FWM_LOG_ERR, "get_image_checksum", "File seek failed: %s.", std::strerror(err));
        return false;
    }
    Buffer piece(kPpPiece);
    if (piece.p == nullptr) {
        dbg_log(FWM_LOG_ERR, "%s:%d out of memory", "get_image_checksum", __LINE__);
        return false;
    }
    sum = 0;
    for (ssize_t n; (n = readFull(fd, piece.p, kPpPiece)) > 0;) {
        sum += byteSum(piece.p, static_cast<uint32_t>(n));
    }
    dbg_log(FWM_LOG_INFO, "Checksum: %x", sum);
    return true;
}

int load_image_pp(FWM_FPGA_T kind, int slot, char const* path, uint32_t expected) {
    Fd const file(openImage("load_image_pp", path));
    int const fd = file.get();
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t sum = 0;
    // The offset is the header length from get_image_offset, the length is the whole file size,
    // and the sum covers the whole file. Each failure is logged where it happens and returns 0
    // here.
    if (fd < 0 || !get_image_offset(fd, &offset) || !get_image_length(fd, &length) || !imageSum(fd, sum)) {
        return 0;
    }
    uint32_t const step = percentStep(fd);

    // A sixteen-byte command: byte 0 is the command, byte 1 the frame length, byte 2 the FPGA's
    // code from ppFpgaByte and byte 3 the slot. From byte 4 come offset, length and sum, in that
    // order, as serialize lays them out.
    uint8_t frame[16] = {kPpCmdProgramFlash, 0, Hal::Fwm::ppFpgaByte(kind), static_cast<uint8_t>(slot)};
    uint32_t const fields[3] = {offset, length, sum};
    serialize(fields, frame + 4, 3);
    frame[1] = sizeof frame;
    // Only the PIC's answer tells whether the command arrived.
    write_pp(frame, sizeof frame, 1);
    dbg_log(FWM_LOG_NOTICE, "Erasing flash... (may take up to 30 secs)");
    uint8_t dataLength = 0;
    // Any header status other than success for the program command is taken as a failed erase.
    if (read_header(kPpCmdProgramFlash, &dataLength) != kResultSuccess) {
        FWM_FAULT_AS(FWM_LOG_ERR, "program_flash_pp", "Unable to erase flash.");
        return 0;
    }
    // percentStep left the offset at the end, so the file is rewound and sent from its first byte,
    // header included.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        int const err = errno;
        FWM_FAULT_AS(FWM_LOG_ERR, "program_flash_pp", "File seek failed: %s.", std::strerror(err));
        return 0;
    }
    dbg_log(FWM_LOG_NOTICE, "Programming flash...");
    Buffer piece(kPpPiece);
    if (piece.p == nullptr) {
        dbg_log(FWM_LOG_ERR, "%s:%d out of memory", "program_flash_pp", __LINE__);
        return 0;
    }
    uint32_t sent = 0;
    uint32_t lastPercent = 0;
    for (ssize_t n; (n = readFull(fd, piece.p, kPpPiece)) > 0;) {
        // Whether the PIC took the image shows in the slot's version below.
        write_pp(piece.p, static_cast<uint32_t>(n), 0);
        sent += static_cast<uint32_t>(n);
        uint32_t const percent = sent / step;
        // A line prints only when percent changes onto a multiple of 5. With a 1000000-byte image
        // the step is 10000, and the percents after each 32768-byte piece run 3, 6, 9, 13, so no 5
        // or 10 line appears.
        if (percent != lastPercent && percent % 5 == 0) {
            dbg_log(FWM_LOG_INFO, "%d%%", static_cast<int>(percent));
        }
        lastPercent = percent;
    }
    return get_flash_ver_pp(kind, slot) == expected ? 1 : 0;
}

// ---- lights-out link ----

// One try of the upload: erase, the blocks, the digest. `seekFailed` is set
// when the file could not be rewound after the erase, which ends the tries.
int program_flash_lop(FWM_FPGA_T kind, int slot, int fd, uint32_t offset, uint32_t length, bool& seekFailed) {
    // Each try starts over: a fresh start_upload_lop, a rewind, and the block back at kLopBlock.
    uint32_t const step = percentStep(fd);
    Buffer raw(kLopBlock);
    Buffer encoded(kLopEncodeBuffer);
    if (raw.p == nullptr || encoded.p == nullptr) {
        dbg_log(FWM_LOG_ERR, "%s:%d out of memory", __func__, __LINE__);
        return kResultNoMemory;
    }
    uint8_t const slotNo = static_cast<uint8_t>(slot);
    // A failed start returns its status, which lets load_image_lop try again.
    int r = start_upload_lop(kind, slotNo, offset, length);
    if (r != kResultSuccess) {
        return r;
    }
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        int const err = errno;
        FWM_FAULT(FWM_LOG_ERR, "File seek failed: %s.", std::strerror(err));
        seekFailed = true;
        return 0;
    }
    dbg_log(FWM_LOG_NOTICE, "Programming flash...");
    Md5 digest;
    uint32_t done = 0;
    uint32_t position = 0;
    uint32_t lastPercent = 0;
    uint32_t block = kLopBlock;
    for (;;) {
        // Reads the next block at the current size. done and position advance together by the raw
        // length, and position is where a shrunk retry seeks back to.
        ssize_t const n = readFull(fd, raw.p, block);
        if (n < 0) {
            int const err = errno;
            FWM_FAULT(FWM_LOG_ERR, "File read failed: %s.", std::strerror(err));
            return 0;
        }
        // At end of file the digest of all raw bytes goes to the device, and its answer becomes
        // the try's result. A digest that could not be formed still goes, as zeros.
        if (n == 0) {
            uint8_t md[kDigestSize];
            digest.finish(md);
            return finish_upload_lop(kind, slotNo, md);
        }
        uint32_t const rawLength = static_cast<uint32_t>(n);
        // A block goes encoded only when the encoding is strictly shorter: a 4096-byte block that
        // encodes to 900 bytes goes as 900, and one that encodes to 4096 or more goes raw.
        uint32_t const encodedLength =
            bitstream_run_length_encode(raw.p, rawLength, encoded.p, kLopEncodeBuffer);
        bool const useEncoded = encodedLength < rawLength;
        uint8_t const* sent = useEncoded ? encoded.p : raw.p;
        uint32_t const sentLength = useEncoded ? encodedLength : rawLength;
        // The device is told both lengths, the block's position in the image and the byte sum of
        // what is actually sent. Both lengths fit in 16 bits: the raw one is at most 4096, and the
        // encoded one is used only when below it.
        r = upload_bitstream_lop(kind, slotNo, static_cast<uint16_t>(sentLength), static_cast<uint16_t>(rawLength),
                                 position, byteSum(sent, sentLength));
        // On a too-large answer the data is not sent. The block shrinks by 256 and the file is
        // rewound to position, so the same bytes are read again at the smaller size, with done,
        // position and the digest untouched.
        if (r == kResultBlockTooLarge) {
            block -= kLopBlockStep;
            if (block < kLopBlockStep) {
                FWM_FAULT(FWM_LOG_ERR, "Aborting bitstream upload on too small block upload size=%d.",
                          static_cast<int>(block));
                return r;
            }
            if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) {
                int const err = errno;
                FWM_FAULT(FWM_LOG_ERR, "File seek for read retry failed: %s.", std::strerror(err));
                return r;
            }
            dbg_log(FWM_LOG_DEBUG, "%s: retry/continue upload with reduced block size of %d bytes.", __func__,
                    static_cast<int>(block));
            continue;
        }
        if (r != kResultSuccess) {
            FWM_FAULT(FWM_LOG_ERR, "Unable to upload bitstream block (status=0x%x)", r);
            return r;
        }
        // The data goes only after its announcement was accepted.
        r = upload_bitstream_block_lop(sent, sentLength);
        if (r != kResultSuccess) {
            return r;
        }
        // The digest takes raw bytes, never encoded ones, and only after the block was accepted,
        // so a shrunk retry does not count bytes twice.
        digest.add(raw.p, rawLength);
        done += rawLength;
        position += rawLength;
        uint32_t const percent = done / step;
        if (percent != lastPercent && percent % 5 == 0) {
            dbg_log(FWM_LOG_NOTICE, "%d%%", static_cast<int>(percent));
        }
        lastPercent = percent;
    }
}

int load_image_lop(FWM_FPGA_T kind, int slot, char const* path, uint32_t expected) {
    FWM_FAULT(FWM_LOG_INFO, "Opening file %s", path);
    Fd const file(openImage(__func__, path));
    int const fd = file.get();
    uint32_t offset = 0;
    uint32_t length = 0;
    if (fd < 0 || !get_image_offset(fd, &offset) || !get_image_length(fd, &length)) {
        return 0;
    }
    // Up to three tries. A try ending with any status other than success starts again from the
    // erase, and the third such failure returns 0 without reading the slot.
    for (int attempt = 1; attempt <= kLopTries; ++attempt) {
        bool seekFailed = false;
        int const r = program_flash_lop(kind, slot, fd, offset, length, seekFailed);
        if (r == kResultSuccess || seekFailed) {
            // After a lost rewind the slot itself tells what it holds.
            break;
        }
        dbg_log(FWM_LOG_ERR, "program flash lop No.%d try failed with status 0x%x.", attempt, r);
        if (attempt == kLopTries) {
            dbg_log(FWM_LOG_ERR, "program flash lop failed after %d tries.", kLopTries);
            return 0;
        }
    }
    // After a success or a lost rewind, the answer is 1 only when the slot's version equals
    // expected.
    uint32_t const written = get_flash_ver_lop(kind, slot);
    FWM_FAULT(FWM_LOG_INFO, " read flash version = 0x%x, read disk version =  0x%x.", written, expected);
    return written == expected ? 1 : 0;
}

// ---- ARM FPGA loader ----

// What the header of an image says, for the log: its first character, the
// data offset and the first word of its text.
struct SpiHeader {
    // Filled by one fscanf: the first character, two hex digits as offset, then after whitespace a
    // word of at most 255 characters, which leaves room in word for its terminating zero.
    char first = 0;
    unsigned offset = 0;
    char word[256] = {0};
};

// Splits word in place on '_' and carriage returns, and logs the fields against the five labels in
// order. "t_d_k" gives three lines, fewer fields stop early, and fields past the fifth are not
// logged.
void logHeaderFields(char* word) {
    static char const* const kLabels[] = {"Bitstream FPGA type:\t\t", "Bitstream FPGA device:\t\t",
                                          "Bitstream Type:\t\t\t", "Bitstream Version:\t\t",
                                          "Bitstream Date:\t\t\t"};
    char* rest = nullptr;
    char* field = strtok_r(word, "_\r", &rest);
    for (char const* label : kLabels) {
        if (field == nullptr) {
            break;
        }
        dbg_log(FWM_LOG_INFO, "%s%s", label, field);
        field = strtok_r(nullptr, "_\r", &rest);
    }
}

// The progress of the ARM upload, for the process: one upload at a time.
Hal::Time::Duration g_uploadStart{0};
// Both are reset when print_upload_progress sees done equal to 0, which starts a new upload's
// clock.
unsigned g_lastPercent = 0;

// Whole seconds from from until now, truncated.
long wholeSecondsSince(Hal::Time::Duration from) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Hal::Time::now() - from).count());
}

}  // namespace

extern "C" {

int get_image_offset(int fd, uint32_t* offset) {
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        int const err = errno;
        FWM_FAULT(FWM_LOG_ERR, "File seek failed: %s.", std::strerror(err));
        return 0;
    }
    // The first four bytes: '#', two hex digits giving the header's whole length, and one byte not
    // looked at. The fifth byte of head keeps it terminated.
    char head[5] = {0};
    // Cleared so that a short read at end of file, which sets no errno, logs no stale error.
    errno = 0;
    if (readFull(fd, reinterpret_cast<uint8_t*>(head), 4) != 4) {
        int const err = errno;
        FWM_FAULT(FWM_LOG_ERR, "File read failed: %s.", std::strerror(err));
        return 0;
    }
    if (head[0] != '#') {
        FWM_FAULT(FWM_LOG_ERR, "Invalid bitstream file.");
        return 0;
    }
    char digits[3] = {head[1], head[2], '\0'};
    unsigned char length = 0;
    // A header beginning "#2a" gives a length of 0x2a, or 42 bytes. The 38 bytes after the first
    // four are read as text, and 42 becomes the offset of the data.
    if (std::sscanf(digits, "%2hhx", &length) != 1) {
        FWM_FAULT(FWM_LOG_ERR, "Invalid comment length format: %2s.", digits);
        return 0;
    }
    // The rest of the header: its descriptive text.
    uint32_t const textLength = length > 4 ? length - 4u : 0;
    // length is at most 255, so textLength is at most 251 and text always keeps a terminating
    // zero.
    char text[256] = {0};
    errno = 0;
    if (readFull(fd, reinterpret_cast<uint8_t*>(text), textLength) != static_cast<ssize_t>(textLength)) {
        int const err = errno;
        FWM_FAULT(FWM_LOG_ERR, "File read failed: %s.", std::strerror(err));
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Full version: %s", text);
    dbg_log(FWM_LOG_INFO, "Offset: %02x", length);
    // The file offset is left just past the header.
    if (offset != nullptr) {
        *offset = length;
    }
    return 1;
}

int get_image_length(int fd, uint32_t* length) {
    // An empty file counts as a failure, logged with strerror(0) since no errno applies. On
    // success the offset is left at the end, so callers rewind before reading.
    off_t const end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0) {
        int const err = end < 0 ? errno : 0;
        FWM_FAULT(FWM_LOG_ERR, "File seek failed: %s.", std::strerror(err));
        return 0;
    }
    // The devices take the length in 32 bits: a longer image would be
    // announced, checked and written short.
    if (static_cast<uint64_t>(end) > UINT32_MAX) {
        FWM_FAULT(FWM_LOG_ERR, "Image of %lld bytes is longer than a 32-bit length can announce.",
                  static_cast<long long>(end));
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "Length: %u", static_cast<unsigned>(end));
    if (length != nullptr) {
        *length = static_cast<uint32_t>(end);
    }
    return 1;
}

void print_upload_progress(uint32_t done, uint32_t total) {
    // left stays 0 at the start of an upload and once done reaches total.
    uint64_t left = 0;
    if (done == 0) {
        // A call with done 0 starts the clock and clears the last printed percent, so each upload
        // must make it first.
        g_uploadStart = Hal::Time::now();
        g_lastPercent = 0;
    } else {
        long const elapsed = wholeSecondsSince(g_uploadStart);
        uint64_t const spent = elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
        // Scales the seconds spent by the bytes left per byte done. With total 1000, done 250 and
        // 30 seconds spent, left is 750 * 30 / 250 = 90 seconds, printed as 0:01:30.
        left = total > done ? (uint64_t{total} - done) * spent / done : 0;
    }
    // A zero total returns after the reset, so nothing divides by zero.
    if (total == 0) {
        return;
    }
    unsigned const percent = static_cast<unsigned>(uint64_t{done} * 100 / total);
    // Only even percents print, and only two or more above the last printed one. So the 0% call at
    // the start prints nothing, and the call with done equal to total always prints 100%, as every
    // earlier percent is below 100.
    if (percent % 2 != 0 || percent < g_lastPercent + 2) {
        return;
    }
    dbg_log(FWM_LOG_NOTICE, "QBRX updater: %3u%% complete, ETA %2u:%02u:%02u (DO NOT INTERRUPT)", percent,
            static_cast<unsigned>(left / 3600), static_cast<unsigned>(left / 60 % 60),
            static_cast<unsigned>(left % 60));
    g_lastPercent = percent;
}

int load_image_spi(FWM_FPGA_T kind, int slot, const char* path) {
    Hal::Time::Duration const start = Hal::Time::now();
    std::FILE* f = Hal::Fwm::openRooted(path, "rb");
    if (f == nullptr) {
        dbg_log(FWM_LOG_ERR, "Could not open file %s.", path != nullptr ? path : "");
        return kResultNoFile;
    }
    Hal::Fwm::File const file(f);
    // ftell's long cannot tell a length past 2 GiB on 32-bit x86; off_t can.
    // The loader takes the length in 32 bits: an image whose length is
    // unknown or does not fit would be announced, digested and written short.
    off_t const size = ::fseeko(f, 0, SEEK_END) == 0 ? ::ftello(f) : -1;
    if (size < 0) {
        int const err = errno;
        dbg_log(FWM_LOG_ERR, "Could not tell the length of file %s: %s.", path, std::strerror(err));
        return kResultNoFile;
    }
    if (static_cast<uint64_t>(size) > UINT32_MAX) {
        dbg_log(FWM_LOG_ERR, "Image %s of %lld bytes is longer than a 32-bit length can announce.", path,
                static_cast<long long>(size));
        return kResultBadLength;
    }
    uint32_t const length = static_cast<uint32_t>(size);
    std::rewind(f);
    SpiHeader header;
    // Reads the header for the log and for the offset passed to the loader. A file giving nothing
    // leaves first at 0, which fails the check below. The file is then rewound, since the whole
    // file, header included, is sent.
    if (std::fscanf(f, "%c%2x %255s", &header.first, &header.offset, header.word) < 1) {
        header.first = 0;
    }
    std::rewind(f);
    if (header.first != '#') {
        dbg_log(FWM_LOG_ERR, "Error. Could not identify bitstream header.");
        return kResultNoHeader;
    }
    dbg_log(FWM_LOG_INFO, "Bitstream File:\t\t\t%s", path);
    dbg_log(FWM_LOG_INFO, "Bitstream Offset:\t\t%u bytes", header.offset);
    dbg_log(FWM_LOG_INFO, "Bitstream Length:\t\t%u bytes", length);
    logHeaderFields(header.word);

    Buffer raw(kSpiBlock);
    // The encoder is given one block, 4096 bytes, of room.
    Buffer encoded(kSpiBlock);
    if (raw.p == nullptr || encoded.p == nullptr) {
        return kResultNoMemory;
    }
    char const* name = fpga_to_str(kind);
    dbg_log(FWM_LOG_INFO, "%s", "");
    dbg_log(FWM_LOG_INFO, "Start bitstream upload for %s slot %d with length of %u bytes.", name, slot, length);
    dbg_log(FWM_LOG_ALERT, "QBRX updater: Erasing slot ... ");
    std::fflush(stdout);
    // Erases the slot and announces the header length as offset along with the whole file length.
    // Any other status ends the upload with that status.
    int r = spi_cmd_start_bitstream_upload(kind, slot, header.offset, length);
    if (r != kResultSuccess) {
        dbg_log(FWM_LOG_ERR, "Erasing slot command failed with result %d.", r);
        return r;
    }
    dbg_log(FWM_LOG_INFO, "done.");
    dbg_log(FWM_LOG_ALERT, "%s", "");
    dbg_log(FWM_LOG_NOTICE, "Uploading bitstream ...");
    std::fflush(stdout);
    Md5 digest;
    uint32_t done = 0;
    // length / 4096 + 1 reads cover a partial last block: 10000 bytes go as 4096, 4096 and 1808.
    // An exact multiple, such as 8192, gives one more read that returns 0 bytes and is skipped.
    for (uint32_t i = 0; i < length / kSpiBlock + 1; ++i) {
        size_t const n = std::fread(raw.p, 1, kSpiBlock, f);
        // The digest covers every raw byte read; an empty read adds nothing.
        digest.add(raw.p, n);
        uint32_t const rawLength = static_cast<uint32_t>(n);
        uint32_t const encodedLength = bitstream_run_length_encode(raw.p, rawLength, encoded.p, kSpiBlock);
        if (rawLength == 0) {
            continue;
        }
        // Progress is reported before each block with the bytes done so far, so the first call,
        // with 0, starts the clock.
        print_upload_progress(done, length);
        bool const useEncoded = encodedLength < rawLength;
        // done is also the block's offset in the image for the loader. The shorter of encoded and
        // raw is sent, together with the raw length.
        r = spi_cmd_upload_bitstream_data(kind, slot, useEncoded ? encoded.p : raw.p,
                                          useEncoded ? encodedLength : rawLength, rawLength, done);
        if (r != kResultSuccess) {
            dbg_log(FWM_LOG_INFO, "%s", "");
            return r;
        }
        done += rawLength;
    }
    print_upload_progress(done, length);
    dbg_log(FWM_LOG_INFO, "%s", "");
    uint8_t md[kDigestSize];
    digest.finish(md);
    dbg_log(FWM_LOG_NOTICE, "Finalize bitstream upload for %s slot %d ... ", name, slot);
    std::fflush(stdout);
    // The loader's answer to the digest is the upload's result; the load time is logged either
    // way.
    r = spi_cmd_finish_bitstream_upload(kind, slot, md);
    dbg_log(FWM_LOG_INFO, "done.");
    long const seconds = wholeSecondsSince(start);
    dbg_log(FWM_LOG_INFO, "%s slot %d load time %ld minutes, %ld seconds.", name, slot, seconds / 60, seconds % 60);
    if (r == kResultSuccess) {
        dbg_log(FWM_LOG_NOTICE, "Bitstream upload for %s slot %d successful", name, slot);
    } else {
        dbg_log(FWM_LOG_ERR, "Bitstream upload for %s slot %d FAILED (see /var/log/pexa for errors)", name, slot);
    }
    return r;
}

// Returns 1 or 0, whereas load_image_spi returns a device status. A null path fails at once. The
// serial path ignores expected_version and goes by the loader's answer. The parallel port and
// lights-out paths need a nonzero kind and slot, and end by comparing the slot's version with
// expected_version.
int load_image(FWM_FPGA_T kind, int slot, const char* path, FWM_TRANSPORT_T transport, uint32_t expected_version) {
    if (path == nullptr) {
        return 0;
    }
    switch (transport) {
        case FWM_TRANSPORT_SERIAL:
            return load_image_spi(kind, slot, path) == kResultSuccess ? 1 : 0;
        case FWM_TRANSPORT_PP:
            return kind != 0 && slot != 0 ? load_image_pp(kind, slot, path, expected_version) : 0;
        case FWM_TRANSPORT_LOP:
            return kind != 0 && slot != 0 ? load_image_lop(kind, slot, path, expected_version) : 0;
        default:
            return 0;
    }
}

}  // extern "C"
