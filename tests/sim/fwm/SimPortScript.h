#ifndef HAL_TESTS_SIM_FWM_SIMPORTSCRIPT_H
#define HAL_TESTS_SIM_FWM_SIMPORTSCRIPT_H

// A device on the simulated parallel port that plays back the bytes a test
// gives it, whatever the host writes, and keeps what the host wrote: for the
// readers' edge cases and the fuzz target, where a real device's answers
// would not reach them. Attach with SimParport::attachPic.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "base/SimParport.h"

namespace HalSim {

class SimPortScript : public Hal::Hw::ParportPeer {
public:
    // Bytes for the host's next reads, after those not read yet.
    void play(std::vector<uint8_t> const& bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out.clear();
        m_in.clear();
    }
    size_t left() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_out.size();
    }
    // Every byte the host wrote, in order.
    std::vector<uint8_t> received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_in;
    }
    void setStatus(unsigned char status) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
    }

    void written(unsigned char const* data, size_t len) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_in.insert(m_in.end(), data, data + len);
    }
    size_t read(unsigned char* buf, size_t max) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t const n = std::min(max, m_out.size());
        std::copy(m_out.begin(), m_out.begin() + static_cast<long>(n), buf);
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<long>(n));
        return n;
    }
    unsigned char status() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }

private:
    std::mutex m_mutex;
    std::deque<uint8_t> m_out;
    std::vector<uint8_t> m_in;
    unsigned char m_status = 0x08;
};

}  // namespace HalSim

#endif
