#ifndef HAL_SVC_LOADER_GALMUTHLOADERSVC_H
#define HAL_SVC_LOADER_GALMUTHLOADERSVC_H

#include <vector>

#include "svc/loader/BiosFwInfo.h"
#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The Galmuth appliances (R549, R385): once per boot the BIOS (its flash
// tool needs a ROM layout), the lights-out processor and the CPLD, every
// step whatever the others gave.
class GalmuthLoaderSvc : public LoaderSvc {
public:
    GalmuthLoaderSvc() = default;
    ~GalmuthLoaderSvc() override;

    bool update_fw(bool& rebootNeeded) override;
    // True with `rebootNeeded` false; no chassis firmware here.
    bool update_chassis_fw(bool& rebootNeeded) override;
    // "lop": the lights-out processor's versions.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& devices) override;

protected:
    // The family's BIOS line: image prefix and the token before the
    // installed build number.
    static BiosFwInfo familyBios();

    // Filled by the model classes for whoever inspects a model; the pass
    // takes its BIOS line from the family's own constants, so a model
    // cannot point it elsewhere.
    BiosFwInfo biosInfo;
};

}  // namespace Hal

#endif
