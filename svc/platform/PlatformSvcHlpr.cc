// The MAC address rules shared by every platform service. They call each other
// through the virtual table, so a platform that overrides getBaseMac,
// currentMacOffset or nextAvailMac changes every rule built on them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/LogDev.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

namespace {

const std::size_t kMacLen = 6;

const char kMgmtIfName[] = "mgmt";

bool ownedByPmx(Intfc const& ifc) {
    return ifc.owner == Intfc::OWNER_PMX;
}

}  // namespace

// Reads the first six bytes as a big-endian 48-bit number, adds index, and wraps within 48 bits.
// Bytes past the sixth are copied from base unchanged. For example, 00:11:22:33:44:FF with index 2
// gives 00:11:22:33:45:01.
void PlatformSvc::indexedMac(std::vector<uint8_t>& base, uint16_t index, std::vector<uint8_t>& out) {
    out.clear();
    // out is cleared first, so a base shorter than six bytes yields an empty address.
    if (base.size() < kMacLen) {
        return;
    }
    out = base;
    if (index == 0) {
        return;
    }
    uint64_t value = 0;
    for (std::size_t i = 0; i < kMacLen; ++i) {
        value = (value << 8) | out[i];
    }
    value = (value + index) & ((uint64_t(1) << 48) - 1);
    for (std::size_t i = kMacLen; i-- > 0;) {
        out[i] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

void PlatformSvc::assignZeroMac(std::vector<uint8_t>& mac) {
    // An empty vector becomes six zero bytes. Bytes already present are kept, and a longer vector
    // is cut to six.
    mac.resize(kMacLen, 0);
}

void PlatformSvc::assignMgmtBasedMac(std::vector<uint8_t>& mac) {
    std::vector<uint8_t> base;
    getBaseMac(base);
    mac.clear();
    // A base shorter than six bytes has no sixth byte to step: no address, as
    // the other rules answer for it.
    if (base.size() < kMacLen) {
        return;
    }
    mac = base;
    // Only the last byte is incremented and no carry is made, so ...:FF becomes ...:00.
    mac[kMacLen - 1] = static_cast<uint8_t>(mac[kMacLen - 1] + 1);
}

void PlatformSvc::assignChassisBasedMac(std::vector<uint8_t>& mac) {
    std::vector<uint8_t> base;
    getBaseMac(base);
    uint16_t offset = currentMacOffset();
    indexedMac(base, offset, mac);
    if (!mac.empty()) {
        // The offset advances only when an address was produced; 65535 wraps to 0.
        currentMacOffset(static_cast<uint16_t>(offset + 1));
    }
}

void PlatformSvc::assignDynamicMac(Intfc& ifc, std::string& adminIfName, std::vector<uint8_t>& mac) {
    nextAvailMac(ifc.name, adminIfName, mac);
    if (mac.empty()) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, "platform/PlatformSvcHlpr", __LINE__, true)
            << "No available mac for interface (" << ifc.name << ") sending 0.0.0.0.0.0 for PMX to determine"
            << std::endl;
    }
}

void PlatformSvc::assignPmxBasedMac(uint16_t slot, uint16_t logicPort, std::vector<uint8_t>& mac) {
    std::vector<uint8_t> pmxBase = {0x02, 0x01, 0x23, 0x45, 0x00, 0x00};
    // Slot 0 is treated as slot 1. For example, slot 2 and port 3 give index 258, which is
    // 02:01:23:45:01:02.
    uint16_t s = slot == 0 ? 1 : slot;
    uint16_t index = static_cast<uint16_t>((s - 1) * 256 + (logicPort - 1));
    assignZeroMac(mac);
    indexedMac(pmxBase, index, mac);
}

void PlatformSvc::assignLumoBasedMac(Intfc& ifc, uint16_t slot, uint16_t logicPort,
                                     std::vector<uint8_t>& mac) {
    // PMX ownership is tested before the name, so a PMX-owned "mgmt" gets a PMX-based address.
    if (ownedByPmx(ifc)) {
        assignPmxBasedMac(slot, logicPort, mac);
    } else if (ifc.name == kMgmtIfName) {
        assignMgmtBasedMac(mac);
    } else {
        assignChassisBasedMac(mac);
    }
}

void PlatformSvc::assignSaskelBasedMac(Intfc& ifc, uint16_t slot, uint16_t logicPort,
                                       std::vector<uint8_t>& mac) {
    if (ownedByPmx(ifc)) {
        assignPmxBasedMac(slot, logicPort, mac);
    } else if (ifc.name == kMgmtIfName) {
        assignMgmtBasedMac(mac);
    } else if (ifc.hidden == 0) {
        assignChassisBasedMac(mac);
    } else {
        // A non-PMX, non-mgmt interface whose hidden field is non-zero gets six zero bytes when it
        // arrives empty, instead of a chassis address.
        assignZeroMac(mac);
    }
}

void PlatformSvc::assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& /*adminIfName*/,
                               std::vector<uint8_t>& mac) {
    if (ownedByPmx(ifc)) {
        assignPmxBasedMac(slot, logicPort, mac);
    } else {
        // adminIfName is ignored here, and the dynamic pool is never consulted.
        assignChassisBasedMac(mac);
    }
}

}  // namespace Hal
