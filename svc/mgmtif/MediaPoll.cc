/*
 * Holds two helpers for media services. MediaPoll throttles refreshes with a call counter and
 * compares each new status with its cached copy. CounterBaselines keeps one counter record per
 * interface, so counts can be given since the last reset.
 */
#include "svc/mgmtif/MediaPoll.h"

#include "svc/mgmtif/MgmtAddr.h"

namespace Hal {

namespace {

// Polls refresh when the count modulo this comes round to 1.
const int kPollEvery = 4;

}  // namespace

MediaPoll::MediaPoll(std::size_t entries) : m_cache(entries) {}

// The counter runs 1, 2, 3, 0, so the first, fifth and ninth calls return true.
bool MediaPoll::due() {
    m_counter = (m_counter + 1) % kPollEvery;
    return m_counter == 1;
}

void MediaPoll::keep(MgmtIfSvc::MediaStatus& entry, const MgmtIfSvc::MediaStatus& status) {
    entry.ifname = status.ifname;
    entry.autoneg = status.autoneg;
    entry.speed = status.speed;
    entry.duplex = status.duplex;
    entry.link = status.link;
}

bool MediaPoll::report(std::size_t index, MgmtIfSvc::MediaStatus& status, MgmtAddr& routes) {
    status.changed = 1;
    if (index >= m_cache.size()) {
        return false;
    }
    MgmtIfSvc::MediaStatus& c = m_cache[index];
    if (c.ifname == status.ifname && c.autoneg == status.autoneg && c.speed == status.speed &&
        c.duplex == status.duplex && c.link == status.link) {
        status.changed = 0;
        return true;
    }
    keep(c, status);
    // Routes are put back only on a change, so a port that stays linked does not trigger this on
    // every poll.
    if (status.ifname == "mgmt" && status.link != 0) {
        routes.backupRoutes();
    }
    return true;
}

bool MediaPoll::reportLink(std::size_t index, MgmtIfSvc::MediaStatus& status, bool force) {
    status.changed = 1;
    if (index >= m_cache.size()) {
        return false;
    }
    MgmtIfSvc::MediaStatus& c = m_cache[index];
    if (!force && c.link == status.link) {
        status.changed = 0;
        return true;
    }
    keep(c, status);
    return true;
}

int CounterBaselines::reset(MgmtIfSvc& svc, std::string& name, std::size_t index) {
    // `now` is a copy, so m_base changes only when rc is 0. An index past the end throws
    // std::out_of_range from at().
    _mgmt_if_counter_stat now = m_base.at(index);
    int rc = svc.requestStats(name, now);
    if (rc == 0) {
        m_base[index] = now;
    }
    return rc;
}

void CounterBaselines::since(MgmtIfSvc& svc, const std::string& name, std::size_t index,
                             _mgmt_if_counter_stat& out) {
    svc.diffStats(name, m_base.at(index), out);
}

}  // namespace Hal
