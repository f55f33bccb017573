#ifndef HAL_TESTS_SIM_SIMBCM53115_H
#define HAL_TESTS_SIM_SIMBCM53115_H

// The management switch behind the blade's LOP: a register file of
// (page, offset) -> value read with object 103 (page, offset, width; the
// answer carries them and the value, little-endian) and written 16 bits at a
// time with object 131, and the blade's slot as object 102. Counts every
// access; chosen registers fail their reads (a coded error, or an answer cut
// short of the value) or their writes.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "SimLopDaemon.h"

namespace HalSim {

class SimBcm53115 {
public:
    typedef std::pair<uint8_t, uint8_t> Reg;  // page, offset

    struct Access {
        bool write;
        uint8_t page;
        uint8_t reg;
        uint8_t width;
        uint64_t value;  // written, or answered
    };

    // Serves `daemon` (which must outlive the model) at once.
    explicit SimBcm53115(SimLopDaemon& daemon);
    ~SimBcm53115();
    SimBcm53115(SimBcm53115 const&) = delete;
    SimBcm53115& operator=(SimBcm53115 const&) = delete;

    void set(uint8_t page, uint8_t reg, uint64_t value);
    uint64_t get(uint8_t page, uint8_t reg);
    // Object 102: the LOP's slot byte (slots counted from 0); unset, the
    // table's default answer (no data) stands.
    void setSlotByte(uint8_t byte);

    // Reads of the register fail with a coded error.
    void failRead(uint8_t page, uint8_t reg);
    // Reads of the register answer `bytes` value bytes, with a `len` to match.
    void cutRead(uint8_t page, uint8_t reg, uint8_t bytes);
    void failWrite(uint8_t page, uint8_t reg);
    void clearFaults();

    std::vector<Access> accesses();
    std::size_t requests();
    void clearAccesses();

private:
    SimLopAnswer read(const std::vector<uint8_t>& payload);
    SimLopAnswer write(const std::vector<uint8_t>& payload);

    SimLopDaemon& m_daemon;
    std::mutex m_mutex;
    std::map<Reg, uint64_t> m_regs;
    std::set<Reg> m_failReads;
    std::map<Reg, uint8_t> m_cutReads;
    std::set<Reg> m_failWrites;
    std::vector<Access> m_accesses;
};

}  // namespace HalSim

#endif
