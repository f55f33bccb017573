#ifndef HAL_PFM_PROBEBITSTBL_H
#define HAL_PFM_PROBEBITSTBL_H

#include <cstdint>

// One row of the probe-bits table: a system type and the probe bits that
// replace the family-derived ones for it.
struct ProbeBitsEnt {
    uint32_t type;
    uint32_t bits;
};

// Ends with a row whose type is 0.
extern ProbeBitsEnt const probeBitsTbl[];

// The bits of the first row for `type`; false when the table has none.
// A row whose bits are 0 still counts as found.
bool lookupProbeBits(uint32_t type, uint32_t& bits);

#endif
