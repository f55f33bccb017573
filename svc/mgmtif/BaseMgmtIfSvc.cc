/*
 * Keeps a name-keyed table of owned media objects, each paired with a status cache index, and
 * answers media requests by looking the name up and forwarding to that object. Derived
 * constructors register interfaces through addIf and fill the admin name and port arrays. Apart
 * from getall, which also updates the cache it compares against, the methods only read those
 * tables.
 */
#include "svc/mgmtif/BaseMgmtIfSvc.h"

#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"

namespace Hal {

namespace {

char const kSite[] = "BaseMgmtIfSvc";
std::string const kKernelMgmtDevice = "eth0";

}  // namespace

BaseMgmtIfSvc::BaseMgmtIfSvc() = default;

// The service owns every media object registered through addIf, so each is deleted here.
BaseMgmtIfSvc::~BaseMgmtIfSvc() {
    for (auto& entry : mediaMap_) {
        delete entry.second;
    }
}

void BaseMgmtIfSvc::addIf(std::string const& name, MgmtIfMedia* media, int index) {
    auto found = mediaMap_.find(name);
    // Registering a name again deletes the media object it replaces, so the old one is not leaked.
    if (found != mediaMap_.end()) {
        delete found->second;
    }
    mediaMap_[name] = media;
    indexMap_[name] = index;
}

MgmtIfMedia& BaseMgmtIfSvc::media(char const* op, std::string const& name) const {
    auto found = mediaMap_.find(name);
    if (found == mediaMap_.end()) {
        throw BadParmSvcErr(std::string(op) + ": unknown interface: " + name);
    }
    return *found->second;
}

// Only the first strlen(prefix) characters are compared: with prefix "0.0", "0.0" and "0.0.1"
// match, but "0." does not.
bool BaseMgmtIfSvc::startsWith(std::string const& name, char const* prefix) {
    return name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void BaseMgmtIfSvc::unknownStatsName(std::string const& name) {
    throw BadParmSvcErr("getstats: unknown interface: " + name);
}

void BaseMgmtIfSvc::autoneg(std::string const& name) {
    media("autoneg", name).autoneg();
}

void BaseMgmtIfSvc::forcemedia(std::string const& name, SPEED speed, DUPLEX duplex) {
    media("forcemedia", name).forcemedia(speed, duplex);
}

void BaseMgmtIfSvc::getmedia(std::string const& name, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                             bool& link) {
    media("getmedia", name).getmedia(autoneg, speed, duplex, link);
}

// Unlike the other lookups, an unknown name yields PAUSE_UNKNOWN instead of throwing.
IfPause BaseMgmtIfSvc::getPause(std::string const& name) {
    auto found = mediaMap_.find(name);
    if (found == mediaMap_.end()) {
        return PAUSE_UNKNOWN;
    }
    return found->second->getPause();
}

// Nothing changes on this base class; the request is only logged.
void BaseMgmtIfSvc::enableIf(std::string const& /*name*/, int /*enable*/) {
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true)
        << "mgmt interface enable/disable not available for this platform" << std::endl;
}

void BaseMgmtIfSvc::getall(std::vector<MediaStatus>& out) {
    MediaStatus w;
    for (auto const& entry : mediaMap_) {
        bool autoneg = w.autoneg != 0;
        bool link = w.link != 0;
        entry.second->getmedia(autoneg, w.speed, w.duplex, link);
        w.autoneg = autoneg ? 1 : 0;
        w.link = link ? 1 : 0;
        w.ifname = entry.first;
        w.changed = 1;
        auto index = indexMap_.find(entry.first);
        // An interface with no index, or one outside 0 to kCacheSize-1, is always reported changed
        // and never cached.
        if (index != indexMap_.end() && index->second >= 0 && index->second < kCacheSize) {
            MediaStatus& c = mediaCache_[index->second];
            if (c.ifname == w.ifname && c.link == w.link && c.speed == w.speed && c.duplex == w.duplex &&
                c.autoneg == w.autoneg) {
                w.changed = 0;
            } else {
                c.ifname = w.ifname;
                c.link = w.link;
                c.speed = w.speed;
                c.duplex = w.duplex;
                c.autoneg = w.autoneg;
            }
        }
        out.push_back(w);
    }
}

void BaseMgmtIfSvc::getbpstats(int& /*port*/, _mgmt_if_counter_stat& /*stats*/) {}

// Entry 0 holds the local side's admin name. The SCCP side, entry 1, is given only when at least
// two interfaces are registered; otherwise BadParmSvcErr is thrown.
void BaseMgmtIfSvc::getMgmtAdminIfName(std::string& name, bool sccp) const {
    if (!sccp) {
        name = adminIfNames_[0];
        return;
    }
    if (mediaMap_.size() <= 1) {
        throw BadParmSvcErr("getMgmtAdminIfName: invalid argument for non SCCP side");
    }
    name = adminIfNames_[1];
}

// Same rule as getMgmtAdminIfName, applied to the admin port array.
void BaseMgmtIfSvc::getMgmtAdminPort(std::string& port, bool sccp) const {
    if (!sccp) {
        port = adminPorts_[0];
        return;
    }
    if (mediaMap_.size() <= 1) {
        throw BadParmSvcErr("getMgmtAdminPort: invalid argument for non SCCP side");
    }
    port = adminPorts_[1];
}

// Returns a reference to a file-scope constant, so the reference stays valid for the life of the
// program.
const std::string& BaseMgmtIfSvc::getKernelMgmtDeviceName() const {
    return kKernelMgmtDevice;
}

}  // namespace Hal
