#ifndef HAL_SVC_MGMTIF_LUMOMGMTIFMEDIA_H
#define HAL_SVC_MGMTIF_LUMOMGMTIFMEDIA_H

#include <string>

#include "svc/mgmtif/MgmtIfMedia.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/mgmtif/RemoteFailures.h"

namespace Hal {

// The remote calls on the management processor's ports ("mgmt", "4.0"):
// 0 on success, non-zero when the call failed.
class LumoPortRpc {
public:
    virtual ~LumoPortRpc();
    virtual int setmedia(const std::string& port, MgmtIfSvc::MediaStatus& media) = 0;
    virtual int getmedia(const std::string& port, MgmtIfSvc::MediaStatus& media) = 0;
    virtual int getstats(const std::string& port, _mgmt_if_counter_stat& stats) = 0;

    // Through the process's RPC client (LumoctlClntDev).
    static LumoPortRpc& client();
};

// A port of the management processor's switch: every read and change of its
// media is a remote call, never thrown when it fails. While the processor
// does not answer, getmedia reports auto-negotiation on, full duplex, link
// up and 1000 Mb/s ("mgmt") or 100 Mb/s ("4.0"); an outage is logged once
// as it begins and once as it ends. The backplane operations are those of
// the host's "eth0". No lock of its own: the service's.
class LUMOMgmtIfMedia : public MgmtIfMedia {
public:
    // `name` is checked by each operation. `svc` answers enableIf's media
    // question (null: the process's management service); `rpc` the remote
    // calls. Opens "eth0"; its errors propagate.
    explicit LUMOMgmtIfMedia(const std::string& name, MgmtIfSvc* svc = nullptr,
                             LumoPortRpc& rpc = LumoPortRpc::client());
    ~LUMOMgmtIfMedia() override;

    void autoneg() override;
    void forcemedia(SPEED speed, DUPLEX duplex) override;
    void getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) override;
    void enableIf(int enable) override;
    IfPause getPause() override;

    // Counts one failed remote call; `where` names the operation.
    void notifyFail(const std::string& where);
    int64_t failures() const { return m_failures.count(); }

private:
    // BadParmSvcErr "<op>: unknown interface: <name>" unless "mgmt" or "4.0".
    void checkName(const char* op) const;
    void set(const char* op, const char* recovery, MgmtIfSvc::MediaStatus& request);

    std::string m_name;
    MgmtIfSvc* m_svc;
    LumoPortRpc& m_rpc;
    RemoteFailures m_failures;
};

}  // namespace Hal

#endif
