#include "svc/store/SeepromStoreSvc.h"

#include <climits>
#include <cstring>

#include "dev/i2c/TKVSeeprom.h"
#include "svc/store/DiskInitialConfigSvc.h"

namespace Hal {

SeepromStoreSvc::SeepromStoreSvc() : SeepromStoreSvc(std::unique_ptr<TKVSeeprom>(new TKVSeeprom(kMuxAddr))) {}

SeepromStoreSvc::SeepromStoreSvc(std::unique_ptr<TKVSeeprom> seeprom) : m_seeprom(std::move(seeprom)) {
    setInitialConfigSvc(new DiskInitialConfigSvc(*this));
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
    return onUsbBus(device);
}

ssize_t SeepromStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    ByteStream buf;
    int n = m_seeprom->read(buf, kSysInfoAt, static_cast<int>(sizeof info));
    if (n != static_cast<int>(sizeof info) || buf.size() != sizeof info) {
        return 0;
    }
    std::memcpy(&info, buf.data(), sizeof info);
    return sizeof info;
}

}  // namespace Hal
