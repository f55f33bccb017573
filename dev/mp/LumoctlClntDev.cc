/*
 * Keeps one RPC client handle to the management processor's program and serves three calls: read
 * counters, read media state and set media state. Each entry point takes the class lock, learns
 * the peer's overall program version and then the version of the operation, and calls the
 * name-addressed form or, for version 2, the port-addressed form. A call that gets no answer feeds
 * remoteFailure, whose tick walks a repair cycle that starts a software update and later a daemon
 * restart; a successful call resets the tick. Negotiated versions stay cached until a first
 * failure clears the overall version.
 */
#include "dev/mp/LumoctlClntDev.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include <loki/Singleton.h>

#include "base/CommandRunner.h"
#include "core/LogDev.h"
#include "core/ThreadedAction.h"
#include "dev/mp/DoRpcAction.h"
#include "dev/sock/lumorpc.h"

namespace Hal {

template <>
DevMutex StaticLockable<LumoctlClntDev>::lock_("LumoctlClntDev");

const char* const LumoctlClntDev::kServerAddr = "127.2.0.1";
const char* const LumoctlClntDev::kLocalAddr = "127.2.0.2";
const char* const LumoctlClntDev::kSshHost = "lumo-mp";
// Both repair commands discard their own output, so only their exit status is left.
const char* const LumoctlClntDev::kUpdateCmd = "/opt/Norv/lumo/packages/lumo_ipkg -update > /dev/null 2>&1";
const char* const LumoctlClntDev::kRestartCmd = "/etc/init.d/lumoctl restart > /dev/null 2>&1";

namespace {

const char kSrc[] = "dev/LumoctlClntDev";
const char kPfx[] = "LumoctlClntDev: ";
// Longest interface name the program's name type carries.
const std::size_t kMaxIfName = 16;

// Single-threaded holder: creation itself is not locked, so the first call to
// lumoctlClntDevInstance must not race another.
typedef Loki::SingletonHolder<LumoctlClntDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    LumoctlClntDevHolder;

// The inet_pton result is not checked, so text that does not parse leaves a zero address.
sockaddr_in ipv4(const char* addr, unsigned short port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    return sa;
}

// Maps a version procedure to its stub; any other number falls to the overall program version
// query.
getversion_rslt* versionStub(int proc, CLIENT* clnt) {
    switch (proc) {
    case LUMORPCPROC_STATSGET_GETVERSION:
        return lumorpcproc_statsget_getversion_1(nullptr, clnt);
    case LUMORPCPROC_MEDIAGET_GETVERSION:
        return lumorpcproc_mediaget_getversion_1(nullptr, clnt);
    case LUMORPCPROC_MEDIASET_GETVERSION:
        return lumorpcproc_mediaset_getversion_1(nullptr, clnt);
    case LUMORPCPROC_STATSGET_GETVERSION2:
        return lumorpcproc_statsget_getversion2_1(nullptr, clnt);
    case LUMORPCPROC_MEDIAGET_GETVERSION2:
        return lumorpcproc_mediaget_getversion2_1(nullptr, clnt);
    case LUMORPCPROC_MEDIASET_GETVERSION2:
        return lumorpcproc_mediaset_getversion2_1(nullptr, clnt);
    default:
        return lumorpcproc_getversion_1(nullptr, clnt);
    }
}

template <class Counters>
void copyCounters(const Counters& c, _mgmt_if_counter_stat& s) {
    s.pkts_in = c.pkts_in;
    s.bytes_in = c.bytes_in;
    s.pkts_out = c.pkts_out;
    s.bytes_out = c.bytes_out;
    s.mcast_in = c.mcast_in;
    s.mcast_out = c.mcast_out;
    s.errors_in = c.errors_in;
    s.errors_out = c.errors_out;
    s.drops_in = c.drops_in;
    s.drops_out = c.drops_out;
    s.collisions = c.collisions;
}

template <class Media>
void copyMedia(const Media& m, MgmtIfSvc::MediaStatus& media) {
    // Booleans become 1 or 0; speed and duplex are cast, so both sides must share the same
    // numbering.
    media.autoneg = m.autoneg ? 1 : 0;
    media.speed = static_cast<SPEED>(m.speed);
    media.duplex = static_cast<DUPLEX>(m.duplex);
    media.link = m.link ? 1 : 0;
}

template <class Arg>
void fillMedia(const MgmtIfSvc::MediaStatus& media, Arg& arg) {
    arg.autoneg = media.autoneg != 0;
    arg.speed = static_cast<mgmt_speed>(media.speed);
    arg.duplex = static_cast<mgmt_duplex>(media.duplex);
    arg.link = media.link != 0;
}

}  // namespace

LumoctlClntDev& lumoctlClntDevInstance() {
    return LumoctlClntDevHolder::Instance();
}

LumoctlClntDev::LumoctlClntDev()
    : clnt(nullptr),
      tick(0),
      sock(-1),
      updateRetries(0),
      tickStamp(0),
      rpcVersionFirst(0),
      rpcVersionLast(0),
      statsVersionFirst(0),
      statsVersionLast(0),
      mediaGetVersionFirst(0),
      mediaGetVersionLast(0),
      mediaSetVersionFirst(0),
      mediaSetVersionLast(0) {
    std::lock_guard<DevMutex> g(lock_);
    tickStamp = Time::now();
    sockaddr_in server = ipv4(kServerAddr, kServerPort);
    LumoctlSockBind(sock);
    // If no own socket could be bound, RPC_ANYSOCK lets the library open one on any local port.
    int fd = sock >= 0 ? sock : RPC_ANYSOCK;
    // The library resends an unanswered request every 0.5 s until the total time-out set below
    // passes.
    timeval retry{0, 500000};
    clnt = clntudp_create(&server, LUMORPCPROG, LUMORPCVERS, retry, &fd);
    // On failure clnt stays null and every entry point returns -1 through ready, with no repair
    // attempt.
    if (clnt == nullptr) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << kPfx << "clntudp_create failed" << std::endl;
        return;
    }
    // Governs every call, whatever time-out the stubs pass.
    timeval total{1, 0};
    clnt_control(clnt, CLSET_TIMEOUT, reinterpret_cast<char*>(&total));
}

