#ifndef HAL_SVC_LOADER_TKV_PENDRAXLOADERSVC_H
#define HAL_SVC_LOADER_TKV_PENDRAXLOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

// The Pendrax appliances (R363, R728): the generation's pass without ARM
// boards, so the BIOS and the management processor.
class PendraxLoaderSvc : public TKVBaseLoaderSvc {
public:
    ~PendraxLoaderSvc() override;

protected:
    explicit PendraxLoaderSvc(const TKVLoaderModel& model) : TKVBaseLoaderSvc(model) {}
};

}  // namespace Hal

#endif
