#ifndef HAL_TESTS_SIM_SIMDRAVNDAEMON_H
#define HAL_TESTS_SIM_SIMDRAVNDAEMON_H

// A stand-in for the configuration daemon: a thread serving the library's
// local stream socket (the rooted DRAVN_LOCAL_PATH) and, when asked, a TCP
// address, speaking libdravnmsg's frames.
//
// It records every frame it gets as a tree (messages and control calls, each
// with its connection), groups the messages between a start (2924) and an
// end (2926) of transaction, and answers:
// - each control call with a status (0 unless scripted);
// - each message that is not itself an answer (holds no 2900 or 2920) with
//   one message of the same identity holding one result 2900 per object of
//   each operation (2901 code, 2902 text, 2903 the operation, 2904 the
//   object), or one per operation that holds no object; codes 0 unless
//   scripted per object tag (or operation tag); a query (2919) of the
//   daemon's status (3095) gets a query reply with the scripted phase
//   instead, once a phase is set; a responder replaces all of this.
// Requests and query replies go to a connection on demand (push), and each
// answer that comes back can be checked for its request's identity.
//
// Absent until started; stopped hard. Fault switches: silent, late (on the
// project's clock), closing a connection on the head of the client's next
// frame, answers cut (and then the connection closed, or not), answers that
// are no frame at all, control calls refused by script, a local socket made
// by another user.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DravnTree.h"
#include "base/TimeSource.h"

namespace HalSim {

struct DravnFrame {
    std::size_t conn = 0;  // 1 for the first connection accepted
    uint32_t kind = DRAVN_FRAME_MESSAGE;
    uint32_t ident = 0;
    uint32_t code = 0;  // a control call's number
    DravnItems items;

    // The first top-level item (an operation) with `tag`, or null.
    const DravnItem* op(uint32_t tag) const;
};

struct DravnControl {
    std::size_t conn = 0;
    uint32_t call = 0;  // DRAVN_CALL_*
    uint32_t ident = 0;
    std::string name;
    std::vector<uint32_t> words;
};

// The messages between a start and an end of transaction, brackets left out.
struct DravnTransaction {
    std::vector<DravnFrame> frames;
    bool ended = false;
};

struct DravnResult {
    uint32_t code = 0;
    std::string text;
};

struct SimDravnFaults {
    bool silent = false;                  // no answer at all, control calls included
    Hal::Time::Duration late{0};          // answers go out this long after what they answer
    bool closeOnFrame = false;            // read the head of a client's next frame, then close
    std::optional<std::size_t> cutAnswers;  // send only this many bytes of each answer
    bool closeAfterCut = false;           // and then close the connection
    bool garbageAnswers = false;          // each answer replaced by bytes that are no frame
};

class SimDravnDaemon {
public:
    // The answer to a message: its items (empty for no answer), or nothing
    // for the daemon's own rule.
    typedef std::function<std::optional<DravnItems>(const DravnFrame&)> Responder;

    SimDravnDaemon();
    ~SimDravnDaemon();
    SimDravnDaemon(const SimDravnDaemon&) = delete;
    SimDravnDaemon& operator=(const SimDravnDaemon&) = delete;

    // Before start: the local listener (on unless turned off), a TCP
    // listener (port 0: one the kernel picks), and the user the local
    // listener is made as (its clients' SO_PEERCRED; needs root).
    void listenLocal(bool on);
    void listenTcp(std::string address = "127.2.0.2", uint16_t port = 6666);
    void runAs(uid_t uid);
    // Binds the listeners and starts serving; false when a listener failed.
    bool start();
    void stop();
    bool running() const { return m_thread.joinable(); }
    std::string localPath() const;
    uint16_t tcpPort() const { return m_tcpBound; }

