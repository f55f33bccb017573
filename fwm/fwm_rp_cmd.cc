// Requests to the remote processors through the LOP daemon, and the serial
// download to the own LOP's boot loader.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/FdWait.h"
#include "base/HwBackend.h"
#include "base/ScopedFd.h"
#include "base/TimeSource.h"
#include "fwm/fwm_internal.h"
#include "fwm/fwm_rp_internal.h"

namespace {

// The header every request of the firmware manager carries.
const uint16_t kClientPort = 1040;

// Builds the daemon's request datagrams for the remote processors, exchanges them, and carries the
// serial download to the own LOP. Each request is a daemon header followed by an encoded command
// naming action, object, slot and payload. exchange sends it, receives the matching reply and
// throws when that reply is shorter than the header. The daemon's status sits in that header,
// apart from the command's own result field. The remote path runs set_bootloader_mode, then
// connect_bootloader, then remote_write_program_space with one request per image line. The serial
// path switches the line to the boot loader's settings, sends a download command, then sends each
// image line and waits for its answer.
const std::size_t kLineBuffer = 256;
// The answer buffer holds one byte more, so it stays NUL-terminated after a full read.
const std::size_t kSerialAnswerMax = 255;
const auto kSerialAnswerWait = std::chrono::seconds(2);
const auto kSerialPause = std::chrono::milliseconds(500);
const auto kRestartWait = std::chrono::seconds(5);
// An answer must equal this exactly; canonical input hands back one line per read.
char const kSerialOk[] = "OK\r\n";

void checkHeader(std::vector<unsigned char> const& reply) {
    if (reply.size() < morid::TrelldHdrSize) {
        throw TrelldPktLenErr("LOP header length error");
    }
}

// The whole of `data` written; false with errno when a write fails.
bool writeAll(int fd, char const* data, std::size_t length) {
    // Loops over short writes and retries a write cut off by a signal; any other error returns
    // false with errno set.
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void throwTermError(int err, char const* step) {
    throw std::system_error(err, std::generic_category(), step);
}

// The boot loader's line: 115200 baud, 8 data bits, RTS/CTS, modem lines
// ignored, parity errors ignored, whole lines in, nothing else processed.
Hal::Hw::Backend::TermAttrs downloadLine() {
    Hal::Hw::Backend::TermAttrs a{};
    a.tio.c_cflag = CS8 | CRTSCTS | CLOCAL | CREAD;
    a.tio.c_iflag = IGNPAR;
    a.tio.c_oflag = 0;
    a.tio.c_lflag = ICANON;
    a.tio.c_cc[VEOF] = 4;
    a.tio.c_cc[VMIN] = 1;
    a.inSpeed = B115200;
    a.outSpeed = B115200;
    return a;
}

// Sends the image line by line, each answered before the next; `why` says
// what stopped it. True at the end of the file.
bool sendImageLines(int fd, std::FILE* image, std::string& why) {
    // fgets takes at most 255 characters, so a longer line goes out as two writes, each waiting
    // for its own answer.
    char line[kLineBuffer];
    for (;;) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, sizeof line, image) == nullptr) {
            return true;
        }
        ::tcflush(fd, TCIFLUSH);
        // Pending input was flushed just before this write, so a stale byte is not taken for this
        // line's answer.
        if (!writeAll(fd, line, std::strlen(line))) {
            why = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        // Waits up to two seconds for the answer; an error and a timeout leave different reasons
        // in why.
        int r = Hal::Time::waitReadyUntil(fd, POLLIN, Hal::Time::now() + kSerialAnswerWait);
        if (r < 0) {
            why = std::string("select failed: ") + std::strerror(errno);
            return false;
        }
        if (r == 0) {
            why = "select timed out";
            return false;
        }
        char answer[kSerialAnswerMax + 1] = {0};
        ssize_t n = ::read(fd, answer, kSerialAnswerMax);
        if (n == 0) {
            why = "no response";
            return false;
        }
        // A failed read (-1) leaves text empty, which fails the comparison and is reported as [].
        std::string const text(answer, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (text != kSerialOk) {
            why = "unexpected response: [" + text + "]";
            return false;
        }
    }
}

}  // namespace

