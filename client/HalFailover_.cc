/*
 * Drives one serial port's modem-control lines as a failover signal between two units. open picks
 * one of two fixed device paths, sets the port to output speed 0 and local mode, and leaves it not
 * active. set raises or lowers this unit's DTR and RTS, and getPeerState reads the peer's CTS and
 * DSR. Every line read and write goes through the backend held since construction. The descriptor,
 * -1 while closed, is the only state these calls share; set and getPeerState act on whatever
 * descriptor open left.
 */
#include "client/HalFailover_.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/HalRoot.h"
#include "client/HalLog.h"

// The line bits the cable between the units carries, as the ioctls give them.
static_assert(TIOCM_DTR == 0x002 && TIOCM_RTS == 0x004 && TIOCM_CTS == 0x020 && TIOCM_DSR == 0x100,
              "modem-control bit values");

namespace {

const char* const kPort1 = "/dev/ttyS0";
const char* const kPort2 = "/dev/ttyS1";

}  // namespace

HalFailover_::HalFailover_(Hal::Hw::Backend& hw) : m_hw(hw) {}

HalFailover_::~HalFailover_() = default;

bool HalFailover_::open(int port) {
    // An invalid port number returns false before touching the descriptor, so a port already open
    // stays open.
    if (port == 1) {
        m_p_path = kPort1;
    } else if (port == 2) {
        m_p_path = kPort2;
    } else {
        HAL_LOG(HAL_LOG_ERR, "HalFailover_::open: Invalid port");
        return false;
    }
    // Closing first keeps a second open from leaking the earlier descriptor.
    close();
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    m_descriptor = ::open(Hal::rootedPath(m_p_path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_descriptor < 0) {
        int err = errno;
        HAL_LOG(HAL_LOG_ERR, "HalFailover_::open: opening %s failed. errno=%d.\n", m_p_path, err);
        return false;
    }
    // Output speed 0 drops the lines; local mode keeps the peer's lines from
    // hanging up or blocking the port. A port that refuses either still
    // carries the failover lines, so failures are not fatal.
    struct termios attrs;
    if (tcgetattr(m_descriptor, &attrs) == 0) {
        cfsetospeed(&attrs, B0);
        attrs.c_cflag |= CLOCAL;
        (void)tcsetattr(m_descriptor, TCSANOW, &attrs);
    }
    (void)set(HAL_FAILOVER_NOT_ACTIVE);
    return true;
}

bool HalFailover_::set(hal_failover_t state) {
    if (state == HAL_FAILOVER_ACTIVE) {
        int bits = 0;
        int err = m_hw.modemGet(m_descriptor, bits);
        if (err != 0) {
            HAL_LOG(HAL_LOG_ERR, "HalFailover_::set: Cannot read %s control. errno=%d", m_p_path, err);
            return false;
        }
        // OR-ing keeps the bits just read; read bits of 0x000 are written back as 0x006.
        err = m_hw.modemSet(m_descriptor, bits | TIOCM_DTR | TIOCM_RTS);
        if (err != 0) {
            HAL_LOG(HAL_LOG_ERR, "HalFailover_::set: Cannot set %s DTR/RTS. errno=%d", m_p_path, err);
            return false;
        }
        return true;
    }
    if (state == HAL_FAILOVER_NOT_ACTIVE) {
        // Writing 0 clears both output lines at once.
        int err = m_hw.modemSet(m_descriptor, 0);
        if (err != 0) {
            HAL_LOG(HAL_LOG_ERR, "HalFailover_::set: Cannot clear %s DTR/RTS. errno=%d", m_p_path, err);
            return false;
        }
        return true;
    }
    // Any state other than the two handled above is rejected with false.
    HAL_LOG(HAL_LOG_ERR, "HalFailover_::set: Unkown state");
    return false;
}

bool HalFailover_::getPeerState(hal_failover_t& state) {
    int bits = 0;
    int err = m_hw.modemGet(m_descriptor, bits);
    if (err != 0) {
        HAL_LOG(HAL_LOG_ERR, "HalFailover_::getPeerState: %s ioctl failed errno=%d", m_p_path, err);
        return false;
    }
    int const both = TIOCM_CTS | TIOCM_DSR;
    // The peer counts as active only when both lines are high. For example, 0x120 gives active,
    // while 0x020 alone (CTS without DSR) gives not active.
    state = (bits & both) == both ? HAL_FAILOVER_ACTIVE : HAL_FAILOVER_NOT_ACTIVE;
    return true;
}

void HalFailover_::close() {
    if (m_descriptor >= 0) {
        (void)::close(m_descriptor);
    }
    // The reset runs even when the port was already closed, so repeated calls do nothing further.
    m_descriptor = -1;
}
