// The lights-out link: one TCP connection to the FPGA programming agent of
// the lights-out processor, its command frames and its responses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/FdWait.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

// The link's one connection; -1 while closed.
int g_lopFd = -1;
// A read ran out of its wait since the link was opened.
bool g_lopSilent = false;

bool askNoMore() {
    return g_lopSilent && Hal::Fwm::querying();
}

// Buffers of the commands: the large one for the firmware version and the
// bitstream information (and the header's scratch), the small one for the
// upload commands.
const uint32_t kLargeBuffer = 4096;
const uint32_t kSmallBuffer = 256;

enum : uint8_t {
    kCmdFwVersion = 0x01,
    kCmdBitstreamInfo = 0x02,
    kCmdStartUpload = 0x12,
    kCmdUploadBlock = 0x13,
    kCmdFinishUpload = 0x14
};

const uint8_t kStatusSuccess = 1;
const uint8_t kStatusFpgaReason = 13;
const int kResultNotSent = 16;
const int kResultNoHeader = 21;
const int kResultEchoMismatch = 27;
const int kResultNoMemory = 31;

// Bytes of the bitstream-information data that the record is filled from.
const uint32_t kInfoModeAt = 24;
const uint32_t kInfoReasonAt = 25;
const uint32_t kInfoTextLenAt = 26;

// A zeroed heap buffer, freed on every path; `p` is null when it could not
// be had. Zeroed, so that a response shorter than its command expects reads
// as zeros rather than as what the heap held.
struct HeapBuffer {
    explicit HeapBuffer(uint32_t n) : p(static_cast<uint8_t*>(std::calloc(n, 1))) {}
    ~HeapBuffer() { std::free(p); }
    HeapBuffer(HeapBuffer const&) = delete;
    HeapBuffer& operator=(HeapBuffer const&) = delete;
    uint8_t* p;
};

void outOfMemory(char const* routine, int line) {
    dbg_log(FWM_LOG_ERR, "%s:%d out of memory", routine, line);
}

void putBe16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void putBe32(uint8_t* at, uint32_t v) {
    serialize(&v, at, 1);
}

// Sends all `len` bytes; logs the shortfall in the name of write_lop.
int sendAll(uint8_t const* buf, uint32_t len) {
    if (askNoMore()) {
        FWM_FAULT_AS(FWM_LOG_DEBUG, "write_lop", "not sent: the agent did not answer before.");
        return 0;
    }
    long sent = 0;
    if (g_lopFd < 0) {
        sent = -1;  // as a send on a closed descriptor
    }
    while (sent >= 0 && static_cast<uint32_t>(sent) < len) {
        ssize_t const n = ::send(g_lopFd, buf + sent, len - static_cast<uint32_t>(sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            sent = sent > 0 ? sent : -1;
            break;
        }
        sent += n;
    }
    if (sent != static_cast<long>(len)) {
        FWM_FAULT_AS(FWM_LOG_ERR, "write_lop", "length mismatch (expected: %d, actual: %d).",
                     static_cast<int>(len), static_cast<int>(sent));
        return 0;
    }
    return 1;
}

// Receives up to `want` bytes, waiting at most FWM_LOP_REPLY_WAIT_S on the
// project's clock for them: the agent answers some commands only after a long
// erase, and one that never answers must not hold the caller for good. The
// count received, or -1 when the receive failed before any byte came.
long receiveWithin(uint8_t* buf, uint32_t want, bool& timedOut) {
    timedOut = false;
    if (g_lopFd < 0 || askNoMore()) {
        return -1;
    }
    Hal::Time::Duration const deadline = Hal::Time::now() + std::chrono::seconds(FWM_LOP_REPLY_WAIT_S);
    uint32_t got = 0;
    while (got < want) {
        ssize_t const n = ::recv(g_lopFd, buf + got, want - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            continue;
        }
        if (n == 0) {
            break;  // the agent closed the connection
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return got > 0 ? static_cast<long>(got) : -1;
        }
        int const ready = Hal::Time::waitReadyUntil(g_lopFd, POLLIN, deadline);
        if (ready == 0) {
            timedOut = true;
            g_lopSilent = true;
            break;
        }
        if (ready < 0) {
            return got > 0 ? static_cast<long>(got) : -1;
        }
    }
    return static_cast<long>(got);
}

// Builds `cmd`, `n` and the payload in `buf` and sends it with its CRC.
int sendFrame(uint8_t* buf, uint8_t cmd, uint8_t n, uint8_t const* payload) {
    buf[0] = cmd;
    buf[1] = n;
    if (n > 0) {
        std::memcpy(buf + 2, payload, n);
    }
    uint32_t const len = 2u + n + 2u;
    int const ok = write_lop(buf, len, 1);
    // The response is read into the same buffer; nothing of the request may
    // pass for its data.
    std::memset(buf, 0, len);
    return ok;
}

// The slot byte of the slot commands: slots 1 and 2 travel as 0 and 1.
uint8_t slotByte(uint8_t slot) {
    return static_cast<uint8_t>(slot - 1);
}

// Command 18, 19 or 20: send the frame, read the response, log a failure.
// `quietFailure` logs a non-success at level 6 (the upload header, whose 252
// is an ordinary request for smaller blocks).
int uploadCommand(char const* routine, uint8_t cmd, uint8_t const* payload, uint8_t n, char const* label,
                  bool quietFailure, char const* afterSend) {
    HeapBuffer buf(kSmallBuffer);
    if (buf.p == nullptr) {
        outOfMemory(routine, __LINE__);
        return kResultNoMemory;
    }
    if (!sendFrame(buf.p, cmd, n, payload)) {
        return kResultNotSent;
    }
    if (afterSend != nullptr) {
        dbg_log(FWM_LOG_NOTICE, "%s", afterSend);
    }
    uint8_t len = 0;
    int const r = read_response_lop(cmd, buf.p, &len, kSmallBuffer, label);
    if (r != kStatusSuccess) {
        if (quietFailure) {
            dbg_log(FWM_LOG_DEBUG, "%s:%d response status: 0x%x", routine, __LINE__, r);
        } else {
            dbg_log(FWM_LOG_ERR, "%s:%d error response: 0x%x", routine, __LINE__, r);
        }
    }
    return r;
}

}  // namespace

