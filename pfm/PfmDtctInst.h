#ifndef HAL_PFM_PFMDTCTINST_H
#define HAL_PFM_PFMDTCTINST_H

namespace Hal {

// How one detector runs: the four switches of its detection sequence and the
// base identifier it is handed. A detector class names its row through its
// static `kInstName`; a new detector joins by one row.
struct PfmDtctInst {
    char const* name;
    bool dtctBoardFirst;
    bool fwRecoveryOnFail;
    bool hasMezz;
    bool cacheType;
    // Null when the detector takes no base identifier.
    char const* baseId;
};

// Ends with a row whose name is null.
extern PfmDtctInst const pfmDtctInstTbl[];

// The row named `name`; a name without a row is a programming error and
// throws std::logic_error.
PfmDtctInst const& pfmDtctInst(char const* name);

}  // namespace Hal

#endif
