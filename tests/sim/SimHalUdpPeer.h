#ifndef HAL_TESTS_SIM_SIMHALUDPPEER_H
#define HAL_TESTS_SIM_SIMHALUDPPEER_H

// A stand-in for the management processor's HAL datagram service: a thread
// on UDP 127.2.0.1:6602 recording every datagram and answering it by echo.
// Fault switches: a wrong check word, a short answer, silence, and an answer
// from another address (127.2.0.3:6602) before the real one. Its addresses
// belong in a private network namespace.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace HalSim {

struct SimHalUdpFaults {
    bool silent = false;
    bool wrongCheck = false;   // the answer's first word inverted
    std::size_t cutTo = 0;     // answer only this many bytes (0: all)
    bool foreignFirst = false; // a copy from 127.2.0.3, its payload inverted, first
};

class SimHalUdpPeer {
public:
    SimHalUdpPeer() = default;
    ~SimHalUdpPeer();
    SimHalUdpPeer(const SimHalUdpPeer&) = delete;
    SimHalUdpPeer& operator=(const SimHalUdpPeer&) = delete;

    bool start();
    void stop();
    void setFaults(const SimHalUdpFaults& faults);
    // Every datagram received, as it arrived.
    std::vector<std::vector<uint8_t>> received();

private:
    void run();

    int m_fd = -1;
    int m_otherFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    SimHalUdpFaults m_faults;
    std::vector<std::vector<uint8_t>> m_received;
};

}  // namespace HalSim

#endif
