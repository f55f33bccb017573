#ifndef HAL_SVC_STORE_DISKINITIALCONFIGSVC_H
#define HAL_SVC_STORE_DISKINITIALCONFIGSVC_H

#include <cstdio>
#include <memory>
#include <string>

#include "svc/store/InitialConfigSvc.h"

namespace Hal {

class StoreSvc;
class UdevDevice;
class UeventMonitor;

// An initial configuration on a removable disk that the appliance mounted
// and the owning store accepts: first among the disks in the mount table,
// then among those whose mounting the kernel announces. Never waits for a
// disk to appear. No file on the disk is named for a configuration, so none
// is read: the mounted disk is only logged.
class DiskInitialConfigSvc : public InitialConfigSvc {
public:
    // Closes a mount-table stream when it goes.
    class AutoMntEnt {
    public:
        explicit AutoMntEnt(FILE* stream) : m_stream(stream) {}
        virtual ~AutoMntEnt();
        AutoMntEnt(AutoMntEnt const&) = delete;
        AutoMntEnt& operator=(AutoMntEnt const&) = delete;
        FILE* get() const { return m_stream; }

    private:
        FILE* m_stream;
    };

    // `store` owns the object and answers which disks qualify.
    explicit DiskInitialConfigSvc(StoreSvc& store);
    // With the uevent monitor given (closed) instead of the kernel's.
    DiskInitialConfigSvc(StoreSvc& store, std::unique_ptr<UeventMonitor> monitor);
    ~DiskInitialConfigSvc() override;
    DiskInitialConfigSvc(DiskInitialConfigSvc const&) = delete;
    DiskInitialConfigSvc& operator=(DiskInitialConfigSvc const&) = delete;

    // The cached configuration, else the disks announced since the last call;
    // the monitor's and udev's errors reach the caller.
    bool getInitialConfig(std::string& config) override;
    // Once in the object's life: the monitor is started and the mount table
    // scanned. A start that throws is tried again at the next call.
    void startDeviceMonitoring();
    // Every mounted disk, until one yields a configuration.
    void readInitialConfig();
    // One disk: when the store accepts it and it is mounted, its first mount.
    void readInitialConfig(UdevDevice& device);

private:
    StoreSvc& m_store;
    std::unique_ptr<UeventMonitor> m_monitor;
    bool m_started = false;
    std::string m_config;
};

// Whether udev puts the device on the USB bus: the removable disks the
// stores accept as carriers of an initial configuration.
bool onUsbBus(UdevDevice& device);

}  // namespace Hal

#endif
