/*
 * Answers the management program's RPC calls over UDP for tests. start binds a socket, wraps it in
 * the RPC library's UDP transport and registers the static dispatch. It publishes the peer in
 * g_current and starts run, which polls the socket and a wake pipe. dispatch hands each call to
 * the current peer's serve. serve decodes the arguments into a SimLumoCall, records it, copies the
 * script under the mutex and answers from that copy. stop writes to the pipe, joins, clears
 * g_current and destroys the transport. The mutex is needed because the test thread reads and
 * changes calls and script while the serving thread runs.
 */
#include "SimLumoRpcPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "RunningThread.h"
#include "dev/sock/lumorpc.h"

namespace HalSim {

namespace {

// The peer the process-wide dispatcher hands calls to.
std::atomic<SimLumoRpcPeer*> g_current{nullptr};

// Counter slots in script order: 0 is pkts_in, through 10 which is collisions. Templated because
// both statistics result types use these field names.
template <class Counters>
void fillCounters(const SimLumoScript& s, Counters& c) {
    c.pkts_in = s.counters[0];
    c.bytes_in = s.counters[1];
    c.pkts_out = s.counters[2];
    c.bytes_out = s.counters[3];
    c.mcast_in = s.counters[4];
    c.mcast_out = s.counters[5];
    c.errors_in = s.counters[6];
    c.errors_out = s.counters[7];
    c.drops_in = s.counters[8];
    c.drops_out = s.counters[9];
    c.collisions = s.counters[10];
}

// Script numbers are cast to the XDR enum types without checking them against the enumerators.
template <class Media>
void fillMedia(const SimLumoScript& s, Media& m) {
    m.autoneg = s.autoneg;
    m.speed = static_cast<mgmt_speed>(s.speed);
    m.duplex = static_cast<mgmt_duplex>(s.duplex);
    m.link = s.link;
}

// Any nonzero flag is recorded as true.
template <class Media>
void recordMedia(const Media& m, SimLumoCall& c) {
    c.autoneg = m.autoneg != 0;
    c.speed = m.speed;
    c.duplex = m.duplex;
    c.link = m.link != 0;
}

// Zeroing first gives pointer fields a null start, which the XDR decoders need before they
// allocate strings.
template <class Arg>
bool getArgs(SVCXPRT* xprt, bool_t (*xdr)(XDR*, Arg*), Arg& arg) {
    std::memset(&arg, 0, sizeof arg);
    return svc_getargs(xprt, reinterpret_cast<xdrproc_t>(xdr), reinterpret_cast<caddr_t>(&arg));
}

// Releases what decoding allocated; it runs only after a successful decode.
template <class Arg>
void freeArgs(SVCXPRT* xprt, bool_t (*xdr)(XDR*, Arg*), Arg& arg) {
    svc_freeargs(xprt, reinterpret_cast<xdrproc_t>(xdr), reinterpret_cast<caddr_t>(&arg));
}

// The result of sending the reply is not checked.
template <class Res>
void reply(SVCXPRT* xprt, bool_t (*xdr)(XDR*, Res*), Res& res) {
    svc_sendreply(xprt, reinterpret_cast<xdrproc_t>(xdr), reinterpret_cast<caddr_t>(&res));
}

}  // namespace

SimLumoRpcPeer::~SimLumoRpcPeer() {
    stop();
}

bool SimLumoRpcPeer::start() {
    // Starting a peer that is already serving does nothing and reports success.
    if (m_thread.joinable()) {
        return true;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return false;
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(6216);
    inet_pton(AF_INET, "127.2.0.1", &sa.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // From here on the transport owns the socket; svc_destroy closes it on the failure path below
    // and in stop.
    m_xprt = svcudp_create(fd);
    if (m_xprt == nullptr) {
        ::close(fd);
        return false;
    }
    // Protocol 0: nothing goes to a port mapper.
    if (!svc_register(m_xprt, LUMORPCPROG, LUMORPCVERS, &SimLumoRpcPeer::dispatch, 0) || ::pipe(m_wake) != 0) {
        svc_destroy(m_xprt);
        m_xprt = nullptr;
        return false;
    }
    // Set before the thread starts, so the first call dispatched already finds this peer.
    g_current = this;
    m_thread = HalSim::runningThread([this] { run(); });
    return true;
}

void SimLumoRpcPeer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    // Any byte on the pipe makes run return; a failed write is ignored.
    char c = 1;
    ssize_t n = ::write(m_wake[1], &c, 1);
    (void)n;
    m_thread.join();
    // Cleared only after the join, so no serve of this peer can still be running.
    g_current = nullptr;
    // Closes the socket too; the program stays registered with the library
    // (unregistering would ask a port mapper), and a later peer registers
    // the same dispatcher again.
    svc_destroy(m_xprt);
    m_xprt = nullptr;
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    // Marks the pipe closed so that a second stop or start sees no stale descriptors.
    m_wake[0] = m_wake[1] = -1;
}

void SimLumoRpcPeer::run() {
    int fd = m_xprt->xp_fd;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried. There is no
        // timeout.
        if (::poll(p, 2, -1) < 0) {
            continue;
        }
        // The wake pipe is checked before the socket, so a request still waiting when stop is
        // asked is not served.
        if (p[1].revents != 0) {
            return;
        }
        if (p[0].revents != 0) {
            // The library reads one datagram and calls dispatch for it.
            svc_getreq_common(fd);
        }
    }
}

void SimLumoRpcPeer::dispatch(svc_req* rq, SVCXPRT* xprt) {
    // When no peer is published, the call gets no answer at all.
    SimLumoRpcPeer* peer = g_current.load();
    if (peer != nullptr) {
        peer->serve(rq, xprt);
    }
}

void SimLumoRpcPeer::serve(svc_req* rq, SVCXPRT* xprt) {
    SimLumoCall call;
    call.proc = static_cast<uint32_t>(rq->rq_proc);
    bool argsOk = true;
    // This first switch only decodes arguments. Procedures without arguments, such as the version
    // queries, record only their number.
    switch (rq->rq_proc) {
    case LUMORPCPROC_STATSGET:
    case LUMORPCPROC_MEDIAGET: {
        if_name_type name;
        argsOk = getArgs(xprt, xdr_if_name_type, name);
        if (argsOk) {
            // A null name is recorded as an empty string.
            call.name = name != nullptr ? name : "";
            freeArgs(xprt, xdr_if_name_type, name);
        }
        break;
    }
    case LUMORPCPROC_MEDIASET: {
        mgmt_if_media_status_struct m;
        argsOk = getArgs(xprt, xdr_mgmt_if_media_status_struct, m);
        if (argsOk) {
            recordMedia(m, call);
            call.name = m.ifname != nullptr ? m.ifname : "";
            freeArgs(xprt, xdr_mgmt_if_media_status_struct, m);
        }
        break;
    }
    case LUMORPCPROC_STATSGET2:
    case LUMORPCPROC_MEDIAGET2: {
        uint16_t port;
        argsOk = getArgs(xprt, xdr_uint16_t, port);
        call.port = port;
        break;
    }
    case LUMORPCPROC_MEDIASET2: {
        mgmt_if_media2_status_struct m;
        argsOk = getArgs(xprt, xdr_mgmt_if_media2_status_struct, m);
        recordMedia(m, call);
        call.port = m.port;
        break;
    }
    default:
        break;
    }
    SimLumoScript s;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.push_back(call);
        // Answering works on this copy without the lock, so a concurrent setScript affects only
        // later calls.
        s = m_script;
    }
    // Silence outranks everything, even a decode failure; the call has been recorded all the same.
    if (s.silent) {
        return;
    }
    // Bad arguments get a decode error before any scripted fault applies.
    if (!argsOk) {
        svcerr_decode(xprt);
        return;
    }
    // errorReply fails every procedure; failProcs fails only the numbers listed.
    if (s.errorReply || s.failProcs.count(call.proc) != 0) {
        svcerr_systemerr(xprt);
        return;
    }
    // A local copy gives the writable char pointer that the result structs' ifname fields take. It
    // lives until the reply is sent.
    std::string name = s.ifname;
    switch (rq->rq_proc) {
    case LUMORPCPROC_GETVERSION: {
        // With the default script this answers {1, 0, 1, 2}: two fixed fields, then rpcFirst and
        // rpcLast.
        getversion_rslt r = {1, 0, s.rpcFirst, s.rpcLast};
        reply(xprt, xdr_getversion_rslt, r);
        break;
    }
    case LUMORPCPROC_STATSGET_GETVERSION:
    case LUMORPCPROC_MEDIAGET_GETVERSION:
    case LUMORPCPROC_MEDIASET_GETVERSION:
    case LUMORPCPROC_STATSGET_GETVERSION2:
    case LUMORPCPROC_MEDIAGET_GETVERSION2:
    case LUMORPCPROC_MEDIASET_GETVERSION2: {
        auto it = s.opLast.find(call.proc);
        // A query procedure not in opLast answers {1, 0, 1, 2}. If opLast maps it to 1, the answer
        // is {1, 0, 1, 1}.
        getversion_rslt r = {1, 0, 1, it != s.opLast.end() ? it->second : 2};
        reply(xprt, xdr_getversion_rslt, r);
        break;
    }
    case LUMORPCPROC_STATSGET: {
        getstats_rslt r;
        // Zeroing leaves every field the script does not set encoded as zero.
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        fillCounters(s, r.getstats_rslt_u.stats);
        r.getstats_rslt_u.stats.ifname = &name[0];
        reply(xprt, xdr_getstats_rslt, r);
        break;
    }
    case LUMORPCPROC_MEDIAGET: {
        getmedia_rslt r;
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        fillMedia(s, r.getmedia_rslt_u.media);
        r.getmedia_rslt_u.media.ifname = &name[0];
        reply(xprt, xdr_getmedia_rslt, r);
        break;
    }
    case LUMORPCPROC_MEDIASET: {
        setmedia_rslt r;
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        r.setmedia_rslt_u.reply.ifname = &name[0];
        reply(xprt, xdr_setmedia_rslt, r);
        break;
    }
    case LUMORPCPROC_STATSGET2: {
        getstats2_rslt r;
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        fillCounters(s, r.getstats2_rslt_u.stats);
        // Port-addressed answers echo the port from the call instead of a name.
        r.getstats2_rslt_u.stats.port = call.port;
        reply(xprt, xdr_getstats2_rslt, r);
        break;
    }
    case LUMORPCPROC_MEDIAGET2: {
        getmedia2_rslt r;
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        fillMedia(s, r.getmedia2_rslt_u.media);
        r.getmedia2_rslt_u.media.port = call.port;
        reply(xprt, xdr_getmedia2_rslt, r);
        break;
    }
    case LUMORPCPROC_MEDIASET2: {
        setmedia2_rslt r;
        std::memset(&r, 0, sizeof r);
        r.status = s.status;
        r.setmedia2_rslt_u.reply.port = call.port;
        reply(xprt, xdr_setmedia2_rslt, r);
        break;
    }
    default:
        // An unknown procedure is still recorded before the noproc error.
        svcerr_noproc(xprt);
        break;
    }
}

void SimLumoRpcPeer::setScript(const SimLumoScript& script) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_script = script;
}

SimLumoScript SimLumoRpcPeer::script() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_script;
}

std::vector<SimLumoCall> SimLumoRpcPeer::calls() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_calls;
}

// Built from m_calls, so clear empties this list too.
std::vector<uint32_t> SimLumoRpcPeer::procs() {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<uint32_t> out;
    for (const SimLumoCall& c : m_calls) {
        out.push_back(c.proc);
    }
    return out;
}

// Only the recorded calls are cleared; the script stays.
void SimLumoRpcPeer::clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_calls.clear();
}

}  // namespace HalSim
