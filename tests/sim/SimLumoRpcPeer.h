#ifndef HAL_TESTS_SIM_SIMLUMORPCPEER_H
#define HAL_TESTS_SIM_SIMLUMORPCPEER_H

// A stand-in for the management processor's remote program: the RPC
// library's UDP server on a socket bound to 127.2.0.1:6216 (no port mapper),
// in a thread of its own, recording every call and answering from a script.
// Fault switches: silent (no answer), an RPC error reply, and absent (not
// started, or stopped). Its addresses belong in a private network namespace.
// The RPC library's server state is process-wide: one peer at a time.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct svc_req;
struct __rpc_svcxprt;

namespace HalSim {

struct SimLumoCall {
    uint32_t proc = 0;
    std::string name;   // the interface named (procedures 101 to 103)
    uint16_t port = 0;  // the port numbered (procedures 104 to 106)
    // The media sent by a media change (procedures 103 and 106).
    bool autoneg = false;
    uint32_t speed = 0;
    uint32_t duplex = 0;
    bool link = false;
};

struct SimLumoScript {
    int rpcFirst = 1;
    int rpcLast = 2;  // the service version (procedure 0)
    // The last version of each operation, by its query procedure (1 to 6);
    // 2 unless set.
    std::map<uint32_t, int> opLast;
    int status = 0;  // of every data answer
    // The media answered.
    bool autoneg = true;
    uint32_t speed = 3;
    uint32_t duplex = 2;
    bool link = true;
    std::string ifname = "mgmt0";  // in name-addressed answers
    uint64_t counters[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    bool silent = false;      // answer nothing
    bool errorReply = false;  // answer with an RPC system error
    // Calls of these procedures are answered with an RPC system error.
    std::set<uint32_t> failProcs;
};

class SimLumoRpcPeer {
public:
    SimLumoRpcPeer() = default;
    ~SimLumoRpcPeer();
    SimLumoRpcPeer(const SimLumoRpcPeer&) = delete;
    SimLumoRpcPeer& operator=(const SimLumoRpcPeer&) = delete;

    // Binds 127.2.0.1:6216 and starts serving; false when it cannot.
    bool start();
    void stop();

    void setScript(const SimLumoScript& script);
    SimLumoScript script();
    std::vector<SimLumoCall> calls();
    // The procedure numbers called, in order.
    std::vector<uint32_t> procs();
    void clear();

private:
    static void dispatch(::svc_req* rq, ::__rpc_svcxprt* xprt);
    void run();
    void serve(::svc_req* rq, ::__rpc_svcxprt* xprt);

    ::__rpc_svcxprt* m_xprt = nullptr;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    SimLumoScript m_script;
    std::vector<SimLumoCall> m_calls;
};

}  // namespace HalSim

#endif
