/*
 * Opens a pty pair, puts the slave side in raw mode, links it at the rooted device path and adds a
 * wake pipe; close() undoes all of it, and closeMaster() hangs up only the master.
 */
#include "SimPtyLink.h"

#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/HalRoot.h"

namespace HalSim {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

bool SimPtyLink::open(std::string const& device, int wakeFlags) {
    // Reopening starts from nothing, so a second open drops the earlier pty and link.
    close();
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
    if (ok) {
        m_link = Hal::rootedPath(device);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_link).parent_path(), ec);
        ::unlink(m_link.c_str());
        ok = ::symlink(name, m_link.c_str()) == 0 && ::pipe2(m_wake, wakeFlags) == 0;
    }
    if (!ok) {
        close();
    }
    return ok;
}

void SimPtyLink::close() {
    // A failed open() also ends here, so each descriptor is closed only when it is set.
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
    closeFd(m_slave);
    closeFd(m_master);
    if (!m_link.empty()) {
        ::unlink(m_link.c_str());
        m_link.clear();
    }
}

void SimPtyLink::closeMaster() {
    closeFd(m_master);
}

void SimPtyLink::wake() {
    char c = 0;
    ssize_t ignored = ::write(m_wake[1], &c, 1);
    (void)ignored;
}

}  // namespace HalSim
