#ifndef HAL_SVC_STORE_CALDRIXSTORESVC_H
#define HAL_SVC_STORE_CALDRIXSTORESVC_H

#include "svc/store/SeepromStoreSvc.h"

namespace Hal {

// The store of the K586, K651, K916 and Caldrix appliances: the board
// SEEPROM, without disks.
class CaldrixStoreSvc : public SeepromStoreSvc {
public:
    CaldrixStoreSvc();
    explicit CaldrixStoreSvc(std::unique_ptr<TKVSeeprom> seeprom);
    ~CaldrixStoreSvc() override;
    const char* getComponentName() override;
};

}  // namespace Hal

#endif
