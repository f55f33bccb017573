#ifndef HAL_GUEST_MKNIMBOSHMINTF_H
#define HAL_GUEST_MKNIMBOSHMINTF_H

#include <loki/Singleton.h>
#include <loki/Threads.h>

#include <cstdint>

#include "guest/NimboShmIntf.h"

namespace Hal {

// The interface of one host device, one per process: created on first use
// of instance() (not synchronised: the first use must not race another),
// destroyed at exit. A constructor that throws leaves no instance, and the
// next use tries again.
template <uint16_t Vendor, uint16_t Devid>
class MkNimboShmIntf : public NimboShmIntf {
public:
    typedef Loki::SingletonHolder<MkNimboShmIntf, Loki::CreateUsingNew, Loki::DefaultLifetime,
                                  Loki::SingleThreaded, Loki::Mutex>
        Holder;

    MkNimboShmIntf() : NimboShmIntf(Vendor, Devid) {}

    static MkNimboShmIntf& instance() { return Holder::Instance(); }
};

// The host's two devices: configuration and VLAN records; the watchdog.
typedef MkNimboShmIntf<0xB7B7, 0xF101> NimboCfgShmIntf;
typedef MkNimboShmIntf<0xB7B7, 0xF103> NimboWdgShmIntf;

}  // namespace Hal

#endif
