/*
 * Builds the Q665 model, then replaces its switch 36 with unit-5 ports at speed class 6.
 */
#include "svc/sw/blade/Q665P2SwSvc.h"

namespace Hal {

namespace {

// One class below the Q665's 7.
const uint32_t kUnit5Speed = 6;

}  // namespace

Q665P2SwSvc::Q665P2SwSvc() {
    add56822();
}

Q665P2SwSvc::~Q665P2SwSvc() = default;

void Q665P2SwSvc::add56822() {
    put56822(kUnit5Speed);
}

}  // namespace Hal
