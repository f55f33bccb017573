/*
 * Wraps each media operation on a management-processor port as a remote call through a
 * LumoPortRpc, normally the process-wide client that forwards to LumoctlClntDev. Failed calls are
 * counted in a RemoteFailures record instead of being thrown, and that record decides when an
 * outage or a recovery gets a log line. enableIf first reads the current media through the
 * management service, then sends it back with only the link flag changed.
 */
#include "svc/mgmtif/LUMOMgmtIfMedia.h"

#include <ostream>

#include "core/HalSvcs.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/mp/LumoctlClntDev.h"

namespace Hal {

namespace {

char const kSite[] = "mgmtif/LUMOMgmtIfMedia";

class ClntDevRpc : public LumoPortRpc {
public:
    int setmedia(const std::string& port, MgmtIfSvc::MediaStatus& media) override {
        return lumoctlClntDevInstance().lumorpc_setmedia(port, media);
    }
    int getmedia(const std::string& port, MgmtIfSvc::MediaStatus& media) override {
        return lumoctlClntDevInstance().lumorpc_getmedia(port, media);
    }
    int getstats(const std::string& port, _mgmt_if_counter_stat& stats) override {
        return lumoctlClntDevInstance().lumorpc_getstats(port, stats);
    }
};

void info(const std::string& text) {
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true) << text << std::endl;
}

}  // namespace

LumoPortRpc::~LumoPortRpc() = default;

// A function-local static, built on first use and shared by every media object that takes the
// default client.
LumoPortRpc& LumoPortRpc::client() {
    static ClntDevRpc rpc;
    return rpc;
}

LUMOMgmtIfMedia::LUMOMgmtIfMedia(const std::string& name, MgmtIfSvc* svc, LumoPortRpc& rpc)
    : MgmtIfMedia(std::string("eth0")), m_name(name), m_svc(svc), m_rpc(rpc) {}

LUMOMgmtIfMedia::~LUMOMgmtIfMedia() = default;

void LUMOMgmtIfMedia::checkName(const char* op) const {
    if (m_name != "mgmt" && m_name != "4.0") {
        throw BadParmSvcErr(std::string(op) + ": unknown interface: " + m_name);
    }
}

void LUMOMgmtIfMedia::notifyFail(const std::string& where) {
    if (m_failures.fail()) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << where << " - missing remote getmedia support" << std::endl;
    }
}

// The recovery log line joins op, recovery text and port name: "autoneg", " remote autoneg (" and
// "mgmt" give "LUMOMgmtIfMedia::autoneg remote autoneg (mgmt) succeeded".
void LUMOMgmtIfMedia::set(const char* op, const char* recovery, MgmtIfSvc::MediaStatus& request) {
    if (m_rpc.setmedia(m_name, request) != 0) {
        notifyFail(std::string("LUMOMgmtIfMedia::") + op);
        return;
    }
    // A saturated count is cleared only by a good media read.
    if (m_failures.succeed(false)) {
        info(std::string("LUMOMgmtIfMedia::") + op + recovery + m_name + ") succeeded");
    }
}

void LUMOMgmtIfMedia::autoneg() {
    checkName("autoneg");
    MgmtIfSvc::MediaStatus request;
    // Speed and duplex go out as unknown. Link is sent as 1, as in forcemedia; only enableIf can
    // send 0.
    request.autoneg = 1;
    request.speed = SPEED_UNKNOWN;
    request.duplex = DUPLEX_UNKNOWN;
    request.link = 1;
    set("autoneg", " remote autoneg (", request);
}

void LUMOMgmtIfMedia::forcemedia(SPEED speed, DUPLEX duplex) {
    checkName("forcemedia");
    MgmtIfSvc::MediaStatus request;
    request.autoneg = 0;
    request.speed = speed;
    request.duplex = duplex;
    request.link = 1;
    set("forcemedia", " remote getmedia (", request);
}

void LUMOMgmtIfMedia::enableIf(int enable) {
    checkName("enableIf");
    MgmtIfSvc& svc = m_svc != nullptr ? *m_svc : HalSvcs::mgmtifsvc();
    bool autoneg = false;
    SPEED speed = SPEED_UNKNOWN;
    DUPLEX duplex = DUPLEX_UNKNOWN;
    bool link = false;
    svc.getmedia(m_name, autoneg, speed, duplex, link);
    // Nothing is sent when the link already matches the request. Otherwise the current autoneg,
    // speed and duplex are sent back with only the link flag replaced; for example, enable 0 on a
    // linked port sends link 0.
    if (link == (enable != 0)) {
        info("LUMOMgmtIfMedia::enableIf remote interface state already changed to " + std::to_string(enable));
        return;
    }
    MgmtIfSvc::MediaStatus request;
    request.autoneg = autoneg ? 1 : 0;
    request.speed = speed;
    request.duplex = duplex;
    request.link = enable != 0 ? 1 : 0;
    set("enableIf", " remote getmedia (", request);
}

void LUMOMgmtIfMedia::getmedia(bool& autoneg, SPEED& speed, DUPLEX& duplex, bool& link) {
    // These defaults are written before the name check and the remote call. A failed call
    // therefore returns them, and an unknown name throws with autoneg, duplex and link already
    // overwritten.
    autoneg = true;
    duplex = DUPLEX_FULL;
    link = true;
    if (m_name == "4.0") {
        speed = SPEED_100;
    } else if (m_name == "mgmt") {
        speed = SPEED_1000;
    } else {
        throw BadParmSvcErr("getmedia: unknown interface: " + m_name);
    }
    MgmtIfSvc::MediaStatus record;
    if (m_rpc.getmedia(m_name, record) != 0) {
        notifyFail("LUMOMgmtIfMedia::getmedia");
        return;
    }
    autoneg = record.autoneg != 0;
    speed = record.speed;
    duplex = record.duplex;
    link = record.link != 0;
    if (m_failures.succeed(true)) {
        info("LUMOMgmtIfMedia::getmedia remote getmedia (" + m_name + ") succeeded");
    }
}

IfPause LUMOMgmtIfMedia::getPause() {
    // The answer is fixed; no remote call is made.
    return PAUSE_ADVERTISED;
}

}  // namespace Hal
