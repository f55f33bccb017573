#ifndef HAL_DEV_MKSCCPCONSHDEV_H
#define HAL_DEV_MKSCCPCONSHDEV_H

#include <loki/Singleton.h>

#include <string>

#include "dev/card/SccpConShDev.h"

namespace Hal {

// The console shell's command pipe.
extern std::string const ConShPath;

template <std::string const& Path>
class MkSccpConShDev : public SccpConShDev {
public:
    MkSccpConShDev() : SccpConShDev(Path) {}
};

// The process's console speed device, opened on first use (an open failure
// goes to that first user) and closed at exit.
typedef Loki::SingletonHolder<MkSccpConShDev<ConShPath>, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    SccpConShDevHolder;

}  // namespace Hal

#endif