namespace Hal {
namespace Fwm {
namespace Rp {

char const kVersionSock[] = "/var/run/trelld.fwmgr.ver.sock";
char const kUpdateSock[] = "/var/run/trelld.fwmgr.sock";
char const kCpldSock[] = "/var/run/trelld.cpld.ver.sock";
char const kSerialLine[] = "/dev/ttyS0";

// The own LOP gets kOwnNode, ZRQ gets 16, and blade n gets n-1, so blade 1 is slot byte 0.
uint8_t slotByte(RP_LOCALE_T rp) {
    if (rp == RP_LOCALE_LOP) {
        return kOwnNode;
    }
    return rp == RP_LOCALE_ZRQ ? 16 : bootLoaderSlotByte(rp);
}

uint8_t bootLoaderSlotByte(RP_LOCALE_T rp) {
    return static_cast<uint8_t>(rp - 1);
}

// payload.size() is stored in 16 bits; the encoded command follows the header at offset
// TrelldHdrSize.
std::vector<unsigned char> request(uint8_t action, uint16_t objId, uint8_t slot,
                                   std::vector<unsigned char> const& payload) {
    morid::LopUdp cmd;
    cmd.action = action;
    cmd.obj_id = objId;
    cmd.slot_id = slot;
    cmd.len = static_cast<uint16_t>(payload.size());
    cmd.payload = payload;
    std::vector<unsigned char> datagram(morid::TrelldHdrSize);
    morid::TrelldPktHdr(morid::TrelldPktHdr::kLopCmd, kClientPort).encode(datagram.data());
    std::vector<uint8_t> const body = cmd.encode();
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

void exchange(TrelldClientSock& sock, std::vector<unsigned char> const& datagram,
              std::vector<unsigned char>& reply, std::string const& label) {
    sock.socksend(datagram);
    // The sent header and the command head are decoded back from the datagram so that the receive
    // can pick out the reply matching this request.
    morid::TrelldPktHdr hdr = morid::TrelldPktHdr::decode(datagram.data());
    morid::LopUdp const sent =
        morid::LopUdp::decode(datagram.data() + morid::TrelldHdrSize, morid::LopUdp::kHeadSize);
    sock.sockrecvLopCmdMatch(hdr, sent, reply);
    dump_lop_packet(reply.data(), reply.data() + reply.size(), label);
    // Runs after the dump, so even a short reply is logged before the throw.
    checkHeader(reply);
}

uint8_t daemonStatus(std::vector<unsigned char> const& reply) {
    checkHeader(reply);
    return morid::TrelldPktHdr::decode(reply.data()).status;
}

// need is checked against both the declared length and the bytes actually present, so callers can
// index payload below need.
morid::LopUdp replyCommand(std::vector<unsigned char> const& reply, std::size_t need) {
    morid::LopUdp cmd = TrelldClientSock::getrcvpkt(reply);
    if (cmd.len < need || cmd.payload.size() < need) {
        throw TrelldPktLenErr("LOP packet data len mismatch");
    }
    return cmd;
}

void dump_lop_packet(unsigned char const* first, unsigned char const* last, std::string const& label) {
    // A null or reversed range dumps as length 0.
    std::size_t const n = first != nullptr && last > first ? static_cast<std::size_t>(last - first) : 0;
    std::string text = label + " (len:" + std::to_string(n) + ") : \n";
    // Room for two hex digits, a space and the NUL; 0x0a appears as "a ".
    char byte[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, "%x ", first[i]);
        text += byte;
    }
    dbg_log(FWM_LOG_DEBUG, "%s", text.c_str());
}

// NUL counts as an end, so a last line without a newline stops at its content.
bool is_line_end(unsigned char c) {
    return c == '\n' || c == '\r' || c == '\0';
}

int get_blade_slot_id(TrelldClientSock& sock) {
    std::vector<unsigned char> reply;
    exchange(sock, request(kRead, kObjOwnSlot, kOwnNode), reply, "blade slot id reply:");
    uint8_t const status = daemonStatus(reply);
    if (status != 0) {
        dbg_log(FWM_LOG_ERR, "unable to obtain slot (status: %d)", status);
        throw TrelldClientSockErr("Unable to obtain slot - reply status error");
    }
    // The daemon counts slots from 0, and adding 1 matches the locale numbering: a reply byte of 4
    // gives slot 5.
    return replyCommand(reply, 1).payload[0] + 1;
}

void set_bootloader_mode(TrelldClientSock& sock, RP_LOCALE_T rp) {
    std::vector<unsigned char> reply;
    exchange(sock, request(kWrite, kObjBootLoader, slotByte(rp)), reply, "goto bootloader reply:");
    // A non-zero status never throws; the update goes on, assuming the processor is already in its
    // boot loader.
    uint8_t const status = daemonStatus(reply);
    if (status != 0) {
        dump_lop_packet(reply.data(), reply.data() + reply.size(), "set_bootloader_mode:");
        // 2: the processor restarts into its boot loader without answering.
        if (status != 2) {
            dbg_log(FWM_LOG_ERR,
                    "unable to set boot loader mode (status: %d). Assuming in boot loader mode already",
                    status);
        }
    }
    // Every call waits one second after the request, which gives the processor time to switch.
    Time::sleepFor(std::chrono::seconds(1));
}

bool connect_bootloader(TrelldClientSock& sock, RP_LOCALE_T rp, int ownSlot, bool quiet) {
    dbg_log(FWM_LOG_DEBUG, "Connecting to bootloader...");
    // Blades that start together would all ask at once; each waits its slot.
    Time::sleepFor(std::chrono::seconds(ownSlot > 0 ? ownSlot : 0));
    std::vector<unsigned char> reply;
    // Addressed to the target's slot byte and carrying the own slot as payload; the boot loader
    // reports that slot back when this blade holds the connection.
    exchange(sock,
             request(kWrite, kObjConnect, bootLoaderSlotByte(rp), {static_cast<unsigned char>(ownSlot)}),
             reply, "bootloader connect reply:");
    uint8_t const status = daemonStatus(reply);
    // A refused request returns false; quiet drops only the error line, and the packet is still
    // dumped at debug level.
    if (status != 0) {
        if (!quiet) {
            dbg_log(FWM_LOG_ERR, "Unable to connect to bootloader on slot %d (error code: %d)", rp, status);
        }
        dump_lop_packet(reply.data(), reply.data() + reply.size(), "bootloader connect:");
        morid::LopUdp const cmd = TrelldClientSock::getrcvpkt(reply);
        if (status == 1 && cmd.result == kOtherSlotConnected) {
            dbg_log(FWM_LOG_ERR, "A different slot is already connected");
        }
        return false;
    }
    try {
        morid::LopUdp const cmd = TrelldClientSock::getrcvpkt(reply);
        switch (cmd.result) {
            case kConnected: {
                // Connected means this blade only when the reported slot equals ownSlot; another
                // blade's connection gives false.
                int const connected = replyCommand(reply, 1).payload[0];
                if (connected == ownSlot) {
                    return true;
                }
                dbg_log(FWM_LOG_ERR,
                        "Unable to connect to bootloader on slot %d  (slot:%d currently connected)", rp,
                        connected);
                return false;
            }
            case kNotInBootLoader:
                dbg_log(FWM_LOG_ERR, "PIC is not in boot loader mode, and could not update");
                return false;
            case kUnreachable:
                dbg_log(FWM_LOG_ERR, "PIC is unreachable for updating");
                return false;
            case kOtherSlotConnected:
                dbg_log(FWM_LOG_ERR, "A different slot is already connected");
                return false;
            default:
                return false;
        }
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error connecting to booloader on slot %d : %s", rp, e.what());
        return false;
    }
}

bool remote_write_program_space(TrelldClientSock& sock, RP_LOCALE_T rp, std::string const& path) {
    File image(openRooted(path.c_str(), "r"));
    if (!image) {
        FWM_FAULT_AS(FWM_LOG_ERR, "remote_write_program_space", "Unable to open hex32file %s", path.c_str());
        return false;
    }
    if (rp == RP_LOCALE_ZRQ) {
        dbg_log(FWM_LOG_NOTICE, "Programming chassis ZRQ firmware.  Please wait ...");
    } else {
        dbg_log(FWM_LOG_NOTICE, "Programming LOP firmware on slot %d.  Please wait ...", rp);
    }
    char line[kLineBuffer];
    for (;;) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, sizeof line, image.get()) == nullptr) {
            break;
        }
        // Counts up to the first CR, LF or NUL, so the line terminator is never sent; fgets
        // guarantees a NUL inside the buffer.
        std::size_t length = 0;
        while (length < sizeof line && !is_line_end(static_cast<unsigned char>(line[length]))) {
            ++length;
        }
        dbg_log(FWM_LOG_DEBUG, "Writing payload size: %d", static_cast<int>(length));
        // One request per image line, addressed with the blade's slot byte.
        std::vector<unsigned char> const datagram = request(kWrite, kObjProgramLine, bootLoaderSlotByte(rp),
                                                            std::vector<unsigned char>(line, line + length));
        dbg_log(FWM_LOG_DEBUG, "Sending firmware download command to slot %ld", static_cast<long>(rp));
        dump_lop_packet(datagram.data(), datagram.data() + datagram.size(), "remote_write cmd:");
        std::vector<unsigned char> reply;
        exchange(sock, datagram, reply, "remote_write rep:");
        uint8_t const status = daemonStatus(reply);
        // The first refused line ends the download with false; lines already sent stay sent.
        if (status != 0) {
            dbg_log(FWM_LOG_ERR, "unable to download firmware to slot %d (status: %d)", rp, status);
            return false;
        }
    }
    dbg_log(FWM_LOG_NOTICE, "Firmware download completed.");
    // An empty image sends nothing and still returns true after this wait.
    Time::sleepFor(kRestartWait);
    return true;
}

