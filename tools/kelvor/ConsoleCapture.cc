/*
 * Captures a blade's serial console through the CAN daemon: typed keys go to the blade's console
 * PIC, and its output goes to standard output. The capture runs until ESC then '(' is typed,
 * standard input ends or the PIC marks the capture ended. The command socket carries the start
 * frame, typed bytes, empty poll frames and their replies. The unsolicited socket, registered for
 * port 1041, receives the output frames that console_output extracts. A one-shot timer sets
 * alarm_pending, and the poll loop then sends an empty console frame and re-arms the timer;
 * capture_console turns socket errors into -1.
 */
#include "tools/kelvor/ConsoleCapture.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/FdWait.h"
#include "base/TimeSource.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

const char kSprCmdSockPath[] = "/var/run/morid.spr.cmd";
const char kSprUnsSockPath[] = "/var/run/morid.spr.uns";

// Set by on_alarm; the capture loop clears it each time it sends a frame and re-arms the timer.
volatile std::sig_atomic_t alarm_pending = 0;

namespace {

const uint8_t kCanBus = 1;
const uint16_t kPicPort = 1040;
const uint16_t kUnsPort = 1041;
const std::size_t kStatusAt = 3;
// The get-CAN-IDs reply must be exactly this long. Its byte 8 is the host's node id, the source of
// every frame sent and the destination of every frame accepted.
const std::size_t kCanIdsReplySize = 11;
const std::size_t kHostIdAt = 8;
// Datagrams are read into a buffer of this size, zeroed first.
const std::size_t kFrameBuf = kConsoleDatagramMax;
const int kStartAttempts = 5;
const auto kStartWait = std::chrono::milliseconds(1000);
// Half a second, the one-shot timer's delay, which stays within tv_usec's limit of under one
// second.
const long kPollPeriodUsec = 500000;

const uint8_t kStartCode = 0x1F;
const uint8_t kConsoleCode = 0x1D;
const uint8_t kOutputCode = 0x9E;
// Byte 12's bit that marks a refused or ended capture.
const uint8_t kEndedBit = 0x10;
const unsigned char kEsc = 0x1B;
// ESC then '(' ends the capture; is_exit_key also limits the time between the two keys.
const unsigned char kExitKey = '(';

// Frame fields relative to a walk position: the first frame follows the
// daemon header.
const std::size_t kCodeAt = 9;
const std::size_t kDstAt = 10;
const std::size_t kSrcAt = 11;
const std::size_t kFlagsAt = 12;
const std::size_t kLenAt = 13;
const std::size_t kDataAt = 14;

// Kept by is_exit_key across calls: the previous key and the whole second in which it arrived.
unsigned char last_key = 0;
long long last_key_time = 0;

// A frame to the blade's serial-console PIC: the capture start, a typed
// byte, or a poll (no data).
std::vector<unsigned char> sprFrame(uint8_t code, uint8_t spr, uint8_t host, const unsigned char* byte) {
    // The first eight bytes are the daemon header, with port 1040 stored high byte first (0x04,
    // 0x10). The frame follows: code at 9, the PIC as destination at 10, the host as source at 11,
    // flags at 12, data count at 13 and the typed byte, when given, at 14.
    std::vector<unsigned char> f = {8,
                                    1,
                                    1,
                                    0,
                                    0,
                                    kCanBus,
                                    kPicPort >> 8,
                                    kPicPort & 0xff,
                                    0,
                                    code,
                                    spr,
                                    host,
                                    0,
                                    static_cast<unsigned char>(byte != nullptr ? 1 : 0)};
    if (byte != nullptr) {
        f.push_back(*byte);
    }
    return f;
}

// One datagram from the daemon, at most kFrameBuf bytes of it, the rest of
// `buf` zero; its length (0 when none was waiting). False after a read
// failure, reported.
bool readFrame(MoridClientSock& sock, unsigned char (&buf)[kFrameBuf], std::size_t& n) {
    // The buffer is zeroed first, so bytes past n read as 0 and a short datagram cannot match a
    // frame on left-over contents.
    std::memset(buf, 0, sizeof buf);
    n = 0;
    std::vector<unsigned char> got;
    try {
        sock.takeWaiting(got);
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "ERROR: read() failed, %s\n", e.what());
        return false;
    }
    // A datagram longer than the buffer is cut to kFrameBuf bytes.
    n = std::min(got.size(), kFrameBuf);
    std::copy(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), buf);
    return true;
}

