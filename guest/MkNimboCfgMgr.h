#ifndef HAL_GUEST_MKNIMBOCFGMGR_H
#define HAL_GUEST_MKNIMBOCFGMGR_H

#include <loki/Singleton.h>
#include <loki/Threads.h>

#include "guest/NimboVlanCfgMgr.h"

namespace Hal {

// The guest's one VLAN manager, over device 0xB7B7:0xF101 and segment
// version 0xB701: created on first use of instance() (not synchronised: the
// first use must not race another), destroyed at exit. A constructor that
// throws leaves no instance, and the next use tries again.
class MkNimboCfgMgr : public NimboVlanCfgMgr {
public:
    typedef Loki::SingletonHolder<MkNimboCfgMgr, Loki::CreateUsingNew, Loki::DefaultLifetime,
                                  Loki::SingleThreaded, Loki::Mutex>
        Holder;

    MkNimboCfgMgr() : NimboVlanCfgMgr(0xB7B7, 0xF101, 0xB701) {}

    static MkNimboCfgMgr& instance() { return Holder::Instance(); }
};

}  // namespace Hal

#endif
