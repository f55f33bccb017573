// The parallel-port transport: the south bridge's general-purpose lines that
// switch the port between the FPGA and the two loader PICs, the port itself
// (through the hardware backend), the PIC's command frames and its boot
// loader's packets.
#include <fcntl.h>
#include <linux/parport.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/HwBackend.h"
#include "base/SouthbridgeScan.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"

namespace {

// Module state: the port's descriptor, whether it is claimed, and the bridge's
// system-management I/O base, which stays valid for the process once found.
int g_ppFd = -1;
int g_ppClaimed = 0;
uint16_t g_bridgeBase = 0;
// The selection the port was switched to last, and the selections whose
// device let a read run out of its wait since the port was opened, in the
// order they did: the loader PICs and the FPGA share the port, and one
// that does not answer says nothing of the others.
int g_ppSelection = 0;
std::vector<int> g_ppSilent;

bool selectionSilent(int pattern) {
    return std::find(g_ppSilent.begin(), g_ppSilent.end(), pattern) != g_ppSilent.end();
}

// The three general-purpose control bytes, written in a pattern's order with
// a pause of 1 µs before the last.
struct SelectRow {
    int pattern;
    struct {
        uint8_t offset;
        uint8_t value;
    } writes[3];
};
const SelectRow kSelections[] = {
    {FWM_PP_SELECT_FPGA, {{0xCB, 4}, {0xC0, 4}, {0xD0, 4}}},
    {FWM_PP_SELECT_MEZZ_PIC, {{0xD0, 5}, {0xC0, 4}, {0xCB, 5}}},
    {FWM_PP_SELECT_MAIN_PIC, {{0xD0, 5}, {0xCB, 4}, {0xC0, 5}}},
};

// Status lines: paper-out, and the error line that the loader PIC pulls low
// while its boot loader runs. Control line: initialise.
const unsigned char kStatusPaperOut = 0x20;
const unsigned char kStatusError = 0x08;
const unsigned char kControlInit = 0x04;

// The kernel's IEEE 1284 phase "reverse idle" (its enum is not exported to
// user space).
const int kPhaseReverseIdle = 5;

const uint8_t kPacketStart = 0x0F;
const uint8_t kPacketEnd = 0x04;
const uint8_t kPacketEscape = 0x05;

const int kResultBadLength = 21;
const int kResultFpgaReason = 13;

// How often a read that found nothing looks again.
const Hal::Time::Duration kReadRetry = std::chrono::milliseconds(5);

bool find8111() {
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    if (hw.iopl(3) != 0) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to set I/O privilege level to 3.");
        return false;
    }
    unsigned int base = 0;
    if (!Hal::Hw::findSouthbridgeSmBase(hw, base)) {
        FWM_FAULT(FWM_LOG_ERR, "PCI lookup failed.");
        return false;
    }
    g_bridgeBase = static_cast<uint16_t>(base);
    return true;
}

// A read of ppdev that finds nothing loops in the kernel until a byte comes,
// for as long as the device stays silent. The descriptor is made
// non-blocking for the read, and the wait is bounded on the project's clock
// instead, longer than the PIC's slowest answer.
int readWithin(Hal::Hw::Backend& hw, uint8_t* buffer, uint32_t length, size_t& moved, bool& timedOut) {
    timedOut = false;
    int const flags = g_ppFd >= 0 ? ::fcntl(g_ppFd, F_GETFL) : -1;
    bool const restore =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(g_ppFd, F_SETFL, flags | O_NONBLOCK) == 0;
    Hal::Time::Duration const deadline = Hal::Time::now() + std::chrono::seconds(FWM_PP_REPLY_WAIT_S);
    int err = 0;
    for (;;) {
        moved = 0;
        err = hw.ppRead(g_ppFd, buffer, length, moved);
        if (err == EAGAIN || err == EINTR) {
            err = 0;
        } else if (err != 0 || moved > 0 || length == 0) {
            break;
        }
        if (Hal::Time::now() >= deadline) {
            timedOut = true;
            break;
        }
        Hal::Time::sleepFor(kReadRetry);
    }
    if (restore) {
        ::fcntl(g_ppFd, F_SETFL, flags);
    }
    return err;
}

