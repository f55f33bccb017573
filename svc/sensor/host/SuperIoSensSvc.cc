/*
 * Reads a super-I/O chip's hardware monitor through WinbondDev and two of its logical devices
 * through the configuration index and data ports driven by CMOSDev. One SuperIoBoard row chooses
 * the fan rule, the fan and CPU limits, and how many CPU records to return. The constructor
 * programs the monitor (start bit, fan control, fan divisors, sensor types) and the chip's control
 * and power-supply device before any query runs. write_sio_reg and read_sio_reg each run the whole
 * enter, select, register, data, exit sequence under the CMOS port class lock. A query asking for
 * more than the board allows throws BadParmSvcErr.
 */
#include "svc/sensor/host/SuperIoSensSvc.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "base/TimeSource.h"
#include "core/SvcErr.h"
#include "norv/SysExeCmd.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

// The fields in order are: message word, fan limit, fan rule, CPU limit, CPUs read, and fixed CPU
// records.
SuperIoBoard const kK88Board = {"K88", 2, SuperIoBoard::kTwoFans, 2, 2, true};
SuperIoBoard const kJx1424Board = {"Jx1424", 0, SuperIoBoard::kNoFans, 2, 2, true};
SuperIoBoard const kGv157Board = {"Gv157", 1, SuperIoBoard::kOneFan, 1, 1, false};

namespace {

// Configuration mode opens after the enter key is written to the index port twice, and closes
// after one exit key.
unsigned int const kIndexPort = 0x2E;
unsigned int const kDataPort = 0x2F;
unsigned char const kEnterKey = 0x87;
unsigned char const kExitKey = 0xAA;
unsigned char const kDeviceSelect = 0x07;
std::chrono::microseconds const kPortPause(1);

// Monitor registers.
unsigned char const kConfig = 0x40;
unsigned char const kFanCtrl = 0x4D;
unsigned char const kFanDivisor = 0x47;
unsigned char const kSensorType = 0x59;
unsigned char const kDiodeCtrl = 0x5D;
unsigned char const kBoardTemp = 0x27;
// readTemp reads every temperature offset from this bank.
unsigned char const kOffsetBank = 4;
unsigned char const kBoardTempOffset = 0x54;
unsigned char const kCpuFanCount = 0x28;
unsigned char const kCpuTemp = 0x50;
unsigned char const kCpuTempOffset = 0x55;
unsigned char const kChassisFanCount = 0x2B;

// Configuration registers: the chip's own, and the logical device with the
// power-supply signal.
unsigned char const kChipDevice = 0;
unsigned char const kChipCtrl = 0x2A;
unsigned char const kPsuDevice = 8;
unsigned char const kActivate = 0x30;
unsigned char const kPsuStatus = 0xF1;
// This bit of kPsuStatus is set while the second supply is good.
unsigned char const kPsu2Good = 0x08;

// The fans count with divisor 2 once the set-up has run.
unsigned const kFanMultiplier = 2;

// Negative counts clamp to zero, so a count of -1 sizes a vector to 0 instead of wrapping.
size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

}  // namespace

SuperIoSensImpl::SuperIoSensImpl(SuperIoBoard const& board, int numfan, int numtmp, int numpwr, int numcpu)
    : board(board),
      numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      cmosDev(new CMOSDev()),
      winbondDev(new WinbondDev()) {
    std::lock_guard<DevMutex> lock(StaticLockable<CMOSDev>::lock_);
    WinbondDev& mon = *winbondDev;
    unsigned char v = mon.read_reg(kConfig);
    // Bit 0 of the configuration register is set only when it is clear.
    if ((v & 0x01) == 0) {
        mon.write_reg(static_cast<unsigned char>(v | 0x01), kConfig);
    }
    mon.write_reg(0x15, kFanCtrl);
    v = mon.read_reg(kFanDivisor);
    // Unless both 0x50 bits are already set, the low nibble is kept and the high nibble becomes
    // 0x50: 0xA3 is written back as 0x53.
    if ((v & 0x50) != 0x50) {
        mon.write_reg(static_cast<unsigned char>((v & 0x0F) | 0x50), kFanDivisor);
        // Readings made with the new divisors take the monitor a moment.
        norvcpp::SysExeCmd().wait(1);
    }
    mon.write_bank_reg(0x10, 0, kSensorType);
    mon.write_bank_reg(0x01, 0, kDiodeCtrl);
    // The 0xEF mask clears bit 4 of the chip control register and keeps the rest: 0x3F becomes
    // 0x2F.
    int ctrl = read_sio_reg(kChipDevice, kChipCtrl);
    write_sio_reg(kChipDevice, kChipCtrl, static_cast<unsigned char>(ctrl & 0xEF));
    // The power-supply logical device is activated so that getChassisPwr can read kPsuStatus.
    write_sio_reg(kPsuDevice, kActivate, 0x01);
}

// The monitor is released before the port device.
SuperIoSensImpl::~SuperIoSensImpl() {
    winbondDev.reset();
    cmosDev.reset();
}

int SuperIoSensImpl::idxOffset() const {
    return 0;
}

