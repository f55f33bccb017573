/*
 * Models blade power, reset and reset counters behind a LOP daemon: the constructor registers one
 * handler per object for the local node and nodes 0 to 15, and the destructor removes each again
 * by passing an empty handler. Handlers run answer under the model's own mutex, where a scripted
 * failure status wins over everything, sets are logged with their time, and counter reads are
 * encoded from stored or zero counters.
 */
#include "SimLopBlades.h"

namespace HalSim {

namespace {
const uint8_t kGet = 1;
const uint8_t kSet = 2;
const std::size_t kCounters = 5;
}  // namespace

SimLopBlades::SimLopBlades(SimLopDaemon& daemon) : m_daemon(daemon) {
    std::vector<uint8_t> nodes = {kLocalNode};
    // node(slot) maps slots 1 to 16 onto nodes 0 to 15.
    for (int slot = 1; slot <= 16; ++slot) {
        nodes.push_back(node(slot));
    }
    for (uint8_t n : nodes) {
        for (uint16_t obj : {kPower, kReset, kResetCounters}) {
            // Each registered pair is remembered so the destructor can unregister exactly these.
            m_served.insert({obj, n});
            m_daemon.setHandler(obj, n,
                                [this, n, obj](uint8_t action, uint8_t, const std::vector<uint8_t>& payload) {
                                    return answer(n, obj, action, payload);
                                });
        }
    }
}

SimLopBlades::~SimLopBlades() {
    for (const auto& key : m_served) {
        m_daemon.setHandler(key.first, key.second, SimLopHandler());
    }
}

void SimLopBlades::setResetCounters(uint8_t node, std::vector<uint16_t> counters) {
    // Short lists are zero-padded and long ones trimmed to five counters, so answers are always
    // ten bytes before any cut.
    counters.resize(kCounters, 0);
    std::lock_guard<std::mutex> g(m_mutex);
    m_counters[node] = counters;
}

void SimLopBlades::cutResetCounters(uint8_t node, std::size_t bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cut[node] = bytes;
}

void SimLopBlades::failObject(uint8_t node, uint16_t obj, uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_fail[{node, obj}] = status;
}

std::vector<SimLopBlades::Set> SimLopBlades::sets() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sets;
}

SimLopAnswer SimLopBlades::answer(uint8_t node, uint16_t obj, uint8_t action,
                                  const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    SimLopAnswer a;
    auto fail = m_fail.find({node, obj});
    if (fail != m_fail.end()) {
        a.status = fail->second;
        return a;
    }
    // Any set except to the counters is accepted and logged with its payload unchanged.
    if (action == kSet && obj != kResetCounters) {
        m_sets.push_back({node, obj, payload, Hal::Time::now()});
        return a;
    }
    if (action == kGet && obj == kResetCounters) {
        std::vector<uint16_t> counters =
            m_counters.count(node) != 0 ? m_counters[node] : std::vector<uint16_t>(kCounters, 0);
        for (uint16_t c : counters) {
            a.payload.push_back(static_cast<uint8_t>(c & 0xff));
            // Low byte first: counter 0x0102 becomes bytes 0x02, 0x01.
            a.payload.push_back(static_cast<uint8_t>(c >> 8));
        }
        auto cut = m_cut.find(node);
        // A cut at or above the ten-byte length has no effect.
        if (cut != m_cut.end() && cut->second < a.payload.size()) {
            a.payload.resize(cut->second);
        }
        return a;
    }
    // Anything else the processor does not do.
    a.status = 1;
    // Covers gets of power or reset and sets of the counters: status 1, result 1, no payload.
    a.result = 1;
    return a;
}

}  // namespace HalSim
