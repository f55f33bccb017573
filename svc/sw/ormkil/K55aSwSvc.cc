#include "svc/sw/ormkil/K55aSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 3, 8, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 2, 9, 1, 0x0200, 0x14e4, 0x1648, 0, 0, 2},
    {"nic0.2", 2, 9, 0, 0x0200, 0x14e4, 0x1648, 0, 1, 2},
};

}  // namespace

K55aSwSvc::K55aSwSvc() {
    modPci();
}

K55aSwSvc::~K55aSwSvc() = default;

void K55aSwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
