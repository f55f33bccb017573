/*
 * Keeps the bus 1 and bus 2 devices in Loki singleton holders. Each is built with new on the first
 * call of its accessor and destroyed at exit, and its creation takes no lock under the
 * single-threaded policy.
 */
#include "dev/can/MkCanPicCmdDev.h"

#include <loki/Singleton.h>

namespace Hal {

namespace {
typedef Loki::SingletonHolder<MkCanPicCmdDev<1040, false, 1>, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    Bus1Holder;
typedef Loki::SingletonHolder<MkCanPicCmdDev<1040, false, 2>, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    Bus2Holder;
}  // namespace

MkCanPicCmdDev<1040, false, 1>& canPicCmdDevBus1() {
    return Bus1Holder::Instance();
}

MkCanPicCmdDev<1040, false, 2>& canPicCmdDevBus2() {
    return Bus2Holder::Instance();
}

}  // namespace Hal
