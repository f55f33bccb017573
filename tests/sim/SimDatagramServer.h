#ifndef HAL_TESTS_SIM_SIMDATAGRAMSERVER_H
#define HAL_TESTS_SIM_SIMDATAGRAMSERVER_H

// The common part of the simulated local daemons: a thread serving a
// Unix-domain datagram socket on a rooted server path, with a second socket
// to send "foreign" copies from, and answers that go out once the project's
// clock reaches their time. Absent until started; stopped hard (pending
// answers are lost). A derived daemon answers in serve() and must call stop()
// in its own destructor.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/TimeSource.h"

namespace HalSim {

class SimDatagramServer {
public:
    virtual ~SimDatagramServer();
    SimDatagramServer(const SimDatagramServer&) = delete;
    SimDatagramServer& operator=(const SimDatagramServer&) = delete;

    // Binds both sockets (creating their folder, replacing stale files) and
    // starts serving; false when a bind fails.
    bool start();
    void stop();
    bool running() const { return m_thread.joinable(); }

    // The rooted server path, and the path of the socket foreign copies come
    // from.
    std::string boundPath() const;
    std::string foreignPath() const;
    // Datagrams sent so far (answers and pushes).
    std::size_t sentCount();

    // Waits (real time, bounded) until the serving thread has started and
    // sits in its wait with nothing left to do: no datagram unread, no
    // answer pending. A test process calls it before it forks a child that
    // goes on running code, so that the child inherits no lock (the
    // allocator's among them) that the serving thread held at that moment.
    bool waitIdle(std::chrono::milliseconds limit = std::chrono::seconds(5));

protected:
    // Paths before rooting.
    SimDatagramServer(std::string serverPath, std::string otherPath);

    // One datagram that arrived; `sender` is empty when unnamed. Runs on the
    // serving thread.
    virtual void serve(const std::vector<uint8_t>& in, const std::string& sender) = 0;
    // Called once stop() has ended the serving thread.
    virtual void stopped() {}

    // Sends `bytes` to `to` once the clock reaches `due` (at once when it
    // has), from the other socket when `fromOther`. Serving thread only.
    void queue(Hal::Time::Duration due, const std::string& to, std::vector<uint8_t> bytes, bool fromOther);
    // Sends now from the server socket; any thread. False when it failed.
    bool sendNow(const std::string& to, const std::vector<uint8_t>& bytes);

private:
    struct Pending {
        Hal::Time::Duration due;
        std::string to;
        std::vector<uint8_t> bytes;
        bool fromOther;
    };

    void run();
    void sendDue();

    std::string m_serverPath;
    std::string m_otherPath;
    int m_fd = -1;
    int m_otherFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // Set by the serving thread while it waits with nothing pending, and
    // how many waits have ended.
    std::atomic<bool> m_idle{false};
    std::atomic<unsigned long> m_waitsEnded{0};
    std::mutex m_sentMutex;
    std::size_t m_sent = 0;
    // Used by the serving thread only.
    std::vector<Pending> m_pending;
};

}  // namespace HalSim

#endif
