#ifndef HAL_PFM_Q665PFMID_H
#define HAL_PFM_Q665PFMID_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "pfm/PfmDtctHlprs.h"

namespace Hal {
class UlvarethSeepromDev;
}

extern char const UlvarethPfmPrefix[];
extern char const UlvarethCritSeepromErrStr[];

// The lights-out path to the blade's SEEPROMs failed during detection.
typedef Hal::BasicErr<UlvarethPfmPrefix, UlvarethCritSeepromErrStr, Hal::CritDevErr, Hal::ErrFormatter>
    UlvarethCritSeepromErr;

// The Q665 blades: proto-2 ("Q665P2") or later ("Q665"), told by the
// mezzanine's PCA number read through the lights-out processor.
class Q665PfmId : public PfmDtctHlprs {
public:
    static constexpr char const* kInstName = "Q665";

    Q665PfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~Q665PfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
    void pfmFwRecovery() override;

    // Identifier "Q665".
    void setBase();

private:
    Hal::UlvarethSeepromDev& seeprom;
};

#endif
