/*
 * Reports the bladed chassis's management interfaces: first "mgmt" and "mgmt_bp" through their
 * media objects, then one backplane link per further slot, read from summary words fetched through
 * the "mgmt" media. getall refreshes only when its MediaPoll is due. The poll sets each entry's
 * changed flag against a cache in which entries 0 and 1 hold the named interfaces and entries 8
 * onward hold the links. Failed link reads are counted across calls, so a brief outage leaves the
 * links as last reported.
 */
#include "svc/mgmtif/ChassisMgmtIfSvc.h"

#include <ostream>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/net/ProcNetDev.h"

namespace Hal {

DevMutex ChassisMgmtIfImpl::lock_("ChassisMgmtIfImpl");

namespace {

char const kSite[] = "mgmtif/ChassisMgmtIfSvc";
std::string const kKernelMgmtDevice = "mgmt";
// Entries 8 to 14 are for backplane links. kMaxSlots of 8 gives at most seven links, so entry 14
// is the last one used.
std::size_t const kCacheEntries = 15;
std::size_t const kFirstBpEntry = 8;
// Failed link-summary reads in a row before the links are reported down.
int32_t const kBpFailureLimit = 6;
// What the words hold when the speed and duplex summaries cannot be read.
uint64_t const kDefaultSpeeds = 0xAA;
uint64_t const kDefaultDuplexes = 3;

LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

}  // namespace

ChassisMgmtIfImpl::ChassisMgmtIfImpl(int slots)
    : m_procNetDev(&ProcNetDevSingleton::Instance()),
      m_poll(kCacheEntries),
      m_slots(static_cast<uint8_t>(slots)) {
    // Backplane link i uses cache entry 8 + i: no more than seven of them.
    if (slots < 1 || slots > kMaxSlots) {
        throw BadParmSvcErr("ChassisMgmtIfImpl: slots out of range: " + std::to_string(slots));
    }
    m_media["mgmt"].reset(new MgmtIfMedia(std::string("eth0")));
    m_media["mgmt_bp"].reset(new MgmtIfMedia(std::string("mgmt_bp")));
    m_index["mgmt"] = 0;
    m_index["mgmt_bp"] = 1;
    adminPorts_[0] = "eth0";
    adminIfNames_[0] = "mgmt";
}

ChassisMgmtIfImpl::~ChassisMgmtIfImpl() = default;

MgmtIfMedia& ChassisMgmtIfImpl::find(const char* op, const std::string& name) const {
    auto it = m_media.find(name);
    if (it == m_media.end()) {
        throw BadParmSvcErr(std::string(op) + ": unknown interface: " + name);
    }
    return *it->second;
}

void ChassisMgmtIfImpl::autoneg(const std::string& name) {
    find("autoneg", name).autoneg();
}

void ChassisMgmtIfImpl::forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) {
    find("forcemedia", name).forcemedia(speed, duplex);
}

void ChassisMgmtIfImpl::getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                                 bool& link) {
    find("getmedia", name).getmedia(autoneg, speed, duplex, link);
}

void ChassisMgmtIfImpl::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    if (name != "mgmt") {
        throw BadParmSvcErr("getstats: unknown interface: " + name);
    }
    m_procNetDev->getDevStats("eth0", &stats);
}

void ChassisMgmtIfImpl::resetstats(std::string& /*name*/) {}

void ChassisMgmtIfImpl::getbpstats(int& port, _mgmt_if_counter_stat& stats) {
    auto it = m_media.find("mgmt_bp");
    if (it == m_media.end()) {
        throw BadParmSvcErr("getbpstats: unknown interface: mgmt_bp");
    }
    it->second->getbpstats(port, stats);
}

const std::string& ChassisMgmtIfImpl::getKernelMgmtDeviceName() const {
    return kKernelMgmtDevice;
}

