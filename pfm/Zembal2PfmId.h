#ifndef HAL_PFM_ZEMBAL2PFMID_H
#define HAL_PFM_ZEMBAL2PFMID_H

#include "pfm/PfmDtctHlprs.h"

// The Zembal2 blade generation: the main board's revision from the CPLD, a
// Faldun mezzanine; identifiers such as "Q916c1Ru2" from the base identifier
// the instance row gives.
class Zembal2PfmId : public PfmDtctHlprs {
public:
    Zembal2PfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~Zembal2PfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
    void pfmDtctMezz() override;
    void pfmFwRecovery() override;

    // No mezzanine: mezz empty, identifier the base identifier.
    void setBase();
    // A Faldun mezzanine; its version does not enter the identifier.
    void setFaldun(unsigned int version);
};

// The two platforms of the generation; they differ only in their rows.
class Q916PfmId : public Zembal2PfmId {
public:
    static constexpr char const* kInstName = "Q916";
    using Zembal2PfmId::Zembal2PfmId;
};

class Q852PfmId : public Zembal2PfmId {
public:
    static constexpr char const* kInstName = "Q852";
    using Zembal2PfmId::Zembal2PfmId;
};

#endif
