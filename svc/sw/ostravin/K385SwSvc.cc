#include "svc/sw/ostravin/K385SwSvc.h"

#include "svc/sw/ostravin/OstravinPortRows.h"

namespace Hal {

namespace {

// The chip ports are the board's wiring: "4.2" and "4.3" are crossed, and
// each port 2.k shares the chip port of port 1.(4k-3), the first of the four
// it overlays.
// clang-format off
constexpr IfRow kK385Ports[] = {
    OstravinPorts::higig("4.1", 2), OstravinPorts::higig("4.2", 4), OstravinPorts::higig("4.3", 3),
    OstravinPorts::higig("4.4", 5), OstravinPorts::higig("4.5", 6), OstravinPorts::higig("4.6", 7),
    OstravinPorts::port9(1),
    OstravinPorts::front1("1.1", 8),   OstravinPorts::front1("1.2", 9),   OstravinPorts::front1("1.3", 10),
    OstravinPorts::front1("1.4", 11),  OstravinPorts::front1("1.5", 12),  OstravinPorts::front1("1.6", 13),
    OstravinPorts::front1("1.7", 14),  OstravinPorts::front1("1.8", 15),  OstravinPorts::front1("1.9", 16),
    OstravinPorts::front1("1.10", 17), OstravinPorts::front1("1.11", 18), OstravinPorts::front1("1.12", 19),
    OstravinPorts::front1("1.13", 20), OstravinPorts::front1("1.14", 21), OstravinPorts::front1("1.15", 22),
    OstravinPorts::front1("1.16", 23), OstravinPorts::front1("1.17", 24), OstravinPorts::front1("1.18", 25),
    OstravinPorts::front1("1.19", 26), OstravinPorts::front1("1.20", 27), OstravinPorts::front1("1.21", 28),
    OstravinPorts::front1("1.22", 29), OstravinPorts::front1("1.23", 30), OstravinPorts::front1("1.24", 31),
    OstravinPorts::front2("2.1", 8),   OstravinPorts::front2("2.2", 12),  OstravinPorts::front2("2.3", 16),
    OstravinPorts::front2("2.4", 20),  OstravinPorts::front2("2.5", 24),  OstravinPorts::front2("2.6", 28),
};
// clang-format on
static_assert(sizeof kK385Ports / sizeof kK385Ports[0] == 37, "6 HiGig, 9.1, 24 + 6 front ports");

// The last two bundles are joined.
constexpr IfBundleRow kK385Bundles[] = {
    {"2.1", "1.1 1.2 1.3 1.4", false},    {"2.2", "1.5 1.6 1.7 1.8", false},
    {"2.3", "1.9 1.10 1.11 1.12", false}, {"2.4", "1.13 1.14 1.15 1.16", false},
    {"2.5", "1.17 1.18 1.19 1.20", true}, {"2.6", "1.21 1.22 1.23 1.24", true},
};

// The switch chip at 20:00.0 and the CPU's management NIC at 21:00.0; two
// bridges; the trunk with id 12 and the words 0 and 4096.
constexpr OstravinSwSvc::Board kK385Board = {
    0xB843, {20, 0, 0}, 2, 0x16B0, {21, 0, 0}, 16, kK385Ports, kK385Bundles, 2, 12, 0, 4096,
};

}  // namespace

K385SwSvc::K385SwSvc() {
    build(kK385Board);
}

K385SwSvc::~K385SwSvc() = default;

}  // namespace Hal
