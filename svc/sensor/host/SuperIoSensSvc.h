#ifndef HAL_SVC_SENSOR_SUPERIOSENSSVC_H
#define HAL_SVC_SENSOR_SUPERIOSENSSVC_H

#include <memory>
#include <vector>

#include "dev/port/CMOSDev.h"
#include "dev/port/WinbondDev.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// What sets one super-I/O board apart from the others of its family.
struct SuperIoBoard {
    enum FanRule {
        // Two fans counting with divisor 2 on 0x2B and 0x2C; the first is
        // good unless its count is 0, the second always.
        kTwoFans,
        // No chassis fan the monitor can see.
        kNoFans,
        // One fan on 0x2B counting with divisor 1, good while it turns.
        kOneFan
    };
    // The word that starts its messages, e.g. "K88".
    char const* word;
    int fanLimit;
    FanRule fanRule;
    int cpuLimit;
    // The CPUs whose fan and temperature the monitor reads.
    int cpus;
    // The records the CPU query returns: the board's CPUs, or (false) as
    // many as the service counts.
    bool cpuRecordsFixed;
};

extern SuperIoBoard const kK88Board;
extern SuperIoBoard const kJx1424Board;
extern SuperIoBoard const kGv157Board;

// The K88, K45 and K612 boards' sensors: the super-I/O chip's hardware
// monitor through its index and data ports, and two of its logical devices
// through the configuration ports. Each configuration sequence, and the
// set-up at construction, holds the CMOS port class lock, so that no other
// user of those ports comes between an index and its data.
class SuperIoSensImpl : public SensorSvc {
public:
    SuperIoSensImpl(SuperIoBoard const& board, int numfan, int numtmp, int numpwr, int numcpu);
    ~SuperIoSensImpl() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    int idxOffset() const override;

    void enter_sio_config();
    void exit_sio_config();
    void write_sio_reg(unsigned char device, unsigned char reg, unsigned char value);
    int read_sio_reg(unsigned char device, unsigned char reg);

private:
    [[noreturn]] void refuse(char const* what) const;
    int8_t readTemp(unsigned char bank, unsigned char reg, unsigned char offsetReg);

    SuperIoBoard const& board;
    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;
    std::unique_ptr<CMOSDev> cmosDev;
    std::unique_ptr<WinbondDev> winbondDev;
};

class K88SensImpl : public SuperIoSensImpl {
public:
    K88SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
        : SuperIoSensImpl(kK88Board, numfan, numtmp, numpwr, numcpu) {}
};

class Jx1424SensImpl : public SuperIoSensImpl {
public:
    Jx1424SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
        : SuperIoSensImpl(kJx1424Board, numfan, numtmp, numpwr, numcpu) {}
};

class Gv157SensImpl : public SuperIoSensImpl {
public:
    Gv157SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
        : SuperIoSensImpl(kGv157Board, numfan, numtmp, numpwr, numcpu) {}
};

}  // namespace Hal

#endif
