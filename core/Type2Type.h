#ifndef HAL_CORE_TYPE2TYPE_H
#define HAL_CORE_TYPE2TYPE_H

namespace Hal {

// An empty tag whose only use is to select the overload for type T.
template <class T>
struct Type2Type {
    typedef T OriginalType;
};

}  // namespace Hal

#endif
