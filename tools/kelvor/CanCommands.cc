/*
 * Parses the -X and -N engineering texts and sends them to the CAN daemon over the socket path
 * below. Each parser builds a Fields cursor over the words of the text split on blanks. It takes
 * bus and port first, then hexadecimal values, and the cursor keeps the first reason a field
 * fails. read_can_cmd and read_uns_data turn that reason into a complaint followed by the usage
 * lines. exec_can_cmd builds a CanUdp frame, prints it, sends it and checks the reply's length,
 * daemon status, command and error nibble; inject_uns_data sends the raw bytes with an inject
 * header and prints the reply bytes, each command returning -1 after a message on any failure.
 */
#include "tools/kelvor/CanCommands.h"

#include <cstdio>
#include <limits>
#include <sstream>

#include "base/StrictNumber.h"
#include "dev/sock/CanUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/common/Complain.h"
#include "tools/kelvor/BladePower.h"

namespace Kelvor {

const char kCanCmdSockPath[] = "/var/run/morid.spr.reset.sock";

namespace {

// Texts this short are refused, whatever their fields.
const std::size_t kMinCanCmdText = 16;
// A -N text needs at least a bus, a port and one value; "1 1040 A" has exactly 8 characters and
// passes.
const std::size_t kMinUnsDataText = 8;

const std::size_t kHdr = morid::MoridHdrSize;
const std::size_t kFrameHead = morid::CanUdp::kHeadSize;
const std::size_t kStatusAt = 3;
// Where the reply frame's fields are in the datagram.
const std::size_t kReplyCmdAt = kHdr + 1;
// The high four bits of this byte are the reply frame's error nibble: 0 means the PIC accepted the
// command, and kRemoteError is the one value can_frame_summary marks.
const std::size_t kReplyErrAt = kHdr + 4;
const std::size_t kReplyDataAt = kHdr + kFrameHead;
const uint8_t kRemoteError = 0x10;

// Splits on the C whitespace set and keeps no empty words, so leading, trailing or repeated blanks
// add no fields: "  1  1040 " gives {"1", "1040"}, and an all-blank text gives none.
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

// The top of every hexadecimal field, 0xffffffff, held as long long so it fits the range arguments
// of number().
const long long kMaxHex = std::numeric_limits<uint32_t>::max();

// Lowercase hexadecimal without a 0x prefix, used in the range messages and the frame summary:
// hex(255) is "ff".
std::string hex(unsigned long long v) {
    std::ostringstream os;
    os << std::hex << v;
    return os.str();
}

// The words of a command text taken one field at a time, each by its name
// in the usage ("<cmd>"); the first that does not read says why in `why`.
class Fields {
public:
    // The raw text is kept for the messages and for longEnough, which counts its characters,
    // blanks included, not its words.
    explicit Fields(const std::string& text) : m_text(text), m_words(words(text)) {}

    bool more() const { return m_at < m_words.size(); }
    // Valid only while more() is true; number() and done() both check that before calling it.
    const std::string& next() const { return m_words[m_at]; }