LumoctlClntDev::~LumoctlClntDev() {
    if (clnt != nullptr) {
        clnt_destroy(clnt);
    }
    // The bound socket is closed here, after the handle that used it is destroyed.
    if (sock >= 0) {
        ::close(sock);
    }
}

void LumoctlClntDev::LumoctlSockBind(int& fd) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    sockaddr_in local = ipv4(kLocalAddr, kLocalPort);
    int on = 1;
    // Binds the fixed local port 6215 and makes it non-blocking; if socket, bind or the ioctl
    // fails, fd becomes -1 and the constructor lets the RPC library pick its own socket.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::ioctl(fd, FIONBIO, &on) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << kPfx << "use RPC default. " << std::endl;
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
}

std::string LumoctlClntDev::rpcError(const char* what) const {
    const char* text = clnt_sperror(clnt, what);
    std::string s = text != nullptr ? text : what;
    // The RPC library ends its text with a line break; the log line adds its own.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// Asks the peer for its overall version range; no answer counts as a peer failure.
void LumoctlClntDev::getRpcVersion() {
    getversion_rslt* r = lumorpcproc_getversion_1(nullptr, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError(" getRpcVersion"));
        return;
    }
    int first = r->first;
    int last = r->last;
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << kPfx << "RPC local version(" << kLocalRpcVersion
                                                << ")  RPC remote version(" << last << ")" << std::endl;
    }
    // A peer offering only version 1 is sent through the repair cycle while updateRetries is 2 or
    // less; each full cycle in remoteFailure adds one, so on the version check after the third
    // cycle the old version is accepted and the count starts again.
    if (last <= 1) {
        if (updateRetries <= 2) {
            remoteFailure(" RPC version requires update");
            // Kept at 0 so the next entry point asks again.
            rpcVersionLast = 0;
            return;
        }
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << kPfx << "RPC version(" << kLocalRpcVersion << ") update retries(" << updateRetries
            << ") exceeded - revert to older version(" << last << ")" << std::endl;
        updateRetries = 0;
    }
    rpcVersionFirst = first;
    rpcVersionLast = last;
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << kPfx << "getRpcVersion" << ":"
                                                << " version first = " << first << " version last = " << last
                                                << std::endl;
    }
    if (last >= 2) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << kPfx << "using RPC version " << last << std::endl;
    }
}

// Fills the given pair from one version procedure; on no answer the pair keeps its old values and
// the failure is counted.
void LumoctlClntDev::versionQuery(int proc, const char* name, int& first, int& last) {
    getversion_rslt* r = versionStub(proc, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError(name));
        return;
    }
    first = r->first;
    last = r->last;
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << kPfx << name << ":"
                                            << " version first = " << first << " version last = " << last
                                            << std::endl;
}

void LumoctlClntDev::statsget_getversion_v_1() {
    versionQuery(LUMORPCPROC_STATSGET_GETVERSION, " statsget_getversion_v_1", statsVersionFirst, statsVersionLast);
}

