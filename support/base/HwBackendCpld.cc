/*
 * Carries CPLD ioctls whose third argument is an integer. The Linux side returns ioctl's own
 * result. The simulated side forwards the call to a SimCpld that is made on first use under its
 * mutex and deleted with the backend.
 */
#include <sys/ioctl.h>

#include <cerrno>

#include "base/HwBackend.h"
#include "base/SimCpld.h"

namespace Hal {
namespace Hw {

int LinuxBackend::cpldIoctl(int fd, unsigned long request, unsigned long arg, int& result) {
    int r = ::ioctl(fd, request, arg);
    if (r == -1) {
        // EIO is the fallback, so a failed call never looks like success to the caller.
        return errno != 0 ? errno : EIO;
    }
    result = r;
    return 0;
}

int SimBackend::cpldIoctl(int fd, unsigned long request, unsigned long arg, int& result) {
    return cpld().ioctl(fd, request, arg, result);
}

SimCpld& SimBackend::cpld() {
    std::lock_guard<std::mutex> lock(m_cpldMutex);
    if (m_cpld.model == nullptr) {
        m_cpld.model = new SimCpld;
    }
    return *m_cpld.model;
}

SimBackend::CpldModel::~CpldModel() {
    delete model;
}

}  // namespace Hw
}  // namespace Hal
