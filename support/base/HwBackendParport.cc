/*
 * Gives parallel-port access through ppdev for Linux and through a single SimParport for the
 * simulation. The Linux methods map each ioctl, read or write failure to its errno. The simulated
 * ones refuse a negative descriptor with EBADF and otherwise send every descriptor to the same
 * port. That port is built lazily and is handed m_ports, which the port-I/O methods also use.
 */
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/FdWait.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"

namespace Hal {
namespace Hw {

int LinuxBackend::ppOpen(std::string const& path, int flags, int& fd) {
    // O_CLOEXEC is added on every open so the port descriptor is not inherited across exec.
    int f = ::open(path.c_str(), flags | O_CLOEXEC);
    if (f < 0) {
        return errno;
    }
    fd = f;
    return 0;
}

int LinuxBackend::ppClaim(int fd) {
    return ioctl(fd, PPCLAIM) < 0 ? errno : 0;
}

int LinuxBackend::ppRelease(int fd) {
    return ioctl(fd, PPRELEASE) < 0 ? errno : 0;
}

int LinuxBackend::ppSetMode(int fd, int mode) {
    return ioctl(fd, PPSETMODE, &mode) < 0 ? errno : 0;
}

int LinuxBackend::ppReadStatus(int fd, unsigned char& status) {
    return ioctl(fd, PPRSTATUS, &status) < 0 ? errno : 0;
}

int LinuxBackend::ppReadControl(int fd, unsigned char& control) {
    return ioctl(fd, PPRCONTROL, &control) < 0 ? errno : 0;
}

int LinuxBackend::ppSetPhase(int fd, int phase) {
    return ioctl(fd, PPSETPHASE, &phase) < 0 ? errno : 0;
}

int LinuxBackend::ppRead(int fd, void* buf, size_t len, size_t& done) {
    // done is zeroed up front so that a failed call reports no bytes moved.
    done = 0;
    ssize_t n = ::read(fd, buf, len);
    if (n < 0) {
        return errno;
    }
    done = static_cast<size_t>(n);
    return 0;
}

int LinuxBackend::ppWrite(int fd, void const* buf, size_t len, size_t& done) {
    done = 0;
    ssize_t n = ::write(fd, buf, len);
    if (n < 0) {
        return errno;
    }
    done = static_cast<size_t>(n);
    return 0;
}

int LinuxBackend::ppClearIrq(int fd) {
    // The kernel writes the interrupt count here, and the count is discarded.
    int count = 0;
    return ioctl(fd, PPCLRIRQ, &count) < 0 ? errno : 0;
}

int LinuxBackend::ppWaitReadable(int fd, Time::Duration timeout, bool& ready) {
    ready = false;
    // A negative result is returned as errno; ready is set only when the result is above zero, so
    // zero leaves it false.
    int r = Time::waitReadable(fd, timeout);
    if (r < 0) {
        return errno;
    }
    ready = r > 0;
    return 0;
}

int SimBackend::ppOpen(std::string const& path, int flags, int& fd) {
    return parport().open(path, flags, fd);
}

int SimBackend::ppClaim(int fd) {
    return fd < 0 ? EBADF : parport().claim();
}

int SimBackend::ppRelease(int fd) {
    return fd < 0 ? EBADF : parport().release();
}

int SimBackend::ppSetMode(int fd, int mode) {
    return fd < 0 ? EBADF : parport().setMode(mode);
}

int SimBackend::ppReadStatus(int fd, unsigned char& status) {
    return fd < 0 ? EBADF : parport().readStatus(status);
}

int SimBackend::ppReadControl(int fd, unsigned char& control) {
    return fd < 0 ? EBADF : parport().readControl(control);
}

int SimBackend::ppSetPhase(int fd, int phase) {
    return fd < 0 ? EBADF : parport().setPhase(phase);
}

int SimBackend::ppRead(int fd, void* buf, size_t len, size_t& done) {
    // Outputs are cleared before the descriptor check so that EBADF also reports zero bytes.
    done = 0;
    return fd < 0 ? EBADF : parport().read(buf, len, done);
}

int SimBackend::ppWrite(int fd, void const* buf, size_t len, size_t& done) {
    done = 0;
    return fd < 0 ? EBADF : parport().write(buf, len, done);
}

int SimBackend::ppClearIrq(int fd) {
    return fd < 0 ? EBADF : parport().clearIrq();
}

int SimBackend::ppWaitReadable(int fd, Time::Duration timeout, bool& ready) {
    ready = false;
    return fd < 0 ? EBADF : parport().waitReadable(timeout, ready);
}

SimParport& SimBackend::parport() {
    // The lock ensures that concurrent first calls build only one port.
    std::lock_guard<std::mutex> lock(m_parportMutex);
    if (m_parport.model == nullptr) {
        // m_ports is passed in, the same object the simulated port-I/O methods forward to.
        m_parport.model = new SimParport(m_ports);
    }
    return *m_parport.model;
}

SimBackend::ParportModel::~ParportModel() {
    delete model;
}

}  // namespace Hw
}  // namespace Hal