void LumoctlClntDev::mediaget_getversion_v_1() {
    versionQuery(LUMORPCPROC_MEDIAGET_GETVERSION, " mediaget_getversion_v_1", mediaGetVersionFirst,
                 mediaGetVersionLast);
}

void LumoctlClntDev::mediaset_getversion_v_1() {
    versionQuery(LUMORPCPROC_MEDIASET_GETVERSION, " mediaset_getversion_v_1", mediaSetVersionFirst,
                 mediaSetVersionLast);
}

void LumoctlClntDev::statsget_getversion_v2_1() {
    versionQuery(LUMORPCPROC_STATSGET_GETVERSION2, " statsget_getversion_v2_1", statsVersionFirst,
                 statsVersionLast);
}

void LumoctlClntDev::mediaget_getversion_v2_1() {
    versionQuery(LUMORPCPROC_MEDIAGET_GETVERSION2, " mediaget_getversion_v2_1", mediaGetVersionFirst,
                 mediaGetVersionLast);
}

void LumoctlClntDev::mediaset_getversion_v2_1() {
    versionQuery(LUMORPCPROC_MEDIASET_GETVERSION2, " mediaset_getversion_v2_1", mediaSetVersionFirst,
                 mediaSetVersionLast);
}

void LumoctlClntDev::operationVersion(const char* getter, void (LumoctlClntDev::*v1)(),
                                      void (LumoctlClntDev::*v2)()) {
    // With no overall version known the operation's version cannot be chosen; this counts as a
    // failure named after the getter.
    if (rpcVersionLast == 0) {
        remoteFailure(getter);
        return;
    }
    // Overall version 2 asks with the version-2 query; any other nonzero version asks with the
    // first.
    if (rpcVersionLast == 2) {
        (this->*v2)();
    } else {
        (this->*v1)();
    }
}

void LumoctlClntDev::getStatsVersion() {
    operationVersion(" getStatsVersion", &LumoctlClntDev::statsget_getversion_v_1,
                     &LumoctlClntDev::statsget_getversion_v2_1);
}

void LumoctlClntDev::getMediaGetVersion() {
    operationVersion(" getMediaGetVersion",
                     &LumoctlClntDev::mediaget_getversion_v_1, &LumoctlClntDev::mediaget_getversion_v2_1);
}

void LumoctlClntDev::getMediaSetVersion() {
    operationVersion(" getMediaSetVersion",
                     &LumoctlClntDev::mediaset_getversion_v_1, &LumoctlClntDev::mediaset_getversion_v2_1);
}

// Clearing opLast when the overall version is unknown makes the operation's version be asked again
// once the peer is re-negotiated, for example after a restart.
bool LumoctlClntDev::ready(int& opLast, void (LumoctlClntDev::*getter)()) {
    if (clnt == nullptr) {
        return false;
    }
    if (rpcVersionLast == 0) {
        opLast = 0;
        getRpcVersion();
        if (rpcVersionLast == 0) {
            return false;
        }
    }
    if (opLast == 0) {
        (this->*getter)();
    }
    // False also when the operation query got no answer, as opLast then stays 0.
    return opLast != 0;
}

int LumoctlClntDev::lumorpc_setmedia(const std::string& ifname, MgmtIfSvc::MediaStatus& media) {
    std::lock_guard<DevMutex> g(lock_);
    if (!ready(mediaSetVersionLast, &LumoctlClntDev::getMediaSetVersion)) {
        return -1;
    }
    // Version 2 addresses by port: xlateIftoPort may throw for an unknown name, and the guard
    // still releases the lock.
    int rc = mediaSetVersionLast == 2 ? setmedia_v2_1(xlateIftoPort(ifname), media) : setmedia_v_1(ifname, media);
    if (rc == 0) {
        // Only a zero status resets the failure tick; a nonzero status from the peer is returned
        // without counting as a peer failure.
        remoteSuccess();
    }
    return rc;
}

int LumoctlClntDev::lumorpc_getmedia(const std::string& ifname, MgmtIfSvc::MediaStatus& media) {
    std::lock_guard<DevMutex> g(lock_);
    if (!ready(mediaGetVersionLast, &LumoctlClntDev::getMediaGetVersion)) {
        return -1;
    }
    int rc = mediaGetVersionLast == 2 ? getmedia_v2_1(xlateIftoPort(ifname), media) : getmedia_v_1(ifname, media);
    if (rc == 0) {
        remoteSuccess();
    }
    return rc;
}

