/*
 * Serves fan, processor, temperature and supply queries from a main ADM1026 monitor, a CPLD
 * holding the air sensors and fan-tray status, and, on mezzanine platforms, two more monitors, all
 * behind a multiplexer on the host I2C bus. The constructor checks the fan tray, then programs the
 * main monitor and any mezzanine monitors inside a main-channel scope. A std::exception there
 * clears sensorsEnabled, and each query then clears its output without bus traffic. Queries read
 * under I2CMuxScope selections into a local vector and swap it into the caller's vector; the fan
 * query also sets the shared PWM output from the fault bits.
 */
#include "svc/sensor/board/KivranoSensSvc.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "dev/i2c/I2CMuxScope.h"
#include "svc/sensor/Adm1026Regs.h"
#include "svc/sensor/AdmSupply.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

// Looked up by name in the derived constructors; only hasMezz is used, deciding whether the
// mezzanine monitors are set up and read.
KivranoSensImpl::Platform const KivranoSensImpl::kPlatforms[] = {
    {"M637", 3, 3, 2, 2, false},
    {"M363", 3, 9, 2, 2, true},
    {"M728", 3, 9, 2, 2, true},
};
size_t const KivranoSensImpl::kPlatformCount = sizeof kPlatforms / sizeof kPlatforms[0];

// The device field indexes getChassisTemp's devices array: 0 is the CPLD, 1 the main monitor, 2
// and 3 the mezzanines. Without a mezzanine only the first three entries are reported.
KivranoSensImpl::TempSource const KivranoSensImpl::kTemps[] = {
    {"Air Inlet", 0, 0x30},     {"Air Outlet", 0, 0x31}, {"ADM1026", 1, 0x1F},
    {"KZR 1 ADM1026", 2, 0x1F}, {"KZR 1 FPGA", 2, 0x28}, {"KZR 1 Board", 2, 0x29},
    {"KZR 2 ADM1026", 3, 0x1F}, {"KZR 2 FPGA", 3, 0x28}, {"KZR 2 Board", 3, 0x29},
};
size_t const KivranoSensImpl::kTempCount = sizeof kTemps / sizeof kTemps[0];

// Static, so one warning per failure episode is shared across all instances; a query with no
// failures re-arms it.
bool KivranoSensImpl::fanFailureLogArmed = true;

SensTempLimit const kM637TempLimits[3] = {{"Air Inlet", 8, 49}, {"Air Outlet", 11, 56}, {"ADM1026", 7, 57}};
SensTempLimit const kM363TempLimits[9] = {
    {"Air Inlet", 8, 49},     {"Air Outlet", 11, 56}, {"ADM1026", 7, 57},
    {"KZR 1 ADM1026", 0, 55}, {"KZR 1 FPGA", 0, 80},  {"KZR 1 Board", 0, 55},
    {"KZR 2 ADM1026", 0, 55}, {"KZR 2 FPGA", 0, 80},  {"KZR 2 Board", 0, 55},
};
SensTempLimit const kM728TempLimits[9] = {
    {"Air Inlet", 8, 56},     {"Air Outlet", 11, 62}, {"ADM1026", 7, 63},
    {"KZR 1 ADM1026", 0, 64}, {"KZR 1 FPGA", 0, 67},  {"KZR 1 Board", 0, 68},
    {"KZR 2 ADM1026", 0, 57}, {"KZR 2 FPGA", 0, 63},  {"KZR 2 Board", 0, 64},
};

