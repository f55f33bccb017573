// Shell commands of the firmware manager, through the system's command
// runner, their output copied into the log.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/CommandRunner.h"
#include "fwm/fwm_internal.h"

namespace {

// The pieces a line reader with a 128-byte buffer would give: up to and
// including a line feed, at most 127 characters each.
const std::string::size_type kPieceMax = 127;

void logOutput(std::string const& output, FWM_LOG_T level) {
    std::string::size_type pos = 0;
    while (pos < output.size()) {
        std::string::size_type end = output.find('\n', pos);
        end = end == std::string::npos ? output.size() : end + 1;
        if (end - pos > kPieceMax) {
            end = pos + kPieceMax;
        }
        std::string const piece = output.substr(pos, end - pos);
        // Progress spinners redraw themselves with backspaces.
        if (piece.find('\b') == std::string::npos) {
            dbg_log(level, "%s", piece.c_str());
        }
        pos = end;
    }
}

bool plainWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+' || c == '/';
}

}  // namespace

namespace Hal {
namespace Fwm {

std::string commandWord(std::string const& value) {
    for (char c : value) {
        if (!plainWordChar(c)) {
            return Cmd::shellQuote(value);
        }
    }
    return value;
}

}  // namespace Fwm
}  // namespace Hal

extern "C" int sys_exe_cmd(const char* command, FWM_LOG_T level) {
    if (command == nullptr) {
        dbg_log(FWM_LOG_DEBUG, "popen() failed: %s", std::strerror(EINVAL));
        return -1;
    }
    std::string output;
    errno = 0;
    int const status = Hal::Cmd::runner().fork(command, output);
    int const err = errno;
    logOutput(output, level);
    if (status < 0) {
        dbg_log(FWM_LOG_DEBUG, "popen() failed: %s", std::strerror(err));
        return -1;
    }
    return status & 0xFF;
}
