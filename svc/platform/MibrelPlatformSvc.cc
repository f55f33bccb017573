/*
 * Extends the chassis-blade service with BIOS recovery counters read from CMOS, a fixed MACSA
 * pool, MAC offsets held in memory and fixed platform limits. The constructor registers each
 * counter under its CMOS index. logStartupInfo runs the base start-up log first, then hands the
 * counters and the CMOS device to the shared logBiosInfo walk.
 */
#include "svc/platform/MibrelPlatformSvc.h"

#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

namespace {

struct CounterRow {
    unsigned char index;
    const char* name;
};

const CounterRow kCounters[] = {
    {0x55, "Post-OS recovery cycles: "},
    {0x58, "QBRX link bus width/speed recoveries: "},
    {0x5D, "XNL recoveries: "},
    {0x5E, "Nitrox recoveries: "},
    {0x5F, "Octeon recoveries: "},
    {0x60, "BIOS recovery error: "},
    {0x61, "Nitrox link bus width/speed recoveries: "},
    {0x62, "Octeon link bus width/speed recoveries: "},
    {0x63, "IDT switch link bus width/speed recoveries: "},
    {0x65, "Pre-OS recovery cycles: "},
};

const int kCmosIndexPort = 0x70;
const int kCmosDataPort = 0x71;
const uint16_t kMacsaPoolSize = 4096;

}  // namespace

MibrelPlatformSvc::MibrelPlatformSvc() : MibrelPlatformSvc(VoltraneDevices::process(), Hw::backend()) {}

// The service owns a CMOSDev on the given backend. The counter table is copied into biosCounters,
// keyed by CMOS index, with a minimum build of 0 for every counter.
MibrelPlatformSvc::MibrelPlatformSvc(VoltraneDevices const& devices, Hw::Backend& hw)
    : VoltranePlatformSvc(devices), cmos(new CMOSDev(hw)), initMacOff(0), curMacOff(0) {
    for (const CounterRow& row : kCounters) {
        BiosCounter c;
        c.minBiosBuild = 0;
        c.name = row.name;
        biosCounters[row.index] = c;
    }
}

MibrelPlatformSvc::~MibrelPlatformSvc() = default;

void MibrelPlatformSvc::logStartupInfo() {
    VoltranePlatformSvc::logStartupInfo();
    logBiosInfo(biosCounters, cmos, kCmosIndexPort, kCmosDataPort);
}

void MibrelPlatformSvc::getMacInfo(MacInfo& out) {
    // The base fills in the addresses first; only the MACSA pool size is then replaced, with 4096.
    VoltranePlatformSvc::getMacInfo(out);
    out.macsaPoolSize = kMacsaPoolSize;
}

// Both offsets live only in this object and start at 0.
uint16_t MibrelPlatformSvc::initMacOffset() {
    return initMacOff;
}

void MibrelPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t MibrelPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void MibrelPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

uint32_t MibrelPlatformSvc::get8111Addr() {
    return 0;
}

void MibrelPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    out.maxVlans = 4094;
    out.maxTrunks = 32;
    out.maxStaticL2s = 256;
    out.auxLimit = 16;
}

void MibrelPlatformSvc::getBiosRev(std::string& out) {
    smbiosRevOrUnavailable(out);
}

uint16_t MibrelPlatformSvc::getBiosBuild() {
    return smbiosRevDigits();
}

}  // namespace Hal
