#ifndef HAL_SVC_SENSOR_LOPCPLDHLPRS_H
#define HAL_SVC_SENSOR_LOPCPLDHLPRS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/LogLevel.h"
#include "dev/lop/LopCpldStat.h"
#include "dev/lop/MkLopCmdDev.h"

namespace Hal {

// The blade CPLD's registers behind the lights-out processor (object 14, the
// register offset as sub-object): single reads and writes, every named
// register into statistics rows, and the reset and power events of the
// status and event-log registers as log lines. One per process: instance().
class LopCpldHlprs {
public:
    // An event bit: the level and text of its line.
    struct LogDat {
        LogLevel level;
        std::string text;
    };

    // Uses the process's LOP device.
    LopCpldHlprs();
    // Uses `lop` (not owned), which must outlive the object.
    explicit LopCpldHlprs(LopCmdDev& lop);
    ~LopCpldHlprs();
    LopCpldHlprs(const LopCpldHlprs&) = delete;
    LopCpldHlprs& operator=(const LopCpldHlprs&) = delete;

    static LopCpldHlprs& instance();

    // Fills the event map and the register table.
    void init();
    // One register; throws LopDevErr when the LOP fails the read, a non-zero
    // result included.
    uint8_t getCpldReg(uint8_t offset);
    // Writes one register; throws LopDevErr when the LOP fails the write.
    void setCpldReg(uint8_t offset, uint8_t value);
    // Appends a row per register that could be read, in table order.
    void getCpldInfo(std::vector<LopCpldStat>& out);
    // Logs the events the register's set bits show; with `writeBack`, writes
    // the logged bits back to clear them.
    void logEventFromCpldReg(uint8_t offset, bool writeBack);

    // Key: register offset x 8 + bit, kept to 8 bits.
    static std::map<uint8_t, LogDat> logMap_;

    const std::vector<LopCpldStat>& registers() const { return regs; }

private:
    LopCmdDev* lop;
    std::vector<LopCpldStat> regs;
};

}  // namespace Hal

#endif