int LumoctlClntDev::lumorpc_getstats(const std::string& ifname, _mgmt_if_counter_stat& stats) {
    std::lock_guard<DevMutex> g(lock_);
    if (!ready(statsVersionLast, &LumoctlClntDev::getStatsVersion)) {
        return -1;
    }
    int rc = statsVersionLast == 2 ? getstats_v2_1(xlateIftoPort(ifname), stats) : getstats_v_1(ifname, stats);
    if (rc == 0) {
        remoteSuccess();
    }
    return rc;
}

bool LumoctlClntDev::nameFits(const std::string& ifname, const char* call) {
    // Up to 16 characters pass; for example, a 17-character name is logged and refused with -1.
    if (ifname.size() <= kMaxIfName) {
        return true;
    }
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kSrc, __LINE__, true) << "LumoctlClntDev (" << call << ") interface name longer than "
                                          << kMaxIfName << " characters refused" << std::endl;
    return false;
}

namespace {

// What every data call does with its outcome; `body` copies a successful
// result out.
template <class Res, class Body>
int finish(Res* r, const char* call, bool byPort, const std::string& rpcText, Body body) {
    // A nonzero peer status is logged in hexadecimal with the RPC text and returned as the call's
    // result; body is not run, so the output keeps its old contents.
    if (r->status != 0) {
        LogDev::Ostream os;
        // Port-addressed calls name the call in the log line; name-addressed ones do not.
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << (byPort ? std::string("LumoctlClntDev (") + call + ") error=0x"
                                                          : std::string("LumoctlClntDev error=0x"))
                                              << std::hex << r->status << " : " << rpcText << std::endl;
        return r->status;
    }
    body(*r);
    return 0;
}

}  // namespace

int LumoctlClntDev::getstats_v_1(const std::string& ifname, _mgmt_if_counter_stat& stats) {
    if (!nameFits(ifname, "getstats_v_1")) {
        return -1;
    }
    // The argument needs a writable char pointer, so a local copy lends its buffer for the length
    // of the call.
    std::string name = ifname;
    mgmt_stats_args arg = &name[0];
    getstats_rslt* r = lumorpcproc_statsget_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("getstats_v_1"));
        return -1;
    }
    return finish(r, "getstats_v_1", false, rpcError("getstats_v_1"),
                  [&](const getstats_rslt& res) { copyCounters(res.getstats_rslt_u.stats, stats); });
}

int LumoctlClntDev::getmedia_v_1(const std::string& ifname, MgmtIfSvc::MediaStatus& media) {
    if (!nameFits(ifname, "getmedia_v_1")) {
        return -1;
    }
    std::string name = ifname;
    mgmt_media_args arg = &name[0];
    getmedia_rslt* r = lumorpcproc_mediaget_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("getmedia_v_1"));
        return -1;
    }
    return finish(r, "getmedia_v_1", false, rpcError("getmedia_v_1"), [&](const getmedia_rslt& res) {
        copyMedia(res.getmedia_rslt_u.media, media);
        // The peer's own name for the interface replaces the caller's; a null name becomes empty.
        const char* peerName = res.getmedia_rslt_u.media.ifname;
        media.ifname = peerName != nullptr ? peerName : "";
    });
}

int LumoctlClntDev::setmedia_v_1(const std::string& ifname, MgmtIfSvc::MediaStatus& media) {
    if (!nameFits(ifname, "setmedia_v_1")) {
        return -1;
    }
    std::string name = ifname;
    mgmt_if_media_status_struct arg;
    // Zeroed first so fields fillMedia does not set travel as zero.
    std::memset(&arg, 0, sizeof arg);
    fillMedia(media, arg);
    // Set after fillMedia, pointing into the local copy that outlives the call.
    arg.ifname = &name[0];
    setmedia_rslt* r = lumorpcproc_mediaset_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("setmedia_v_1"));
        return -1;
    }
    return finish(r, "setmedia_v_1", false, rpcError("setmedia_v_1"), [](const setmedia_rslt&) {});
}

int LumoctlClntDev::getstats_v2_1(uint16_t port, _mgmt_if_counter_stat& stats) {
    mgmt_stats2_args arg = port;
    getstats2_rslt* r = lumorpcproc_statsget2_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("getstats_v2_1"));
        return -1;
    }
    return finish(r, "getstats_v2_1", true, rpcError("getstats_v2_1"),
                  [&](const getstats2_rslt& res) { copyCounters(res.getstats2_rslt_u.stats, stats); });
}

int LumoctlClntDev::getmedia_v2_1(uint16_t port, MgmtIfSvc::MediaStatus& media) {
    mgmt_media2_args arg = port;
    getmedia2_rslt* r = lumorpcproc_mediaget2_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("getmedia_v2_1"));
        return -1;
    }
    return finish(r, "getmedia_v2_1", true, rpcError("getmedia_v2_1"),
                  [&](const getmedia2_rslt& res) { copyMedia(res.getmedia2_rslt_u.media, media); });
}

