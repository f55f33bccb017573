/*
 * Forwards the quiet-boot setting and reading to the shared boot-loader device unchanged.
 */
#include "svc/sys/GrubSysSvc.h"

namespace Hal {

GrubSysSvc::~GrubSysSvc() = default;

void GrubSysSvc::setQuietBoot(bool on) {
    grub.setQuietBoot(on);
}

bool GrubSysSvc::isQuietBootSet() {
    return grub.isQuietBoot();
}

}  // namespace Hal