// The two enter keys are separated by the port pause.
void SuperIoSensImpl::enter_sio_config() {
    cmosDev->outByte(kEnterKey, kIndexPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(kEnterKey, kIndexPort);
}

void SuperIoSensImpl::exit_sio_config() {
    cmosDev->outByte(kExitKey, kIndexPort);
}

// The index and data writes must follow this order, with a pause between writes: device select,
// device number, register, value.
void SuperIoSensImpl::write_sio_reg(unsigned char device, unsigned char reg, unsigned char value) {
    std::lock_guard<DevMutex> lock(StaticLockable<CMOSDev>::lock_);
    enter_sio_config();
    cmosDev->outByte(kDeviceSelect, kIndexPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(device, kDataPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(reg, kIndexPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(value, kDataPort);
    exit_sio_config();
}

int SuperIoSensImpl::read_sio_reg(unsigned char device, unsigned char reg) {
    std::lock_guard<DevMutex> lock(StaticLockable<CMOSDev>::lock_);
    enter_sio_config();
    cmosDev->outByte(kDeviceSelect, kIndexPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(device, kDataPort);
    Time::sleepFor(kPortPause);
    cmosDev->outByte(reg, kIndexPort);
    Time::sleepFor(kPortPause);
    int value = cmosDev->inByte(kDataPort);
    exit_sio_config();
    return value;
}

void SuperIoSensImpl::refuse(char const* what) const {
    throw BadParmSvcErr(std::string(board.word) + " Sensor: exceeded " + what);
}

int8_t SuperIoSensImpl::readTemp(unsigned char bank, unsigned char reg, unsigned char offsetReg) {
    unsigned char value = bank == 0 ? winbondDev->read_reg(reg) : winbondDev->read_bank_reg(bank, reg);
    // The sum wraps in 8 bits: a value of 0x30 (48) plus an offset of 0xFE (-2) gives 0x2E, which
    // is 46.
    unsigned char offset = winbondDev->read_bank_reg(kOffsetBank, offsetReg);
    // The offset is a two's-complement correction.
    return static_cast<int8_t>(static_cast<unsigned char>(value + offset));
}

void SuperIoSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    // The list is sized from numfan, but the limit check throws before any register is read.
    std::vector<FanStatus> list(countOf(numfan));
    if (numfan > board.fanLimit) {
        refuse("fan count limit");
    }
    for (size_t i = 0; i < list.size(); ++i) {
        // Fan i counts at register 0x2B + i.
        unsigned char count = winbondDev->read_reg(static_cast<unsigned char>(kChassisFanCount + i));
        switch (board.fanRule) {
            case SuperIoBoard::kTwoFans:
                list[i].fan_speed = tachRpm(count, kFanMultiplier);
                // As the board has always reported them: the first fan is
                // bad only at count 0, the second never.
                list[i].status = i == 0 && count == 0 ? SENSOR_BAD : SENSOR_GOOD;
                break;
            case SuperIoBoard::kOneFan:
                list[i].fan_speed = tachRpm(count, 1);
                list[i].status = list[i].fan_speed != 0 ? SENSOR_GOOD : SENSOR_BAD;
                break;
            case SuperIoBoard::kNoFans:
                break;
        }
    }
    // A kNoFans board returns an empty list whatever numfan is.
    if (board.fanRule == SuperIoBoard::kNoFans) {
        list.clear();
    }
    fans.swap(list);
}

void SuperIoSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    if (numcpu > board.cpuLimit) {
        refuse("cpu limit");
    }
    // A fixed board returns its own CPU count; any other returns numcpu records, and at most
    // board.cpus of them are read. Gv157 with numcpu 0 returns none, with 1 reads one, and with 2
    // throws. K88 returns two records whenever numcpu is 2 or less.
    size_t const records = board.cpuRecordsFixed ? countOf(board.cpus) : countOf(numcpu);
    size_t const read = std::min(records, countOf(board.cpus));
    std::vector<CpuStatus> readings(read);
    for (size_t i = 0; i < read; ++i) {
        readings[i].fan_speed =
            tachRpm(winbondDev->read_reg(static_cast<unsigned char>(kCpuFanCount + i)), kFanMultiplier);
    }
    // CPU i's temperature is read from bank 1 + i, register 0x50, with its offset at 0x55 + i.
    for (size_t i = 0; i < read; ++i) {
        readings[i].temperature = readTemp(static_cast<unsigned char>(1 + i), kCpuTemp,
                                           static_cast<unsigned char>(kCpuTempOffset + i));
    }
    // Records beyond those read keep cpus' earlier contents, or the default values when the vector
    // grows.
    cpus.resize(records);
    std::copy(readings.begin(), readings.end(), cpus.begin());
}

void SuperIoSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    TempStatus fresh;
    fresh.hi_limit = 75;
    // A numtmp of 0 leaves the vector empty, 1 fills in the board temperature, and anything above
    // 1 throws.
    temps.resize(countOf(numtmp), fresh);
    if (numtmp > 1) {
        refuse("temperature sensor count limit");
    }
    if (numtmp == 1) {
        temps[0].temperature = readTemp(0, kBoardTemp, kBoardTempOffset);
        temps[0].chassis = 1;
        temps[0].location = "Board";
    }
}

void SuperIoSensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    pwrs.resize(countOf(numpwr));
    if (numpwr > 2) {
        refuse("powersupply count limit");
    }
    // The first supply has no signal: it runs while the board does.
    if (pwrs.size() > 0) {
        pwrs[0].status = SENSOR_GOOD;
    }
    if (pwrs.size() > 1) {
        // The second supply is read from the power-supply device's status bit 0x08.
        pwrs[1].status = (read_sio_reg(kPsuDevice, kPsuStatus) & kPsu2Good) != 0 ? SENSOR_GOOD : SENSOR_BAD;
    }
}

}  // namespace Hal
