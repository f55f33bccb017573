#ifndef HAL_SVC_LOADER_TKV_TKVBASELOADERSVC_H
#define HAL_SVC_LOADER_TKV_TKVBASELOADERSVC_H

#include <vector>

#include "svc/loader/BiosFwInfo.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/loader/tkv/TKVLoaderModels.h"

namespace Hal {

// The pass every loader of the management-processor generation runs
// through its TKVFwUpdater, on its model's data: the BIOS, the management
// processor (where there is one), then the ARM boards. Every step runs
// whatever the others gave.
class TKVBaseLoaderSvc : public LoaderSvc {
public:
    ~TKVBaseLoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // True; `rebootNeeded` is left alone.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // The ARM boards' loader versions, on the models that report them. A
    // version report neither marks the boot as checked nor starts the
    // alert: it must not make the boot's pass skip its checks.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

protected:
    explicit TKVBaseLoaderSvc(const TKVLoaderModel& model);

    BiosFwInfo biosInfo;
    bool lumoStep;
    bool reportsVersions;
};

}  // namespace Hal

#endif
