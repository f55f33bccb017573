#ifndef HAL_SVC_SFP_K657CSFPSVC_H
#define HAL_SVC_SFP_K657CSFPSVC_H

#include "dev/can/MkCanPicCmdDev.h"
#include "svc/sfp/SfpSignalSvc.h"

namespace Hal {

// A K657 chassis blade whose PIC reports the module signals: CAN command 20
// to the blade's own PIC answers both kinds of signal, active low, in data
// bytes d0 to d5 (SfpBoards::k657c). Module EEPROMs are not reachable:
// sfpInfo empties `data`.
class K657cSfpSvc : public SfpSignalSvc {
public:
    static constexpr unsigned char kSfpState = 20;

    // `pic` is shared and outlives the service.
    explicit K657cSfpSvc(CanPicCmdDev& pic = canPicCmdDevBus1());
    ~K657cSfpSvc() override;
    void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset, uint32_t length) override;

protected:
    // One command; an answer without the six bytes throws CanDevErr rather
    // than reading missing bytes as signals.
    void readSources(SfpSignal const& signal, SfpSources& bytes) override;

private:
    CanPicCmdDev& pic;
};

}  // namespace Hal

#endif
