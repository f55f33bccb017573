/*
 * Ignores every boot setting and reports each as off, so a read never reflects an earlier set.
 */
#include "core/NullSysSvc.h"

namespace Hal {

NullSysSvc::~NullSysSvc() = default;

void NullSysSvc::setNetBoot(bool /*on*/) {}

bool NullSysSvc::isNetBootSet() {
    return false;
}

void NullSysSvc::setQuietBoot(bool /*on*/) {}

bool NullSysSvc::isQuietBootSet() {
    return false;
}

}  // namespace Hal
