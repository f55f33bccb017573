/*
 * Serves three fixed management interfaces: "0.0" is host NIC eth0 through MgmtIfMedia, and "mgmt"
 * and "4.0" go through LUMOMgmtIfMedia objects built on the LumoPortRpc client. Each operation
 * takes the class-wide lock_, looks up the exact name in m_media and forwards the call. Counters
 * come from the RPC for "mgmt" and "4.0" and from the kernel for "0.0"; m_baselines turns totals
 * into values since resetstats. m_failures decides when RPC failures and recoveries are logged. A
 * second pair of constructors builds a one-interface service around a media object the caller
 * supplies.
 */
#include "svc/mgmtif/TKVMgmtIfSvc.h"

#include <mutex>
#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/net/ProcNetDev.h"
#include "svc/mgmtif/LUMOMgmtIfMedia.h"

namespace Hal {

DevMutex TKVMgmtIfSvc::lock_("TKVMgmtIfSvc");

namespace {

char const kSite[] = "mgmtif/TKVMgmtIfSvc";
typedef std::lock_guard<DevMutex> Guard;
std::size_t const kIfs = 3;

}  // namespace

TKVMgmtIfSvc::TKVMgmtIfSvc() : TKVMgmtIfSvc(LumoPortRpc::client()) {}

TKVMgmtIfSvc::TKVMgmtIfSvc(LumoPortRpc& rpc)
    : m_rpc(rpc), m_procNetDev(&ProcNetDevSingleton::Instance()), m_baselines(kIfs), m_poll(kIfs) {
    // m_index gives "0.0" 0, "mgmt" 1 and "4.0" 2; the admin arrays below use the order mgmt, 4.0,
    // 0.0.
    m_media["0.0"].reset(new MgmtIfMedia(std::string("eth0")));
    m_index["0.0"] = 0;
    m_media["mgmt"].reset(new LUMOMgmtIfMedia("mgmt", this, rpc));
    m_index["mgmt"] = 1;
    m_media["4.0"].reset(new LUMOMgmtIfMedia("4.0", this, rpc));
    m_index["4.0"] = 2;
    const char* names[] = {"mgmt", "4.0", "0.0"};
    const char* ports[] = {"mgmt", "4.0", "eth0"};
    for (std::size_t i = 0; i < kIfs; ++i) {
        adminIfNames_[i] = names[i];
        adminPorts_[i] = ports[i];
    }
}

TKVMgmtIfSvc::TKVMgmtIfSvc(MgmtIfMedia* media) : TKVMgmtIfSvc(media, LumoPortRpc::client()) {}

TKVMgmtIfSvc::TKVMgmtIfSvc(MgmtIfMedia* media, LumoPortRpc& rpc)
    : m_rpc(rpc), m_procNetDev(&ProcNetDevSingleton::Instance()), m_baselines(1), m_poll(1) {
    // The given object becomes "mgmt" at index 0, with one baseline slot and one poll slot.
    m_media["mgmt"].reset(media);
    m_index["mgmt"] = 0;
}

TKVMgmtIfSvc::~TKVMgmtIfSvc() = default;

MgmtIfMedia& TKVMgmtIfSvc::find(const char* op, const std::string& name) const {
    // This is an exact match: "1/mgmt" or "mgmt0" is unknown here, though requestStats accepts
    // prefixes.
    auto it = m_media.find(name);
    if (it == m_media.end()) {
        throw BadParmSvcErr(std::string(op) + ": unknown interface: " + name);
    }
    return *it->second;
}

std::size_t TKVMgmtIfSvc::indexOf(const std::string& name) const {
    auto it = m_index.find(name);
    // Unknown names get 0, which in the full constructor is the slot of "0.0".
    return it == m_index.end() ? 0 : static_cast<std::size_t>(it->second);
}

void TKVMgmtIfSvc::autoneg(const std::string& name) {
    Guard g(lock_);
    find("autoneg", name).autoneg();
}

void TKVMgmtIfSvc::forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) {
    Guard g(lock_);
    find("forcemedia", name).forcemedia(speed, duplex);
}

void TKVMgmtIfSvc::enableIf(const std::string& name, int enable) {
    Guard g(lock_);
    find("TKVMgmtIfSvc::enableIf", name).enableIf(enable);
}

void TKVMgmtIfSvc::getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                            bool& link) {
    Guard g(lock_);
    find("getmedia", name).getmedia(autoneg, speed, duplex, link);
}

void TKVMgmtIfSvc::getall(std::vector<MediaStatus>& out) {
    // The poll's count and cache are shared with every caller: under the lock.
    Guard g(lock_);
    if (!m_poll.due()) {
        return;
    }
    for (const auto& entry : m_media) {
        MediaStatus st;
        st.ifname = entry.first;
        bool autoneg = false;
        bool link = false;
        entry.second->getmedia(autoneg, st.speed, st.duplex, link);
        st.autoneg = autoneg ? 1 : 0;
        st.link = link ? 1 : 0;
        m_poll.report(indexOf(entry.first), st, *this);
        out.push_back(st);
    }
}

int TKVMgmtIfSvc::requestStats(std::string& name, _mgmt_if_counter_stat& stats) {
    Guard g(lock_);
    // Names starting with "mgmt" or "4.0" go to the RPC unchanged.
    if (startsWith(name, "mgmt") || startsWith(name, "4.0")) {
        int rc = m_rpc.getstats(name, stats);
        if (rc != 0) {
            // A failing RPC's code is returned as is; the debug line is written only when
            // m_failures.fail() returns true.
            if (m_failures.fail()) {
                LogDev::Ostream os;
                os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "TKVMgmtIfSvc:requestStats "
                                                         << "- missing remote getstats support" << std::endl;
            }
            return rc;
        }
        if (m_failures.succeed(true)) {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true) << "TKVMgmtIfSvc:requestStats "
                                                    << "remote getstats succeeded" << std::endl;
        }
        return 0;
    }
    if (startsWith(name, "0.0")) {
        m_procNetDev->getDevStats("eth0", &stats);
        return 0;
    }
    // Names matching none of the three prefixes throw.
    throw BadParmSvcErr("getstats: unknown interface: " + name);
}

void TKVMgmtIfSvc::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    Guard g(lock_);
    // There is no name check here, so an unknown name uses slot 0.
    m_baselines.since(*this, name, indexOf(name), stats);
}

void TKVMgmtIfSvc::resetstats(std::string& name) {
    Guard g(lock_);
    // Checking first means an unknown name throws instead of resetting slot 0.
    if (!startsWith(name, "mgmt") && !startsWith(name, "4.0") && !startsWith(name, "0.0")) {
        throw BadParmSvcErr("resetstats: unknown interface: " + name);
    }
    // A nonzero result is only logged as a warning; the caller gets no error.
    if (m_baselines.reset(*this, name, indexOf(name)) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "TKVMgmtIfSvc:resetstats failed" << std::endl;
    }
}

}  // namespace Hal
