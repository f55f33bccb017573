#ifndef HAL_TESTS_SIM_SIMFANTRAYPIC_H
#define HAL_TESTS_SIM_SIMFANTRAYPIC_H

// The PIC of a chassis fan tray: answers the fan speed command (0x10) by
// confirming the step it was sent, or from a script of answers queued by the
// test, and keeps the steps it confirmed.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "SimCanPic.h"

namespace HalSim {

class SimFanTrayPic : public SimCanPic {
public:
    static constexpr uint8_t kCanId = 0x40;
    static constexpr uint8_t kSpeedCmd = 0x10;

    explicit SimFanTrayPic(uint8_t canId = kCanId) : SimCanPic(canId) {}

    // The next `times` speed commands are answered with these data bytes
    // (their count is the answer's data length). Scripts queue up.
    void script(std::vector<uint8_t> data, unsigned times = 1);
    // The steps of the speed commands confirmed so far.
    std::vector<uint8_t> steps();

protected:
    bool handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) override;

private:
    std::mutex m_mutex;
    std::deque<std::vector<uint8_t>> m_script;
    std::vector<uint8_t> m_steps;
};

}  // namespace HalSim

#endif