bool uart_program_rp(std::string const& path) {
    File image(openRooted(path.c_str(), "r"));
    if (!image) {
        FWM_FAULT_AS(FWM_LOG_ERR, "uart_program_rp", "Unable to open hex32file %s", path.c_str());
        return false;
    }
    try {
        // O_NOCTTY keeps the serial port from becoming the process's controlling terminal.
        ScopedFd line(::open(rooted(kSerialLine).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!line.valid()) {
            throw DevOpenErr();
        }
        dbg_log(FWM_LOG_NOTICE, "Downloading firmware. Programming may take up to 2 minutes");
        Hw::Backend& hw = Hw::backend();
        ::tcflush(line.get(), TCIOFLUSH);
        Hw::Backend::TermAttrs saved{};
        // The current settings are saved here and put back after the transfer, whether it
        // succeeded or not.
        if (int err = hw.tcGetAttr(line.get(), saved)) {
            throwTermError(err, "tcgetattr");
        }
        ::tcflush(line.get(), TCIOFLUSH);
        if (int err = hw.tcSetAttr(line.get(), TCSANOW, downloadLine())) {
            throwTermError(err, "tcsetattr");
        }
        std::string why;
        bool done = false;
        // A newline, then the download command, each followed by half a second, come before the
        // first image line.
        if (!writeAll(line.get(), "\n", 1)) {
            why = std::string("write failed: ") + std::strerror(errno);
        } else {
            Time::sleepFor(kSerialPause);
            if (!writeAll(line.get(), "download\n", 9)) {
                why = std::string("write failed: ") + std::strerror(errno);
            } else {
                Time::sleepFor(kSerialPause);
                done = sendImageLines(line.get(), image.get(), why);
            }
        }
        // The five-second restart wait and the restore run even when the transfer stopped early.
        dbg_log(FWM_LOG_NOTICE, "Download Complete, Waiting for LOP to Restart");
        Time::sleepFor(kRestartWait);
        ::tcflush(line.get(), TCIOFLUSH);
        hw.tcSetAttr(line.get(), TCSANOW, saved);
        if (!done) {
            dbg_log(FWM_LOG_ERR, "Serial port I/O error: %s", why.c_str());
        }
        return done;
    } catch (DevOpenErr const& e) {
        dbg_log(FWM_LOG_ERR, "Serial device open error: %s", e.what());
    } catch (std::exception const& e) {
        // Also catches the std::system_error thrown when reading or setting the line's attributes
        // fails.
        dbg_log(FWM_LOG_ERR, "Unknown error: %s", e.what());
    }
    return false;
}

}  // namespace Rp
}  // namespace Fwm
}  // namespace Hal
