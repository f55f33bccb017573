#ifndef HAL_SVC_SENSOR_HOSTBOARDSENSIMPL_H
#define HAL_SVC_SENSOR_HOSTBOARDSENSIMPL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/host/HostSensSvc.h"

namespace Hal {

// A monitor register: on the board's monitor `dev`, in `bank` (selected
// through register 0x4E first) or kNoBank where the register is not banked.
struct HostReg {
    static uint8_t const kNoBank = 0xFF;
    uint8_t dev;
    uint8_t bank;
    uint8_t reg;
};

// Revolutions per minute from a fan count: numerator / (count * multiplier).
struct HostFanRule {
    uint32_t numerator;
    uint32_t multiplier;
    // What a count of 0 gives.
    uint32_t atZero;
    // Whether the largest count (every bit set: no pulse counted) gives 0.
    bool maxIsStopped;

    uint32_t rpm(uint32_t count, uint32_t largest) const;
};

// What sets one server board apart from the others of its family.
struct HostBoard {
    enum CpuVector {
        // The vector is resized before the first read, so a failed read
        // leaves it resized.
        kResizeFirst,
        // The vector takes the readings only after the last read.
        kAfterReads
    };
    struct Cpu {
        HostReg count;
        // The register of the count's high byte (same monitor and bank), or 0
        // for a one-byte count.
        uint8_t countHi;
        HostReg temp;
    };

    // The word the board is known by, e.g. "S2707".
    char const* word;
    // The monitors' SMBus addresses; 0 for none.
    uint8_t addrs[2];
    HostStep const* setUp;
    size_t setUpCount;
    // Steps before every reading (none where null).
    HostStep const* prepare;
    size_t prepareCount;
    // The reading of `ready`, masked with readyMask, must equal readyValue
    // before any CPU reading; no test where readyMask is 0.
    HostReg ready;
    uint8_t readyMask;
    uint8_t readyValue;
    HostFanRule fan;
    Cpu cpus[2];
    size_t cpuCount;
    CpuVector cpuVector;
    // Whether the CPU reading holds the monitors' locks throughout.
    bool cpuLocked;
    // The board temperature ("Board"), where the board has one.
    bool hasBoardTemp;
    HostReg boardTemp;
    bool tempLocked;

    size_t devices() const { return addrs[1] != 0 ? 2 : 1; }
};

extern HostBoard const kU1025Board;
extern HostBoard const kS2707Board;
extern HostBoard const kS2708Board;
extern HostBoard const kS2721Board;
extern HostBoard const kS2726Board;
extern HostBoard const kS2882Board;
extern HostBoard const kS5112Board;

// The server boards' sensors, driven by the board's record: the monitors on
// the host SMBus, set up at construction, CPU fans and temperatures and the
// board temperature. None of these boards sees chassis fans or supplies.
class HostBoardSensImpl : public HostSensSvc {
public:
    // Opens the monitors and runs the board's set-up; what was opened is
    // released when that fails.
    explicit HostBoardSensImpl(HostBoard const& board);
    ~HostBoardSensImpl() override;
    HostBoardSensImpl(HostBoardSensImpl const&) = delete;
    HostBoardSensImpl& operator=(HostBoardSensImpl const&) = delete;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;

protected:
    HostBoard const& board() const { return m_board; }
    I2cDev& dev(size_t i) { return *m_devs[i]; }
    // Reads `r`, selecting its bank first unless `banks` (one entry a
    // monitor, kNoBank at first) says it is selected already.
    int readReg(HostReg const& r, uint8_t* banks);
    // Throws SensorNotRdy unless the board's ready test passes.
    void checkReady();
    void prepare();

private:
    HostBoard const& m_board;
    // Released in reverse: the second monitor first.
    std::unique_ptr<I2cDev> m_devs[2];
};

class U1025SensSvc : public HostBoardSensImpl {
public:
    U1025SensSvc() : HostBoardSensImpl(kU1025Board) {}
    ~U1025SensSvc() override;
};

class S2707SensSvc : public HostBoardSensImpl {
public:
    S2707SensSvc() : HostBoardSensImpl(kS2707Board) {}
    ~S2707SensSvc() override;
};

// Its monitor's counters and limits are put back before every reading.
class S2708SensSvc : public HostBoardSensImpl {
public:
    S2708SensSvc() : HostBoardSensImpl(kS2708Board) {}
    ~S2708SensSvc() override;
    void reset();
};

class S2721SensSvc : public HostBoardSensImpl {
public:
    S2721SensSvc() : HostBoardSensImpl(kS2721Board) {}
    ~S2721SensSvc() override;
};

class S2726SensSvc : public HostBoardSensImpl {
public:
    S2726SensSvc() : HostBoardSensImpl(kS2726Board) {}
    ~S2726SensSvc() override;
};

// Fans on a monitor at 0x28, temperatures on a second one at 0x2E.
class S2882SensSvc : public HostBoardSensImpl {
public:
    S2882SensSvc() : HostBoardSensImpl(kS2882Board) {}
    ~S2882SensSvc() override;
};

}  // namespace Hal

#endif
