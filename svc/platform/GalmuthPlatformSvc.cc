/*
 * Extends the Saskel service with a CMOS device and a mutex for logging the BIOS counters, stored
 * MAC offsets that start at 2, and the Saskel MAC rule for every interface.
 */
#include "svc/platform/GalmuthPlatformSvc.h"

#include "dev/net/NetLnkSock.h"

namespace Hal {

GalmuthPlatformSvc::GalmuthPlatformSvc(MkLopCmdDev<1040>& lop, SaskelSeepromDev& seeprom, LopCpldHlprs& cpld)
    : SaskelPlatformSvc(lop, seeprom, cpld), cmosDev(new CMOSDev()) {
    // Called only for its effect; the returned instance is discarded.
    NetLnkSock::instance();
    svcMutex.reset(new DevMutex("GalmuthPlatformSvc"));
}

GalmuthPlatformSvc::~GalmuthPlatformSvc() {
    // This is the same order the members' own destruction would take: the mutex goes before the
    // CMOS device.
    svcMutex.reset();
    cmosDev.reset();
}

uint16_t GalmuthPlatformSvc::initMacOffset() {
    return initMacOff;
}

void GalmuthPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t GalmuthPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void GalmuthPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

void GalmuthPlatformSvc::assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort,
                                      std::string& /*adminIfName*/, std::vector<uint8_t>& mac) {
    assignSaskelBasedMac(ifc, slot, logicPort, mac);
}

void GalmuthPlatformSvc::logBiosInfo() {
    // Both pointers are dereferenced here; the constructor is the only place that sets them.
    walkApplianceBiosCounters(*cmosDev, *svcMutex);
}

}  // namespace Hal
