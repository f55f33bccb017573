/*
 * Shared helpers of the management interface service: address and record equality used by the
 * record searches, and counter deltas built from requestStats readings with subtraction that
 * handles wraparound.
 */
#include "svc/mgmtif/MgmtIfSvc.h"

#include <cstring>

namespace Hal {

bool sameAddr(const IpAddr& a, const IpAddr& b) {
    // Compares all 16 bytes plus the route domain.
    return std::memcmp(a.bytes(), b.bytes(), 16) == 0 && a.routeDomain() == b.routeDomain();
}

uint64_t MgmtIfSvc::diffUint64(uint64_t now, uint64_t then) {
    if (now >= then) {
        return now - then;
    }
    // When now < then, computes now - then modulo 2^64 as now + (~then + 1). For now 5 and then
    // 2^64-3, ~then is 2 and the result is 8.
    return now + 1 + ~then;
}

// baseline is taken by value; spare is never written.
void MgmtIfSvc::diffStats(std::string name, _mgmt_if_counter_stat baseline, _mgmt_if_counter_stat& out) {
    _mgmt_if_counter_stat fresh;
    // A failed read leaves nothing to subtract from: the baseline taken from
    // an unread record would publish counters near 2^64.
    if (requestStats(name, fresh) != 0) {
        return;
    }
    out.pkts_in = diffUint64(fresh.pkts_in, baseline.pkts_in);
    out.bytes_in = diffUint64(fresh.bytes_in, baseline.bytes_in);
    out.pkts_out = diffUint64(fresh.pkts_out, baseline.pkts_out);
    out.bytes_out = diffUint64(fresh.bytes_out, baseline.bytes_out);
    out.mcast_in = diffUint64(fresh.mcast_in, baseline.mcast_in);
    out.mcast_out = diffUint64(fresh.mcast_out, baseline.mcast_out);
    out.errors_in = diffUint64(fresh.errors_in, baseline.errors_in);
    out.errors_out = diffUint64(fresh.errors_out, baseline.errors_out);
    out.drops_in = diffUint64(fresh.drops_in, baseline.drops_in);
    out.drops_out = diffUint64(fresh.drops_out, baseline.drops_out);
    out.collisions = diffUint64(fresh.collisions, baseline.collisions);
}

// Writes nothing and reports success.
int MgmtIfSvc::requestStats(std::string& /*name*/, _mgmt_if_counter_stat& /*stats*/) {
    return 0;
}

MgmtIfSvc::~MgmtIfSvc() = default;

bool operator==(const MgmtIfSvc::MgmtIp& a, const MgmtIfSvc::MgmtIp& b) {
    return a.ifname == b.ifname && a.addr.to_string(0, 0) == b.addr.to_string(0, 0);
}

bool operator==(const MgmtIfSvc::MgmtRoute& a, const MgmtIfSvc::MgmtRoute& b) {
    return a.ifname == b.ifname && sameAddr(a.dest, b.dest) && a.prefixLen == b.prefixLen &&
           sameAddr(a.gateway, b.gateway) && sameAddr(a.prefsrc, b.prefsrc) && a.metric == b.metric;
}

}  // namespace Hal
