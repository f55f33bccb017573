#ifndef HAL_BASE_SIMI2CCPLD_H
#define HAL_BASE_SIMI2CCPLD_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/SimI2c.h"

namespace Hal {
namespace Hw {

// A board CPLD on the I2C bus with latched status registers: byte registers
// behind an 8-bit pointer (a one-byte write loads the pointer, further bytes
// store from there on, a read answers from the pointer on). In a status
// register the latching bits keep a cause until a 1 is written to them (a
// written 0 leaves them); every other bit stores what is written. Safe to
// look at and set from a test thread while a service's timer drives it.
class SimI2cCpld : public SimI2cDevice {
public:
    // One register byte that crossed the bus, in order.
    struct Access {
        bool write;
        uint8_t reg;
        uint8_t value;
    };

    int write(SimI2cMsg const& msg) override;
    int read(SimI2cMsg& msg) override;

    uint8_t get(uint8_t reg) const;
    // Loads the register as is, latching bits included.
    void set(uint8_t reg, uint8_t value);
    // The bits of `mask` in `reg` latch from now on (0 makes it plain).
    void setStatus(uint8_t reg, uint8_t mask);
    // A cause happens: the bits are set.
    void latch(uint8_t reg, uint8_t bits);
    // Runs `hook` once, right after the next read of `reg` (on the bus's
    // thread, under its lock: the hook may only touch this model).
    void afterRead(uint8_t reg, std::function<void(SimI2cCpld&)> hook);
    // Faults: reads (writes) of `reg` go unacknowledged with EIO until
    // cleared.
    void failRead(uint8_t reg, bool fail = true);
    void failWrite(uint8_t reg, bool fail = true);

    std::vector<Access> accesses() const;
    // The register bytes written, in order.
    std::vector<std::pair<uint8_t, uint8_t>> writes() const;
    void clearAccesses();

private:
    // Recursive: a hook runs inside read() and may latch.
    mutable std::recursive_mutex m_mutex;
    uint8_t m_regs[256] = {};
    uint8_t m_latching[256] = {};
    uint8_t m_pointer = 0;
    std::map<uint8_t, std::function<void(SimI2cCpld&)>> m_hooks;
    std::set<uint8_t> m_failRead;
    std::set<uint8_t> m_failWrite;
    std::vector<Access> m_accesses;
};

}  // namespace Hw
}  // namespace Hal

#endif
