#ifndef HAL_PFM_Q612PFMID_H
#define HAL_PFM_Q612PFMID_H

#include "pfm/PfmDtctHlprs.h"

// The Q612 blades: the main board's revision from the CPLD, the Wembril
// mezzanine's version from its SEEPROM through the "Q612ch4<board>Host"
// factory's store, identifiers such as "Q612ch4Za1".
class Q612PfmId : public PfmDtctHlprs {
public:
    static constexpr char const* kInstName = "Q612";

    Q612PfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~Q612PfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
    void pfmDtctMezz() override;
    void pfmFwRecovery() override;

    // No mezzanine: mezz empty, identifier "Q612".
    void setBase();
    // mezz and pfmFullName for a Wembril mezzanine of `version` on `board`.
    void setWembril(unsigned int version);
};

#endif
