#ifndef HAL_TESTS_SIM_SIMBLADEPIC_H
#define HAL_TESTS_SIM_SIMBLADEPIC_H

// A chassis blade's PIC: besides the I2C master of every PIC it reads and
// writes the blade's CPLD (blocks 0x40, 0x41 and, from CPLD version 0x24 on,
// 0x42; block 2, the six CPLD bit bytes, written with 0x4F, answered with a
// settable status), records power requests (0x11) and blade resets (3 with
// any data but the I2C bus's) with the time on the project's clock, reads
// (0x53, "S") and sets (0x52, "R") the blade's four LEDs, answers the SFP
// state (20) with the module signals set by the test, and carries the
// blade's SEEPROM at 8-bit address 0xA0, which refuses its address while it
// stores a page. Fault: LED sets answered with other data than was set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimCanPic.h"
#include "base/SimI2c.h"
#include "base/TimeSource.h"

namespace HalSim {

// A SEEPROM that, after each stored write, answers nothing for its write
// cycle (on the project's clock).
class SimCanSeeprom : public Hal::Hw::SimI2cEeprom {
public:
    static constexpr std::chrono::milliseconds kWriteCycle{5};

    int write(Hal::Hw::SimI2cMsg const& msg) override;
    bool busy() const;
    // Page writes that were stored.
    unsigned writes() const { return m_writes; }

private:
    std::atomic<int64_t> m_busyUntil{0};
    std::atomic<unsigned> m_writes{0};
};

class SimBladePic : public SimCanPic {
public:
    static constexpr unsigned kSeepromAddr = 0x50;  // 0xA0 as the address byte

    explicit SimBladePic(uint8_t canId);
    ~SimBladePic() override;

    // The CPLD's registers: block 0 (8 bytes), block 1 (version, size bits)
    // and block 2 (6 bytes); shorter images are zero-filled to 16.
    void setCpld(std::vector<uint8_t> image);
    std::vector<uint8_t> cpld();
    // The status answered to block-2 writes; only 0 stores them.
    void setCpldWriteStatus(uint8_t status);
    // The data of every block-2 write and power request received.
    std::vector<std::vector<uint8_t>> cpldWrites();
    std::vector<std::vector<uint8_t>> powerRequests();
    // Block 2 alone (six bytes).
    void setCpldBits(std::vector<uint8_t> bits);
    std::vector<uint8_t> cpldBits();

    // A command's data as received, at the project's clock's time.
    struct Logged {
        std::vector<uint8_t> data;
        Hal::Time::Duration at;
    };
    std::vector<Logged> powerLog();
    std::vector<Logged> resetLog();

    // LED `id` (1 Status, 2 Alarm, 3 Primary, 4 Secondary) as four bytes:
    // id, on, colour (0 off, 1 red, 2 green, 3 amber), flashing. All off
    // until set.
    void setLed(uint8_t id, uint8_t on, uint8_t colour, uint8_t flashing);
    std::vector<uint8_t> led(uint8_t id);
    // Every LED set received, in order.
    std::vector<std::vector<uint8_t>> ledSets();
    // Fault: sets are stored but answered with the colour byte changed.
    void setLedReplyDiffers(bool differs);

    // The data of the answer to the SFP state command: six bytes of active-low
    // module signals, all ones (no module anywhere) until set; another length
    // answers as it is.
    void setSfpState(std::vector<uint8_t> bytes);

    SimCanSeeprom& seeprom() { return m_seeprom; }

protected:
    bool handle(uint8_t code, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply) override;
    bool acknowledges(unsigned addr) override;
    std::string commandText(uint8_t code, const std::vector<uint8_t>& data) const override;

private:
    std::mutex m_cpldMutex;
    std::vector<uint8_t> m_cpld;
    uint8_t m_writeStatus = 0;
    std::vector<std::vector<uint8_t>> m_writes;
    std::vector<Logged> m_power;
    std::vector<Logged> m_resets;
    std::map<uint8_t, std::vector<uint8_t>> m_leds;
    std::vector<std::vector<uint8_t>> m_ledSets;
    bool m_ledReplyDiffers = false;
    std::vector<uint8_t> m_sfpState = std::vector<uint8_t>(6, 0xFF);
    SimCanSeeprom m_seeprom;
};

}  // namespace HalSim

#endif
