#ifndef HAL_SVC_SFP_SFPSIGNALSVC_H
#define HAL_SVC_SFP_SFPSIGNALSVC_H

#include "svc/sfp/SfpSignals.h"
#include "svc/sfp/SfpSvc.h"

namespace Hal {

// An SFP service whose presence and link masks are decoded from its board's
// table (SfpSignals.h). Every query reads the hardware afresh; presence and
// link are separate reads. Speeds and duplexes are not known: the caller's
// vectors are left as they were.
class SfpSignalSvc : public SfpSvc {
public:
    ~SfpSignalSvc() override;
    uint32_t modDetect() override;
    uint32_t linkStatus() override;
    void getAllSpeeds(std::vector<SPEED>& speeds) override;
    void getAllDuplexes(std::vector<DUPLEX>& duplexes) override;

    SfpBoard const& board() const { return m_board; }

protected:
    explicit SfpSignalSvc(SfpBoard const& board) : m_board(board) {}
    // Reads the sources of `signal` into `bytes`; device errors pass on.
    virtual void readSources(SfpSignal const& signal, SfpSources& bytes) = 0;

private:
    uint32_t query(SfpSignal const& signal);

    SfpBoard const& m_board;
};

}  // namespace Hal

#endif