namespace Hal {
namespace Fwm {

int lopDescriptor() {
    return g_lopFd;
}

int lopAdopt(int fd) {
    int const old = g_lopFd;
    g_lopFd = fd;
    return old;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

uint16_t crc16_add(uint8_t byte, uint16_t crc) {
    crc = static_cast<uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<uint16_t>((crc & 1u) != 0 ? (crc >> 1) ^ 0x8408u : crc >> 1);
    }
    return crc;
}

int open_lop(void) {
    if (g_lopFd >= 0) {
        close_lop();
    }
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FWM_FAULT(FWM_LOG_ERR, "Socket fail");
        return 0;
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(FWM_LOP_PORT);
    ::inet_pton(AF_INET, FWM_LOP_ADDRESS, &addr.sin_addr);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        FWM_FAULT(FWM_LOG_ERR, "Connect to %s port %d failed", FWM_LOP_ADDRESS, FWM_LOP_PORT);
        return 0;
    }
    g_lopFd = fd;
    g_lopSilent = false;
    return 1;
}

int lop_silent(void) {
    return g_lopSilent ? 1 : 0;
}

void close_lop(void) {
    if (g_lopFd >= 0) {
        ::shutdown(g_lopFd, SHUT_RDWR);
        ::close(g_lopFd);
        g_lopFd = -1;
    }
    Hal::Time::sleepFor(std::chrono::seconds(1));
}

int init_lop(void) {
    if (!open_lop()) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to obtain client access to LOP");
        return 0;
    }
    return 1;
}

void deinit_lop(void) {
    close_lop();
}

int write_lop(uint8_t* buf, uint32_t len, int add_crc) {
    if (buf == nullptr && len > 0) {
        return 0;
    }
    if (add_crc != 0 && len >= 2) {
        uint16_t crc = 0xFFFF;
        for (uint32_t i = 0; i + 2 < len; ++i) {
            crc = crc16_add(buf[i], crc);
        }
        crc = static_cast<uint16_t>(~crc);
        buf[len - 2] = static_cast<uint8_t>(crc);
        buf[len - 1] = static_cast<uint8_t>(crc >> 8);
    }
    return sendAll(buf, len);
}

