/*
 * Backs the board SEEPROM stores with an owned TKVSeeprom. Raw reads and writes go straight to the
 * device, and the system-information record is read as one image and accepted only if it is whole.
 * The constructors chain to the two-argument one, which alone decides whether a disk
 * initial-configuration source is installed.
 */
#include "svc/store/SeepromStoreSvc.h"

#include <climits>

#include "dev/i2c/TKVSeeprom.h"
#include "svc/store/DiskInitialConfigSvc.h"
#include "svc/store/SysInfoHlprs.h"

namespace Hal {

// Gives the constant storage so that an odr-use still links before C++17.
constexpr unsigned SeepromStoreSvc::kMuxAddr;

SeepromStoreSvc::SeepromStoreSvc() : SeepromStoreSvc(std::unique_ptr<TKVSeeprom>(new TKVSeeprom(kMuxAddr))) {}

SeepromStoreSvc::SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom)
    : SeepromStoreSvc(std::move(seeprom), true) {}

SeepromStoreSvc::SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom, bool usbInitialConfig)
    : m_seeprom(std::move(seeprom)), m_usbInitialConfig(usbInitialConfig) {
    if (m_usbInitialConfig) {
        // The base takes ownership of the source and deletes it when the store is destroyed.
        setInitialConfigSvc(new DiskInitialConfigSvc(*this));
    }
}

SeepromStoreSvc::~SeepromStoreSvc() = default;

ssize_t SeepromStoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    // A length the device cannot take is handed on as negative, which it
    // refuses with its read error before touching the bus.
    int n = length >= 0 && length <= INT_MAX ? static_cast<int>(length) : -1;
    return m_seeprom->read(data, address, n);
}

ssize_t SeepromStoreSvc::write(const ByteStream& data, uint32_t address) {
    return m_seeprom->write(data, address);
}

bool SeepromStoreSvc::canLoadInitialConfigFromDevice(UdevDevice& device) {
    return m_usbInitialConfig ? onUsbBus(device) : StoreSvc::canLoadInitialConfigFromDevice(device);
}

ssize_t SeepromStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    ByteStream image;
    // A failed read's negative count never equals 338, so sysInfoFromImage returns 0 and leaves
    // info as it was.
    int n = m_seeprom->read(image, kSysInfoImageAt, static_cast<int>(sizeof info));
    return sysInfoFromImage(image, n, info);
}

}  // namespace Hal
