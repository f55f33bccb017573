#ifndef HAL_CORE_INSTLOCKABLE_H
#define HAL_CORE_INSTLOCKABLE_H

#include <string>

#include "core/DevMutex.h"

namespace Hal {

// Base of device classes whose objects each have their own lock; the derived
// class names it (as a rule after itself) and locks it in its operations.
class InstLockable {
public:
    explicit InstLockable(std::string const& name) : lock_(name) {}

protected:
    ~InstLockable() = default;

    DevMutex lock_;
};

}  // namespace Hal

#endif
