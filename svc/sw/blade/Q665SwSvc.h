#ifndef HAL_SVC_SW_Q665SWSVC_H
#define HAL_SVC_SW_Q665SWSVC_H

#include <cstdint>

#include "svc/sw/SwSvcHlprs.h"
#include "svc/sw/blade/UlvarethSwSvc.h"

namespace Hal {

// The Q665 blade: the Ulvareth base's management switch, a 56822 switch
// (36) with eight front ports, and the mezzanine's enhanced bridge FPGA on
// the 56822's ports "4.1" to "4.3", which "/QBRX" may leave unpublished.
// Edges from the 56822 to switches this model does not store (0 and 37)
// are the blade's wiring, not faults.
class Q665SwSvc : public UlvarethSwSvc {
public:
    // Builds the whole model. A blade without an enhanced bridge is built
    // without one, and says so at level 0.
    Q665SwSvc();
    ~Q665SwSvc() override;

protected:
    // Switch 36 with its sixteen interfaces, replacing any switch 36 whole.
    virtual void add56822();
    // The same, with the unit-5 ports (towards the mezzanine) at speed
    // class `unit5Speed`: the one place the blade models differ.
    void put56822(uint32_t unit5Speed);
    // The 56822's NIC record, replaced whole when stored before.
    void addPci();
    // The 56822's five fixed edges.
    void addEdges();
    // "/QBRX" (0 or 1; 1 when absent, unreadable, without a number or
    // above 1), then the first enhanced bridge of the inventory as bridge 0
    // at "4.1", with "4.2" and "4.3" to its first engine, unless the state
    // is 0.
    void activateQBRX();

    SwSvcHlprs hlprs_;
};

}  // namespace Hal

#endif
