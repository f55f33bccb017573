/*
 * Holds the modem-line ioctls for Linux, the simulated modem lines with their null-modem cable,
 * and the process-wide choice of backend. The Linux calls return errno from ioctl. The simulator
 * keeps one word per descriptor, guarded by its mutex, and counts every get and set. backend()
 * returns whichever backend was installed with setBackend, and the Linux one when none was.
 */
#include "base/HwBackend.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>

namespace Hal {
namespace Hw {

Backend::~Backend() = default;

int LinuxBackend::modemGet(int fd, int& bits) {
    int value = 0;
    if (ioctl(fd, TIOCMGET, &value) < 0) {
        return errno;
    }
    bits = value;
    return 0;
}

int LinuxBackend::modemSet(int fd, int bits) {
    return ioctl(fd, TIOCMSET, &bits) < 0 ? errno : 0;
}

namespace {

// What a null-modem cable carries from one end's outputs to the other's inputs.
int arriving(int peerWord) {
    int in = 0;
    if (peerWord & TIOCM_DTR) {
        in |= TIOCM_DSR;
    }
    if (peerWord & TIOCM_RTS) {
        in |= TIOCM_CTS;
    }
    return in;
}

}  // namespace

int SimBackend::modemGet(int fd, int& bits) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The counter rises before the fd and fault checks, so calls that fail are counted too.
    ++m_gets;
    if (fd < 0) {
        return EBADF;
    }
    if (m_getErr != 0) {
        return m_getErr;
    }
    // operator[] adds an unseen descriptor with every line low, which matches what lines() reports
    // for it.
    int word = m_lines[fd];
    auto peer = m_cable.find(fd);
    if (peer != m_cable.end()) {
        // The local DSR and CTS bits are cleared first, so only the peer decides them. For
        // example, a peer driving DTR|RTS sets DSR|CTS here.
        word = (word & ~(TIOCM_DSR | TIOCM_CTS)) | arriving(m_lines[peer->second]);
    }
    bits = word;
    return 0;
}

int SimBackend::modemSet(int fd, int bits) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_sets;
    if (fd < 0) {
        return EBADF;
    }
    if (m_setErr != 0) {
        return m_setErr;
    }
    m_lines[fd] = bits;
    return 0;
}

int SimBackend::lines(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_lines.find(fd);
    return it == m_lines.end() ? 0 : it->second;
}

void SimBackend::setLines(int fd, int bits) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines[fd] = bits;
}

void SimBackend::cable(int a, int b) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cable[a] = b;
    m_cable[b] = a;
}

void SimBackend::failGet(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getErr = err;
}

void SimBackend::failSet(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setErr = err;
}

int SimBackend::getCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gets;
}

int SimBackend::setCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sets;
}

namespace {

// A null pointer means the Linux backend. The release store pairs with the acquire load, so
// another thread sees a fully built backend.
std::atomic<Backend*> g_backend{nullptr};

Backend& linuxBackend() {
    static LinuxBackend* s = new LinuxBackend;  // outlives every static user
    return *s;
}

}  // namespace

Backend& backend() {
    Backend* b = g_backend.load(std::memory_order_acquire);
    return b != nullptr ? *b : linuxBackend();
}

void setBackend(Backend* b) {
    g_backend.store(b, std::memory_order_release);
}

}  // namespace Hw
}  // namespace Hal
