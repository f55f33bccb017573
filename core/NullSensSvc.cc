/*
 * Each reading ends in throwNoSuchSvc with its own operation code and leaves the caller's vectors
 * as given.
 */
#include "core/NullSensSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullSensSvc::~NullSensSvc() = default;

void NullSensSvc::getChassisFan(std::vector<FanStatus>& /*fans*/) {
    throwNoSuchSvc(NULL_OP_SENS_GETCHASSISFAN);
}

void NullSensSvc::getCpuInfo(std::vector<CpuStatus>& /*cpus*/) {
    throwNoSuchSvc(NULL_OP_SENS_GETCPUINFO);
}

void NullSensSvc::getChassisTemp(std::vector<TempStatus>& /*temps*/) {
    throwNoSuchSvc(NULL_OP_SENS_GETCHASSISTEMP);
}

void NullSensSvc::getChassisPwr(std::vector<PwrStatus>& /*pwrs*/) {
    throwNoSuchSvc(NULL_OP_SENS_GETCHASSISPWR);
}

// The one member that returns normally: it answers 0.
int NullSensSvc::idxOffset() const {
    return 0;
}

}  // namespace Hal
