/*
 * Describes the M637 CPLD to the shared I2C CPLD service. It holds a table of status bits, each
 * with the log level and text for its line, and the family record that the service uses to read,
 * clear and version the CPLD. The service class adds nothing beyond handing kM637Cpld to
 * I2cCpldPlatformSvc.
 */
#include "svc/platform/M637PlatformSvc.h"

namespace Hal {

namespace {

// These short names keep each table row on one line.
const LogLevel N = LOG_LVL_NOTICE;
const LogLevel W = LOG_LVL_WARNING;

// The first number of a row counts bits across the status block, register first. Bit 19 is
// register 2, bit 3 (19 / 8 = 2, 19 % 8 = 3), and bit 88 is register 11. The warning-level rows
// cover the watchdog, thermal, converter and fan causes. Every row here has zero in its last two
// fields.
const CpldStatusRow kRows[] = {
    {8, N, "CPLD indicates prior LUMO reset", 0, 0},
    {9, N, "CPLD indicates prior Host CPU subsystem reset", 0, 0},
    {10, N, "CPLD indicates prior System error", 0, 0},
    {12, N, "CPLD indicates prior System fan error", 0, 0},
    {14, N, "CPLD indicates prior Host CPU subsystem power-off", 0, 0},
    {15, N, "CPLD indicates prior power-up or standby power well fault", 0, 0},
    {16, N, "LUMO reset caused by other sources (standby power loss, JTAG or pushbutton reset)", 0, 0},
    {17, N, "LUMO reset caused by LUMO subsystem", 0, 0},
    {18, N, "LUMO reset caused by Host CPU subsystem", 0, 0},
    {19, W, "LUMO reset caused by an *** LUMO watchdog timeout ***", 0, 0},
    {20, N, "LUMO reset caused by LCD", 0, 0},
    {24, N, "Host CPU subsystem reset - PCI reset asserted", 0, 0},
    {25, N, "Host CPU subsystem reset caused by a Southbridge system reset", 0, 0},
    {26, N, "Host CPU subsystem reset caused by LUMO CPU", 0, 0},
    {27, N, "Host CPU subsystem reset caused by main power well fault", 0, 0},
    {28, W, "Host CPU subsystem reset caused by *** Super I/O watchdog timeout ***", 0, 0},
    {29, N, "Host CPU sybsystem reset caused by LCD", 0, 0},
    {31, N, "Host CPU subsystem reset caused by main pushbutton", 0, 0},
    {32, W, "System error caused by Host CPU(s) indicating thermal trip event", 0, 0},
    {33, W, "System error caused by DC-DC converter power output suspect", 0, 0},
    {72, N, "Host CPU subsystem power-off event caused by LCD", 0, 0},
    {73, N, "Host CPU subsystem power-off event caused by Host Super I/O", 0, 0},
    {74, N, "Host CPU subsystem power-off event caused by LUMO subsystem", 0, 0},
    // Logged but never cleared: register 11 lies outside the clear image.
    {88, W, "Fan tray hot swap failure found", 0, 0},
};

// The row count, 24 here, is taken with sizeof, so rows added to kRows are counted without further
// changes.
const CpldStatusRows kTable = {kRows, sizeof kRows / sizeof kRows[0]};

}  // namespace

const CpldFamily kM637Cpld = {
    "M637PlatformSvc",
    "platform/M637PlatformSvc",
    0x70,
    0x08,
    {&kTable, nullptr},
    16,
    10,
    {0x00, 0xD7, 0x1F, 0xBF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07},
    "CPLD mezzanine slot0 power not good",
    true,
    "CPLD read/write failed : ",
    "CPLD read/write failed : ",
    readCpldVersion<KivranoCpldInfo>,
    "M637 CPLD version read failed : ",
    "platform/M637PlatformSvc",
};

M637PlatformSvc::M637PlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : I2cCpldPlatformSvc(kM637Cpld, chassis, net) {}

M637PlatformSvc::~M637PlatformSvc() = default;

}  // namespace Hal
