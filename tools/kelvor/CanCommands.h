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

// Reads a -X text; false, with `why` (when given) naming the field or
// what else is wrong, when a field up to len is missing, a field cannot be
// read or is out of its range (bus and port decimal, the rest hexadecimal
// of at most 32 bits, len at most 8), a word follows the eighth data value,
// or the text has 15 characters or fewer. Data values past len are read and
// not used.
bool parse_can_cmd(const std::string& text, CanCmdText& out, std::string* why = nullptr);

// The fields of a -N text: bus, port, and the values as written (each
// value's low 8 bits are one payload byte).
struct UnsDataText {
    int bus = 0;
    int16_t port = 0;
    std::vector<uint32_t> values;
};

// Reads a -N text: bus and port, then one or more hexadecimal values. False,
// with `why` as above, when a field cannot be read, no value follows bus and
// port, or the text has 7 characters or fewer.
bool parse_uns_data(const std::string& text, UnsDataText& out, std::string* why = nullptr);

// parse_can_cmd and parse_uns_data for a command line: a text that does not
// read is named on one line ("kelvor: -X: <cmd>: 'zz' is not ..."), followed
// by the usage lines of both options.
bool read_can_cmd(const std::string& text, CanCmdText& out);
bool read_uns_data(const std::string& text, UnsDataText& out);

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
