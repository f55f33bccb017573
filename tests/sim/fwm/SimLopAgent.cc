/*
 * A simulated TCP agent that serves framed commands against one SimFpgaFlash, accepting IPv4
 * connections one at a time on a background thread. A frame is {command, n, n parameter bytes,
 * 16-bit checksum low byte first}, and each answer is built by response() with the command echoed
 * back. Command 18 erases a slot and starts m_upload, each command 19 header is followed by a raw
 * data block, and 20 finishes the image. Test threads set faults and read what arrived under
 * m_mutex, which the server thread consults per frame. Every poll also watches the wake pipe,
 * which is how the destructor stops the thread.
 */
#include "SimLopAgent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "RunningThread.h"
#include "SimFpgaFlash.h"

namespace HalSim {

namespace {

// Status bytes sent back in answers; only kSuccess means the command was carried out.
const uint8_t kSuccess = 1;
const uint8_t kIllegalCommand = 2;
const uint8_t kLengthMismatch = 3;
const uint8_t kChecksumMismatch = 11;
const uint8_t kFpgaReason = 13;
const uint8_t kBadSlot = 17;
const uint8_t kBadImageMode = 25;
const uint8_t kBlockTooLarge = 252;

// Reads the four bytes from `at` as big-endian; the caller keeps at + 3 inside b, so {0, 0, 1, 2}
// gives 258.
uint32_t be32(std::vector<uint8_t> const& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Big-endian pair, so {0x12, 0x34} gives 0x1234.
uint16_t be16(std::vector<uint8_t> const& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

// The pipe is made first so the destructor can always wake the thread; if it or any socket step
// fails, m_error is set and no thread starts.
SimLopAgent::SimLopAgent(SimFpgaFlash& flash, std::string const& address, uint16_t port) : m_flash(flash) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int const on = 1;
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The checks stop at the first failure, so errno in the message belongs to that step.
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        m_error =
            "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    m_listen = fd;
    // Started only after m_listen holds the bound socket that run() polls.
    m_thread = HalSim::runningThread([this] { run(); });
}

// m_stop plus notify ends waitErase, the byte on the wake pipe ends any poll in run or readExact,
// and the join comes before closing so the thread never touches a closed descriptor.
SimLopAgent::~SimLopAgent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_wake[1] >= 0) {
        ssize_t const n = ::write(m_wake[1], "x", 1);
        (void)n;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void SimLopAgent::setVersion(uint8_t major, uint8_t minor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_major = major;
    m_minor = minor;
}

void SimLopAgent::setEraseTime(Hal::Time::Duration d) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eraseTime = d;
}

void SimLopAgent::setSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

void SimLopAgent::setWrongEcho(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wrongEcho = on;
}

// Replaces the answer to every later frame with this code that has a valid checksum, until
// clearFaults.
void SimLopAgent::answerStatus(uint8_t cmd, uint8_t status, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forced[cmd] = Answer{status, std::move(data)};
}

void SimLopAgent::setBlockSize(uint16_t max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockSize = max;
}

// Once m_upload has counted `blocks` blocks, each further upload header is refused with `status`.
void SimLopAgent::failAfterBlocks(unsigned blocks, uint8_t status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failAfter = true;
    m_failAfterBlocks = blocks;
    m_failStatus = status;
}

void SimLopAgent::refuseFinish(uint8_t status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishRefusal = status;
}

void SimLopAgent::closeOn(uint8_t cmd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeOn[cmd] = true;
}

// The raw bytes are sent once, in place of any answer and before the checksum is checked, then the
// script is dropped.
void SimLopAgent::script(uint8_t cmd, std::vector<uint8_t> raw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[cmd] = std::move(raw);
}

// 0xFFFF is the largest uint16 block length, so no header is refused as too large; recorded
// frames, blocks and connections are kept.
void SimLopAgent::clearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = false;
    m_wrongEcho = false;
    m_forced.clear();
    m_blockSize = 0xFFFF;
    m_failAfter = false;
    m_finishRefusal = 0;
    m_closeOn.clear();
    m_scripts.clear();
}

std::vector<std::vector<uint8_t>> SimLopAgent::frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<std::vector<uint8_t>> SimLopAgent::blocks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

unsigned SimLopAgent::connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

// Polls every millisecond for up to five seconds of steady clock, independent of Hal::Time.
bool SimLopAgent::waitFrames(size_t n) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames().size() < n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A second client waits in the listen backlog until serve returns; a failed accept just polls
// again.
void SimLopAgent::run() {
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (p[1].revents != 0) {
            return;
        }
        int const conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
        }
        serve(conn);
        ::close(conn);
    }
}