void ChassisMgmtIfImpl::updateMedia(int port, unsigned long long speeds, unsigned long long duplexes,
                                    MediaStatus& status) {
    // Each port takes two bits of `speeds` and one bit of `duplexes`. For port 1 with speeds 0x4,
    // (0x4 >> 2) & 3 is 1, giving SPEED_100. With duplexes 0x2, (0x2 >> 1) & 1 is 1, giving full
    // duplex. Codes 0 and 3 both fall to SPEED_10.
    switch ((speeds >> (2 * port)) & 3) {
        case 2:
            status.speed = SPEED_1000;
            break;
        case 1:
            status.speed = SPEED_100;
            break;
        default:
            status.speed = SPEED_10;
            break;
    }
    status.duplex = ((duplexes >> port) & 1) != 0 ? DUPLEX_FULL : DUPLEX_HALF;
}

void ChassisMgmtIfImpl::getall(std::vector<MediaStatus>& out) {
    // Three calls in four return without appending anything.
    if (!m_poll.due()) {
        return;
    }
    // The map orders names, so "mgmt" comes before "mgmt_bp", and m_media.begin() below is the
    // "mgmt" media.
    for (const auto& entry : m_media) {
        MediaStatus st;
        st.ifname = entry.first;
        bool autoneg = false;
        bool link = false;
        entry.second->getmedia(autoneg, st.speed, st.duplex, link);
        st.autoneg = autoneg ? 1 : 0;
        st.link = link ? 1 : 0;
        m_poll.report(static_cast<std::size_t>(m_index[entry.first]), st, *this);
        out.push_back(st);
    }

    uint64_t links = 0;
    uint64_t speeds = kDefaultSpeeds;
    uint64_t duplexes = kDefaultDuplexes;
    MgmtIfMedia& first = *m_media.begin()->second;
    try {
        std::string dev = "eth2";
        // A good link read clears the failure count and the recheck flag, so a later outage counts
        // from zero. A failed media read is only logged; the link bits already read are still
        // reported.
        first.getbplnks(dev, links);
        m_bpFailures = 0;
        m_recheck = false;
        if (links != 0) {
            try {
                std::string bp = "eth2";
                first.getbpmedia(bp, speeds, duplexes);
            } catch (const DevErr& e) {
                LogDev::Ostream os;
                at(os, LOG_LVL_DEBUG, __LINE__) << "getbpmedia read failure : " << e.what() << std::endl;
            }
        }
    } catch (const DevErr& e) {
        // The first five failures in a row return before any backplane link is reported, and
        // m_firstPoll stays set. The sixth failure reports every link down and restarts the count.
        // Only the first such timeout after a good read is logged at info level.
        if (++m_bpFailures < kBpFailureLimit) {
            LogDev::Ostream os;
            at(os, LOG_LVL_DEBUG, __LINE__) << "getbplnks read failure : " << e.what() << std::endl;
            return;
        }
        links = 0;
        m_bpFailures = 0;
        LogDev::Ostream os;
        if (!m_recheck) {
            at(os, LOG_LVL_INFO, __LINE__)
                << "getbplnks MII returns: " << e.what() << " - it will check again." << std::endl;
            m_recheck = true;
        } else {
            at(os, LOG_LVL_DEBUG, __LINE__)
                << "getbplnks MII returns: " << e.what() << " recheck late." << std::endl;
        }
    }

    // There are slots minus one links. With 4 slots, bits 0 to 2 of `links` become "mgmt_bp1" to
    // "mgmt_bp3" in cache entries 8 to 10. Speed and duplex are filled in only for a link that is
    // up.
    for (int i = 0; i + 1 < m_slots; ++i) {
        MediaStatus st;
        st.ifname = "mgmt_bp" + std::to_string(i + 1);
        st.link = ((links >> i) & 1) != 0 ? 1 : 0;
        if (st.link != 0) {
            updateMedia(i, speeds, duplexes, st);
        }
        // On the first poll that gets this far, each link is forced out as changed and cached.
        // After that, only a change of the link bit counts.
        m_poll.reportLink(kFirstBpEntry + static_cast<std::size_t>(i), st, m_firstPoll != 0);
        out.push_back(st);
    }
    m_firstPoll = 0;
}

}  // namespace Hal
