// The TRQ1 transfer layer: finding the southbridge, the port's claim and
// release, one framed transfer, and transfers split to the frame's size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/HalRoot.h"
#include "base/HwBackend.h"
#include "base/SouthbridgeScan.h"
#include "base/TimeSource.h"
#include "tools/quillet/TrqPp.h"

namespace Quillet {

namespace {

// Process-wide port state.
int g_ppFd = -1;
// The base is found once and kept for the process, even across trq_pp_close. Only trq_pp_forget
// sets it back to -1.
long g_sbBase = -1;

// The southbridge bytes that switch the port to the TRQ, in the order they
// are written, and the value each gets.
unsigned int const kTrqSelect[] = {0xC0, 0xCB, 0xD0};
unsigned char const kTrqSelectValue = 4;
// The southbridge byte that holds the FPGA in reset (4) or lets it run (5).
unsigned int const kResetPort = 0xC9;

int const kModeEcp = 16;      // IEEE 1284 ECP
int const kModeCompat = 256;  // IEEE 1284 compatibility
int const kPhaseReverseIdle = 5;
unsigned char const kStatusPaperOut = 0x20;
unsigned char const kControlInit = 0x04;

unsigned char const kReadFlag = 0x80;
size_t const kHeaderBytes = 6;
Hal::Time::Duration const kReplyWait = std::chrono::milliseconds(50);

// Prints `label` as perror does, for the failure `err` of a backend call.
void report(char const* label, int err) {
    // perror prints the message for errno, so the backend's error number is stored there first.
    errno = err;
    std::perror(label);
}

void putHeader(unsigned char* frame, uint16_t count, uint32_t address, bool read) {
    // The header is the count in two bytes, with 0x80 added to the first byte for a read, then the
    // word address in four bytes, most significant first. A read of 200 words at 0x06800000 gives
    // 80 C8 06 80 00 00.
    frame[0] = static_cast<unsigned char>((count >> 8) | (read ? kReadFlag : 0));
    frame[1] = static_cast<unsigned char>(count);
    frame[2] = static_cast<unsigned char>(address >> 24);
    frame[3] = static_cast<unsigned char>(address >> 16);
    frame[4] = static_cast<unsigned char>(address >> 8);
    frame[5] = static_cast<unsigned char>(address);
}

uint32_t beWord(unsigned char const* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void putBeWord(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// Fails after giving the port back.
int releaseAndFail() {
    pp_release();
    return -1;
}

}  // namespace

namespace {

// Finds the southbridge base unless known; the step that failed otherwise.
TrqPpOpenFault findSbBase() {
    TrqPpOpenFault why;
    // A cached base returns a fault with step kNone, so only the first call asks for I/O privilege
    // and scans.
    if (g_sbBase >= 0) {
        return why;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    // I/O privilege level 3 is obtained before the southbridge's ports are touched with outByte.
    if (int err = hw.iopl(3)) {
        why.step = TrqPpOpenFault::kPrivilege;
        why.err = err;
        return why;
    }
    unsigned int base = 0;
    if (!Hal::Hw::findSouthbridgeSmBase(hw, base)) {
        why.step = TrqPpOpenFault::kSouthbridge;
        return why;
    }
    g_sbBase = base;
    return why;
}

}  // namespace

int trq_find_sb_base() {
    return findSbBase().step == TrqPpOpenFault::kNone ? 0 : -1;
}

int trq_pp_open(char const* path, TrqPpOpenFault* why) {
    TrqPpOpenFault ignored;
    // When `why` is null, faults land in a local, so the code below never needs to check for null.
    TrqPpOpenFault& fault = why != nullptr ? *why : ignored;
    fault = TrqPpOpenFault();
    // Any earlier port is closed first, so a second open never leaves the first descriptor open.
    trq_pp_close();
    int fd = -1;
    if (int err = Hal::Hw::backend().ppOpen(Hal::rootedPath(path), O_RDWR, fd)) {
        fault.step = TrqPpOpenFault::kNode;
        fault.err = err;
        return -1;
    }
    g_ppFd = fd;
    fault = findSbBase();
    if (fault.step != TrqPpOpenFault::kNone) {
        // If the southbridge step fails, the newly opened port is closed again, so a failed open
        // leaves no port open.
        trq_pp_close();
        return -1;
    }
    return 0;
}

void trq_pp_close() {
    if (g_ppFd >= 0) {
        ::close(g_ppFd);
        g_ppFd = -1;
    }
}

void trq_pp_forget() {
    trq_pp_close();
    g_sbBase = -1;
}

int pp_claim() {
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    if (int err = hw.ppClaim(g_ppFd)) {
        report("PPCLAIM", err);
        return -1;
    }
    // Each select byte gets 4 at the southbridge base plus its offset, in the table's order,
    // before the mode is set.
    for (unsigned int offset : kTrqSelect) {
        hw.outByte(kTrqSelectValue, static_cast<unsigned int>(g_sbBase) + offset);
    }
    // From here on a failure gives the port back: left claimed, it would
    // refuse every later transfer of this process.
    if (int err = hw.ppSetMode(g_ppFd, kModeEcp)) {
        report("PPSETMODE", err);
        return releaseAndFail();
    }
    unsigned char status = 0;
    unsigned char control = 0;
    if (int err = hw.ppReadStatus(g_ppFd, status)) {
        report("PPRSTATUS", err);
        return releaseAndFail();
    }
    if (int err = hw.ppReadControl(g_ppFd, control)) {
        report("PPRCONTROL", err);
        return releaseAndFail();
    }
    // The reverse-idle phase is set only when both the paper-out status bit and the init control
    // bit are clear; otherwise the port's phase is left as it is.
    if ((status & kStatusPaperOut) == 0 && (control & kControlInit) == 0) {
        if (int err = hw.ppSetPhase(g_ppFd, kPhaseReverseIdle)) {
            report("PPSETPHASE", err);
            return releaseAndFail();
        }
    }
    return 0;
}

void pp_release() {
    if (g_ppFd < 0) {
        return;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    // The mode goes back to compatibility before the release, and neither result is checked.
    hw.ppSetMode(g_ppFd, kModeCompat);
    hw.ppRelease(g_ppFd);
}

int pp_transfer(int op, uint32_t address, uint16_t count, unsigned char* buffer, size_t* moved) {
    // `moved` is zeroed first, so every failure below reports that nothing moved.
    if (moved != nullptr) {
        *moved = 0;
    }
    // The frame holds no more; the callers split longer transfers.
    if (count > kTrqMaxTransferWords) {
        return -1;
    }
    if (int r = pp_claim()) {
        return r;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    unsigned char frame[kTrqFrameBytes];
    size_t done = 0;
    // A write sends the header and the words as one frame of 6 + 4*count bytes; `buffer` already
    // holds the words in network order.
    if (op == 0) {
        putHeader(frame, count, address, false);
        std::memcpy(frame + kHeaderBytes, buffer, 4u * count);
        if (int err = hw.ppWrite(g_ppFd, frame, kHeaderBytes + 4u * count, done)) {
            report("ppwrite", err);
            return releaseAndFail();
        }
        pp_release();
        return 0;
    }
    // An op other than 0 or 1 still claims and switches the port, then gives it back and succeeds.
    if (op != 1) {
        pp_release();
        return 0;
    }
    putHeader(frame, count, address, true);
    if (int err = hw.ppWrite(g_ppFd, frame, kHeaderBytes, done)) {
        report("ppwrite [read header]", err);
        return releaseAndFail();
    }
    bool ready = false;
    // The reply must become readable within 50 ms of the header being sent. A timeout is printed
    // on standard output and fails.
    if (int err = hw.ppWaitReadable(g_ppFd, kReplyWait, ready)) {
        report("select", err);
        return releaseAndFail();
    }
    if (!ready) {
        std::printf("ppread timed out\n");
        return releaseAndFail();
    }
    size_t const want = kHeaderBytes + 4u * count;
    // What a short reply leaves unread must not pass for a header or words.
    std::memset(buffer, 0, want);
    if (int err = hw.ppRead(g_ppFd, buffer, want, done)) {
        report("ppread", err);
        return releaseAndFail();
    }
    if (moved != nullptr) {
        *moved = done;
    }
    // `moved` holds what the read actually brought, which can be less than `want`; read_pp refuses
    // such short replies.
    hw.ppClearIrq(g_ppFd);
    pp_release();
    return 0;
}

int trq_reset(int clear) {
    if (trq_find_sb_base() != 0) {
        return -1;
    }
    Hal::Hw::Backend& hw = Hal::Hw::backend();
    unsigned int const port = static_cast<unsigned int>(g_sbBase) + kResetPort;
    // The FPGA is held in reset for 50 ms, then given 300 ms before the tables are touched. Only
    // the southbridge base is looked up here, but the clears travel through the port, so they need
    // it opened.
    hw.outByte(4, port);
    Hal::Time::sleepFor(std::chrono::milliseconds(50));
    hw.outByte(5, port);
    Hal::Time::sleepFor(std::chrono::milliseconds(300));
    if (clear != 0) {
        trq_init_tables();
    }
    return 0;
}

int trq_write_words(uint32_t address, uint32_t const* words, uint32_t count) {
    // 1024 bytes hold the at most 254 words of one transfer.
    unsigned char buf[4 * 256];
    while (count > 0) {
        uint16_t const n = static_cast<uint16_t>(std::min<uint32_t>(count, kTrqMaxTransferWords));
        for (uint16_t i = 0; i < n; ++i) {
            putBeWord(buf + 4 * i, words[i]);
        }
        if (int r = pp_transfer(0, address, n, buf)) {
            return r;
        }
        // Addresses count words, so the next piece starts `n` words on. For example, 600 words at
        // 0 go as 254 at 0, 254 at 254 and 92 at 508.
        address += n;
        words += n;
        count -= n;
    }
    return 0;
}

int read_pp(uint32_t address, uint32_t* words, uint32_t count) {
    unsigned char reply[kTrqFrameBytes];
    while (count > 0) {
        uint16_t const n = static_cast<uint16_t>(std::min<uint32_t>(count, kTrqMaxTransferWords));
        size_t moved = 0;
        if (int r = pp_transfer(1, address, n, reply, &moved)) {
            return r;
        }
        // The reply's header echoes the count and the address, and a mismatch in either fails
        // before any word is taken.
        unsigned const length = static_cast<unsigned>(reply[0]) << 8 | reply[1];
        if (length != n) {
            int const err = errno;
            std::printf("%s: length != count (%d!=%d) errno:%d (%s)\n", "read_pp", static_cast<int>(length),
                        static_cast<int>(n), err, std::strerror(err));
            return -1;
        }
        if (beWord(reply + 2) != address) {
            std::printf("%s: address != addr\n", "read_pp");
            return -1;
        }
        // A reply cut short would hand back words that never came.
        size_t const want = kHeaderBytes + 4u * n;
        if (moved < want) {
            std::printf("%s: short reply (%zu of %zu bytes)\n", "read_pp", moved, want);
            return -1;
        }
        // Words arrive most significant byte first and are stored in host order.
        for (uint16_t i = 0; i < n; ++i) {
            words[i] = beWord(reply + kHeaderBytes + 4 * i);
        }
        address += n;
        words += n;
        count -= n;
    }
    return 0;
}

}  // namespace Quillet
