#ifndef HAL_SVC_SW_IFBUNDLE_H
#define HAL_SVC_SW_IFBUNDLE_H

#include <string>
#include <vector>

namespace Hal {

// An interface bundle, keyed by its name.
struct IfBundle {
    enum Type { TYPE_NONE = 0, TYPE_1 = 1 };

    bool joined = false;
    std::vector<std::string> members;
    Type type = TYPE_NONE;
};

}  // namespace Hal

#endif
