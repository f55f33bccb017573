/*
 * Keeps a name-keyed pool of interface MAC addresses, filled once from the kernel's links when the
 * service is built. nextAvailMac hands each address out once and then marks it taken. The admin
 * interface is served from eth0's entry instead, which starts out taken so no other interface can
 * receive it. findIfMac reads any entry without changing it.
 */
#include "svc/platform/VirtPlatformSvc.h"

#include "core/LogDev.h"

namespace Hal {

namespace {

const char kSrc[] = "platform/VirtPlatformSvc";
const char kEth0[] = "eth0";

}  // namespace

// Each kernel link's name and address go through addAvailMac, so links with an empty name or
// address never enter the pool.
VirtPlatformSvc::VirtPlatformSvc(ClusterDev& chassis, NetLnkSock& net) : ServerPlatformSvc(chassis, net) {
    NetLnkSock::MacMap macs;
    net.getIfMacs(macs);
    for (auto& entry : macs) {
        std::string name = entry.first;
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "VirtPlatformSvc: adding " << name << " MAC" << std::endl;
        addAvailMac(name, entry.second);
    }
}

VirtPlatformSvc::~VirtPlatformSvc() = default;

void VirtPlatformSvc::addAvailMac(std::string& ifName, std::vector<uint8_t>& mac) {
    if (ifName.empty() || mac.empty()) {
        return;
    }
    auto it = pool.find(ifName);
    if (it != pool.end()) {
        it->second.mac = mac;
        return;
    }
    IfMac entry;
    entry.mac = mac;
    // eth0 starts out taken, so nextAvailMac gives it to no interface except through the admin
    // path.
    entry.available = ifName != kEth0;
    pool.emplace(ifName, entry);
}

void VirtPlatformSvc::nextAvailMac(const std::string& ifName, std::string& adminIfName,
                                   std::vector<uint8_t>& out) {
    out.clear();
    // The admin interface gets eth0's address whatever its own name is, and nothing is marked
    // taken.
    if (ifName == adminIfName) {
        findIfMac(kEth0, out);
        return;
    }
    auto it = pool.find(ifName);
    // A second request for the same name, or a name not in the pool, leaves `out` empty.
    if (it != pool.end() && it->second.available) {
        it->second.available = false;
        out = it->second.mac;
    }
}

void VirtPlatformSvc::assignIfcMac(Intfc& ifc, uint16_t /*slot*/, uint16_t /*logicPort*/,
                                   std::string& adminIfName, std::vector<uint8_t>& mac) {
    assignDynamicMac(ifc, adminIfName, mac);
}

void VirtPlatformSvc::findIfMac(const std::string& ifName, std::vector<uint8_t>& out) {
    out.clear();
    auto it = pool.find(ifName);
    if (it != pool.end()) {
        out = it->second.mac;
    }
}

}  // namespace Hal
