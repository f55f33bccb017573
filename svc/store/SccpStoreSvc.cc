#include "svc/store/SccpStoreSvc.h"

#include <climits>

#include "core/DevPaths.h"
#include "dev/i2c/SeepromDev.h"
#include "svc/store/SysInfoHlprs.h"

namespace Hal {

SccpStoreSvc::SccpStoreSvc() : SccpStoreSvc(std::unique_ptr<SeepromDev>(new SeepromDev(SccpI2cPath))) {}

SccpStoreSvc::SccpStoreSvc(std::unique_ptr<SeepromDev> seeprom) : m_seeprom(std::move(seeprom)) {}

SccpStoreSvc::~SccpStoreSvc() = default;

ssize_t SccpStoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    // A length the device cannot take is handed on as negative, which it
    // refuses with its read error before touching the bus.
    int n = length >= 0 && length <= INT_MAX ? static_cast<int>(length) : -1;
    return m_seeprom->read(data, address, n);
}

ssize_t SccpStoreSvc::write(const ByteStream& data, uint32_t address) {
    return m_seeprom->write(data, address);
}

const char* SccpStoreSvc::getComponentName() {
    return "Sccp Server Storage";
}

ssize_t SccpStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    ByteStream image;
    unsigned n = m_seeprom->read(image, kSysInfoImageAt, static_cast<int>(sizeof info));
    return sysInfoFromImage(image, n, info);
}

}  // namespace Hal
