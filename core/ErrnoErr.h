#ifndef HAL_CORE_ERRNOERR_H
#define HAL_CORE_ERRNOERR_H

#include "core/BasicErr.h"

namespace Hal {

// Marks a failure that carries the system error text, so that it can be caught
// apart from the plain BasicErr of the same prefix and text. Construct it
// straight after the failing system call, before errno can change.
template <char const* Prefix, char const* Text, class Base, class Formatter = ErrnoStrFormatter>
class ErrnoErr : public BasicErr<Prefix, Text, Base, Formatter> {
public:
    using BasicErr<Prefix, Text, Base, Formatter>::BasicErr;
    ~ErrnoErr() override = default;
};

}  // namespace Hal

#endif