    // The next word as a whole number of `base` (10, or 16 with an optional
    // 0x) from `min` to `max`.
    bool number(const std::string& name, int base, long long min, long long max, long long& value) {
        if (!more()) {
            m_why = "'" + m_text + "' ends before " + name;
            return false;
        }
        // The cursor advances only on success, so after a failure m_why names the word that
        // failed: "zz" as "<cmd>" gives "<cmd>: 'zz' is not a hexadecimal number from 0 to
        // ffffffff".
        if (!Hal::strictNumber(next().c_str(), min, max, value, base)) {
            m_why = name + ": '" + next() + "' is not a " +
                    (base == 16 ? "hexadecimal number from " + hex(static_cast<unsigned long long>(min)) +
                                      " to " + hex(static_cast<unsigned long long>(max))
                                : "number from " + std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        ++m_at;
        return true;
    }
    bool hexValue(const std::string& name, uint32_t& value) {
        long long v = 0;
        if (!number(name, 16, 0, kMaxHex, v)) {
            return false;
        }
        value = static_cast<uint32_t>(v);
        return true;
    }
    // Bus and port, the first two fields of both texts.
    bool busPort(int& bus, int16_t& port) {
        long long b = 0;
        long long p = 0;
        // The bus takes any int and the port any int16_t, so "-1" is a valid port; header() later
        // keeps only the bus's low 8 bits and reads the port as unsigned.
        if (!number("<bus>", 10, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), b) ||
            !number("<port>", 10, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
                    p)) {
            return false;
        }
        bus = static_cast<int>(b);
        port = static_cast<int16_t>(p);
        return true;
    }
    // Words left over after the field named `last`.
    bool done(const std::string& last) {
        if (more()) {
            m_why = "'" + next() + "' after " + last + " is one field too many";
            return false;
        }
        return true;
    }
    // A text too short to hold the command, whatever its fields.
    bool longEnough(std::size_t least) {
        if (m_text.size() < least) {
            m_why = "'" + m_text + "' is too short: " + std::to_string(least) + " characters at least";
            return false;
        }
        return true;
    }

    // Always false, so a parser can end with return f.failed(why); a null why drops the reason.
    bool failed(std::string* why) const {
        if (why != nullptr) {
            *why = m_why;
        }
        return false;
    }

private:
    std::string m_text;
    std::vector<std::string> m_words;
    std::size_t m_at = 0;
    std::string m_why;
};

morid::MoridPktHdr header(uint8_t request, int bus, int16_t port) {
    // Bus 257 goes out as 1, and port -1 as 65535.
    return morid::MoridPktHdr(request, static_cast<uint8_t>(bus & 0xff), static_cast<uint16_t>(port));
}

}  // namespace

// Fills a local copy and assigns out only when every check passes, so a failed parse leaves out as
// it was. Example: "1 1040 01 09 02 00 01 00" gives bus 1, port 1040, cmd 1, dst 9, src 2, len 1
// and data[0] 0, and its 24 characters pass the length check.
bool parse_can_cmd(const std::string& text, CanCmdText& out, std::string* why) {
    Fields f(text);
    CanCmdText c;
    uint32_t ignored = 0;
    long long len = 0;
    if (!f.busPort(c.bus, c.port) || !f.hexValue("<cmd>", c.cmd) || !f.hexValue("<dst>", c.dst) ||
        !f.hexValue("<src>", c.src) || !f.hexValue("<0>", ignored) ||
        !f.number("<len>", 16, 0, CanCmdText::kMaxData, len)) {
        return f.failed(why);
    }
    c.len = static_cast<uint32_t>(len);
    // Values past len are not sent, but a typo among them is still one.
    for (uint32_t i = 0; i < CanCmdText::kMaxData && (i < c.len || f.more()); ++i) {
        uint32_t value = 0;
        if (!f.hexValue("<data " + std::to_string(i) + ">", value)) {
            return f.failed(why);
        }
        if (i < c.len) {
            c.data[i] = value;
        }
    }
    // The length check comes last, so a short text with a bad field names the field. Words can be
    // left over only after the eighth value, which is why the message names "<data 7>".
    if (!f.done("<data 7>") || !f.longEnough(kMinCanCmdText)) {
        return f.failed(why);
    }
    out = c;
    return true;
}

bool parse_uns_data(const std::string& text, UnsDataText& out, std::string* why) {
    Fields f(text);
    UnsDataText u;
    if (!f.busPort(u.bus, u.port)) {
        return f.failed(why);
    }
    // The do-while makes one value required: "1 1040" fails with "'1 1040' ends before <byte0>".
    do {
        uint32_t value = 0;
        if (!f.hexValue("<byte" + std::to_string(u.values.size()) + ">", value)) {
            return f.failed(why);
        }
        u.values.push_back(value);
    } while (f.more());
    if (!f.longEnough(kMinUnsDataText)) {
        return f.failed(why);
    }
    out = u;
    return true;
}

// On failure the caller gets only false; the reason goes out as a complaint naming the option,
// followed by the usage lines of both options.
bool read_can_cmd(const std::string& text, CanCmdText& out) {
    std::string why;
    if (parse_can_cmd(text, out, &why)) {
        return true;
    }
    HalTools::complain("kelvor", "-X: %s", why.c_str());
    print_can_cmd_usage();
    return false;
}

bool read_uns_data(const std::string& text, UnsDataText& out) {
    std::string why;
    if (parse_uns_data(text, out, &why)) {
        return true;
    }
    HalTools::complain("kelvor", "-N: %s", why.c_str());
    print_can_cmd_usage();
    return false;
}

// Reads cmd, dst and src as 7-bit values, seq from bits 1 to 3 of byte 4 and the data count from
// the low nibble of byte 5. The remote-error marker appears only when byte 4's high nibble is
// exactly 1.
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

// The fields are cut to one byte when set on the frame: a cmd of 1FF goes out as FF, and is then
// never matched by the 7-bit reply command.
int exec_can_cmd(const std::string& text) {
    CanCmdText c;
    if (!read_can_cmd(text, c)) {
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
    // The frame is encoded into a local buffer only to print it with the same offsets a reply
    // frame uses; the socket is given the frame itself.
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
        // Called only for its checks: a reply too short for the frame head, or for the data length
        // the frame declares, throws before any frame byte below is read.
        get_can_frame(reply);
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "failed: CAN status:%d", reply[kStatusAt]);
            return -1;
        }
        // recv and OK! are printed once the daemon status is 0, before the PIC's own answer is
        // checked; a remote error is then reported on standard error.
        std::printf("recv %d.%d%s\nOK!\n", c.bus, c.port, can_frame_summary(reply.data() + kHdr).c_str());
        // The reply's command has 7 bits; a command written above 0x7F never
        // matches it.
        if ((reply[kReplyCmdAt] & 0x7fu) == c.cmd && (reply[kReplyErrAt] & 0xf0) == 0) {
            return 0;
        }
        // The error value is the first data byte; a reply that ends at the frame head has none to
        // show.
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

// Values are printed as written, but only their low 8 bits are sent: "1 1040 1AB" prints 1ab and
// sends 0xab.
int inject_uns_data(const std::string& text) {
    UnsDataText u;
    if (!read_uns_data(text, u)) {
        return -1;
    }
    std::printf("send %d.%d ", u.bus, u.port);
    std::vector<unsigned char> payload;
    for (uint32_t v : u.values) {
        std::printf("%x ", v);
        payload.push_back(static_cast<unsigned char>(v));
    }
    std::printf("\n");
    try {
        MoridClientSock sock(kCanCmdSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        // No CAN frame is built: the bytes follow the inject header as they are, and the reply is
        // checked only for a full header and a zero daemon status.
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
        // Prints every reply byte after the daemon header, however many there are.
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
