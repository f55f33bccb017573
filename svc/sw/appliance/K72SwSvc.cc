#include "svc/sw/appliance/K72SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// The extra front ports join the base's, behind the same internal ports.
constexpr IfRow k5600[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"1.17", "1.25", "5600", 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.18", "1.25", "5600", 0, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.19", "1.25", "5600", 3, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.20", "1.25", "5600", 2, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.21", "1.25", "5600", 5, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.22", "1.25", "5600", 4, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.23", "1.25", "5600", 7, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
    {"1.24", "1.25", "5600", 6, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow k5680[] = {
    {"2.3", "2.7", "5680", 2, 0, 0, 0, 5, 3, 3, 1, 0, 0, 0, 0, 0},
    {"2.4", "2.7", "5680", 3, 0, 0, 0, 5, 3, 3, 1, 0, 0, 0, 0, 0},
};

}  // namespace

K72SwSvc::K72SwSvc() {
    mod5600();
    mod5680();
}

K72SwSvc::~K72SwSvc() = default;

void K72SwSvc::mod5600() {
    putIntfcs(switches, SW_5600, k5600);
}

void K72SwSvc::mod5680() {
    putIntfcs(switches, SW_5680, k5680);
}

}  // namespace Hal
