/*
 * Adds three things to the Saskel service: MAC offsets kept in memory from 0, an auxiliary limit
 * of 16, and a BIOS counter walk over its own CMOS device under its own mutex.
 */
#include "svc/platform/OstravinPlatformSvc.h"

namespace Hal {

OstravinPlatformSvc::OstravinPlatformSvc(MkLopCmdDev<1040>& lop, SaskelSeepromDev& seeprom,
                                         LopCpldHlprs& cpld)
    : SaskelPlatformSvc(lop, seeprom, cpld),
      cmosDev(new CMOSDev()),
      svcMutex(new DevMutex("OstravinPlatformSvc")) {}

// The mutex is released before the CMOS device, which is the same order that member destruction
// would give.
OstravinPlatformSvc::~OstravinPlatformSvc() {
    svcMutex.reset();
    cmosDev.reset();
}

uint16_t OstravinPlatformSvc::initMacOffset() {
    return initMacOff;
}

void OstravinPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t OstravinPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void OstravinPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

void OstravinPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    SaskelPlatformSvc::getPlatformLimit(out);
    out.auxLimit = 16;
}

void OstravinPlatformSvc::logBiosInfo() {
    walkApplianceBiosCounters(*cmosDev, *svcMutex);
}

}  // namespace Hal
