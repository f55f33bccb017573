/*
 * Keeps an 8 KiB byte image that a SimLopDaemon handler serves as 32-byte sub-blocks, with
 * per-sub-block read and write faults and a log of every command. The daemon's thread reaches the
 * model only through serve(), while tests load data, inspect it and set faults from their own
 * thread; m_mutex guards all of this state.
 */
#include "SimSaskelStore.h"

#include <algorithm>

namespace HalSim {

namespace {

const uint8_t kGet = 1;
const uint8_t kSet = 2;
const uint8_t kStatusFailed = 1;
// The LOP's answer to an action it does not know.
const uint8_t kBadAction = 0x21;

}  // namespace

SimSaskelStore::SimSaskelStore(SimLopDaemon& daemon, uint16_t obj, uint8_t node)
    : m_daemon(daemon), m_obj(obj), m_node(node), m_bytes(kSize, 0) {
    // The handler captures this, so it stays registered until the destructor replaces it with a
    // null one.
    m_daemon.setHandler(m_obj, m_node,
                        [this](uint8_t action, uint8_t sub, std::vector<uint8_t> const& payload) {
                            return serve(action, sub, payload);
                        });
}

SimSaskelStore::~SimSaskelStore() {
    m_daemon.setHandler(m_obj, m_node, nullptr);
}

std::vector<uint8_t> SimSaskelStore::bytes() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_bytes;
}

void SimSaskelStore::load(std::size_t offset, std::vector<uint8_t> const& data) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Bytes past the end are dropped: offset 8190 with four bytes writes only two.
    for (std::size_t i = 0; i < data.size() && offset + i < kSize; ++i) {
        m_bytes[offset + i] = data[i];
    }
}

void SimSaskelStore::failReads(uint8_t subBlock, Fault fault) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_readFaults[subBlock] = fault;
}

void SimSaskelStore::failWrites(uint8_t subBlock, Fault fault) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_writeFaults[subBlock] = fault;
}

void SimSaskelStore::clearFaults() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_readFaults.clear();
    m_writeFaults.clear();
}

std::vector<std::pair<uint8_t, uint8_t>> SimSaskelStore::commands() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_commands;
}

void SimSaskelStore::clearCommands() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.clear();
}

SimLopAnswer SimSaskelStore::faulty(Fault const& f, std::vector<uint8_t> data) {
    if (f.kind == Fault::kCoded) {
        return SimLopAnswer{kStatusFailed, f.code, {}};
    }
    // A short fault keeps at most `bytes` data bytes with status 0. For example, 10 on a get sends
    // the first 10 of 32, and a set has no data to send.
    data.resize(std::min(f.bytes, data.size()));
    return SimLopAnswer{0, 0, data};
}

SimLopAnswer SimSaskelStore::serve(uint8_t action, uint8_t sub, std::vector<uint8_t> const& payload) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.emplace_back(action, sub);
    // Sub-block 3 starts at byte 96; sub is at most 255, so the block stays inside the 8192 bytes.
    auto block = m_bytes.begin() + static_cast<std::ptrdiff_t>(sub * kSubBlockSize);
    if (action == kGet) {
        std::vector<uint8_t> data(block, block + kSubBlockSize);
        auto f = m_readFaults.find(sub);
        return f == m_readFaults.end() ? SimLopAnswer{0, 0, data} : faulty(f->second, data);
    }
    if (action == kSet) {
        auto f = m_writeFaults.find(sub);
        // Write faults are checked before the size check, so even a malformed set gets the
        // injected answer.
        if (f != m_writeFaults.end()) {
            return faulty(f->second, {});
        }
        // The LOP takes whole sub-blocks only.
        if (payload.size() != kSubBlockSize) {
            return SimLopAnswer{kStatusFailed, kBadAction, {}};
        }
        std::copy(payload.begin(), payload.end(), block);
        return SimLopAnswer{0, 0, {}};
    }
    return SimLopAnswer{kStatusFailed, kBadAction, {}};
}

}  // namespace HalSim