namespace {

using namespace Adm1026;

char const kSrc[] = "sensor/KivranoSensSvc";

int const kMux = 0x70;
int const kCpldChannel = 0x08;
int const kMainChannel = 0x10;
int const kMezzChannel = 0x40;
int const kRetries = 4;

uint8_t const kDivideBy2 = 0x55;

uint8_t const kCpldFanTray = 0x0B;
uint8_t const kFanTraySeated = 0x02;

// The fan divisor programmed above, which the speeds are converted with.
unsigned const kFanDivisor = 2;
// The main monitor's fan inputs; the processors' fans are the last two.
int const kFanInputs = 8;
int const kCpus = 2;

size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

int rd(I2cDev& dev, uint8_t reg) {
    return dev.smbRead(reg, kRetries);
}

void wr(I2cDev& dev, uint8_t reg, uint8_t value) {
    dev.smbWrite(reg, value, kRetries);
}

void setIfNot(I2cDev& dev, uint8_t reg, uint8_t value) {
    if (rd(dev, reg) != value) {
        wr(dev, reg, value);
    }
}

// Identifies the monitor; a wrong maker is warned about and the monitor left
// unprogrammed (the queries still read it).
bool isAdm1026(I2cDev& dev, char const* name) {
    int id = rd(dev, kId);
    if (id == kAdmId) {
        return true;
    }
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSrc, __LINE__, true)
        << "Sensor Error: Unrecognized ID for " << name << " (" << id << ")" << std::endl;
    return false;
}

}  // namespace