bool readByte(uint8_t& b) {
    if (!read_pp(&b, 1)) {
        FWM_FAULT_AS(FWM_LOG_ERR, "get_packet", "read_pp failed.");
        return false;
    }
    return true;
}

}  // namespace

namespace Hal {
namespace Fwm {

int ppDescriptor() {
    return g_ppFd;
}

uint16_t ppBridgeBase() {
    return g_bridgeBase;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" {

void set_pp_select(int pattern) {
    g_ppSelection = pattern;
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    for (SelectRow const& row : kSelections) {
        // Without a bridge found there is nothing to switch, and the offsets
        // alone would land on the DMA controller's ports.
        if (row.pattern != pattern || g_bridgeBase == 0) {
            continue;
        }
        hw.outByte(row.writes[0].value, g_bridgeBase + row.writes[0].offset);
        hw.outByte(row.writes[1].value, g_bridgeBase + row.writes[1].offset);
        Hal::Time::sleepFor(std::chrono::microseconds(1));
        hw.outByte(row.writes[2].value, g_bridgeBase + row.writes[2].offset);
    }
    Hal::Time::sleepFor(std::chrono::seconds(1));
}

int open_pp(void) {
    if (g_ppFd >= 0) {
        close_pp();
    }
    std::string const path = Hal::Fwm::rooted(FWM_PP_DEVICE);
    int err = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = -1;
        err = Hal::Hw::backend().ppOpen(path, O_RDWR, fd);
        if (err == 0) {
            g_ppFd = fd;
            g_ppSilent.clear();
            return 1;
        }
        Hal::Time::sleepFor(std::chrono::seconds(1));
    }
    FWM_FAULT(FWM_LOG_ERR, "File open error: %s.", std::strerror(err));
    return 0;
}

void close_pp(void) {
    if (g_ppFd >= 0) {
        ::close(g_ppFd);
        g_ppFd = -1;
    }
    Hal::Time::sleepFor(std::chrono::seconds(1));
}

void release_pp(void) {
    if (g_ppFd >= 0) {
        Hal::Hw::Backend& hw = Hal::Hw::backend();
        hw.ppSetMode(g_ppFd, IEEE1284_MODE_COMPAT);
        set_pp_select(FWM_PP_SELECT_FPGA);
        hw.ppRelease(g_ppFd);
        Hal::Time::sleepFor(std::chrono::microseconds(100));
    }
    g_ppClaimed = 0;
}

int claim_pp(int pattern) {
    release_pp();
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    if (int const err = hw.ppClaim(g_ppFd)) {
        FWM_FAULT(FWM_LOG_ERR, "PPCLAIM ioctl error: %s.", std::strerror(err));
        return g_ppClaimed;
    }
    set_pp_select(pattern);
    if (int const err = hw.ppSetMode(g_ppFd, IEEE1284_MODE_ECP)) {
        FWM_FAULT(FWM_LOG_ERR, "PPSETMODE ioctl error: %s.", std::strerror(err));
        return g_ppClaimed;
    }
    unsigned char status = 0;
    unsigned char control = 0;
    if (int const err = hw.ppReadStatus(g_ppFd, status)) {
        FWM_FAULT(FWM_LOG_ERR, "PPRSTATUS ioctl error: %s.", std::strerror(err));
        return g_ppClaimed;
    }
    if (int const err = hw.ppReadControl(g_ppFd, control)) {
        FWM_FAULT(FWM_LOG_ERR, "PPRCONTROL ioctl error: %s.", std::strerror(err));
        return g_ppClaimed;
    }
    if ((status & kStatusPaperOut) == 0 && (control & kControlInit) == 0) {
        if (int const err = hw.ppSetPhase(g_ppFd, kPhaseReverseIdle)) {
            FWM_FAULT(FWM_LOG_ERR, "PPSETPHASE ioctl error: %s.", std::strerror(err));
            return g_ppClaimed;
        }
    }
    g_ppClaimed = 1;
    return g_ppClaimed;
}

int init_pp(PIC_LOCALE_T locale) {
    if (!find8111()) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to locate 8111.");
        return 0;
    }
    int const pattern = locale == PIC_LOCALE_MEZZ ? FWM_PP_SELECT_MEZZ_PIC : FWM_PP_SELECT_MAIN_PIC;
    if (!open_pp() || !claim_pp(pattern)) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to access parallel port");
        return 0;
    }
    return 1;
}

