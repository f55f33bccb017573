/*
 * Gives the LOP-owned console its site name and packet error, and logs the LOP's console capture.
 * logBuffer drains capture object 376 chunk by chunk into one buffer. captureLines then splits
 * that buffer, and each line is logged at notice level between two rules.
 */
#include "svc/con/LopConSvc.h"

#include <cctype>

#include "core/LogDev.h"
#include "dev/lop/MkLopCmdDev.h"

namespace Hal {

// These sit outside the anonymous namespace because the header declares them extern for the
// error's template arguments.
char const lopConSvc[] = "LopConsole Service";
char const lopConSvcBadPkt[] = "LopConSvc Pkt Error: ";

namespace {

char const kSite[] = "svc/con/LopConSvc";

uint16_t const kCaptureObj = 376;

std::string const kTag = "LUMO CONSOLE ";
std::string const kRule = "+-----------------------------------------------------";

LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

// The capture lines go out as the console showed them, without a site.
void notice(std::string const& text) {
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, nullptr, 0, true) << kTag << text << std::endl;
}

}  // namespace

// Delegates with lopCmdDevInstance(), so this service borrows the shared device and does not own
// one.
LopConSvc::LopConSvc() : LopConSvc(lopCmdDevInstance()) {}

LopConSvc::LopConSvc(LopCmdDev& dev) : LopBaudConSvc(dev, kSite) {}

LopConSvc::~LopConSvc() = default;

void LopConSvc::badPacket() {
    throw LopConSvcPktErr("bad packet size.");
}

void LopConSvc::logBuffer() {
    std::vector<uint8_t> capture;
    std::vector<unsigned char> data;
    try {
        // The LOP hands out its capture piece by piece and ends it with a
        // reply without data, which the device reports as an error.
        do {
            unsigned char status = cmdDev.sendLopSimpleGetCmd(kCaptureObj, data, LopCmdDev::kOwnLop, 0);
            // A nonzero status ends the drain, and the chunks that already arrived are kept.
            if (status != 0) {
                LogDev::Ostream os;
                at(os, LOG_LVL_WARNING, __LINE__) << "logBuffer: lop command failed (0x" << std::hex
                                                  << static_cast<unsigned int>(status) << ")" << std::endl;
                break;
            }
            LogDev::Ostream os;
            at(os, LOG_LVL_DEBUG, __LINE__)
                << "===" << std::dec << data.size() << " bytes received" << std::endl;
            capture.insert(capture.end(), data.begin(), data.end());
        } while (!data.empty());
    } catch (LopDevErr const& e) {
        // Data still held means the error cut a capture short.
        if (!data.empty()) {
            LogDev::Ostream os;
            at(os, LOG_LVL_WARNING, __LINE__) << "logBuffer: " << e.what() << std::endl;
        }
    }
    // A first request that fails or returns no data also lands here, so only this debug line is
    // logged.
    if (capture.empty()) {
        LogDev::Ostream os;
        at(os, LOG_LVL_DEBUG, __LINE__) << "===No serial console log===" << std::endl;
        return;
    }
    notice("- host is UP");
    notice("- logging capture from host DOWN event");
    notice(kRule);
    for (std::string const& line : captureLines(capture)) {
        notice("| " + line);
    }
    notice(kRule);
}

// For the bytes "ab\r\nhi!!\n": "ab" is too short at the CR, so the CR joins it. The LF then ends
// "ab\r" and starts "\n". The last LF ends "\nhi!!", and the final "\n" is dropped. Every line
// after the first thus begins with the line-end byte that opened it.
std::vector<std::string> LopConSvc::captureLines(std::vector<uint8_t> const& capture) {
    std::vector<std::string> lines;
    std::string text;
    for (uint8_t b : capture) {
        int c = static_cast<int>(b);
        if (c == '\r' || c == '\n') {
            if (text.size() > 2) {
                lines.push_back(text);
                text.clear();
            }
            text.push_back(static_cast<char>(c));
        } else if (std::isprint(c) || std::isspace(c)) {
            text.push_back(static_cast<char>(c));
        }
    }
    return lines;
}

}  // namespace Hal