// True only when all n bytes arrived; end of stream, an error or the wake pipe gives false.
bool SimLopAgent::readExact(int conn, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p[2] = {{conn, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (p[1].revents != 0) {
            return false;
        }
        ssize_t const r = ::recv(conn, buf + got, n - got, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// MSG_NOSIGNAL turns a closed peer into a send error instead of SIGPIPE.
bool SimLopAgent::sendRaw(int conn, std::vector<uint8_t> const& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t const n = ::send(conn, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The flag is read under the lock but the send happens outside it, so a slow peer does not block
// the test thread's setters.
bool SimLopAgent::answer(int conn, uint8_t cmd, uint8_t status, std::vector<uint8_t> const& data) {
    bool wrongEcho;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wrongEcho = m_wrongEcho;
    }
    return sendRaw(conn, response(wrongEcho ? static_cast<uint8_t>(cmd + 0x40) : cmd, status, data));
}

// The frame size is head, n parameters and two checksum bytes, so head {1, 0} reads two more
// bytes; a false from handle closes the connection.
void SimLopAgent::serve(int conn) {
    for (;;) {
        uint8_t head[2];
        if (!readExact(conn, head, sizeof head)) {
            return;
        }
        std::vector<uint8_t> frame(2u + head[1] + 2u);
        frame[0] = head[0];
        frame[1] = head[1];
        if (!readExact(conn, frame.data() + 2, frame.size() - 2) || !handle(conn, frame)) {
            return;
        }
    }
}

// Returns false to close the connection; the frame is recorded before any fault applies, so closed
// and silent frames still show in frames().
bool SimLopAgent::handle(int conn, std::vector<uint8_t> const& frame) {
    uint8_t const cmd = frame[0];
    size_t const n = frame[1];
    std::vector<uint8_t> const p(frame.begin() + 2, frame.begin() + 2 + static_cast<long>(n));
    std::vector<uint8_t> raw;
    bool scripted = false;
    Answer forced{0, {}};
    bool isForced = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(frame);
        // Closes without answering.
        if (m_closeOn.count(cmd) != 0) {
            return false;
        }
        // Keeps the connection open but answers nothing.
        if (m_silent) {
            return true;
        }
        auto s = m_scripts.find(cmd);
        if (s != m_scripts.end()) {
            raw = s->second;
            scripted = true;
            m_scripts.erase(s);
        }
        auto f = m_forced.find(cmd);
        if (f != m_forced.end()) {
            forced = f->second;
            isForced = true;
        }
    }
    if (scripted) {
        return sendRaw(conn, raw);
    }
    std::vector<uint8_t> const covered(frame.begin(), frame.begin() + 2 + static_cast<long>(n));
    // The checksum arrives low byte first and covers the command, length and parameter bytes.
    uint16_t const got = static_cast<uint16_t>(frame[2 + n] | frame[3 + n] << 8);
    if (crc(covered) != got) {
        return answer(conn, cmd, kChecksumMismatch);
    }
    if (isForced) {
        return answer(conn, cmd, forced.status, forced.data);
    }
    // The wire slot byte counts from 0, so 0 selects slot 1 and 1 slot 2; any other value, or
    // fewer than two parameters, fails slotOk.
    int const slot = p.size() >= 2 ? p[1] + 1 : 0;
    bool const slotOk = slot == 1 || slot == 2;
    switch (cmd) {
        case 1: {
            std::vector<uint8_t> version;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                version = {m_major, m_minor};
            }
            return answer(conn, cmd, kSuccess, version);
        }
        case 2:
            if (p.size() < 2) {
                return answer(conn, cmd, kLengthMismatch);
            }
            return slotOk ? bitstreamInfo(conn, cmd, slot) : answer(conn, cmd, kBadSlot);
        case 17:
            if (p.size() < 3) {
                return answer(conn, cmd, kLengthMismatch);
            }
            if (!slotOk) {
                return answer(conn, cmd, kBadSlot);
            }
            return answer(conn, cmd, m_flash.setMode(slot, p[2]) ? kSuccess : kBadImageMode);
        case 18:
            if (p.size() < 10) {
                return answer(conn, cmd, kLengthMismatch);
            }
            if (!slotOk) {
                return answer(conn, cmd, kBadSlot);
            }
            // The answer comes only after the erase time has passed, and m_upload starts from
            // parameter bytes 6-9.
            m_flash.erase(slot);
            waitErase();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_upload.start(slot, be32(p, 6));
            }
            return answer(conn, cmd, kSuccess);
        case 19:
            if (p.size() < 14) {
                return answer(conn, cmd, kLengthMismatch);
            }
            return uploadBlock(conn, cmd, p);
        case 20:
            if (p.size() < 18) {
                return answer(conn, cmd, kLengthMismatch);
            }
            return answer(conn, cmd, finish(p));
        default:
            return answer(conn, cmd, kIllegalCommand);
    }
}

// A failed load gives status 13 with the info bytes; otherwise success with them, and when header
// text exists the text follows raw and then a second success answer.
bool SimLopAgent::bitstreamInfo(int conn, uint8_t cmd, int slot) {
    SimFpgaFlash::Info const info = m_flash.info(slot);
    if (info.loadFailed) {
        return answer(conn, cmd, kFpgaReason, info.bytes);
    }
    if (!answer(conn, cmd, kSuccess, info.bytes)) {
        return false;
    }
    if (info.text.empty()) {
        return true;
    }
    return sendRaw(conn, std::vector<uint8_t>(info.text.begin(), info.text.end())) &&
           answer(conn, cmd, kSuccess);
}

// Header fields: block length at 2-3, raw at 4-5, position at 6-9, sum at 10-13. m_upload's own
// refusal wins, then the fail-after fault, then the block-size limit. An accepted header gets two
// answers: success before the data and m_upload's status after it.
bool SimLopAgent::uploadBlock(int conn, uint8_t cmd, std::vector<uint8_t> const& p) {
    uint16_t const sent = be16(p, 2);
    uint16_t const raw = be16(p, 4);
    uint32_t const position = be32(p, 6);
    uint32_t const sum = be32(p, 10);
    int const slot = p[1] + 1;
    uint8_t refusal = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        refusal = m_upload.refusal(slot);
        if (refusal == 0 && m_failAfter && m_upload.blocks() >= m_failAfterBlocks) {
            refusal = m_failStatus;
        } else if (refusal == 0 && sent > m_blockSize) {
            refusal = kBlockTooLarge;
        }
    }
    // A refused header is followed by no data block.
    if (refusal != 0) {
        return answer(conn, cmd, refusal);
    }
    if (!answer(conn, cmd, kSuccess)) {
        return false;
    }
    std::vector<uint8_t> block(sent);
    if (!readExact(conn, block.data(), block.size())) {
        return false;
    }
    uint8_t status = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(block);
        status = m_upload.block(block, raw, position, sum);
    }
    return answer(conn, cmd, status);
}

// m_finishRefusal is 0 when no refusal is set; the status m_upload returns becomes the answer.
uint8_t SimLopAgent::finish(std::vector<uint8_t> const& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_upload.finish(p[1] + 1, p.data() + 2, m_flash, m_finishRefusal);
}

// The deadline is on Hal::Time so the test's time source controls it; the loop repeats through
// early wakeups and ends at once when m_stop is set.
void SimLopAgent::waitErase() {
    std::unique_lock<std::mutex> lock(m_mutex);
    Hal::Time::Duration const deadline = Hal::Time::now() + m_eraseTime;
    while (!m_stop && Hal::Time::now() < deadline) {
        Hal::Time::source().waitUntil(m_cv, lock, deadline);
    }
}

}  // namespace HalSim
