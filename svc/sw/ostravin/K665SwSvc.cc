#include "svc/sw/ostravin/K665SwSvc.h"

#include "svc/sw/ostravin/OstravinPortRows.h"

namespace Hal {

namespace {

// The chip ports are the board's wiring: "4.2" and "4.3" are crossed.
// clang-format off
constexpr IfRow kK665Ports[] = {
    OstravinPorts::higig("4.1", 2), OstravinPorts::higig("4.2", 4), OstravinPorts::higig("4.3", 3),
    OstravinPorts::port9(1),
    OstravinPorts::front1("1.1", 5),   OstravinPorts::front1("1.2", 6),   OstravinPorts::front1("1.3", 7),
    OstravinPorts::front1("1.4", 8),   OstravinPorts::front1("1.5", 9),   OstravinPorts::front1("1.6", 10),
    OstravinPorts::front1("1.7", 11),  OstravinPorts::front1("1.8", 12),  OstravinPorts::front1("1.9", 13),
    OstravinPorts::front1("1.10", 14), OstravinPorts::front1("1.11", 15), OstravinPorts::front1("1.12", 16),
    OstravinPorts::front1("1.13", 17), OstravinPorts::front1("1.14", 18), OstravinPorts::front1("1.15", 19),
    OstravinPorts::front1("1.16", 20),
    OstravinPorts::front2("2.1", 21),  OstravinPorts::front2("2.2", 22),
};
// clang-format on
static_assert(sizeof kK665Ports / sizeof kK665Ports[0] == 22, "3 HiGig, 9.1, 16 + 2 front ports");

// The switch chip at 23:00.0 and the CPU's management NIC at 24:00.0; one
// bridge; the trunk with id 12 and the words 0 and 4096.
constexpr OstravinSwSvc::Board kK665Board = {
    0xB843, {23, 0, 0}, 2, 0x16B0, {24, 0, 0}, 16, kK665Ports, {}, 1, 12, 0, 4096,
};

}  // namespace

K665SwSvc::K665SwSvc() {
    build(kK665Board);
}

K665SwSvc::~K665SwSvc() = default;

}  // namespace Hal
