#ifndef HAL_DEV_LUMOCTLCLNTDEV_H
#define HAL_DEV_LUMOCTLCLNTDEV_H

#include <cstdint>
#include <string>

#include "base/TimeSource.h"
#include "core/StaticLockable.h"
#include "dev/mp/LumoctlClntDevErr.h"
#include "svc/mgmtif/MgmtIfCounterStat.h"
#include "svc/mgmtif/MgmtIfSvc.h"

struct __rpc_client;

namespace Hal {

// The client of the management processor's remote program (UDP from
// 127.2.0.2:6215 to 127.2.0.1:6216). It negotiates which form of each
// operation the peer offers (interfaces by name, or ports by number) and
// repairs a failing peer: repeated failures first reinstall its software and
// then restart its daemon, each in the background. One per process
// (lumoctlClntDevInstance); every remote call runs under the class lock.
class LumoctlClntDev : public StaticLockable<LumoctlClntDev> {
public:
    static const char* const kServerAddr;
    static constexpr unsigned short kServerPort = 6216;
    static const char* const kLocalAddr;
    static constexpr unsigned short kLocalPort = 6215;
    // This client's own version of the program: operations of version 2 take
    // port numbers.
    static constexpr int kLocalRpcVersion = 2;
    // The management processor's name on the appliance's private network.
    static const char* const kSshHost;
    static const char* const kUpdateCmd;
    static const char* const kRestartCmd;

    LumoctlClntDev();
    ~LumoctlClntDev();
    LumoctlClntDev(const LumoctlClntDev&) = delete;
    LumoctlClntDev& operator=(const LumoctlClntDev&) = delete;

    // Entry points: 0 on success, -1 when the peer cannot be reached or
    // negotiated, else the peer's own status.
    int lumorpc_setmedia(const std::string& ifname, MgmtIfSvc::MediaStatus& media);
    int lumorpc_getmedia(const std::string& ifname, MgmtIfSvc::MediaStatus& media);
    int lumorpc_getstats(const std::string& ifname, _mgmt_if_counter_stat& stats);

    void getRpcVersion();
    void getStatsVersion();
    void getMediaGetVersion();
    void getMediaSetVersion();
    void statsget_getversion_v_1();
    void mediaget_getversion_v_1();
    void mediaset_getversion_v_1();
    void statsget_getversion_v2_1();
    void mediaget_getversion_v2_1();
    void mediaset_getversion_v2_1();

    int getstats_v_1(const std::string& ifname, _mgmt_if_counter_stat& stats);
    int getmedia_v_1(const std::string& ifname, MgmtIfSvc::MediaStatus& media);
    int setmedia_v_1(const std::string& ifname, MgmtIfSvc::MediaStatus& media);
    int getstats_v2_1(uint16_t port, _mgmt_if_counter_stat& stats);
    int getmedia_v2_1(uint16_t port, MgmtIfSvc::MediaStatus& media);
    int setmedia_v2_1(uint16_t port, MgmtIfSvc::MediaStatus& media);

    // The management port of an interface name, by its prefix; throws
    // LumoClntDevBadParmErr for any other name.
    uint16_t xlateIftoPort(const std::string& ifname);

    void remoteSuccess();
    void remoteFailure(std::string reason);
    void failureTick(uint32_t delaySec);
    void remoteUpdate();
    void remoteRestart();
    // Runs one repair command line (run in a background thread).
    void rpcControl(std::string cmd);
    void LumoctlSockBind(int& fd);

    int getTick() const { return tick; }
    int getUpdateRetries() const { return updateRetries; }
    int getSock() const { return sock; }
    bool hasClient() const { return clnt != nullptr; }
    int getRpcVersionLast() const { return rpcVersionLast; }
    int getStatsVersionLast() const { return statsVersionLast; }
    int getMediaGetVersionLast() const { return mediaGetVersionLast; }
    int getMediaSetVersionLast() const { return mediaSetVersionLast; }

private:
    // The RPC library's text for the handle's last failure, after `what`.
    std::string rpcError(const char* what) const;
    // A name-addressed call cannot carry a longer name; refused before it is
    // tried, so that a caller's mistake does not count as the peer failing.
    bool nameFits(const std::string& ifname, const char* call);
    void operationVersion(const char* getter, void (LumoctlClntDev::*v1)(),
                          void (LumoctlClntDev::*v2)());
    void versionQuery(int proc, const char* name, int& first, int& last);
    // Steps 1 to 3 of each entry point: false when no call can be made.
    bool ready(int& opLast, void (LumoctlClntDev::*getter)());

    __rpc_client* clnt;
    int tick;
    int sock;
    int updateRetries;
    Time::Duration tickStamp;
    int rpcVersionFirst;
    int rpcVersionLast;
    int statsVersionFirst;
    int statsVersionLast;
    int mediaGetVersionFirst;
    int mediaGetVersionLast;
    int mediaSetVersionFirst;
    int mediaSetVersionLast;
};

template <>
DevMutex StaticLockable<LumoctlClntDev>::lock_;

// The process's client, created on first use and destroyed at exit.
LumoctlClntDev& lumoctlClntDevInstance();

}  // namespace Hal

#endif
