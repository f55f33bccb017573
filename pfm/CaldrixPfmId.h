#ifndef HAL_PFM_CALDRIXPFMID_H
#define HAL_PFM_CALDRIXPFMID_H

#include "pfm/PfmDtctHlprs.h"

// Finds the Caldrix appliance's identifier in the /BOARD cache or, failing
// that, in its SEEPROM. A failed probe falls back to the K586 defaults, which
// the sequence then caches like a probed value.
class CaldrixPfmId : public PfmDtctHlprs {
public:
    static constexpr char const* kInstName = "Caldrix";

    CaldrixPfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~CaldrixPfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
};

#endif
