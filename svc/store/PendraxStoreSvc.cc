/*
 * Ties the Pendrax family's store to the board SEEPROM reached through the multiplexer at
 * kMuxAddr. All store access is inherited from SeepromStoreSvc.
 */
#include "svc/store/PendraxStoreSvc.h"

#include "dev/i2c/TKVSeeprom.h"

namespace Hal {

constexpr unsigned PendraxStoreSvc::kMuxAddr;

PendraxStoreSvc::PendraxStoreSvc() : PendraxStoreSvc(std::unique_ptr<TKVSeeprom>(new TKVSeeprom(kMuxAddr))) {}

PendraxStoreSvc::PendraxStoreSvc(std::unique_ptr<TKVSeeprom> seeprom)
    : SeepromStoreSvc(std::move(seeprom), false) {}

PendraxStoreSvc::~PendraxStoreSvc() = default;

const char* PendraxStoreSvc::getComponentName() {
    return "Pendrax Server Storage";
}

}  // namespace Hal