int LumoctlClntDev::setmedia_v2_1(uint16_t port, MgmtIfSvc::MediaStatus& media) {
    mgmt_if_media2_status_struct arg;
    std::memset(&arg, 0, sizeof arg);
    fillMedia(media, arg);
    arg.port = port;
    setmedia2_rslt* r = lumorpcproc_mediaset2_1(&arg, clnt);
    if (r == nullptr) {
        remoteFailure(rpcError("setmedia_v2_1"));
        return -1;
    }
    return finish(r, "setmedia_v2_1", true, rpcError("setmedia_v2_1"), [](const setmedia2_rslt&) {});
}

uint16_t LumoctlClntDev::xlateIftoPort(const std::string& ifname) {
    // Matches by prefix, and compare on a shorter string compares all of it: mgmt0 gives 4, 4.0.2
    // gives 8, and mgm or eth0 throws.
    if (ifname.compare(0, 4, "mgmt") == 0) {
        return 4;
    }
    if (ifname.compare(0, 3, "4.0") == 0) {
        return 8;
    }
    throw LumoClntDevBadParmErr();
}

void LumoctlClntDev::remoteSuccess() {
    // Only the tick is reset; updateRetries keeps counting cycles across successes.
    tick = 0;
}

// Each failure acts on the current tick, then failureTick may advance it: 0 forgets the overall
// version and logs, 1 does nothing, 2 starts the update, 3 waits 15 s, 4 starts the restart, 5
// waits 10 s, and 6 or more counts a cycle and goes back to 1.
void LumoctlClntDev::remoteFailure(std::string reason) {
    uint32_t delay = 0;
    if (tick == 0) {
        rpcVersionLast = 0;
        {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << kPfx << "remote request failed : " << reason << std::endl;
        }
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
            << kPfx << "missing remote" << " RPC support - initiate LUMO software check" << std::endl;
    } else if (tick == 2) {
        remoteUpdate();
    } else if (tick == 3) {
        // At tick 3 the tick moves on only once a failure comes 15 s or more after the tick last
        // advanced; a failure 5 s after leaves it at 3, and one 16 s after moves it to 4.
        delay = 15;
    } else if (tick == 4) {
        remoteRestart();
    } else if (tick == 5) {
        delay = 10;
    } else if (tick >= 6) {
        // Set to 1 and then advanced by failureTick with no delay, so the next failure starts
        // another update at tick 2.
        ++updateRetries;
        tick = 1;
    }
    failureTick(delay);
}

void LumoctlClntDev::failureTick(uint32_t delaySec) {
    // Age is whole seconds since the last advance, truncated, so a 15 s delay needs a full 15 s.
    long long age = std::chrono::duration_cast<std::chrono::seconds>(Time::now() - tickStamp).count();
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "LumoctlClntDev::failureTick: delay=" << delaySec << " age=" << age << " tick=" << tick << std::endl;
    }
    // A zero delay passes for any age, so at ticks 0, 1, 2, 4 and 6 or more the tick moves on with
    // every failure.
    if (static_cast<unsigned long long>(delaySec) <= static_cast<unsigned long long>(age)) {
        tickStamp = Time::now();
        ++tick;
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "LumoctlClntDev::failureTick:" << " advanced tick=" << tick << std::endl;
    }
}

void LumoctlClntDev::remoteUpdate() {
    std::lock_guard<DevMutex> g(lock_);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true)
            << "LumoctlClntDev - Check/Update remote" << " lumo-software (lumo_ipkg)" << std::endl;
    }
    // The update is handed to a ThreadedAction holding this device; the failing call does not wait
    // for its result here.
    ThreadedAction().run(new DoRpcAction(kUpdateCmd, this));
}

void LumoctlClntDev::remoteRestart() {
    std::lock_guard<DevMutex> g(lock_);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << "LumoctlClntDev - restart remote lumoctld" << std::endl;
    }
    // BatchMode makes ssh fail rather than prompt when it cannot log in without a password.
    std::string cmd = std::string("/usr/bin/ssh -o BatchMode=yes ") + kSshHost + " " + kRestartCmd;
    ThreadedAction().run(new DoRpcAction(cmd, this));
}

void LumoctlClntDev::rpcControl(std::string cmd) {
    int status = Cmd::runner().system(cmd);
    // Only a negative status from the runner is logged; a command that runs and exits nonzero is
    // not reported.
    if (status < 0) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "RPC control command failed : status = " << status << std::endl;
    }
}

}  // namespace Hal
