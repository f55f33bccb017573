// The engineering commands of the CAN flavour: -X sends one CAN command frame
// written out field by field and checks the reply; -N hands bytes to the CAN
// daemon to deliver as unsolicited data to its registered listeners. Both
// know nothing of what the bytes mean.
#ifndef HAL_TOOLS_KELVOR_CANCOMMANDS_H
#define HAL_TOOLS_KELVOR_CANCOMMANDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvor {

// The client path both commands bind to.
extern const char kCanCmdSockPath[];

// The fields of a -X text: bus (decimal), port (decimal, signed 16-bit),
// then in hexadecimal cmd, dst, src, an ignored field, len and up to eight
// data values.
struct CanCmdText {
    static constexpr std::size_t kMaxData = 8;
    int bus = 0;
    int16_t port = 0;
    uint32_t cmd = 0;
    uint32_t dst = 0;
    uint32_t src = 0;
    uint32_t len = 0;
    uint32_t data[kMaxData] = {};
};

// Reads a -X text; false when the usage is due: a text of 15 characters or
// fewer, a field up to len that is missing or cannot be read, a len above
// 8, or fewer data values than len. Values after the first len data values
// are not looked at.
bool parse_can_cmd(const std::string& text, CanCmdText& out);

// The fields of a -N text: bus, port, and the values as written (each
// value's low 8 bits are one payload byte).
struct UnsDataText {
    int bus = 0;
    int16_t port = 0;
    std::vector<uint32_t> values;
};

// Reads a -N text: bus and port, then hexadecimal values until the text
// ends or one cannot be read. False when the text has 7 characters or fewer
// or bus and port cannot be read; `values` may come back empty.
bool parse_uns_data(const std::string& text, UnsDataText& out);

// " cmd:.. src:.. dst:.. seq:..  buf[ .. ] (len=..) " and the remote-error
// marker, for a frame of at least 6 + (byte 5 & 15) bytes.
std::string can_frame_summary(const uint8_t* frame);

// -X and -N: 0 on success, -1 on any failure.
int exec_can_cmd(const std::string& text);
int inject_uns_data(const std::string& text);

// The usage lines of -X and -N, on standard error.
void print_can_cmd_usage();

}  // namespace Kelvor

#endif
