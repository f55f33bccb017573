/*
 * Serves the console commands of a blade's second node and passes every other code to SimBladePic.
 * The test setters and counters share m_consoleMutex with handle(), so a test can read them while
 * the daemon thread answers. output() splits echo text into frames addressed to the node of the
 * last console sender.
 */
#include "SimConsolePic.h"

#include <algorithm>

namespace HalSim {

namespace {
const std::size_t kMaxData = 8;
const uint8_t kCarriageReturn = '\r';
}  // namespace

void SimConsolePic::setResponse(const std::string& text) {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    m_response = text;
}

void SimConsolePic::refuseStart(bool refuse) {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    m_refuse = refuse;
}

void SimConsolePic::endCapture() {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    m_end = true;
}

unsigned SimConsolePic::starts() {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    return m_starts;
}

std::string SimConsolePic::typed() {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    return m_typed;
}

unsigned SimConsolePic::polls() {
    std::lock_guard<std::mutex> g(m_consoleMutex);
    return m_polls;
}

void SimConsolePic::output(const std::string& text) {
    // Example: 11 bytes of text give two frames, with 8 and then 3 data bytes, each frame's sixth
    // byte holding its length.
    for (std::size_t at = 0; at < text.size(); at += kMaxData) {
        std::size_t n = std::min(kMaxData, text.size() - at);
        std::vector<uint8_t> frame = {0, kOutput, m_host, canId(), 0, static_cast<uint8_t>(n)};
        frame.insert(frame.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + n));
        emit(frame);
    }
}

bool SimConsolePic::handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) {
    if (code != kStart && code != kConsole) {
        return SimBladePic::handle(code, data, reply);
    }
    std::lock_guard<std::mutex> g(m_consoleMutex);
    const std::vector<uint8_t> frame = lastCommand();
    // The sender node is the low seven bits of byte 3 of the raw command frame; a frame of three
    // bytes or fewer gives node 0.
    m_host = frame.size() > 3 ? static_cast<uint8_t>(frame[3] & 0x7f) : 0;
    if (code == kStart) {
        ++m_starts;
        if (m_refuse) {
            setAnswerError(kEndedBit);
        }
        return true;
    }
    // An ended capture is reported once, on the next console command of either kind (poll or
    // byte), and then cleared.
    if (m_end) {
        m_end = false;
        setAnswerError(kEndedBit);
    }
    if (data.empty()) {
        ++m_polls;
        return true;
    }
    m_typed.push_back(static_cast<char>(data[0]));
    std::string out(1, static_cast<char>(data[0]));
    if (data[0] == kCarriageReturn) {
        out += m_response;
    }
    output(out);
    return true;
}

std::string SimConsolePic::commandText(uint8_t code, const std::vector<uint8_t>& data) const {
    if (code == kStart) {
        return "start the console capture";
    }
    if (code == kConsole) {
        return data.empty() ? "poll the console" : "console input " + hex(data);
    }
    return SimBladePic::commandText(code, data);
}

}  // namespace HalSim