void deinit_pp(void) {
    release_pp();
    close_pp();
}

int do_pp(int direction, uint8_t* buffer, uint32_t length, uint32_t* done) {
    dbg_log(FWM_LOG_DEBUG, "%s - fd: %d, cmd: %s, size: %d", "do_pp", g_ppFd,
            direction == 0 ? "PP_WRITE" : "PP_READ", static_cast<int>(length));
    if (Hal::Fwm::querying() && selectionSilent(g_ppSelection)) {
        FWM_FAULT(FWM_LOG_DEBUG, "not %s: the device did not answer before.",
                  direction == 0 ? "sent" : "read");
        return 0;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    size_t moved = 0;
    if (direction == 0) {
        if (int const err = hw.ppWrite(g_ppFd, buffer, length, moved)) {
            FWM_FAULT(FWM_LOG_ERR, "write error: %s.", std::strerror(err));
            return 0;
        }
        if (done != nullptr) {
            *done = static_cast<uint32_t>(moved);
        }
        return 1;
    }
    // A cancelled thread must never stop in the middle of a read.
    int cancelState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    bool timedOut = false;
    int const err = readWithin(hw, buffer, length, moved, timedOut);
    if (hw.ppClearIrq(g_ppFd) != 0) {
        FWM_FAULT(FWM_LOG_ERR, "Unable to clear parallel port interrupt count.");
    }
    pthread_setcancelstate(cancelState, nullptr);
    if (err != 0) {
        FWM_FAULT(FWM_LOG_ERR, "read error: %s.", std::strerror(err));
        return 0;
    }
    if (moved == 0) {
        if (timedOut) {
            FWM_FAULT(FWM_LOG_ERR, "No reply within %d s.", FWM_PP_REPLY_WAIT_S);
            if (!selectionSilent(g_ppSelection)) {
                g_ppSilent.push_back(g_ppSelection);
            }
        }
        FWM_FAULT(FWM_LOG_ERR, "read zero bytes.");
        return 0;
    }
    if (done != nullptr) {
        *done = static_cast<uint32_t>(moved);
    }
    return 1;
}

int write_pp(uint8_t* buffer, uint32_t length, int with_checksum) {
    if (buffer == nullptr && length > 0) {
        return 0;
    }
    uint8_t checksum[2] = {0, 0};
    bool const adjust = with_checksum != 0 && length >= 2;
    if (with_checksum != 0) {
        uint32_t total = 0;
        for (uint32_t i = 0; i < length; ++i) {
            total += buffer[i];
        }
        checksum[0] = static_cast<uint8_t>(total >> 8);
        checksum[1] = static_cast<uint8_t>(total);
    }
    if (adjust) {
        buffer[1] = static_cast<uint8_t>(buffer[1] + 2);
    }
    uint32_t done = 0;
    int const ok = do_pp(0, buffer, length, &done);
    // The caller's frame goes back as it came, also when the write failed.
    if (adjust) {
        buffer[1] = static_cast<uint8_t>(buffer[1] - 2);
    }
    if (!ok || done != length) {
        FWM_FAULT(FWM_LOG_ERR, "Length mismatch (expected: %d, actual: %d).", static_cast<int>(length),
                  static_cast<int>(done));
        return 0;
    }
    if (with_checksum != 0) {
        done = 0;
        if (!do_pp(0, checksum, sizeof checksum, &done) || done != sizeof checksum) {
            FWM_FAULT(FWM_LOG_ERR, "Checksum write failed.");
            return 0;
        }
    }
    return 1;
}

int read_pp(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr && length > 0) {
        return 0;
    }
    uint32_t done = 0;
    if (!do_pp(1, buffer, length, &done) || done != length) {
        FWM_FAULT(FWM_LOG_ERR, "Length mismatch (expected: %ld, actual: %ld).", static_cast<long>(length),
                  static_cast<long>(done));
        return 0;
    }
    return 1;
}

