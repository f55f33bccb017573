#ifndef HAL_SVC_MGMTIF_MEDIAPOLL_H
#define HAL_SVC_MGMTIF_MEDIAPOLL_H

#include <cstddef>
#include <string>
#include <vector>

#include "svc/mgmtif/MgmtIfSvc.h"

namespace Hal {

class MgmtAddr;

// The media poll of the services that refresh only on every fourth call
// (the first after construction included), and the cache of what each
// interface last reported, against which the changed flags are set. No
// lock: its owner decides.
class MediaPoll {
public:
    // `entries` cache entries, each with an empty name at first, so the
    // first report of an interface is a change.
    explicit MediaPoll(std::size_t entries);

    // Counts one call; true on the calls that refresh.
    bool due();
    // Sets `status.changed` against cache entry `index` (name, auto-negotiation,
    // speed, duplex and link compared) and keeps a changed status. When the
    // "mgmt" port changed and has link, `routes` puts the management routes
    // back. False for an index out of range: the status is left changed.
    bool report(std::size_t index, MgmtIfSvc::MediaStatus& status, MgmtAddr& routes);
    // As report(), but only the link flag counts, unless `force`.
    bool reportLink(std::size_t index, MgmtIfSvc::MediaStatus& status, bool force);

    const MgmtIfSvc::MediaStatus& cached(std::size_t index) const { return m_cache.at(index); }

private:
    static void keep(MgmtIfSvc::MediaStatus& entry, const MgmtIfSvc::MediaStatus& status);

    int m_counter = 0;
    std::vector<MgmtIfSvc::MediaStatus> m_cache;
};

// Counters since a per-interface baseline taken by reset(), over the
// service's own raw counters (requestStats). A reading that failed changes
// nothing: neither the baseline nor the caller's record.
class CounterBaselines {
public:
    explicit CounterBaselines(std::size_t entries) : m_base(entries) {}

    // The result of requestStats; the baseline moves only on 0.
    int reset(MgmtIfSvc& svc, std::string& name, std::size_t index);
    // The counters since the baseline of `index` (diffStats).
    void since(MgmtIfSvc& svc, const std::string& name, std::size_t index, _mgmt_if_counter_stat& out);
    const _mgmt_if_counter_stat& baseline(std::size_t index) const { return m_base.at(index); }

private:
    std::vector<_mgmt_if_counter_stat> m_base;
};

}  // namespace Hal

#endif
