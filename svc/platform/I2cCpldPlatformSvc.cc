/*
 * Implements the CPLD-based platform service shared by the families. The constructor opens the
 * CPLD at the family's mux address and channel and builds the status table. logStartupInfo reads
 * one register block, logs its set causes and the mezzanine and fan-tray checks, then writes back
 * the clear image. Slot and MAC come from the cluster device, with eth0 as fallback. Offsets are
 * stored state starting at 2, and the inventory lists the CPLD version, then the CPUs.
 */
#include "svc/platform/I2cCpldPlatformSvc.h"

#include <exception>
#include <sstream>

#include "core/LogDev.h"
#include "dev/sys/ClusterDev.h"
#include "dev/i2c/I2cCpld.h"
#include "dev/net/NetLnkSock.h"
#include "dev/pci/ProcInfo.h"
#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

namespace {

const char kBus[] = "/dev/i2c-0";
const char kEth0[] = "eth0";
const uint16_t kFirstPoolIndex = 2;
const uint16_t kFallbackLastPoolIndex = 63;
const uint16_t kMacOffset = 2;

// Register 10 holds two mezzanine power fields; 6 in a field means its power
// is not good.
const size_t kMezzReg = 10;
const uint8_t kMezzHighField = 0x38;
const uint8_t kMezzHighBad = 0x30;
const uint8_t kMezzLowField = 0x07;
const uint8_t kMezzLowBad = 0x06;
const size_t kFanTrayReg = 11;
const uint8_t kFanTrayInstalled = 0x02;

}  // namespace

I2cCpldPlatformSvc::I2cCpldPlatformSvc(const CpldFamily& f, ClusterDev& chassis, NetLnkSock& net)
    : family(f),
      netLnk(net),
      cluster(chassis),
      cpld(new I2cCpld(f.muxAddr, kBus, f.muxChannel)),
      initMacOff(kMacOffset),
      curMacOff(kMacOffset) {
    // Runs in the body, after family is bound, because the fill reads it.
    fillStatusBits(family, statusBits);
}

I2cCpldPlatformSvc::~I2cCpldPlatformSvc() = default;

uint16_t I2cCpldPlatformSvc::getChassisSlotId() {
    try {
        return cluster.getMySlot();
    } catch (ClusterDevNoSuchKeyErr&) {
        return 0;
    }
}

void I2cCpldPlatformSvc::logStartupInfo() {
    LogDev::Ostream os;
    try {
        std::vector<uint8_t> block;
        // Reads registers 0 to blockSize - 1. The block may come back shorter, and every check
        // below tests the size before indexing.
        cpld->read(block, 0, static_cast<int>(family.blockSize));
        walkStatusBits(statusBits, block, os);
        if (family.mezzLowSlotLine != nullptr && block.size() > kMezzReg) {
            // Example: register 10 = 0x36 gives 0x30 in the high field and 0x06 in the low field,
            // so both warnings are logged.
            if ((block[kMezzReg] & kMezzHighField) == kMezzHighBad) {
                os(LOG_LVL_WARNING, nullptr, 0, false) << "CPLD mezzanine slot1 power not good" << std::endl;
            }
            if ((block[kMezzReg] & kMezzLowField) == kMezzLowBad) {
                os(LOG_LVL_WARNING, nullptr, 0, false) << family.mezzLowSlotLine << std::endl;
            }
        }
        if (family.fanTrayCheck && block.size() > kFanTrayReg &&
            (block[kFanTrayReg] & kFanTrayInstalled) == 0) {
            os(LOG_LVL_WARNING, nullptr, 0, false) << "Fan tray is not installed properly" << std::endl;
        }
        // Written whether or not a cause was set: the image holds every
        // register of the block as read.
        cpld->write(clearImage(family, block), 0);
    } catch (std::exception& e) {
        // The family's text is followed by the exception's own message.
        os(LOG_LVL_ERR, family.source, __LINE__, true) << family.readErr << e.what() << std::endl;
    }
}

void I2cCpldPlatformSvc::getMacInfo(MacInfo& out) {
    try {
        out.baseMac = cluster.getBaseMac();
        uint16_t size = cluster.macPoolSize();
        out.firstPoolIndex = kFirstPoolIndex;
        out.lastPoolIndex = static_cast<uint16_t>(size - 1);  // a pool of 0 gives 65535
    } catch (ClusterDevNoSuchKeyErr&) {
        // eth0 is index 1 of the pool, the management interface's address.
        // Without eth0 there is no base address; the bounds stay.
        netLnk.getMac(kEth0, out.baseMac);
        if (out.baseMac.size() >= 6) {
            // Example: eth0 ending 0x11 gives a base ending 0x10, so pool index 1 lands back on
            // eth0. An ending of 0x00 wraps to 0xFF with no borrow into byte 4.
            out.baseMac[5] = static_cast<uint8_t>(out.baseMac[5] - 1);
        }
        out.firstPoolIndex = kFirstPoolIndex;
        out.lastPoolIndex = kFallbackLastPoolIndex;
    }
}

uint16_t I2cCpldPlatformSvc::initMacOffset() {
    return initMacOff;
}

void I2cCpldPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t I2cCpldPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void I2cCpldPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

void I2cCpldPlatformSvc::assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string&,
                                      std::vector<uint8_t>& mac) {
    assignLumoBasedMac(ifc, slot, logicPort, mac);
}

void I2cCpldPlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    HwVerInfo::Device dev;
    dev.name = "cpld";
    dev.kind = 4;
    dev.description = "Norv cpld";
    try {
        std::ostringstream text;
        // The family's own read, printed in hex without padding; for example, 10 prints as 0xa.
        text << "0x" << std::hex << static_cast<unsigned>(family.readVersion(*cpld));
        dev.attributes["version"] = text.str();
    } catch (std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, family.versionSrc, __LINE__, true) << family.versionErr << e.what() << std::endl;
        // The CPLD entry is still appended, so the inventory begins with it either way.
        dev.attributes["version"] = "unknown";
    }
    out.push_back(dev);
    ProcInfo::getCpuInfo(out);
}

void I2cCpldPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    // These match most server board rows.
    out.maxVlans = 4094;
    out.maxTrunks = 32;
    out.maxStaticL2s = 256;
    out.auxLimit = 8;
}

void I2cCpldPlatformSvc::getBiosRev(std::string& out) {
    // biosRev is the member cache, so it lives as long as the service.
    biosRevOnce(biosRev, out, false);
}

}  // namespace Hal
