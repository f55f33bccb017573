/*
 * Fan tray PIC model: speed commands are answered from the queued scripted replies, each used
 * once, or else by echoing the requested step and logging it; other codes go to the base PIC.
 */
#include "SimFanTrayPic.h"

namespace HalSim {

void SimFanTrayPic::script(std::vector<uint8_t> data, unsigned times) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (unsigned i = 0; i < times; ++i) {
        m_script.push_back(data);
    }
}

std::vector<uint8_t> SimFanTrayPic::steps() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_steps;
}

bool SimFanTrayPic::handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) {
    if (code != kSpeedCmd) {
        return SimCanPic::handle(code, data, reply);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_script.empty()) {
        reply = m_script.front();
        m_script.pop_front();
        return true;
    }
    // Only the low two bits count: data 0x06 gives step 2 and reply {2, 0}; scripted replies never
    // reach the step log.
    uint8_t step = data.empty() ? 0 : static_cast<uint8_t>(data[0] & 3);
    m_steps.push_back(step);
    reply = {step, 0};
    return true;
}

}  // namespace HalSim