int read_header(uint8_t expected, uint8_t* data_length) {
    if (data_length != nullptr) {
        *data_length = 0;
    }
    uint8_t header[5];
    if (!read_pp(header, sizeof header)) {
        return kResultBadLength;
    }
    // A byte, so that it always fits the reason buffer below.
    uint8_t const dataLength = static_cast<uint8_t>(header[1] - 5);
    if (data_length != nullptr) {
        *data_length = dataLength;
    }
    if (header[0] != expected) {
        FWM_FAULT(FWM_LOG_ERR, "Bad response: %x.", header[0]);
    }
    if (header[2] == kResultFpgaReason && dataLength > 0) {
        uint8_t data[256];
        if (read_pp(data, dataLength)) {
            print_reason(data[0]);
        }
    }
    return header[2];
}

int send_packet(const uint8_t* data, int length) {
    if (data == nullptr) {
        length = 0;
    }
    uint8_t frame[FWM_PP_PACKET_MAX];
    int framed = 0;
    auto put = [&](uint8_t b) {
        if (framed < FWM_PP_PACKET_MAX) {
            frame[framed] = b;
        }
        ++framed;
    };
    auto putEscaped = [&](uint8_t b) {
        if (b == kPacketEnd || b == kPacketEscape || b == kPacketStart) {
            put(kPacketEscape);
        }
        put(b);
    };
    put(kPacketStart);
    put(kPacketStart);
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i) {
        putEscaped(data[i]);
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    putEscaped(static_cast<uint8_t>(0x100 - sum));
    put(kPacketEnd);
    // The boot loader takes no longer frame; a cut one would be written as
    // another packet.
    if (framed > FWM_PP_PACKET_MAX) {
        FWM_FAULT(FWM_LOG_ERR, "Packet too long (%d bytes framed, at most %d).", framed, FWM_PP_PACKET_MAX);
        return 0;
    }
    for (int i = 0; i < framed; ++i) {
        if (!write_pp(&frame[i], 1, 0)) {
            FWM_FAULT(FWM_LOG_ERR, "write_pp failed.");
            return 0;
        }
    }
    return 1;
}

int get_packet(uint8_t* out, int* length) {
    uint8_t b = 0;
    for (int i = 0; i < 2; ++i) {
        if (!readByte(b)) {
            return 0;
        }
        if (b != kPacketStart) {
            FWM_FAULT(FWM_LOG_ERR, "STX's not seen.");
            return 0;
        }
    }
    uint8_t body[FWM_PP_PACKET_DATA_MAX];
    int n = 0;
    for (;;) {
        if (!readByte(b)) {
            return 0;
        }
        if (b == kPacketEnd) {
            break;
        }
        if (b == kPacketEscape && !readByte(b)) {
            return 0;
        }
        if (n == FWM_PP_PACKET_DATA_MAX) {
            FWM_FAULT(FWM_LOG_ERR, "Packet too long (more than %d bytes before its end).",
                      FWM_PP_PACKET_DATA_MAX);
            return 0;
        }
        body[n++] = b;
    }
    if (length != nullptr) {
        *length = n;
    }
    if (out != nullptr && n > 0) {
        std::memcpy(out, body, static_cast<size_t>(n));
    }
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum = static_cast<uint8_t>(sum + body[i]);
    }
    if (sum != 0) {
        FWM_FAULT(FWM_LOG_ERR, "Bad checksum.");
        return 0;
    }
    return 1;
}

int pp_silent(int nth) {
    return nth >= 0 && static_cast<size_t>(nth) < g_ppSilent.size() ? g_ppSilent[static_cast<size_t>(nth)]
                                                                    : 0;
}

int check_boot_loader_mode(int* active) {
    unsigned char status = 0;
    if (int const err = Hal::Hw::backend().ppReadStatus(g_ppFd, status)) {
        FWM_FAULT(FWM_LOG_ERR, "PPRSTATUS ioctl error: %s(%d)", std::strerror(err), err);
        return 0;
    }
    if (active != nullptr) {
        *active = (status & kStatusError) == 0 ? 1 : 0;
    }
    return 1;
}

}  // extern "C"