// Replies travel from the PIC to the host, so the destination must be the host and the source the
// PIC node, the reverse of sprFrame.
bool isFrame(const unsigned char* f, uint8_t code, uint8_t host, uint8_t spr) {
    return f[kCodeAt] == code && f[kDstAt] == host && f[kSrcAt] == spr;
}

}  // namespace

// Walks frames packed back to back, each five head bytes and then its data, and keeps the data of
// output frames from this PIC to this host. p sits 9 bytes before each frame's code, so adding 5 +
// len puts the next code right after the current data. Example: with n 20 and a first frame of len
// 2, the data is bytes 14 and 15, p becomes 7, and 7 + 14 > 20 ends the walk. A frame whose data
// would run past n also ends it.
std::string console_output(const unsigned char* datagram, std::size_t n, uint8_t host, uint8_t spr) {
    n = std::min(n, kConsoleDatagramMax);
    std::string out;
    std::size_t p = 0;
    while (p + kDataAt <= n) {
        std::size_t len = datagram[p + kLenAt] & 0x0f;
        if (p + kDataAt + len > n) {
            break;
        }
        if (isFrame(datagram + p, kOutputCode, host, spr)) {
            out.append(reinterpret_cast<const char*>(datagram + p + kDataAt), len);
        }
        p += 5 + len;
    }
    return out;
}

void on_alarm(int) {
    alarm_pending = 1;
}

void arm_alarm(long usec) {
    itimerval t;
    std::memset(&t, 0, sizeof t);
    t.it_value.tv_usec = usec;
    if (setitimer(ITIMER_REAL, &t, nullptr) != 0) {
        std::fprintf(stderr, "ERROR: setitimer() failed, %s\n", std::strerror(errno));
        throw ProgramExit{1};
    }
}

// Time is counted in whole seconds: ESC in second 10 followed by '(' in second 11 exits, but not
// in second 12. Every key, whether it exits or not, becomes the new previous key.
bool is_exit_key(unsigned char c) {
    long long now = std::chrono::duration_cast<std::chrono::seconds>(Hal::Time::sinceEpoch()).count();
    bool exit = !(last_key_time != 0 && now > last_key_time + 1) && last_key == kEsc && c == kExitKey;
    last_key = c;
    last_key_time = now;
    return exit;
}

