/*
 * Describes the R651 CPLD to the shared Pendrax service: an extra table of status rows, listed
 * after the Pendrax rows, and a CpldFamily record that the R651 constructor hands to
 * PendraxPlatformSvc. Each row names a status bit and the level and text it is logged with. Its
 * last two fields name a register and mask the row depends on, with 0, 0 meaning none; every rail
 * row from 96 to 111 depends on mask 0x02 of register 4. The family keeps the Pendrax error texts,
 * version reader and version log source, so only the status layout differs.
 */
#include "svc/platform/R651PlatformSvc.h"

namespace Hal {

namespace {

const char kSrc[] = "platform/R651PlatformSvc";

// Short alias so each row fits on one line; every R651 row below is logged at notice level.
const LogLevel N = LOG_LVL_NOTICE;

// Besides the Pendrax rows. The rails of registers 12 and 13 count only with
// the DC-DC converter named in register 4.
const CpldStatusRow kRows[] = {
    {12, N, "CPLD indicates system fan error", 0, 0},
    {20, N, "LUMO reset caused by LCD", 0, 0},
    {27, N, "Host CPU subsystem reset by LUMO GPIO controller", 0, 0},
    {28, N, "Host CPU subsystem reset by LCD panel", 0, 0},
    {29, N, "Host CPU subsystem reset by on-board push button", 0, 0},
    {30, N, "Host CPU subsystem reset by reboot shell command", 0, 0},
    {34, N, "CPU temperature approaching its threshold (PROCHOT)", 1, 0x04},
    {74, N, "Host CPU subsystem power-off event caused by LCD", 0, 0},
    {75, N, "Host CPU subsystem power-off event caused by LUMO", 0, 0},
    {96, N, "DC power error with host clock generator 3.3V power supply", 4, 0x02},
    {97, N, "DC power error with Cavium 1V power supply", 4, 0x02},
    {98, N, "DC power error with host 1.2V power supply", 4, 0x02},
    {99, N, "DC power error with BCM5695 power supply", 4, 0x02},
    {100, N, "DC power error with host 1.5V power supply", 4, 0x02},
    {101, N, "DC power error with host memory DDR power supply", 4, 0x02},
    {102, N, "DC power error with host CPU core power supply", 4, 0x02},
    {103, N, "DC power error with one of the power supplies", 4, 0x02},
    {104, N, "DC power error with DDR VTT termination power supply", 4, 0x02},
    {105, N, "DC power error with host 5V power supply", 4, 0x02},
    {106, N, "DC power error with host 3.3V power supply", 4, 0x02},
    {107, N, "DC power error with host 2.5V power supply", 4, 0x02},
    {108, N, "DC power error with host 1.0V power supply", 4, 0x02},
    {109, N, "DC power error with QBRXe PLL 1.2V power supply", 4, 0x02},
    {110, N, "DC power error with QBRXe PLL 1.0V power supply", 4, 0x02},
    {111, N, "DC power error with host FSB power supply", 4, 0x02},
};

// The count is taken from the array, so adding a row keeps the table's size right.
const CpldStatusRows kTable = {kRows, sizeof kRows / sizeof kRows[0]};

}  // namespace

// Register 10 is written back as read here, although its Pendrax rows are
// logged; registers 14 and 15 are read and dumped but not written.
const CpldFamily kR651Cpld = {
    "R651PlatformSvc",
    kSrc,
    0x71,
    0x20,
    {&kPendraxRows, &kTable},
    16,
    14,
    {0x00, 0xD7, 0x1F, 0x7F, 0x07, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0xFF, 0xFF},
    nullptr,
    false,
    "Pendrax-II CPLD read failed : ",
    "Pendrax-II CPLD write failed : ",
    readCpldVersion<PendraxCpldInfo>,
    "Pendrax CPLD version read failed : ",
    "platform/PendraxPlatformSvc",
};

// Passes the R651 family to the Pendrax base, which does all the work. The defaults are the
// process's cluster device and netlink socket.
R651PlatformSvc::R651PlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : PendraxPlatformSvc(kR651Cpld, chassis, net) {}

R651PlatformSvc::~R651PlatformSvc() = default;

}  // namespace Hal