int read_lop(uint8_t* buf, uint32_t len, uint32_t size) {
    uint32_t want = len;
    if (len > size) {
        FWM_FAULT(FWM_LOG_ERR, "%ld bytes not read due to buffer size", static_cast<long>(len - size));
        want = size;
    }
    if (buf == nullptr && want > 0) {
        return 0;
    }
    bool timedOut = false;
    long const got = receiveWithin(buf, want, timedOut);
    if (got != static_cast<long>(want)) {
        if (timedOut) {
            FWM_FAULT(FWM_LOG_ERR, "No reply within %d s.", FWM_LOP_REPLY_WAIT_S);
        }
        FWM_FAULT(FWM_LOG_ERR, "Receive length mismatch (attempted: %ld, actual: %ld).",
                  static_cast<long>(want), got);
        return 0;
    }
    return 1;
}

int read_header_lop(uint8_t cmd, uint8_t* len, int* has_data) {
    uint8_t lenSink = 0;
    int dataSink = 0;
    len = len != nullptr ? len : &lenSink;
    has_data = has_data != nullptr ? has_data : &dataSink;
    *has_data = 0;
    *len = 0;
    HeapBuffer scratch(kLargeBuffer);
    if (scratch.p == nullptr) {
        outOfMemory(__func__, __LINE__);
        return kResultNoMemory;
    }
    if (!read_lop(scratch.p, 3, kLargeBuffer)) {
        return kResultNoHeader;
    }
    uint8_t const echo = scratch.p[0];
    uint8_t const status = scratch.p[2];
    *len = scratch.p[1];
    if (*len == 0) {
        if (!read_lop(scratch.p + 3, 2, kLargeBuffer - 3)) {
            FWM_FAULT(FWM_LOG_ERR, "command=0x%x (no data) reading crc16 failed", cmd);
            return 0;
        }
    } else {
        *has_data = 1;
    }
    if (echo != cmd) {
        FWM_FAULT(FWM_LOG_ERR, "response command (0x%x) mismatch.", echo);
        if (status == kStatusSuccess) {
            return kResultEchoMismatch;
        }
    }
    if (status == kStatusFpgaReason) {
        FWM_FAULT(FWM_LOG_ERR, "FPGA_REASON status received");
        return kStatusFpgaReason;
    }
    return status;
}

int read_response_lop(uint8_t cmd, uint8_t* buf, uint8_t* len, uint32_t size, const char* label) {
    uint8_t lenSink = 0;
    len = len != nullptr ? len : &lenSink;
    label = label != nullptr ? label : "";
    int hasData = 0;
    int const r = read_header_lop(cmd, len, &hasData);
    if (r != kStatusSuccess) {
        dbg_log(FWM_LOG_DEBUG, "%s: response code: - status=0x%x, length=%d", label, r, *len);
        Hal::Time::sleepMs(200);
    }
    if (!hasData) {
        return r;
    }
    if (!read_lop(buf, *len, size)) {
        dbg_log(FWM_LOG_ERR, "%s: error reading trailing data", label);
        return 0;
    }
    uint8_t crc[2];
    if (!read_lop(crc, 2, 2)) {
        dbg_log(FWM_LOG_ERR, "%s: crc16 read failure", label);
        return 0;
    }
    return r;
}

int lop_cmd_get_fw_version(uint8_t* major, uint8_t* minor) {
    HeapBuffer buf(kLargeBuffer);
    if (buf.p == nullptr) {
        outOfMemory(__func__, __LINE__);
        return kResultNoMemory;
    }
    if (!sendFrame(buf.p, kCmdFwVersion, 0, nullptr)) {
        return 0;
    }
    uint8_t len = 0;
    int const r = read_response_lop(kCmdFwVersion, buf.p, &len, kLargeBuffer, "get_bitstream_info");
    if (r != kStatusSuccess) {
        dbg_log(FWM_LOG_ERR, "%s:%d error response: 0x%x", __func__, __LINE__, r);
        return r;
    }
    if (major != nullptr) {
        *major = buf.p[0];
    }
    if (minor != nullptr) {
        *minor = buf.p[1];
    }
    return r;
}