    // Answers.
    void setControlStatus(uint32_t call, dravn_error_t status);
    // The next call of that kind gets `status` (queued ones go first).
    void queueControlStatus(uint32_t call, dravn_error_t status);
    void setResult(uint32_t tag, DravnResult result);
    void queueResult(uint32_t tag, DravnResult result);
    // Whether operations `op` are answered at all (all but 2900 and 2920 are).
    void setAnswered(uint32_t op, bool answered);
    void setPhase(std::optional<uint32_t> phase);
    void setResponder(Responder responder);
    void setFaults(SimDravnFaults faults);

    // Sends a message of `items` to connection `conn` (0: the newest open
    // one) under a fresh identity of the daemon's, which it returns; 0 when
    // there is no such connection.
    uint32_t push(const DravnItems& items, std::size_t conn = 0);
    // Sends bytes as they are (a frame of the test's making, or garbage).
    bool pushRaw(const std::vector<uint8_t>& bytes, std::size_t conn = 0);
    // Closes every connection (the listeners stay).
    void dropConnections();

    // Records. The accessors first wait (bounded) for a frame being served
    // to be recorded.
    std::vector<DravnFrame> received();  // messages and control calls, in order
    std::vector<DravnFrame> messages();
    std::vector<DravnControl> controls();
    std::vector<DravnTransaction> transactions();
    // The messages that came back under `ident`.
    std::vector<DravnFrame> answersTo(uint32_t ident);
    // Answers (messages holding 2900 or 2920) under an identity that no
    // pushed request had.
    std::size_t strayAnswers();
    // Answers held back by the `late` fault, not yet sent.
    std::size_t pendingAnswers();
    // Frames that were not whole, valid frames of ours.
    std::size_t rejected();
    std::size_t connections();      // accepted so far
    std::size_t openConnections();  // open now
    void clearReceived();

private:
    struct Conn {
        std::size_t id;
        int fd;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        bool closeWhenSent = false;
    };
    struct Pending {
        Hal::Time::Duration due;
        std::size_t conn;
        std::vector<uint8_t> bytes;
        bool closeAfter;
    };

    void run();
    void acceptOn(int listener);
    void readFrom(Conn& c);
    void serveFrame(Conn& c, const std::vector<uint8_t>& bytes);
    void answerControl(const DravnFrame& f);
    std::optional<DravnItems> answerFor(const DravnFrame& f);
    DravnResult resultFor(uint32_t tag);
    void queueAnswer(std::size_t conn, std::vector<uint8_t> bytes);
    void sendDue();
    void flush(Conn& c);
    void closeConn(std::size_t id);
    Conn* conn(std::size_t id);
    void wake();
    void settle(std::unique_lock<std::mutex>& lk);

    // Set before start.
    bool m_local = true;
    std::optional<std::pair<std::string, uint16_t>> m_tcp;
    std::optional<uid_t> m_uid;
    uint16_t m_tcpBound = 0;

    std::string m_boundPath;
    int m_localFd = -1;
    int m_tcpFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    bool m_stopping = false;

    std::mutex m_mutex;
    std::condition_variable m_recorded;
    unsigned int m_serving = 0;
    std::vector<Conn> m_conns;
    std::size_t m_accepted = 0;
    std::deque<Pending> m_pending;
    std::map<uint32_t, dravn_error_t> m_controlStatus;
    std::map<uint32_t, std::deque<dravn_error_t>> m_controlQueued;
    std::map<uint32_t, DravnResult> m_results;
    std::map<uint32_t, std::deque<DravnResult>> m_resultsQueued;
    std::set<uint32_t> m_unanswered;
    std::optional<uint32_t> m_phase;
    Responder m_responder;
    SimDravnFaults m_faults;
    uint32_t m_nextIdent = 0x70000001;
    std::set<uint32_t> m_pushed;
    std::vector<DravnFrame> m_received;
    std::vector<DravnTransaction> m_transactions;
    bool m_inTransaction = false;
    std::size_t m_rejected = 0;
};

}  // namespace HalSim

#endif