// Linear search by exact name; it returns nullptr for an unknown name, so callers must pass one of
// the table's names.
KivranoSensImpl::Platform const* KivranoSensImpl::platform(char const* name) {
    for (Platform const& p : kPlatforms) {
        if (std::strcmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

// mezz0Dev shares address 0x2C with adm1026Dev, and mezz1Dev is at 0x2D on the same mezzanine
// channel; only the selected channel tells the first two apart.
KivranoSensImpl::KivranoSensImpl(int numfan, int numtmp, int numpwr, int numcpu, bool hasMezz)
    : numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      hasMezz(hasMezz),
      adm1026Dev(new I2cDev(HostI2cPath, 0x2C)),
      cpldDev(new I2cDev(HostI2cPath, 0x48)),
      mezz0Dev(new I2cDev(HostI2cPath, 0x2C)),
      mezz1Dev(new I2cDev(HostI2cPath, 0x2D)),
      sensorsEnabled(true) {
    // Runs outside the try: a failed CPLD read leaves the constructor by exception, while a
    // missing tray is only logged.
    chkFanTray();
    // Held for all of setUpMain, so the mezzanine scopes there open while the main selection is
    // still alive.
    I2CMuxScope main(kMux, kMainChannel, *adm1026Dev);
    try {
        setUpMain();
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "ADM1026 I2C device not found: " << e.what() << " Disabling sensor service on this platform"
            << std::endl;
        sensorsEnabled = false;
    }
}

KivranoSensImpl::~KivranoSensImpl() = default;

// A wrong ID returns before any write, leaving the main monitor unprogrammed and the mezzanines
// unvisited.
void KivranoSensImpl::setUpMain() {
    I2cDev& adm = *adm1026Dev;
    if (!isAdm1026(adm, "ADM1026")) {
        return;
    }
    // Monitoring on, automatic fan control off: the fans run at the PWM
    // value set here and by the fan query.
    int config = rd(adm, kConfig1);
    // Clears bit 6 and sets bit 0, keeping the other bits; for example, 0x41 becomes 0x01.
    wr(adm, kConfig1, static_cast<uint8_t>((config & 0xBF) | 0x01));
    for (uint8_t reg : {uint8_t(0x1E), uint8_t(0x6E), uint8_t(0x6F)}) {
        wr(adm, reg, 0);
    }
    for (int n = 0; n < numfan; ++n) {
        wr(adm, static_cast<uint8_t>(kFanLimit + n), kFanLimitValue);
    }
    // Written only when different; the programmed divisor matches kFanDivisor, which cnvrtSpeed
    // passes to tachRpm.
    setIfNot(adm, kDivisorLow, kDivideBy2);
    setIfNot(adm, kDivisorHigh, kDivideBy2);
    wr(adm, kPwm, kPwmNormal);
    for (uint8_t reg = kAutoFanStart; reg < kAutoFanStart + 3; ++reg) {
        wr(adm, reg, kNoAutoFan);
    }
    setIfNot(adm, kGpioCfgLow, kGpioCfg);
    setIfNot(adm, kGpioCfgHigh, kGpioCfg);
    if (!hasMezz) {
        return;
    }
    I2CMuxScope mezz0(kMux, kMezzChannel, *mezz0Dev);
    setUpMezz(*mezz0Dev, "Mezz0 ADM1026");
    // mezz0 is still alive when mezz1 opens; both select the same channel, and the two devices
    // differ by address.
    I2CMuxScope mezz1(kMux, kMezzChannel, *mezz1Dev);
    setUpMezz(*mezz1Dev, "Mezz1 ADM1026");
}

// Sets bit 0 only if it is clear, then zeroes the same three registers the main setup zeroes.
void KivranoSensImpl::setUpMezz(I2cDev& dev, char const* name) {
    if (!isAdm1026(dev, name)) {
        return;
    }
    int config = rd(dev, kConfig1);
    if ((config & 0x01) == 0) {
        wr(dev, kConfig1, static_cast<uint8_t>(config | 0x01));
    }
    for (uint8_t reg : {uint8_t(0x6E), uint8_t(0x6F), uint8_t(0x1E)}) {
        wr(dev, reg, 0);
    }
}

void KivranoSensImpl::chkFanTray() {
    I2CMuxScope cpld(kMux, kCpldChannel, *cpldDev);
    // The kFanTraySeated bit must be set; a clear bit is logged at emergency level and
    // construction goes on.
    if ((rd(*cpldDev, kCpldFanTray) & kFanTraySeated) == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSrc, __LINE__, true) << "Chassis fan tray is not installed properly!" << std::endl;
    }
}

uint32_t KivranoSensImpl::cnvrtSpeed(uint8_t count) {
    return tachRpm(count, kFanDivisor);
}

void KivranoSensImpl::getChassisFan(std::vector<FanStatus>& v) {
    if (!sensorsEnabled) {
        v.clear();
        return;
    }
    // Sized from numfan, but only the first kFanInputs inputs are read; any further entries stay
    // default-constructed.
    std::vector<FanStatus> list(countOf(numfan));
    I2CMuxScope scope(kMux, kMainChannel, *adm1026Dev);
    int faults = rd(*adm1026Dev, kFanAlarms);
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "ADM1026 fan faults reg 0x" << std::hex << int(kFanAlarms) << "=0x" << faults << std::endl;
    int failed = 0;
    for (int n = 0; n < numfan && n < kFanInputs; ++n) {
        uint8_t reg = static_cast<uint8_t>(kFanCount + n);
        int count = rd(*adm1026Dev, reg);
        LogDev::Ostream line;
        line(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "ADM1026 reg 0x" << std::hex << int(reg) << "=0x" << count << std::endl;
        FanStatus& f = list[static_cast<size_t>(n)];
        // Bit n of the fault register flags input n; for example, faults 0x03 with numfan 3 marks
        // fans 0 and 1 bad and leaves failed at 2.
        f.status = (faults >> n) & 1 ? SENSOR_BAD : SENSOR_GOOD;
        f.fan_speed = cnvrtSpeed(static_cast<uint8_t>(count));
        if (f.status == SENSOR_BAD) {
            ++failed;
        }
    }
    v.swap(list);
    if (failed == 0) {
        wr(*adm1026Dev, kPwm, kPwmNormal);
        fanFailureLogArmed = true;
        return;
    }
    // One output drives every chassis fan: the others make up for the
    // failed ones at full speed.
    wr(*adm1026Dev, kPwm, kPwmFull);
    // Only the first failing query after a clean one logs; the flag stays false until a query sees
    // no failures.
    if (fanFailureLogArmed) {
        LogDev::Ostream warn;
        warn(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "Chassis fan failure detected: " << failed
            << " fan(s) failed. Turn remaining fans to full speed!" << std::endl;
        fanFailureLogArmed = false;
    }
}

void KivranoSensImpl::getCpuInfo(std::vector<CpuStatus>& v) {
    if (!sensorsEnabled) {
        v.clear();
        return;
    }
    std::vector<CpuStatus> list(countOf(numcpu));
    // At most kCpus processors are read; their fans and temperatures both come from the main
    // monitor under one scope.
    size_t const decoded = std::min(list.size(), size_t(kCpus));
    {
        I2CMuxScope scope(kMux, kMainChannel, *adm1026Dev);
        for (size_t i = 0; i < decoded; ++i) {
            uint8_t count = static_cast<uint8_t>(rd(*adm1026Dev, static_cast<uint8_t>(kCpuFanCount + i)));
            list[i].fan_speed = cnvrtSpeed(count);
        }
        for (size_t i = 0; i < decoded; ++i) {
            list[i].temperature = static_cast<int8_t>(rd(*adm1026Dev, static_cast<uint8_t>(kExtTemp1 + i)));
        }
    }
    // Swapped in once released: a failing release leaves the caller's
    // vector as it was, as every other failure does.
    v.swap(list);
}

void KivranoSensImpl::getChassisTemp(std::vector<TempStatus>& v) {
    if (!sensorsEnabled) {
        v.clear();
        return;
    }
    TempStatus fresh;
    fresh.hi_limit = 75;
    std::vector<TempStatus> list(countOf(numtmp), fresh);
    // All nine entries with a mezzanine, otherwise the first three.
    size_t const available = hasMezz ? kTempCount : 3;
    int8_t readings[kTempCount] = {};
    I2cDev* devices[] = {cpldDev.get(), adm1026Dev.get(), mezz0Dev.get(), mezz1Dev.get()};
    // Scans the whole table for entries of device d, so readings are filled device by device
    // rather than in report order.
    auto readFrom = [&](int d) {
        for (size_t i = 0; i < kTempCount; ++i) {
            if (kTemps[i].device == d) {
                readings[i] = static_cast<int8_t>(rd(*devices[d], kTemps[i].reg));
            }
        }
    };
    {
        // Each selection nests inside the one before.
        I2CMuxScope cpld(kMux, kCpldChannel, *cpldDev);
        readFrom(0);
        I2CMuxScope main(kMux, kMainChannel, *adm1026Dev);
        readFrom(1);
        if (hasMezz) {
            I2CMuxScope mezz0(kMux, kMezzChannel, *mezz0Dev);
            readFrom(2);
            I2CMuxScope mezz1(kMux, kMezzChannel, *mezz1Dev);
            readFrom(3);
        }
    }
    // An over-count is cut to what is available and warned about on every call.
    if (list.size() > available) {
        list.resize(available);
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "Requesting " << numtmp
            << " chassis temperature sensors data.  The platform only support up to " << available
            << " temperature sensor monitoring." << std::endl;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].temperature = readings[i];
        list[i].chassis = 1;
        list[i].location = kTemps[i].location;
    }
    v.swap(list);
}

void KivranoSensImpl::getChassisPwr(std::vector<PwrStatus>& v) {
    if (!sensorsEnabled) {
        v.clear();
        return;
    }
    std::vector<PwrStatus> list(countOf(numpwr));
    {
        I2CMuxScope scope(kMux, kMainChannel, *adm1026Dev);
        // decodeAdmSupplies fills list from a single read of the supply status register.
        decodeAdmSupplies(rd(*adm1026Dev, kSupplies), list);
    }
    v.swap(list);
}

int KivranoSensImpl::idxOffset() const {
    return 0;
}

// platform() finds each of these fixed names in kPlatforms, so the dereference always has a row.
M637SensImpl::M637SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : KivranoSensImpl(numfan, numtmp, numpwr, numcpu, platform("M637")->hasMezz) {}
M637SensImpl::~M637SensImpl() = default;

M363SensImpl::M363SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : KivranoSensImpl(numfan, numtmp, numpwr, numcpu, platform("M363")->hasMezz) {}
M363SensImpl::~M363SensImpl() = default;

M728SensImpl::M728SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : KivranoSensImpl(numfan, numtmp, numpwr, numcpu, platform("M728")->hasMezz) {}
M728SensImpl::~M728SensImpl() = default;

}  // namespace Hal