int get_bitstream_info_lop(FWM_FPGA_T kind, uint8_t slot, FWM_BITSTREAM_INFO_T* info) {
    FWM_BITSTREAM_INFO_T sink;
    info = info != nullptr ? info : &sink;
    std::memset(info, 0, sizeof *info);
    HeapBuffer buf(kLargeBuffer);
    if (buf.p == nullptr) {
        outOfMemory(__func__, __LINE__);
        return kResultNoMemory;
    }
    uint8_t const payload[2] = {0, slotByte(slot)};
    if (!sendFrame(buf.p, kCmdBitstreamInfo, sizeof payload, payload)) {
        return 0;
    }
    uint8_t len = 0;
    int r = read_response_lop(kCmdBitstreamInfo, buf.p, &len, kLargeBuffer, "get_bitstream_info");
    if (r != kStatusSuccess) {
        // A slot whose load failed is reported with the information's bytes,
        // the reason among them.
        if (r == kStatusFpgaReason && len > kInfoReasonAt) {
            info->reason = buf.p[kInfoReasonAt];
        }
        dbg_log(FWM_LOG_ERR, "%s:%d error response: 0x%x", __func__, __LINE__, r);
        return r;
    }
    deserialize(buf.p, info->words, 2);
    std::memcpy(&info->words[2], buf.p + 8, 16);
    info->slot_mode = buf.p[kInfoModeAt];
    info->reason = buf.p[kInfoReasonAt];
    info->version_len = buf.p[kInfoTextLenAt];
    if (info->version_len == 0) {
        return kStatusSuccess;
    }
    uint32_t const textLen = info->version_len;
    if (!read_lop(buf.p, textLen, kLargeBuffer)) {
        dbg_log(FWM_LOG_ERR, "%s:%d bitstream version string read failure", __func__, __LINE__);
        return 0;
    }
    buf.p[textLen] = '\0';
    char const* text = reinterpret_cast<char const*>(buf.p);
    dbg_log(FWM_LOG_DEBUG, "%s - version: %s", __func__, text);
    info->version = extract_fpga_build_ver(kind, text, get_fpga_ver_delimiter(kind));
    r = read_response_lop(kCmdBitstreamInfo, buf.p, &len, kLargeBuffer, "read_bitstream_version");
    if (r != kStatusSuccess) {
        dbg_log(FWM_LOG_ERR, "%s:%d bitstream version error response: 0x%x", __func__, __LINE__, r);
    }
    return r;
}

int start_upload_lop(FWM_FPGA_T fpga, uint8_t slot, uint32_t offset, uint32_t length) {
    (void)fpga;  // the agent serves one FPGA: the device byte is always 0
    uint8_t payload[10] = {0, slotByte(slot)};
    putBe32(payload + 2, offset);
    putBe32(payload + 6, length);
    return uploadCommand(__func__, kCmdStartUpload, payload, sizeof payload, "start_bitstream_upload", false,
                         "Erasing flash... (may take up to 90 secs)");
}

int upload_bitstream_lop(FWM_FPGA_T fpga, uint8_t slot, uint16_t sent_len, uint16_t raw_len,
                         uint32_t position, uint32_t checksum) {
    (void)fpga;
    uint8_t payload[14] = {0, slotByte(slot)};
    putBe16(payload + 2, sent_len);
    putBe16(payload + 4, raw_len);
    putBe32(payload + 6, position);
    putBe32(payload + 10, checksum);
    return uploadCommand(__func__, kCmdUploadBlock, payload, sizeof payload, "upload_bitstream_data", true,
                         nullptr);
}

int upload_bitstream_block_lop(const uint8_t* data, uint32_t len) {
    HeapBuffer buf(kSmallBuffer);
    if (buf.p == nullptr) {
        outOfMemory(__func__, __LINE__);
        return kResultNoMemory;
    }
    if ((data == nullptr && len > 0) || !sendAll(data, len)) {
        return kResultNotSent;
    }
    uint8_t rlen = 0;
    int const r =
        read_response_lop(kCmdUploadBlock, buf.p, &rlen, kSmallBuffer, "upload_bitstream_data_block");
    if (r != kStatusSuccess) {
        dbg_log(FWM_LOG_ERR, "%s:%d error response: 0x%x", __func__, __LINE__, r);
    }
    return r;
}

int finish_upload_lop(FWM_FPGA_T fpga, uint8_t slot, const uint8_t* digest) {
    (void)fpga;
    uint8_t payload[18] = {0, slotByte(slot)};
    if (digest != nullptr) {
        std::memcpy(payload + 2, digest, 16);
    }
    return uploadCommand(__func__, kCmdFinishUpload, payload, sizeof payload, "finish_bitstream_upload",
                         false, nullptr);
}

int check_boot_loader_mode_lop(void) {
    FWM_FAULT(FWM_LOG_ERR, "check_boot_loader_mode_lop not yet implemented");
    return 1;
}

}  // extern "C"
