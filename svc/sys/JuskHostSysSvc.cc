/*
 * Wraps each GrubSysSvc quiet-boot call in this class's static lock, which all its instances
 * share; network boot is a no-op that reads false.
 */
#include "svc/sys/JuskHostSysSvc.h"

#include <mutex>

namespace Hal {

DevMutex JuskHostSysSvc::lock_("JuskHostSysSvc");

JuskHostSysSvc::~JuskHostSysSvc() = default;

void JuskHostSysSvc::setNetBoot(bool /*on*/) {}

bool JuskHostSysSvc::isNetBootSet() {
    return false;
}

void JuskHostSysSvc::setQuietBoot(bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    GrubSysSvc::setQuietBoot(on);
}

bool JuskHostSysSvc::isQuietBootSet() {
    std::lock_guard<DevMutex> lock(lock_);
    return GrubSysSvc::isQuietBootSet();
}

}  // namespace Hal
