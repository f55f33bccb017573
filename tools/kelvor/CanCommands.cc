#include "tools/kelvor/CanCommands.h"

#include <cstdio>
#include <limits>
#include <sstream>

#include "base/StrictNumber.h"
#include "dev/sock/CanUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/kelvor/BladePower.h"

namespace Kelvor {

const char kCanCmdSockPath[] = "/var/run/morid.spr.reset.sock";

namespace {

// Texts this short cannot hold a command; the usage is printed instead.
const std::size_t kMinCanCmdText = 16;
const std::size_t kMinUnsDataText = 8;

const std::size_t kHdr = morid::MoridHdrSize;
const std::size_t kFrameHead = morid::CanUdp::kHeadSize;
const std::size_t kStatusAt = 3;
// Where the reply frame's fields are in the datagram.
const std::size_t kReplyCmdAt = kHdr + 1;
const std::size_t kReplyErrAt = kHdr + 4;
const std::size_t kReplyDataAt = kHdr + kFrameHead;
const uint8_t kRemoteError = 0x10;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    const char* const blanks = " \t\n\v\f\r";
    std::size_t at = text.find_first_not_of(blanks);
    while (at != std::string::npos) {
        std::size_t end = text.find_first_of(blanks, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : text.find_first_not_of(blanks, end);
    }
    return out;
}

// A whole word as a hexadecimal number of at most 32 bits, optional 0x.
bool readHex(const std::string& word, uint32_t& out) {
    long long value = 0;
    if (!Hal::strictNumber(word.c_str(), 0, std::numeric_limits<uint32_t>::max(), value, 16)) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Bus and port, the first two words of both texts.
bool readBusPort(const std::vector<std::string>& w, int& bus, int16_t& port) {
    long long b = 0;
    long long p = 0;
    if (w.size() < 2 ||
        !Hal::strictNumber(w[0].c_str(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                           b) ||
        !Hal::strictNumber(w[1].c_str(), std::numeric_limits<int16_t>::min(),
                           std::numeric_limits<int16_t>::max(), p)) {
        return false;
    }
    bus = static_cast<int>(b);
    port = static_cast<int16_t>(p);
    return true;
}

std::string hex(unsigned int v) {
    std::ostringstream os;
    os << std::hex << v;
    return os.str();
}

morid::MoridPktHdr header(uint8_t request, int bus, int16_t port) {
    return morid::MoridPktHdr(request, static_cast<uint8_t>(bus & 0xff), static_cast<uint16_t>(port));
}

}  // namespace

bool parse_can_cmd(const std::string& text, CanCmdText& out) {
    if (text.size() < kMinCanCmdText) {
        return false;
    }
    std::vector<std::string> w = words(text);
    CanCmdText c;
    if (!readBusPort(w, c.bus, c.port)) {
        return false;
    }
    uint32_t ignored = 0;
    uint32_t* const head[] = {&c.cmd, &c.dst, &c.src, &ignored, &c.len};
    std::size_t at = 2;
    for (uint32_t* field : head) {
        if (at >= w.size() || !readHex(w[at], *field)) {
            return false;
        }
        ++at;
    }
    if (c.len > CanCmdText::kMaxData) {
        return false;
    }
    for (uint32_t i = 0; i < c.len; ++i, ++at) {
        if (at >= w.size() || !readHex(w[at], c.data[i])) {
            return false;
        }
    }
    out = c;
    return true;
}

bool parse_uns_data(const std::string& text, UnsDataText& out) {
    if (text.size() < kMinUnsDataText) {
        return false;
    }
    std::vector<std::string> w = words(text);
    UnsDataText u;
    if (!readBusPort(w, u.bus, u.port)) {
        return false;
    }
    uint32_t value = 0;
    for (std::size_t at = 2; at < w.size() && readHex(w[at], value); ++at) {
        u.values.push_back(value);
    }
    out = u;
    return true;
}

std::string can_frame_summary(const uint8_t* f) {
    std::string s = " cmd:" + hex(f[1] & 0x7fu) + " src:" + hex(f[3] & 0x7fu) + " dst:" + hex(f[2] & 0x7fu) +
                    " seq:" + hex((f[4] >> 1) & 7u) + "  buf[ ";
    unsigned int len = f[5] & 0x0fu;
    for (unsigned int i = 0; i < len; ++i) {
        s += hex(f[kFrameHead + i]) + " ";
    }
    s += "] (len=" + hex(len) + ") ";
    s += (f[4] & 0xf0) == kRemoteError ? " remote error!" : " ";
    return s;
}

void print_can_cmd_usage() {
    std::fputs(
        "Usage: -X <cmd> :  e(X)ecute a CAN command as:\n"
        "                :  <bus><port><cmd><dst><src><0><len><data 0..7>\n"
        "                :     e.g ping: \"1 1040 01 09 02 00 01 00 \"\n"
        "                :     (byte order same as from tcpdump -i slN)\n"
        "       -N <cmd> :  i(n)ject unsolicited data to listeners:\n"
        "                :  <bus><port><byte0><byte1>...<byteN>\n"
        "                :     e.g a mega pkt: \"1 1040 AA BB CC ...\"\n",
        stderr);
}

int exec_can_cmd(const std::string& text) {
    CanCmdText c;
    if (!parse_can_cmd(text, c)) {
        print_can_cmd_usage();
        return -1;
    }
    morid::CanUdp frame;
    frame.setCode(static_cast<uint8_t>(c.cmd));
    frame.setDst(static_cast<uint8_t>(c.dst));
    frame.setSrc(static_cast<uint8_t>(c.src));
    frame.setDataLen(static_cast<uint8_t>(c.len));
    for (uint32_t i = 0; i < c.len; ++i) {
        frame.data[i] = static_cast<uint8_t>(c.data[i]);
    }
    uint8_t sent[morid::CanUdp::kSize];
    frame.encode(sent, sizeof sent);
    std::printf("send %d.%d%s\n", c.bus, c.port, can_frame_summary(sent).c_str());
    try {
        MoridClientSock sock(kCanCmdSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        morid::MoridPktHdr hdr = header(morid::MoridPktHdr::kCanCmd, c.bus, c.port);
        std::vector<unsigned char> reply;
        unsigned int len = sock.sendcmd(hdr, frame, reply);
        if (len < kHdr) {
            std::fprintf(stderr, "failed: CAN reply length:%u", len);
            return -1;
        }
        get_can_frame(reply);
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "failed: CAN status:%d", reply[kStatusAt]);
            return -1;
        }
        std::printf("recv %d.%d%s\nOK!\n", c.bus, c.port, can_frame_summary(reply.data() + kHdr).c_str());
        // The reply's command has 7 bits; a command written above 0x7F never
        // matches it.
        if ((reply[kReplyCmdAt] & 0x7fu) == c.cmd && (reply[kReplyErrAt] & 0xf0) == 0) {
            return 0;
        }
        if (len > kReplyDataAt) {
            std::fprintf(stderr, "failed: remote CAN error: %d", reply[kReplyDataAt]);
        } else {
            std::fputs("failed: remote CAN error: no data", stderr);
        }
        return -1;
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "failed: %s", e.what());
        return -1;
    }
}

int inject_uns_data(const std::string& text) {
    UnsDataText u;
    if (!parse_uns_data(text, u)) {
        print_can_cmd_usage();
        return -1;
    }
    std::printf("send %d.%d ", u.bus, u.port);
    std::vector<unsigned char> payload;
    for (uint32_t v : u.values) {
        std::printf("%x ", v);
        payload.push_back(static_cast<unsigned char>(v));
    }
    std::printf("\n");
    if (payload.empty()) {
        print_can_cmd_usage();
        return -1;
    }
    try {
        MoridClientSock sock(kCanCmdSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        morid::MoridPktHdr hdr = header(morid::MoridPktHdr::kInjectUns, u.bus, u.port);
        std::vector<unsigned char> reply;
        unsigned int len = sock.sendcmd(hdr, payload, reply);
        if (len < kHdr) {
            std::fprintf(stderr, "failed: CAN reply length:%u", len);
            return -1;
        }
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "failed: CAN status:%d", reply[kStatusAt]);
            return -1;
        }
        std::printf("recv %d.%d ", u.bus, u.port);
        for (std::size_t i = kHdr; i < len; ++i) {
            std::printf("%x ", reply[i]);
        }
        std::printf("\nOK!\n");
        return 0;
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "failed: %s", e.what());
        return -1;
    }
}

}  // namespace Kelvor
