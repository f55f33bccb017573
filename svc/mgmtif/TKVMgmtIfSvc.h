#ifndef HAL_SVC_MGMTIF_TKVMGMTIFSVC_H
#define HAL_SVC_MGMTIF_TKVMGMTIFSVC_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "svc/mgmtif/MediaPoll.h"
#include "svc/mgmtif/MgmtAddr.h"
#include "svc/mgmtif/RemoteFailures.h"

namespace Hal {

class LumoPortRpc;
class ProcNetDev;

// The appliances with the always-on management processor: "0.0" is the
// host's eth0, "mgmt" and "4.0" are ports of the processor's switch, whose
// media and counters are remote calls. Counters count from a baseline per
// interface; an outage of the remote counter reads is logged once as it
// begins and once as it ends. The class-wide recursive lock_ guards the
// media and counter operations and the poll; the media objects' enableIf
// calls back into getmedia under it.
class TKVMgmtIfSvc : public MgmtAddr {
public:
    TKVMgmtIfSvc();
    // The remote calls through `rpc` (which must outlive the service).
    explicit TKVMgmtIfSvc(LumoPortRpc& rpc);
    // One port, `media` (taken over), served as "mgmt" with index 0; no
    // admin names or ports. Its counters are the remote reads of "mgmt".
    explicit TKVMgmtIfSvc(MgmtIfMedia* media);
    TKVMgmtIfSvc(MgmtIfMedia* media, LumoPortRpc& rpc);
    ~TKVMgmtIfSvc() override;

    void autoneg(const std::string& name) override;
    void forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) override;
    void enableIf(const std::string& name, int enable) override;
    void getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    // On every fourth call, "0.0", "4.0" and "mgmt" in that order.
    void getall(std::vector<MediaStatus>& out) override;
    // Counters since the last resetstats; a failed reading leaves `stats`.
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    // A failed reading is logged and keeps the old baseline.
    void resetstats(std::string& name) override;
    // 0, or the client's non-zero result when a remote read failed.
    int requestStats(std::string& name, _mgmt_if_counter_stat& stats) override;

    static DevMutex lock_;

private:
    MgmtIfMedia& find(const char* op, const std::string& name) const;
    std::size_t indexOf(const std::string& name) const;

    LumoPortRpc& m_rpc;
    ProcNetDev* m_procNetDev;
    std::map<std::string, std::unique_ptr<MgmtIfMedia>> m_media;
    std::map<std::string, int> m_index;
    RemoteFailures m_failures;
    CounterBaselines m_baselines;
    MediaPoll m_poll;
};

}  // namespace Hal

#endif
