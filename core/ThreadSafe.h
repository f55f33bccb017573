#ifndef HAL_CORE_THREADSAFE_H
#define HAL_CORE_THREADSAFE_H

namespace Hal {

// Marks a device class that takes no lock of its own: each of its accesses is
// a single load or store, or the object belongs to one thread. Users that
// share an object serialise their access themselves.
class ThreadSafe {};

}  // namespace Hal

#endif