// The blade must be 1 to 8, and its PIC node is (blade - 1) * 4 + 1, so blade 3 talks to node 9.
int capture_console_can(int blade) {
    MoridClientSock cmd(kSprCmdSockPath);
    MoridClientSock uns(kSprUnsSockPath);
    if (blade < 1 || blade > 8) {
        std::fprintf(stderr, "Invalid blade: %d\n", blade);
        return -1;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    // Output to the terminal is not cut short by the timer; the waits below
    // still see it, as poll is never restarted.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
    if (cmd.getSockFd() < 0 || uns.getSockFd() < 0) {
        std::fprintf(stderr, "ERROR: socket() failed, %s\n", std::strerror(errno));
        return -1;
    }
    try {
        // Registers the unsolicited socket's address with the daemon for bus 1 and port 1041, so
        // output frames arrive on uns and not on cmd.
        cmd.regunsdata(uns.getClientAddr(), kCanBus, kUnsPort);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: register for 1041 unsolicited data failed, %s\n", e.what());
        return -1;
    }
    morid::MoridPktHdr idsHdr(morid::MoridPktHdr::kGetCanIds, kCanBus, kUnsPort);
    std::vector<unsigned char> none;
    std::vector<unsigned char> ids;
    // The request carries no payload; the reply's length is checked before its status and host id
    // are read.
    unsigned int idsLen = cmd.sendcmd(idsHdr, none, ids);
    if (idsLen != kCanIdsReplySize) {
        std::fprintf(stderr, "ERROR: get can ids failed (reply len=%u)\n", idsLen);
        return -1;
    }
    if (ids[kStatusAt] != 0) {
        std::fprintf(stderr, "ERROR: get can ids failed (status =%d)\n", ids[kStatusAt]);
        return -1;
    }
    const uint8_t host = ids[kHostIdAt];
    const uint8_t spr = static_cast<uint8_t>((blade - 1) * 4 + 1);
    unsigned char buf[kFrameBuf];
    std::size_t n = 0;
    bool accepted = false;
    // Up to five start frames are sent, each given one second. A timeout, an empty read or a reply
    // that is not an accepted start frame uses up an attempt. A nonzero daemon status is reported,
    // but the reply is still judged by the frame check.
    for (int attempt = 0; attempt < kStartAttempts && !accepted; ++attempt) {
        cmd.socksend(sprFrame(kStartCode, spr, host, nullptr));
        int w = Hal::Time::waitReadyUntil(cmd.getSockFd(), POLLIN, Hal::Time::now() + kStartWait);
        if (w < 0) {
            std::fprintf(stderr, "ERROR: poll() failed, %s\n", std::strerror(errno));
            return -1;
        }
        if (w == 0) {
            continue;
        }
        if (!readFrame(cmd, buf, n)) {
            return -1;
        }
        if (n == 0) {
            continue;
        }
        if (buf[kStatusAt] != 0) {
            std::fprintf(stderr, "ERROR: SPR capture status:%d\n", buf[kStatusAt]);
        }
        accepted = isFrame(buf, kStartCode, host, spr) && (buf[kFlagsAt] & kEndedBit) == 0;
    }
    if (!accepted) {
        std::fprintf(stderr, "failed: Unable to capture blade %d console\n", blade);
        return -1;
    }
    std::printf("[Connected to blade %d console]  --- To exit press <ESC>(\r\n", blade);
    std::fflush(stdout);
    // The first poll frame is due half a second after connecting.
    arm_alarm(kPollPeriodUsec);
    for (;;) {
        pollfd fds[3] = {
            {STDIN_FILENO, POLLIN, 0}, {cmd.getSockFd(), POLLIN, 0}, {uns.getSockFd(), POLLIN, 0}};
        // Waits with no timeout; the timer's signal interrupts the wait with EINTR, and the loop
        // waits again.
        int r = ::poll(fds, 3, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "ERROR: select() failed, %s\r\n", std::strerror(errno));
            return -1;
        }
        if (fds[0].revents != 0) {
            unsigned char c;
            ssize_t got = ::read(STDIN_FILENO, &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // The end of input ends the capture; it would stay readable for
            // good.
            if (got == 0) {
                return 0;
            }
            if (got < 0) {
                std::fprintf(stderr, "ERROR: read() failed, %s\r\n", std::strerror(errno));
                return -1;
            }
            if (is_exit_key(c)) {
                return 0;
            }
            // A typed byte also serves as the poll, so the timer restarts and any pending alarm is
            // dropped.
            cmd.socksend(sprFrame(kConsoleCode, spr, host, &c));
            arm_alarm(kPollPeriodUsec);
            alarm_pending = 0;
        } else if (alarm_pending != 0) {
            cmd.socksend(sprFrame(kConsoleCode, spr, host, nullptr));
            arm_alarm(kPollPeriodUsec);
            alarm_pending = 0;
        }
        if (fds[1].revents != 0) {
            if (!readFrame(cmd, buf, n)) {
                return -1;
            }
            // Only a console frame from the PIC with the ended bit stops the capture; any other
            // reply on cmd is read and dropped.
            if (n > 0 && isFrame(buf, kConsoleCode, host, spr) && (buf[kFlagsAt] & kEndedBit) != 0) {
                std::printf("[Disconnected from blade %d\r\n", blade);
                std::fflush(stdout);
                return 0;
            }
        }
        if (fds[2].revents != 0) {
            if (!readFrame(uns, buf, n)) {
                return -1;
            }
            // Several output frames can share one datagram; their bytes are written in order and
            // unchanged.
            std::string out = console_output(buf, n, host, spr);
            if (!out.empty()) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                std::fflush(stdout);
            }
        }
    }
}

// A socket error thrown anywhere in the capture, sends included, ends it with -1 and a message.
int capture_console(int blade) {
    try {
        return capture_console_can(blade);
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "capture failed: %s", e.what());
        return -1;
    }
}

}  // namespace Kelvor
