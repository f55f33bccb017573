#ifndef HAL_TESTS_SIM_SIMCRYPTCHIP_H
#define HAL_TESTS_SIM_SIMCRYPTCHIP_H

// A secure-memory chip on a simulated I2C bus (the host's, or the one behind
// a simulated PIC): it answers at the six addresses its command bytes make,
// takes a header of first parameter, second parameter and length after the
// command, then the data. A configuration zone of 256 bytes (identification
// bytes, configuration register, access and password registers, attempts
// counters), the fuse byte, the two checksum bytes, the user zones and the
// selected zone. Verifications are answered by a script of the attempts
// counter each leaves, never by a cipher. Writes take effect at the stop that
// ends them, as the chip stores them.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "base/SimI2c.h"

namespace HalSim {

class SimCryptChip : public Hal::Hw::SimI2cDevice {
public:
    static constexpr unsigned kCfgSize = 256;

    // A verification or selection the chip was sent.
    struct Command {
        uint8_t cmd;
        uint8_t p1;
        uint8_t p2;
        std::vector<uint8_t> data;
    };

    // A chip with these identification bytes (8) and `zones` user zones of
    // `zoneBytes` each; registers read 0xFF (nothing restricted), counters
    // full.
    SimCryptChip(const std::vector<uint8_t>& id, unsigned zones, unsigned zoneBytes);

    // Answers on `bus` at every command's address.
    void attachTo(Hal::Hw::SimI2cBus& bus);

    void setCfg(uint8_t addr, const std::vector<uint8_t>& bytes);
    uint8_t cfg(uint8_t addr);
    void setFuse(uint8_t fuse);
    void setChecksum(uint8_t first, uint8_t second);
    std::vector<uint8_t> zone(unsigned zone);
    void setZone(unsigned zone, const std::vector<uint8_t>& bytes);
    int selected();

    // The next verification leaves `counter` as its attempts counter (one
    // entry each; without one the counter stays as it is).
    void scriptVerify(uint8_t counter);
    // The verifications and zone selections received, in order.
    std::vector<Command> commands();

    // Fault: the next `count` messages to the chip are not acknowledged.
    void failNext(unsigned count, int err = EIO);

    int write(Hal::Hw::SimI2cMsg const& msg) override;
    int read(Hal::Hw::SimI2cMsg& msg) override;
    void stop() override;

private:
    bool fault();
    void startRead();
    void execute();
    uint8_t* counterOf(uint8_t cmd, uint8_t p1);

    std::mutex m_mutex;
    std::vector<uint8_t> m_cfg;
    uint8_t m_fuse = 0xFF;
    uint8_t m_cksum[2] = {0, 0};
    unsigned m_zoneBytes;
    std::vector<std::vector<uint8_t>> m_zones;
    int m_selected = 0;
    std::deque<uint8_t> m_script;
    std::vector<Command> m_commands;
    unsigned m_failCount = 0;
    int m_failErr = 0;
    bool m_failed = false;
    // The command being received: its bytes after the address byte.
    uint8_t m_cmd = 0;
    std::vector<uint8_t> m_pending;
    // What reads return from: 0 configuration zone, 1 fuse, 2 checksum,
    // 3 user zone, 4 nothing (0xFF).
    int m_source = 4;
    unsigned m_pointer = 0;
};

}  // namespace HalSim

#endif
