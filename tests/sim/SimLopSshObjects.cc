/*
 * Serves the SSH objects on the daemon's own node and holds what the test set up or the host sent.
 * The constructor registers one handler per object; each handler rejects a sub-object beyond that
 * object's count and passes the rest to answer. The destructor registers empty handlers in their
 * place. Refusals, stored data and set counts sit in three maps behind one mutex, shared by the
 * daemon's calls and the test's accessors.
 */
#include "SimLopSshObjects.h"

namespace HalSim {

namespace {

// Action codes answer compares against; any other action gets kNoSuchObject.
const uint8_t kGet = 1;
const uint8_t kSet = 2;
const std::size_t kPwdRecordSize = 140;
const std::size_t kMaxChunk = 254;

struct ObjectRow {
    uint16_t obj;
    uint8_t subObjects;
};
// Sub-object counts used as the bound: kDssKey has 2, so sub-objects 0 and 1 pass and 2 gets
// kNoSuchObject.
const ObjectRow kObjects[] = {{SimLopSshObjects::kPwdRecord, 1},
                              {SimLopSshObjects::kDefaultPwd, 1},
                              {SimLopSshObjects::kDssKey, 2},
                              {SimLopSshObjects::kStartSsh, 1}};

}  // namespace

SimLopSshObjects::SimLopSshObjects(SimLopDaemon& daemon) : m_daemon(daemon) {
    for (const ObjectRow& row : kObjects) {
        uint16_t obj = row.obj;
        uint8_t subObjects = row.subObjects;
        // The handler captures this, so it has to be replaced before the model dies, which the
        // destructor does.
        m_daemon.setHandler(
            obj, kOwnNode,
            [this, obj, subObjects](uint8_t action, uint8_t subObj, const std::vector<uint8_t>& payload) {
                if (subObj >= subObjects) {
                    return SimLopAnswer{kNoSuchObject, 0, {}, false};
                }
                return answer(obj, action, subObj, payload);
            });
    }
}

SimLopSshObjects::~SimLopSshObjects() {
    for (const ObjectRow& row : kObjects) {
        // An empty handler stops the daemon from calling into this object.
        m_daemon.setHandler(row.obj, kOwnNode, SimLopHandler());
    }
}

void SimLopSshObjects::refuse(uint16_t obj, uint8_t subObj, uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (status == 0) {
        m_refused.erase(Key(obj, subObj));
    } else {
        m_refused[Key(obj, subObj)] = status;
    }
}

void SimLopSshObjects::store(uint16_t obj, uint8_t subObj, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_stored[Key(obj, subObj)] = std::move(data);
}

std::optional<std::vector<uint8_t>> SimLopSshObjects::stored(uint16_t obj, uint8_t subObj) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_stored.find(Key(obj, subObj));
    if (it == m_stored.end()) {
        return std::nullopt;
    }
    return it->second;
}

unsigned int SimLopSshObjects::sets(uint16_t obj) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_sets.find(obj);
    return it == m_sets.end() ? 0 : it->second;
}

SimLopAnswer SimLopSshObjects::answer(uint16_t obj, uint8_t action, uint8_t subObj,
                                      const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    Key key(obj, subObj);
    // A refusal comes first, so it covers gets as well as sets, and a refused set neither stores
    // data nor counts.
    auto refused = m_refused.find(key);
    if (refused != m_refused.end()) {
        return SimLopAnswer{refused->second, 0, {}, false};
    }
    if (action == kGet) {
        auto it = m_stored.find(key);
        // A get of a sub-object never set answers status 0 with empty data.
        return SimLopAnswer{0, 0, it != m_stored.end() ? it->second : std::vector<uint8_t>(), false};
    }
    if (action != kSet) {
        return SimLopAnswer{kNoSuchObject, 0, {}, false};
    }
    // A 139-byte password record is refused. A 254-byte key chunk is accepted and a 255-byte one
    // refused. kDefaultPwd and kStartSsh have no length rule.
    if ((obj == kPwdRecord && payload.size() != kPwdRecordSize) ||
        (obj == kDssKey && payload.size() > kMaxChunk)) {
        return SimLopAnswer{kBadLength, 0, {}, false};
    }
    // Only these two objects keep data; sets of the others are only counted.
    if (obj == kPwdRecord || obj == kDssKey) {
        m_stored[key] = payload;
    }
    // Counted per object, not per sub-object, so setting both key chunks counts 2.
    ++m_sets[obj];
    return SimLopAnswer{};
}

}  // namespace HalSim
