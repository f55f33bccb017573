/*
 * Looks for an initial configuration on mounted disks: first by scanning the mount table when
 * monitoring starts, then by checking each kernel uevent whose ACTION is "mount". Both paths go
 * through readInitialConfig(UdevDevice&), which asks the owning store whether the disk qualifies
 * and, when the disk's node is in the mount table, logs where it is mounted. m_config caches a
 * found configuration across calls. m_started makes the monitor start and the first scan happen
 * only once.
 */
#include "svc/store/DiskInitialConfigSvc.h"

#include <mntent.h>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "dev/udev/UdevDevice.h"
#include "dev/udev/Uevent.h"
#include "dev/udev/UeventMonitor.h"
#include "svc/store/StoreSvc.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/DiskInitialConfigSvc";
char const kMtab[] = "/etc/mtab";
// The line buffer of one mount-table entry.
int const kEntryBuf = 4096;

// Null when setmntent cannot open the table; both scans then treat the table as holding no disks.
FILE* openMtab() {
    return ::setmntent(rootedPath(kMtab).c_str(), "r");
}

}  // namespace

// A stream that never opened stays null, and null must not reach endmntent.
DiskInitialConfigSvc::AutoMntEnt::~AutoMntEnt() {
    if (m_stream != nullptr) {
        ::endmntent(m_stream);
    }
}

DiskInitialConfigSvc::DiskInitialConfigSvc(StoreSvc& store)
    : DiskInitialConfigSvc(store, std::unique_ptr<UeventMonitor>(new UeventMonitor)) {}

DiskInitialConfigSvc::DiskInitialConfigSvc(StoreSvc& store, std::unique_ptr<UeventMonitor> monitor)
    : m_store(store), m_monitor(std::move(monitor)) {}

DiskInitialConfigSvc::~DiskInitialConfigSvc() = default;

bool DiskInitialConfigSvc::getInitialConfig(std::string& config) {
    if (!m_config.empty()) {
        config = m_config;
        return true;
    }
    startDeviceMonitoring();
    Uevent event;
    // Drains the events the monitor has; once getNextUevent returns false, the call ends with
    // false and a later call goes on from there.
    while (m_monitor->getNextUevent(&event)) {
        if (event.getEventVar("ACTION") != "mount") {
            continue;
        }
        UdevDevice device;
        if (!device.initializeFromSysFsPath(event.getEventVar("DEVPATH"))) {
            continue;
        }
        readInitialConfig(device);
        if (!m_config.empty()) {
            config = m_config;
            return true;
        }
    }
    return false;
}

void DiskInitialConfigSvc::startDeviceMonitoring() {
    if (m_started) {
        return;
    }
    // The monitor starts before the scan, so a disk mounted during the scan is reported as an
    // event rather than missed.
    m_monitor->start();
    readInitialConfig();
    m_started = true;
}

void DiskInitialConfigSvc::readInitialConfig() {
    AutoMntEnt mtab(openMtab());
    if (mtab.get() == nullptr) {
        return;
    }
    mntent entry;
    // getmntent_r stores the entry's strings in this buffer, so `entry` is valid only while it
    // lives.
    char buf[kEntryBuf];
    while (::getmntent_r(mtab.get(), &entry, buf, sizeof buf) != nullptr) {
        UdevDevice device;
        if (device.initializeFromDevPath(entry.mnt_fsname)) {
            readInitialConfig(device);
            if (!m_config.empty()) {
                break;
            }
        }
    }
}

void DiskInitialConfigSvc::readInitialConfig(UdevDevice& device) {
    if (!m_store.canLoadInitialConfigFromDevice(device)) {
        return;
    }
    // A stream of its own, so the outer scan in readInitialConfig() keeps its place in the table.
    AutoMntEnt mtab(openMtab());
    if (mtab.get() == nullptr) {
        return;
    }
    // For example, a node name of "sdb1" matches only an entry whose source is exactly
    // "/dev/sdb1".
    std::string node = "/dev/" + device.getDevNodeName();
    mntent entry;
    char buf[kEntryBuf];
    while (::getmntent_r(mtab.get(), &entry, buf, sizeof buf) != nullptr) {
        if (node == entry.mnt_fsname) {
            LogDev::Ostream os;
            os(LOG_LVL_NOTICE, kSite, __LINE__, true)
                << "DiskInitialConfigSvc: Checking for initial configuration from " << entry.mnt_dir
                << std::endl;
            break;
        }
    }
}

bool onUsbBus(UdevDevice& device) {
    return device.getEnvVar("ID_BUS") == "usb";
}

}  // namespace Hal
