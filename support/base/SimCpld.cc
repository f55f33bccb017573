/*
 * Implements the simulated CPLD. Tests attach it to a file, set registers and inject faults. The
 * backend's ioctl answers only descriptors whose device and inode match the attached file, and it
 * logs every matching request before answering it.
 */
#include "base/SimCpld.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

namespace Hal {
namespace Hw {

bool SimCpld::attach(std::string const& node) {
    struct stat st;
    if (stat(node.c_str(), &st) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return true;
}

int SimCpld::reg(unsigned index) {
    if (index >= kRegisters) {
        // The exception is thrown before locking, so a bad index in a test raises an exception
        // instead of returning an errno.
        throw std::out_of_range("simulated CPLD register past the last");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_regs[index];
}

void SimCpld::setReg(unsigned index, int value) {
    if (index >= kRegisters) {
        throw std::out_of_range("simulated CPLD register past the last");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_regs[index] = value;
}

void SimCpld::fail(int err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_err = err;
}

std::vector<SimCpld::Call> SimCpld::calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int SimCpld::ioctl(int fd, unsigned long request, unsigned long arg, int& result) {
    struct stat st;
    // An fstat failure passes its errno through unchanged; only a mismatched or unattached file
    // gives ENOTTY.
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_attached || st.st_dev != m_dev || st.st_ino != m_ino) {
        return ENOTTY;
    }
    // The call is logged before the fault check, so injected failures still appear in calls().
    m_calls.push_back(Call{request, arg});
    if (m_err != 0) {
        return m_err;
    }
    if (request == kRead) {
        if (arg >= kRegisters) {
            return EINVAL;
        }
        if (m_regs[arg] == -1) {
            return EIO;
        }
        result = m_regs[arg];
        return 0;
    }
    if (request == kWrite) {
        // The index sits above bit 16 and the value below it, so arg 0x00051234 stores 0x1234 into
        // register 5.
        unsigned long index = arg >> 16;
        if (index >= kRegisters) {
            return EINVAL;
        }
        m_regs[index] = static_cast<int>(arg & 0xFFFFUL);
        result = 0;
        return 0;
    }
    return ENOTTY;
}

}  // namespace Hw
}  // namespace Hal
