#ifndef HAL_TESTS_SIM_SIMLOPBLADES_H
#define HAL_TESTS_SIM_SIMLOPBLADES_H

// The blades of a chassis as their lights-out processors serve them on a
// simulated LOP daemon, at the node byte slot - 1 (0xFF the local LOP):
// power (object 0x81, set, one data byte), reset (object 0x72, set) and the
// reset counters (object 0x65, get: five 16-bit counters, least significant
// byte first). Sets are recorded with their time on the project's clock.
// Faults: a daemon status for one object of one node, and counters cut to
// fewer bytes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

class SimLopBlades {
public:
    static constexpr uint16_t kPower = 0x81;
    static constexpr uint16_t kReset = 0x72;
    static constexpr uint16_t kResetCounters = 0x65;
    static constexpr uint8_t kLocalNode = 0xFF;

    struct Set {
        uint8_t node;
        uint16_t obj;
        std::vector<uint8_t> data;
        Hal::Time::Duration at;
    };

    // Serves nodes 0 to 15 and the local node on `daemon`, which must
    // outlive the model.
    explicit SimLopBlades(SimLopDaemon& daemon);
    ~SimLopBlades();
    SimLopBlades(const SimLopBlades&) = delete;
    SimLopBlades& operator=(const SimLopBlades&) = delete;

    static uint8_t node(int slot) { return static_cast<uint8_t>(slot - 1); }

    // Zero until set.
    void setResetCounters(uint8_t node, std::vector<uint16_t> counters);
    // Fault: the counters' data cut to `bytes`.
    void cutResetCounters(uint8_t node, std::size_t bytes);
    // Fault: commands to `obj` at `node` get daemon status `status`.
    void failObject(uint8_t node, uint16_t obj, uint8_t status);

    std::vector<Set> sets();

private:
    SimLopAnswer answer(uint8_t node, uint16_t obj, uint8_t action, const std::vector<uint8_t>& payload);

    SimLopDaemon& m_daemon;
    std::mutex m_mutex;
    std::map<uint8_t, std::vector<uint16_t>> m_counters;
    std::map<uint8_t, std::size_t> m_cut;
    std::map<std::pair<uint8_t, uint16_t>, uint8_t> m_fail;
    std::vector<Set> m_sets;
    std::set<std::pair<uint16_t, uint8_t>> m_served;
};

}  // namespace HalSim

#endif
