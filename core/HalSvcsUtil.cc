/*
 * Answers recurring questions about the registry's services: attribute flags through the
 * platform-attribute service, core counts from the platform's die map, lookups in the switch
 * model, and slot-qualified interface and NIC names built from the chassis slot. The attribute and
 * name helpers fetch their services from HalSvcs on each call, so the first call creates them. The
 * find helpers copy the matched entry into the caller's object. Only findVTrunkMbr and findIntfc
 * catch service errors, log them and report not found; the others let them reach the caller.
 */
#include "core/HalSvcsUtil.h"

#include <map>

#include "core/HalSvcs.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sw/SwSvc.h"

namespace {

// Hands the whole attribute list and the name to isAttrSet, which decides both presence and value.
bool attrSet(char const* name) {
    Hal::PlatformAttrSvc& attrs = HalSvcs::platformattrsvc();
    return attrs.isAttrSet(attrs.attrList(), name);
}

// Blades publish names under their slot number; a single box (slot 0) does
// not.
uint16_t chassisSlot() {
    return HalSvcs::platformsvc().getChassisSlotId();
}

}  // namespace

bool HalSvcsUtil::hasLop() {
    return attrSet("hasLop");
}
bool HalSvcsUtil::hasSccp() {
    return attrSet("hasSccp");
}
bool HalSvcsUtil::hasLumo() {
    return attrSet("hasLumo");
}

int HalSvcsUtil::countCores(Hal::PlatformSvc& pfm) {
    std::map<int, Hal::CpuDie> dies;
    // The map is a fresh local, so only entries the service puts in now are counted.
    pfm.getCpuDies(dies);
    int cores = 0;
    // Each die adds the length of its cpus list: two dies listing 4 and 6 give 10, and an empty
    // die map gives 0.
    for (auto const& die : dies) {
        cores += static_cast<int>(die.second.cpus.size());
    }
    return cores;
}

bool HalSvcsUtil::findVTrunk(Hal::SwSvc& sw, std::string const& name, Hal::VTrunk& out) {
    auto const& trunks = sw.vtrunkmap();
    // An exact key match: no slot prefix is added, unlike findIntfc.
    auto it = trunks.find(name);
    if (it == trunks.end()) {
        return false;
    }
    out = it->second;
    return true;
}

bool HalSvcsUtil::findIfBundle(Hal::SwSvc& sw, std::string const& name, Hal::IfBundle& out) {
    auto const& bundles = sw.ifbundlemap();
    auto it = bundles.find(name);
    if (it == bundles.end()) {
        return false;
    }
    out = it->second;
    return true;
}

bool HalSvcsUtil::findVTrunkMbr(Hal::SwSvc& sw, std::string const& name, Hal::VTrunkMbr& out) {
    try {
        for (auto const& trunk : sw.vtrunkmap()) {
            // Trunks go in map key order and members in list order, so when a member name repeats
            // the first one found wins.
            for (auto const& mbr : trunk.second.members) {
                if (mbr.name == name) {
                    out = mbr;
                    return true;
                }
            }
        }
    } catch (Hal::NoSuchSvcErr const&) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true) << "HAL SwSvc not supported" << std::endl;
    } catch (std::exception const& e) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true)
            << "HAL SwSvc (find vmbr) exception: " << e.what() << std::endl;
    }
    return false;
}

bool HalSvcsUtil::findIntfc(std::string const& name, Hal::Intfc& out) {
    try {
        for (auto const& sw : HalSvcs::swsvc().swmap()) {
            for (auto const& intfc : sw.second.intfcs) {
                // Compares the slot-qualified form, so on slot 2 an interface stored as "mgmt"
                // matches only "2/mgmt".
                if (addslot(intfc.second.name) == name) {
                    out = intfc.second;
                    return true;
                }
            }
        }
    } catch (Hal::NoSuchSvcErr const&) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true) << "HAL findIntfc SwSvc not supported" << std::endl;
    } catch (std::exception const& e) {
        Hal::LogDev::Ostream os;
        os(Hal::LOG_LVL_ERR, __FILE__, __LINE__, true) << "HAL SwSvc exception: " << e.what() << std::endl;
    }
    return false;
}

std::string HalSvcsUtil::addslot(std::string const& name) {
    uint16_t slot = chassisSlot();
    if (slot == 0) {
        return name;
    }
    return std::to_string(slot) + "/" + name;
}

std::string HalSvcsUtil::addnicslot(std::string const& name) {
    uint16_t slot = chassisSlot();
    // The test finds "nic" anywhere in the name, but substr(3) always drops the first three
    // characters: on slot 4, "nic0.3" becomes "nic4/0.3".
    if (slot == 0 || name.find("nic") == std::string::npos) {
        return name;
    }
    return "nic" + std::to_string(slot) + "/" + name.substr(3);
}

std::string HalSvcsUtil::getIfnamefromNicname(std::string const& name) {
    if (name.find("nic") == std::string::npos) {
        return std::string();
    }
    // A slot-qualified name keeps what follows its last slash ("nic4/0.3" gives "0.3"); otherwise
    // the first three characters are dropped ("nic0.3" gives "0.3").
    std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos) {
        return name.substr(slash + 1);
    }
    return name.substr(3);
}
