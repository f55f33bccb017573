#ifndef HAL_PFM_MIBRELPFMID_H
#define HAL_PFM_MIBRELPFMID_H

#include "pfm/PfmDtctHlprs.h"

namespace Hal {
class PciDev;
class VoltraneSeeprom;
}  // namespace Hal

// The Mibrel blades: a P2 main board told by its 400-level part number, and
// the switch configuration ("A", "B" or production) told by the switch chips
// the PCI bus shows. Never fails for lack of information: what cannot be
// read leaves the base identifier.
class MibrelPfmId : public PfmDtctHlprs {
public:
    MibrelPfmId(bool dtctBoardFirst, bool fwRecoveryOnFail, bool hasMezz, bool cacheType);
    ~MibrelPfmId() override;
    void pfmDtctBoard() override;
    bool pfmHwFileRead() override;
    void pfmFwRecovery() override;

    // Identifier: the base identifier.
    void setBase();

private:
    Hal::PciDev& pci;
    Hal::VoltraneSeeprom& seeprom;
};

class Q274PfmId : public MibrelPfmId {
public:
    static constexpr char const* kInstName = "Q274";
    using MibrelPfmId::MibrelPfmId;
};

class Q709PfmId : public MibrelPfmId {
public:
    static constexpr char const* kInstName = "Q709";
    using MibrelPfmId::MibrelPfmId;
};

#endif
