#ifndef HAL_TESTS_SIM_SIMBANKEDMONITOR_H
#define HAL_TESTS_SIM_SIMBANKEDMONITOR_H

// A server board's hardware monitor on a simulated SMBus: byte registers
// behind the register pointer, where register 0x4E selects in its low four
// bits the bank that registers 0x50 to 0x5F show (the others are the same in
// every bank). It logs every register access with the bank selected then and
// the project's clock, can answer a register's next reads from a queue (a
// chip that reads all ones for a while) and can refuse a register's reads.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/SimI2c.h"
#include "base/TimeSource.h"

namespace HalSim {

class SimBankedMonitor : public Hal::Hw::SimI2cDevice {
public:
    static constexpr uint8_t kBankSelect = 0x4E;

    struct Access {
        bool write;
        uint8_t bank;
        uint8_t reg;
        uint8_t value;
        Hal::Time::Duration at;
    };

    int write(Hal::Hw::SimI2cMsg const& msg) override;
    int read(Hal::Hw::SimI2cMsg& msg) override;

    uint8_t bank() const;
    // Register `r` of `bank`; the bank matters only for 0x50 to 0x5F.
    uint8_t get(uint8_t bank, uint8_t r) const;
    void set(uint8_t bank, uint8_t r, uint8_t value);
    // Register `r` as the selected bank shows it.
    uint8_t reg(uint8_t r) const { return get(bank(), r); }
    void setReg(uint8_t r, uint8_t value) { set(bank(), r, value); }

    // The next reads of `r` in `bank` answer `values` in turn; later ones
    // the register again.
    void queueReads(uint8_t bank, uint8_t r, std::vector<uint8_t> values);
    // Reads of `r` in `bank` fail with EIO until cleared.
    void failReads(uint8_t bank, uint8_t r, bool fail = true);

    std::vector<Access> log() const;
    void clearLog();
    // The log as text from time `from` to `until`: "4E=00" a write, "r28" a
    // read, "+1s" where the clock moved in between (or after the last).
    std::string accesses(Hal::Time::Duration from, Hal::Time::Duration until) const;

private:
    static bool banked(uint8_t r) { return r >= 0x50 && r <= 0x5F; }
    // The key of register `r` in `bank` (the bank only where it matters).
    static unsigned key(uint8_t bank, uint8_t r) { return banked(r) ? (bank & 0x0Fu) << 8 | r : r; }
    uint8_t& cell(uint8_t bank, uint8_t r);

    mutable std::mutex m_mutex;
    uint8_t m_regs[256] = {};
    uint8_t m_banked[16][16] = {};
    uint8_t m_pointer = 0;
    std::map<unsigned, std::vector<uint8_t>> m_queued;
    std::set<unsigned> m_failing;
    std::vector<Access> m_log;
};

}  // namespace HalSim

#endif
