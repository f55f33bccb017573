/*
 * Keeps the process's LOP command device, client id 1040, in a Loki singleton built with new on
 * the first lopCmdDevInstance call.
 */
#include "dev/lop/MkLopCmdDev.h"

#include <loki/Singleton.h>

namespace Hal {

namespace {
typedef Loki::SingletonHolder<MkLopCmdDev<1040>, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    LopCmdDevHolder;
}

MkLopCmdDev<1040>& lopCmdDevInstance() {
    return LopCmdDevHolder::Instance();
}

}  // namespace Hal
