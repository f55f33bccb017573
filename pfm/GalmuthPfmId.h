#ifndef HAL_PFM_GALMUTHPFMID_H
#define HAL_PFM_GALMUTHPFMID_H

#include "pfm/PfmDtctHlprs.h"

// Takes the Galmuth appliance's identifier from the /BOARD cache, which the
// installation provides: there is nothing to probe, and the cache is never
// written here.
class GalmuthPfmId : public PfmDtctHlprs {
public:
    static constexpr char const* kInstName = "Galmuth";

    GalmuthPfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~GalmuthPfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
};

#endif
