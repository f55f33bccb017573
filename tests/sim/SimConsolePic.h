#ifndef HAL_TESTS_SIM_SIMCONSOLEPIC_H
#define HAL_TESTS_SIM_SIMCONSOLEPIC_H

// A blade's second CAN node: the blade PIC's power and reset commands and
// the serial-console PIC. A capture start (0x1F) is accepted (an answer with
// bit 4 of the flags byte clear); each typed byte (0x1D with one data byte)
// is recorded and echoed as a console output frame (0x9E, to the sender,
// one data byte); a carriage return is followed by the response text the
// test set, eight bytes a frame. The CAN daemon delivers these frames as
// unsolicited data of port 1041. A poll (0x1D without data) is answered
// like a typed byte, without output. Faults: starts refused (bit 4 set), and
// the capture ended by the blade (the answer to the next 0x1D carries bit 4).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SimBladePic.h"

namespace HalSim {

class SimConsolePic : public SimBladePic {
public:
    static constexpr uint8_t kStart = 0x1F;
    static constexpr uint8_t kConsole = 0x1D;
    static constexpr uint8_t kOutput = 0x9E;
    static constexpr uint8_t kEndedBit = 1;  // error code 1: bit 4 of the flags byte

    explicit SimConsolePic(uint8_t canId) : SimBladePic(canId) {}

    // What follows each typed carriage return.
    void setResponse(const std::string& text);
    void refuseStart(bool refuse);
    void endCapture();

    // Starts seen, bytes typed, polls seen.
    unsigned starts();
    std::string typed();
    unsigned polls();

protected:
    bool handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) override;
    std::string commandText(uint8_t code, const std::vector<uint8_t>& data) const override;

private:
    // The frames the PIC answers with go to the sender's node; the last
    // sender is where output goes.
    void output(const std::string& text);

    std::mutex m_consoleMutex;
    std::string m_response;
    bool m_refuse = false;
    bool m_end = false;
    unsigned m_starts = 0;
    unsigned m_polls = 0;
    std::string m_typed;
    uint8_t m_host = 0;
};

}  // namespace HalSim

#endif
