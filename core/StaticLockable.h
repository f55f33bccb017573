#ifndef HAL_CORE_STATICLOCKABLE_H
#define HAL_CORE_STATICLOCKABLE_H

#include "core/DevMutex.h"

namespace Hal {

// Gives the device class T one lock shared by all its objects. Derive from
// StaticLockable<T> and define the lock, with its name, in T's source file:
//
//     template <> DevMutex StaticLockable<I2CMux>::lock_("I2CMux");
//
// and declare that specialisation in T's header, after the class, so that
// every user refers to the one object:
//
//     template <> DevMutex StaticLockable<I2CMux>::lock_;
//
// The lock is then built while the library is loaded and lives until exit.
template <class T>
class StaticLockable {
public:
    static DevMutex lock_;
};

}  // namespace Hal

#endif
