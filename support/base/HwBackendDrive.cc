/*
 * Routes ATA drive commands either to the kernel through HDIO_DRIVE_CMD or to one simulated drive
 * set, which is created on first use and freed with its holder.
 */
#include <linux/hdreg.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "base/HwBackend.h"
#include "base/SimDrive.h"

namespace Hal {
namespace Hw {

int LinuxBackend::driveCmd(int fd, unsigned char* buf) {
    return ioctl(fd, HDIO_DRIVE_CMD, buf) < 0 ? errno : 0;
}

int SimBackend::driveCmd(int fd, unsigned char* buf) {
    return drives().command(fd, buf);
}

// The lock makes first-use creation happen once across threads.
SimDrive& SimBackend::drives() {
    std::lock_guard<std::mutex> lock(m_driveMutex);
    if (m_drives.model == nullptr) {
        m_drives.model = new SimDrive;
    }
    return *m_drives.model;
}

SimBackend::DriveModel::~DriveModel() {
    delete model;
}

}  // namespace Hw
}  // namespace Hal
