/*
 * Drives the media of one management NIC through an owned MiiNicDev. Every call goes through
 * dev(), which turns a null device into BadParmSvcErr, and speed and duplex codes are
 * range-checked against SPEED_1000 and DUPLEX_FULL in both directions. MockMgmtIfMedia builds the
 * base with a null device and overrides the media calls with two stored values. The backplane
 * calls it does not override still reach dev() and throw.
 */
#include "svc/mgmtif/MgmtIfMedia.h"

#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/net/MiiNicDev.h"

namespace Hal {

namespace {

char const kSite[] = "MgmtIfMedia";

}  // namespace

MgmtIfMedia::MgmtIfMedia(std::string const& name) : m_dev(new MiiNicDev(name)) {}

MgmtIfMedia::MgmtIfMedia(MiiNicDev* dev) : m_dev(dev) {}

// The device is owned here; deleting null does nothing.
MgmtIfMedia::~MgmtIfMedia() {
    delete m_dev;
}

MiiNicDev& MgmtIfMedia::dev() {
    if (m_dev == nullptr) {
        throw BadParmSvcErr("MiiNicDev not initialized");
    }
    return *m_dev;
}

void MgmtIfMedia::autoneg() {
    dev().autoneg_ethtool();
}

void MgmtIfMedia::forcemedia(SPEED speed, DUPLEX duplex) {
    // Fetched first, so a missing device is reported before any bad code.
    MiiNicDev& d = dev();
    if (speed > SPEED_1000) {
        throw BadParmSvcErr("Set Mgmt Media : illegal speed");
    }
    if (duplex > DUPLEX_FULL) {
        throw BadParmSvcErr("Set Mgmt Media : illegal duplex");
    }
    d.forceSpeed_ethtool(speed, duplex);
}

void MgmtIfMedia::getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) {
    unsigned s = 0;
    unsigned d = 0;
    dev().getmedia_ethtool(autoneg, s, d, link);
    if (s > SPEED_1000) {
        throw BadParmSvcErr("Get Mgmt Media : illegal speed");
    }
    speed = static_cast<SPEED>(s);
    // If this check throws, speed has already been written.
    if (d > DUPLEX_FULL) {
        throw BadParmSvcErr("Get Mgmt Media : illegal duplex");
    }
    duplex = static_cast<DUPLEX>(d);
}

int MgmtIfMedia::getbplnks(std::string& name, uint64_t& links) {
    dev().getbplnks(name, links);
    return 0;
}

int MgmtIfMedia::getbpmedia(std::string& name, uint64_t& speeds, uint64_t& duplexes) {
    dev().getbpmedia(name, speeds, duplexes);
    return 0;
}

int MgmtIfMedia::getbpstats(int& port, _mgmt_if_counter_stat& stats) {
    dev().getbpstats(port, stats);
    return 0;
}

void MgmtIfMedia::enableIf(int /*enable*/) {
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true)
        << "mgmt interface enable/disable not available for this platform" << std::endl;
}

IfPause MgmtIfMedia::getPause() {
    MiiNicDev& d = dev();
    try {
        // Only MiiNicCmdErr becomes PAUSE_UNKNOWN; other errors, including the missing-device
        // error from dev(), propagate.
        return static_cast<IfPause>(d.getPause());
    } catch (MiiNicCmdErr const&) {
        return PAUSE_UNKNOWN;
    }
}

MockMgmtIfMedia::MockMgmtIfMedia(std::string const& /*name*/)
    : MgmtIfMedia(static_cast<MiiNicDev*>(nullptr)) {}

MockMgmtIfMedia::~MockMgmtIfMedia() = default;

void MockMgmtIfMedia::autoneg() {}

void MockMgmtIfMedia::forcemedia(SPEED speed, DUPLEX duplex) {
    m_speed = speed;
    m_duplex = duplex;
}

void MockMgmtIfMedia::getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) {
    autoneg = true;
    speed = m_speed;
    duplex = m_duplex;
    link = true;
}

void MockMgmtIfMedia::enableIf(int /*enable*/) {}

IfPause MockMgmtIfMedia::getPause() {
    return PAUSE_UNKNOWN;
}

}  // namespace Hal
