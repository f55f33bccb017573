#ifndef HAL_SVC_SFP_SCCPCPLDSFPSVC_H
#define HAL_SVC_SFP_SCCPCPLDSFPSVC_H

#include "dev/card/SccpCpldDev.h"
#include "svc/sfp/SccpSfpInfo.h"
#include "svc/sfp/SfpSignalSvc.h"

namespace Hal {

// The switch-card boards whose module signals are registers of the card's
// CPLD; module EEPROMs through SccpSfpInfo.
class SccpCpldSfpSvc : public SfpSignalSvc {
public:
    ~SccpCpldSfpSvc() override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;

protected:
    // `cpld` is shared and outlives the service.
    SccpCpldSfpSvc(SfpBoard const& board, SccpCpldDev& cpld);
    void readSources(SfpSignal const& signal, SfpSources& bytes) override;

private:
    SccpCpldDev& cpld;
    SccpSfpInfo info;
};

class JormSfpSvc : public SccpCpldSfpSvc {
public:
    explicit JormSfpSvc(SccpCpldDev& cpld = SccpCpldDevHolder::Instance());
};

class OrmkilSfpSvc : public SccpCpldSfpSvc {
public:
    explicit OrmkilSfpSvc(SccpCpldDev& cpld = SccpCpldDevHolder::Instance());
};

class K53SfpSvc : public SccpCpldSfpSvc {
public:
    explicit K53SfpSvc(SccpCpldDev& cpld = SccpCpldDevHolder::Instance());
};

}  // namespace Hal

#endif
