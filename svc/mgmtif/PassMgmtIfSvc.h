#ifndef HAL_SVC_MGMTIF_PASSMGMTIFSVC_H
#define HAL_SVC_MGMTIF_PASSMGMTIFSVC_H

#include "svc/mgmtif/MgmtIfSvc.h"

namespace Hal {

// Stored-value media on the service interface; the interface itself is left
// to a derived class.
class PassMgmtIfSvc : public MgmtIfSvc {
public:
    ~PassMgmtIfSvc() override;

    void autoneg() {}
    void getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) {
        autoneg = true;
        speed = m_speed;
        duplex = m_duplex;
        link = true;
    }
    // Stored unchecked.
    void forcemedia(SPEED speed, DUPLEX duplex) {
        m_speed = speed;
        m_duplex = duplex;
    }

    using MgmtIfSvc::autoneg;
    using MgmtIfSvc::forcemedia;
    using MgmtIfSvc::getmedia;

private:
    SPEED m_speed = SPEED_100;
    DUPLEX m_duplex = DUPLEX_FULL;
};

}  // namespace Hal

#endif
