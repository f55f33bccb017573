#ifndef HAL_TESTS_SIM_SIMCHASSISMANAGER_H
#define HAL_TESTS_SIM_SIMCHASSISMANAGER_H

// A stand-in for the chassis manager and the components it names: one
// thread that opens a message-library terminal per component, records every
// request that reaches them (component, tag, operation, identifier,
// arguments) and answers it from a script, with fault switches: late,
// silent, wrong identifier first, a stray message first, no status, no reply
// bit, and a peer that drops the stream in the middle of a block.
//
// Started per test (start() waits for the terminals with a deadline) and
// torn down hard (stop() closes every terminal, pending replies are lost).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "msg/TesslTerminal_.h"
#include "msg/TesslTypes_.h"

namespace HalSim {

// One sub-element of a recorded request.
struct SimArg {
    enum Kind { UINT, TEXT, COMPLEX };
    TesslTag_ tag = 0;
    Kind kind = UINT;
    unsigned int u = 0;
    std::string text;
    std::vector<SimArg> children;  // COMPLEX only
};

struct SimRequest {
    std::string component;     // the component whose terminal received it
    std::string source;        // the sending component
    TesslTag_ tag = 0;         // the request element's tag
    unsigned int op = 0;       // sub-element 42
    unsigned int id = 0;       // sub-element 40
    std::vector<SimArg> args;  // every other sub-element, in tag order

    bool has(TesslTag_ t) const;
    unsigned int u(TesslTag_ t) const;
    std::string text(TesslTag_ t) const;
    // Every sub-element with the tag, in order.
    std::vector<SimArg> all(TesslTag_ t) const;
    // Tags of args, in order, each once.
    std::vector<TesslTag_> tags() const;
};

// What to answer one operation with.
struct SimReply {
    std::optional<unsigned int> status = 0u;  // empty: no sub-element 201
    std::map<TesslTag_, unsigned int> uints;
    std::map<TesslTag_, std::string> texts;
    // Repeated complex sub-elements: each (tag, its uint sub-elements).
    std::vector<std::pair<TesslTag_, std::map<TesslTag_, unsigned int>>> entries;

    // Faults.
    int delayMs = 0;                  // answer this late
    bool silent = false;              // never answer
    bool wrongIdFirst = false;        // first the same reply for another identifier
    bool strayFirst = false;          // first an unrelated message
    bool withoutReplyBit = false;     // operation code without bit 15
    bool withoutReplyId = false;      // no sub-element 41
    bool disconnectMidBlock = false;  // half a stream block, then the stream drops

    SimReply& set(TesslTag_ t, unsigned int v) {
        uints[t] = v;
        return *this;
    }
    SimReply& setText(TesslTag_ t, std::string const& v) {
        texts[t] = v;
        return *this;
    }
    SimReply& entry(TesslTag_ t, std::map<TesslTag_, unsigned int> sub) {
        entries.emplace_back(t, std::move(sub));
        return *this;
    }
};

// The facts an open reply brings.
struct SimPlatform {
    uint32_t typeWord = 0x40000000u | 18;  // sub-element 58: family and type
    uint32_t stateFlags = 0x4;             // sub-element 94: initialised
    std::string hostComponent = "Host_Blade";
    std::string annunComponent = "Annun_Panel";
    uint32_t maxSlot = 4;
    uint32_t zivo = 1;  // sub-element 92
    std::string zivoVersion = "zv-2.1";
};

SimReply openReply(SimPlatform const& p);

class SimChassisManager {
public:
    static constexpr unsigned int kOpenOp = 38;

    // Serves `components` as listed in the name directory at `directoryPath`.
    SimChassisManager(std::string directoryPath, std::vector<std::string> components);
    ~SimChassisManager();
    SimChassisManager(SimChassisManager const&) = delete;
    SimChassisManager& operator=(SimChassisManager const&) = delete;

    // Opens the terminals in the serving thread; false when they are not all
    // open within the limit.
    bool start(std::chrono::milliseconds limit = std::chrono::seconds(5));
    void stop();

    // The standing answer of an operation (status 0 and nothing else when none).
    void setReply(unsigned int op, SimReply reply);
    // An answer used once, before the standing one.
    void pushReply(unsigned int op, SimReply reply);

    std::vector<SimRequest> requests();
    void clearRequests();
    // True once `count` requests were recorded within the limit.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // "local://<dir>/<name>.sock <name>" lines for every component.
    static std::string directoryText(std::string const& socketDir,
                                     std::vector<std::string> const& components);

private:
    // A reply waiting for its time.
    struct Pending {
        std::chrono::steady_clock::time_point due;
        size_t terminal;
        SP_HalMessage_ message;
        bool disconnect;
    };
    void run();
    void serve(size_t terminal, SP_HalMessage_ const& sp_request);
    SP_HalMessage_ buildReply(size_t terminal, SimRequest const& request, SimReply const& reply,
                              unsigned int replyId);
    void dropStreamsMidBlock(size_t terminal);
    SimReply replyFor(unsigned int op);

    std::string m_directoryPath;
    std::vector<std::string> m_components;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_ready = false;
    bool m_failed = false;
    std::map<unsigned int, SimReply> m_standing;
    std::map<unsigned int, std::vector<SimReply>> m_once;
    std::vector<SimRequest> m_requests;
    // Used by the serving thread only.
    std::vector<std::unique_ptr<TesslTerminal_>> m_terminals;
    std::vector<Pending> m_pending;
};

}  // namespace HalSim

#endif
