#ifndef HAL_SVC_STORE_PENDRAXSTORESVC_H
#define HAL_SVC_STORE_PENDRAXSTORESVC_H

#include "svc/store/SeepromStoreSvc.h"

namespace Hal {

// The store of the R363, R728, R651 and Pendrax appliances: the board
// SEEPROM behind the multiplexer at 0x71. These boards take no initial
// configuration from a disk.
class PendraxStoreSvc : public SeepromStoreSvc {
public:
    static constexpr unsigned kMuxAddr = 0x71;

    PendraxStoreSvc();
    explicit PendraxStoreSvc(std::unique_ptr<TKVSeeprom> seeprom);
    ~PendraxStoreSvc() override;
    const char* getComponentName() override;
};

}  // namespace Hal

#endif
