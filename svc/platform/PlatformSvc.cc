/*
 * Supplies the base platform service's defaults: almost every member returns zero, false or an
 * empty output, or does nothing. getBaseMac is derived from the pure getMacInfo, probeBits reads
 * the platform probe bits, and getHypervisorFenkState returns 1. Because the MAC rules call these
 * members virtually, these defaults decide what those rules produce on a platform that does not
 * override them.
 */
#include "svc/platform/PlatformSvc.h"

#include <cstdint>

#include "core/hal_pfm.h"

namespace Hal {

PlatformSvc::~PlatformSvc() = default;

bool PlatformSvc::isChassisController() {
    return false;
}

void PlatformSvc::setChassisController(bool /*isController*/) {}

uint16_t PlatformSvc::getChassisPrimary() {
    return 0;
}

void PlatformSvc::setChassisPrimary(uint16_t /*slot*/) {}

uint16_t PlatformSvc::getChassisSlotId() {
    return 0;
}

uint16_t PlatformSvc::getChassisTotalSlots() {
    return 0;
}

void PlatformSvc::getChassisId(std::string& out) {
    // Clears the string, whereas getSystemSerialId and getMainboardId leave the caller's contents
    // untouched.
    out.clear();
}

void PlatformSvc::getSystemSerialId(std::string& /*out*/) {}

void PlatformSvc::getMainboardId(std::string& /*out*/) {}

bool PlatformSvc::getAliveSlots(std::vector<uint16_t>& out) {
    out.clear();
    return false;
}

void PlatformSvc::getSlotStatus(std::vector<SlotStatus>& out) {
    out.clear();
}

void PlatformSvc::getDisabledSlots(std::vector<uint16_t>& out) {
    out.clear();
}

void PlatformSvc::cacheSlotStatus(uint32_t /*slot*/, bool /*up*/) {}

void PlatformSvc::getChassisCpldInfo(ChassisCpldInfo& /*out*/) {}

void PlatformSvc::getTKVCpldInfo(TKVCpldInfo& /*out*/) {}

void PlatformSvc::getLopCpldInfo(std::vector<LopCpldStat>& /*out*/) {}

bool PlatformSvc::clearCpldCounters() {
    return false;
}

void PlatformSvc::processPlatformAlert(const std::vector<uint8_t>& /*packet*/) {}

void PlatformSvc::overtempShutdown() {}

void PlatformSvc::logStartupInfo() {}

// Leaves out exactly as the caller passed it.
void PlatformSvc::getBiosRev(std::string& /*out*/) {}

void PlatformSvc::addAvailMac(std::string& /*ifName*/, std::vector<uint8_t>& /*mac*/) {}

void PlatformSvc::nextAvailMac(const std::string& /*ifName*/, std::string& /*adminIfName*/,
                               std::vector<uint8_t>& out) {
    // An empty result is what assignDynamicMac treats as having no address.
    out.clear();
}

void PlatformSvc::findIfMac(std::string& /*ifName*/, std::vector<uint8_t>& out) {
    out.clear();
}

void PlatformSvc::setBaseMac(std::vector<uint8_t>& /*mac*/) {}

void PlatformSvc::getBaseMac(std::vector<uint8_t>& out) {
    MacInfo info;
    // Goes through the pure getMacInfo, so every concrete platform supplies the base address that
    // all the MAC rules start from.
    getMacInfo(info);
    out = info.baseMac;
}

uint16_t PlatformSvc::initMacOffset() {
    return 0;
}

void PlatformSvc::initMacOffset(uint16_t /*index*/) {}

// With this default and the setter below discarding its value, assignChassisBasedMac uses offset 0
// every time and so returns the base address itself.
uint16_t PlatformSvc::currentMacOffset() {
    return 0;
}

void PlatformSvc::currentMacOffset(uint16_t /*index*/) {}

uint32_t PlatformSvc::probeBits() {
    // The setter below discards its argument, so setting the bits never changes what this returns.
    return pfmGetProbeBits();
}

void PlatformSvc::probeBits(uint32_t /*bits*/) {}

uint32_t PlatformSvc::getChassisBackplaneSpeed() {
    return 0;
}

uint32_t PlatformSvc::get8111Addr() {
    return 0;
}

uint16_t PlatformSvc::getTrqModId() {
    return 0;
}

uint16_t PlatformSvc::getTrqEgressModId() {
    return 0;
}

uint16_t PlatformSvc::getVirtualId() {
    return 0;
}

uint16_t PlatformSvc::getBasePmxPU() {
    return 0;
}

int PlatformSvc::readCpld(std::vector<uint8_t>& out, uint32_t /*address*/, int /*count*/) {
    out.clear();
    return 0;
}

int PlatformSvc::writeCpld(const std::vector<uint8_t>& /*data*/, uint32_t /*address*/) {
    return 0;
}

void PlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& /*out*/) {}

void PlatformSvc::setHigigMirror(const std::string& /*ifName*/, bool /*enable*/) {}

bool PlatformSvc::getHypervisorAdminNetwork(HypervisorAdminNetwork& /*out*/) {
    return false;
}

bool PlatformSvc::refreshCfg() {
    return false;
}

uint8_t PlatformSvc::getHypervisorFenkState() {
    // The only default here that is not zero or false.
    return 1;
}

uint16_t PlatformSvc::getBiosBuild() {
    // logBiosInfo compares counters against this value, so with the default of 0 every counter
    // with a non-zero minimum build is skipped.
    return 0;
}

}  // namespace Hal
