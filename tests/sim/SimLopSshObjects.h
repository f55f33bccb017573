#ifndef HAL_TESTS_SIM_SIMLOPSSHOBJECTS_H
#define HAL_TESTS_SIM_SIMLOPSSHOBJECTS_H

// The objects a lights-out processor keeps for its SSH access, at its own
// node (0xFF) on a simulated LOP daemon: the password record (0x13C,
// sub-object 0, 140 bytes), the restoration of the default password
// (0x13D), the DSS key in two chunks (0x13E, sub-objects 0 and 1) and the
// start of the SSH server (0x155). A set stores its data and a get answers
// what is stored (no data until set); a password record of another size or
// a key chunk above 254 bytes is refused with kBadLength, a sub-object the
// object does not have with kNoSuchObject. Each object and sub-object can be
// refused with a daemon status of the test's choice.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

class SimLopSshObjects {
public:
    static constexpr uint16_t kPwdRecord = 0x13C;
    static constexpr uint16_t kDefaultPwd = 0x13D;
    static constexpr uint16_t kDssKey = 0x13E;
    static constexpr uint16_t kStartSsh = 0x155;
    static constexpr uint8_t kOwnNode = 0xFF;
    // Daemon statuses of the model's own refusals.
    static constexpr uint8_t kNoSuchObject = 2;
    static constexpr uint8_t kBadLength = 4;

    // Serves the four objects on `daemon`, which must outlive the model.
    explicit SimLopSshObjects(SimLopDaemon& daemon);
    ~SimLopSshObjects();
    SimLopSshObjects(const SimLopSshObjects&) = delete;
    SimLopSshObjects& operator=(const SimLopSshObjects&) = delete;

    // Every command to the sub-object is answered with `status` and nothing
    // else; 0 lifts it.
    void refuse(uint16_t obj, uint8_t subObj, uint8_t status);
    // What a get of the sub-object answers, as if set.
    void store(uint16_t obj, uint8_t subObj, std::vector<uint8_t> data);
    // What the last accepted set stored; nothing when never set.
    std::optional<std::vector<uint8_t>> stored(uint16_t obj, uint8_t subObj);
    // How many sets of the object were accepted.
    unsigned int sets(uint16_t obj);

private:
    typedef std::pair<uint16_t, uint8_t> Key;

    SimLopAnswer answer(uint16_t obj, uint8_t action, uint8_t subObj, const std::vector<uint8_t>& payload);

    SimLopDaemon& m_daemon;
    std::mutex m_mutex;
    std::map<Key, uint8_t> m_refused;
    std::map<Key, std::vector<uint8_t>> m_stored;
    std::map<uint16_t, unsigned int> m_sets;
};

}  // namespace HalSim

#endif
