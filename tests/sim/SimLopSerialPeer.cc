/*
 * Plays a processor's boot loader at the far end of a pseudo-terminal standing in for the serial
 * line. start opens the pty and runs run() on a thread that splits the incoming bytes into lines.
 * serveLine records each line, tracks the download, answers image lines with the configured Reply
 * and forwards them to SimLopProcessors, so a serial image restarts the processor as a daemon one
 * does. m_mutex guards the state shared with the test thread.
 */
#include "SimLopSerialPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "RunningThread.h"
#include "SimLopProcessors.h"
#include "base/HalRoot.h"

namespace HalSim {

namespace {

const char kLine[] = "/dev/ttyS0";
const char kOk[] = "OK\r\n";
const char kOkLineFeed[] = "OK\n";

}  // namespace

const char SimLopSerialPeer::kGarbage[] = "\x15?#\xfe\r\n";

SimLopSerialPeer::SimLopSerialPeer(SimLopProcessors* lop, uint8_t node) : m_p_lop(lop), m_node(node) {}

SimLopSerialPeer::~SimLopSerialPeer() {
    stop();
}

// A second start while running does nothing. If the pty fails to open, no thread starts.
bool SimLopSerialPeer::start() {
    if (m_thread.joinable()) {
        return true;
    }
    if (!m_pty.open(kLine, O_CLOEXEC)) {
        return false;
    }
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

void SimLopSerialPeer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    // Waking comes first so the blocked poll returns before the join. The pty closes only after
    // the thread has stopped using its descriptors.
    m_pty.wake();
    m_thread.join();
    m_pty.close();
}

void SimLopSerialPeer::setReply(Reply reply, unsigned int fromLine) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_reply = reply;
    m_faultFrom = fromLine;
}

std::vector<std::string> SimLopSerialPeer::received() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

bool SimLopSerialPeer::attrs(termios& out) {
    return m_pty.slave() >= 0 && ::tcgetattr(m_pty.slave(), &out) == 0;
}

termios SimLopSerialPeer::downloadAttrs() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_downloadAttrs;
}

// Bytes after the last line feed stay in pending for the next read. A readable wake descriptor
// ends the thread even while data waits, and EINTR just polls again.
void SimLopSerialPeer::run() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{m_pty.master(), POLLIN, 0}, {m_pty.wakeFd(), POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (r <= 0 || (fds[0].revents & POLLIN) == 0) {
            continue;
        }
        char buf[512];
        ssize_t n = ::read(m_pty.master(), buf, sizeof buf);
        if (n <= 0) {
            continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            serveLine(std::move(line));
        }
    }
}

// "download" resets the line count and keeps the slave's terminal settings at that moment for
// downloadAttrs. Lines outside a download are recorded but neither answered nor forwarded.
void SimLopSerialPeer::serveLine(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    char const* answer = nullptr;
    bool image = false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_received.push_back(line);
        // Each download opens with a lone line feed and "download"; the
        // loader answers neither, and an image holds no empty line.
        if (line == "download") {
            m_downloading = true;
            m_imageLines = 0;
            ::tcgetattr(m_pty.slave(), &m_downloadAttrs);
            return;
        }
        if (!m_downloading || line.empty()) {
            return;
        }
        image = true;
        ++m_imageLines;
        Reply reply = m_imageLines >= m_faultFrom ? m_reply : Reply::Ok;
        switch (reply) {
            case Reply::Ok:
                answer = kOk;
                break;
            case Reply::OkLineFeed:
                answer = kOkLineFeed;
                break;
            case Reply::Garbage:
                answer = kGarbage;
                break;
            case Reply::Silent:
                break;
        }
    }
    // Runs after m_mutex is released; programLine takes the processors' own mutex.
    if (image && m_p_lop != nullptr) {
        m_p_lop->programLine(m_node, line);
    }
    if (answer != nullptr) {
        std::string const text(answer);
        ssize_t ignored = ::write(m_pty.master(), text.data(), text.size());
        (void)ignored;
    }
}

}  // namespace HalSim
