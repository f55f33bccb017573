/*
 * Names the SEEPROM-only store of the K586, K651, K916 and Caldrix appliances; storage itself
 * comes from SeepromStoreSvc.
 */
#include "svc/store/CaldrixStoreSvc.h"

#include "dev/i2c/TKVSeeprom.h"

namespace Hal {

CaldrixStoreSvc::CaldrixStoreSvc() = default;

// The default constructor leaves the SEEPROM to the base's default construction; this one hands
// the given device to the base.
CaldrixStoreSvc::CaldrixStoreSvc(std::unique_ptr<TKVSeeprom> seeprom) : SeepromStoreSvc(std::move(seeprom)) {}

CaldrixStoreSvc::~CaldrixStoreSvc() = default;

const char* CaldrixStoreSvc::getComponentName() {
    return "Caldrix Server Storage";
}

}  // namespace Hal
