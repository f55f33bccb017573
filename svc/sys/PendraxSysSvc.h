#ifndef HAL_SVC_SYS_PENDRAXSYSSVC_H
#define HAL_SVC_SYS_PENDRAXSYSSVC_H

#include "svc/sys/ExpanderSysSvc.h"

namespace Hal {

// The R363 and R728 appliances: the expander behind multiplexer 0x71, and
// both boot flags in extended CMOS byte 0x37 (bit 4 quiet boot requested,
// bit 5 network boot), whose other bits belong to other BIOS settings. Quiet
// boot also lives in the boot loader, asked only when the CMOS bit is set;
// a change holds the CMOS class lock across the boot-loader run, so that
// the two never disagree for another caller.
class PendraxSysSvc : public ExpanderSysSvc {
public:
    PendraxSysSvc();
    ~PendraxSysSvc() override;

    // The CMOS bit first; a boot-loader failure leaves it written.
    void setQuietBoot(bool on) override;
    bool isQuietBootSet() override;
};

}  // namespace Hal

#endif
