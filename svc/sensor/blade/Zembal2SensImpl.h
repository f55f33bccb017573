#ifndef HAL_SVC_SENSOR_ZEMBAL2SENSIMPL_H
#define HAL_SVC_SENSOR_ZEMBAL2SENSIMPL_H

#include <cstdint>
#include <vector>

#include "svc/sensor/blade/K657BaseSensSvc.h"

namespace Hal {

// The Zembal2 blades (Q916c1Ru2, Q852c1Ru2): twenty-two rails on the fan
// tray, the annunciator, the host board and the mezzanine, the base's eight
// temperatures, power supplies from the chassis CPLD, and an overheat test
// over the cached temperatures and then the blade's ADM1026.
class Zembal2SensImpl : public K657BaseSensSvc {
public:
    static const RailTable kRails;
    // Temperature keys 0 to 7: their cache entries.
    static const uint8_t kTempEntries[8];

    explicit Zembal2SensImpl(CanPicCmdDev& pic = canPicCmdDevBus1(),
                             VoltraneCpldDev& cpldDev = voltraneCpldDev());
    ~Zembal2SensImpl() override;

    // Once, directly after construction: the counts and the rail table.
    void init(int numfan, int numtmp, int numpwr, int numcpu);

    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    bool bladeOverheat() override;
    void convertChassisPwr() override;

protected:
    int numfan = 0;
    int numtmp = 0;
    int numpwr = 0;
    int numcpu = 0;
};

}  // namespace Hal

#endif
