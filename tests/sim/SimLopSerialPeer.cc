#include "SimLopSerialPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "SimLopProcessors.h"
#include "base/HalRoot.h"

namespace HalSim {

namespace {

const char kLine[] = "/dev/ttyS0";
const char kOk[] = "OK\r\n";
const char kOkLineFeed[] = "OK\n";

void makeDirs(std::string const& dir) {
    for (std::size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1)) {
        ::mkdir(dir.substr(0, at).c_str(), 0755);
    }
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

const char SimLopSerialPeer::kGarbage[] = "\x15?#\xfe\r\n";

SimLopSerialPeer::SimLopSerialPeer(SimLopProcessors* lop, uint8_t node) : m_p_lop(lop), m_node(node) {}

SimLopSerialPeer::~SimLopSerialPeer() {
    stop();
}

bool SimLopSerialPeer::start() {
    if (m_thread.joinable()) {
        return true;
    }
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {0};
    bool ok = m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
              ::ptsname_r(m_master, name, sizeof name) == 0;
    if (ok) {
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ok = m_slave >= 0 && ::tcgetattr(m_slave, &t) == 0;
        if (ok) {
            ::cfmakeraw(&t);
            ok = ::tcsetattr(m_slave, TCSANOW, &t) == 0;
        }
    }
    m_link = Hal::rootedPath(kLine);
    if (ok) {
        makeDirs(m_link.substr(0, m_link.rfind('/') + 1));
        ::unlink(m_link.c_str());
        ok = ::symlink(name, m_link.c_str()) == 0 && ::pipe2(m_wake, O_CLOEXEC) == 0;
    }
    if (!ok) {
        closeFd(m_slave);
        closeFd(m_master);
        return false;
    }
    m_thread = std::thread(&SimLopSerialPeer::run, this);
    return true;
}

void SimLopSerialPeer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    char c = 0;
    ssize_t ignored = ::write(m_wake[1], &c, 1);
    (void)ignored;
    m_thread.join();
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
    closeFd(m_slave);
    closeFd(m_master);
    ::unlink(m_link.c_str());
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
    return m_slave >= 0 && ::tcgetattr(m_slave, &out) == 0;
}

termios SimLopSerialPeer::downloadAttrs() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_downloadAttrs;
}

void SimLopSerialPeer::run() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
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
        ssize_t n = ::read(m_master, buf, sizeof buf);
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
            ::tcgetattr(m_slave, &m_downloadAttrs);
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
    if (image && m_p_lop != nullptr) {
        m_p_lop->programLine(m_node, line);
    }
    if (answer != nullptr) {
        std::string const text(answer);
        ssize_t ignored = ::write(m_master, text.data(), text.size());
        (void)ignored;
    }
}

}  // namespace HalSim
