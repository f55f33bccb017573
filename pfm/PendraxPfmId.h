#ifndef HAL_PFM_PENDRAXPFMID_H
#define HAL_PFM_PENDRAXPFMID_H

#include "pfm/PfmDtctHlprs.h"

// Finds the Pendrax appliance's identifier in the /BOARD cache or, failing
// that, in its SEEPROM. A failed probe is left to the detection sequence.
class PendraxPfmId : public PfmDtctHlprs {
public:
    static constexpr char const* kInstName = "Pendrax";

    PendraxPfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~PendraxPfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
};

#endif
