#ifndef HAL_DEV_MKSCCPUBOOTDEV_H
#define HAL_DEV_MKSCCPUBOOTDEV_H

#include <loki/Singleton.h>

#include <string>

#include "dev/card/SccpUbootDev.h"

namespace Hal {

// The boot flash holding the boot loader's environment.
extern std::string const UbootPath;

template <std::string const& Path>
class MkSccpUbootDev : public SccpUbootDev {
public:
    MkSccpUbootDev() : SccpUbootDev(Path) {}
};

// The process's boot-flash device, opened on first use (an open failure goes
// to that first user) and closed at exit.
typedef Loki::SingletonHolder<MkSccpUbootDev<UbootPath>, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    SccpUbootDevHolder;

}  // namespace Hal

#endif
