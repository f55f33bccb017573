// The reset counters a blade's lights-out processor keeps, by cause.
#ifndef HAL_TOOLS_KELVOR_RESETCOUNTS_H
#define HAL_TOOLS_KELVOR_RESETCOUNTS_H

namespace Kelvor {

// Refused over CAN; read through the LOP daemon otherwise; -1 without a
// message with neither daemon. Blade numbers of 0 and below ask the local
// LOP. 0 when the counters were printed.
int get_reset_counts(int blade);
int get_reset_counts_can(int blade);
int get_reset_counts_lop(int blade);

}  // namespace Kelvor

#endif
