/*
 * Reads the R651 board's fans, processor, temperatures and supplies through one ADM1026 and one
 * TMP421, and checks thirteen voltage rails through the rail table of PwBaseSensSvc. The
 * constructor reads the fan tray once to pick the tachometer multiplier, enters the rails, then
 * programs the ADM1026. Every query takes the base's mutex, then holds the multiplexer channel for
 * its bus reads, and builds its list before swapping it into the caller's vector.
 */
#include "svc/sensor/board/Pendrax2SensSvc.h"

#include <algorithm>
#include <mutex>

#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2CMuxScope.h"
#include "svc/sensor/FanSpeed.h"
#include "svc/sensor/board/PendraxAdm.h"

namespace Hal {

// Rows match temperature entries by position: entry i reads register reg from the chip its flag
// names and takes row i's name and limits.
Pendrax2SensImpl::TempRow const Pendrax2SensImpl::kTemps[] = {
    {false, 0x29, {"Air Inlet", 5, 55}},
    {true, 0x01, {"QBRXe", 10, 65}},
    {true, 0x00, {"TMP421 on die", 0, 75}},
};
size_t const Pendrax2SensImpl::kTempCount = sizeof kTemps / sizeof kTemps[0];

Pendrax2SensImpl::RailRow const Pendrax2SensImpl::kRails[] = {
    {"VCC3", VCC3, 3300, 2970, 3630, 176, 0, 0x2B},
    {"3VSB", VSB_3, 3000, 2700, 3300, 190, 0, 0x2A},
    {"SIO_VBAT", SIO_VBAT, 3000, 2700, 3300, 200, 0, 0x26},
    {"VCC5", VCC5, 5000, 4500, 5500, 193, 0, 0x2C},
    {"VCC12", VCC12, 12000, 10800, 13200, 192, 0, 0x2E},
    {"5VSB", VSB_5, 5000, 4500, 5500, 215, 0, 0x30},
    {"VCC_2_5_MCH", VCC_2_5_MCH, 2500, 2250, 2750, 214, 0, 0x31},
    {"VCC_2_5", VCC_2_5, 2500, 2250, 2750, 214, 0, 0x32},
    {"2_5_VSB", VSB_2_5, 2500, 2250, 2750, 215, 0, 0x33},
    {"5836_1_25", V5836_1_25, 1250, 1125, 1375, 105, 0, 0x34},
    {"VCC_ICH", VCC_ICH, 1050, 945, 1155, 89, 0, 0x35},
    {"5395_DVDD_1", V5395_DVDD_1, 1000, 900, 1100, 101, 0, 0x36},
    {"VTT_DDR", VTT_DDR, 900, 810, 990, 91, 0, 0x37},
};
size_t const Pendrax2SensImpl::kRailCount = sizeof kRails / sizeof kRails[0];

namespace {

char const kSrc[] = "sensor/Pendrax2SensSvc";

int const kFanTrayChannel = 0x20;
uint8_t const kFanTrayStatus = 0x0B;
uint8_t const kTrayInstalled = 0x02;
uint8_t const kTwoPole = 0x04;
size_t const kSupplies = 2;

}  // namespace

// The tray check runs first because later speed conversions use fourPoleFans; without a tray the
// flag stays false, giving multiplier 4.
Pendrax2SensImpl::Pendrax2SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      adm1026Dev(new I2cDev(HostI2cPath, 0x2C)),
      tmp421Dev(new I2cDev(HostI2cPath, 0x4C)),
      fanTrayDev(new I2cDev(HostI2cPath, 0x48)),
      fourPoleFans(false) {
    chkFanTray();
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    loadRails(kRails, kRailCount);
    PendraxAdm::setUp(*adm1026Dev, numfan, "PendraxII Sensor Error: Unrecognized ID for ADM1026 (", kSrc);
}

Pendrax2SensImpl::~Pendrax2SensImpl() {
    fanTrayDev.reset();
    tmp421Dev.reset();
    adm1026Dev.reset();
}

int Pendrax2SensImpl::idxOffset() const {
    return 0;
}

void Pendrax2SensImpl::chkFanTray() {
    I2CMuxScope scope(PendraxAdm::kMux, kFanTrayChannel, *fanTrayDev);
    int status = fanTrayDev->smbRead(kFanTrayStatus, PendraxAdm::kRetries);
    LogDev::Ostream os;
    if ((status & kTrayInstalled) == 0) {
        os(LOG_LVL_EMERG, kSrc, __LINE__, true) << "Chassis fan tray is not installed properly!" << std::endl;
        return;
    }
    // A set two-pole bit means two-pole fans: status 0x06 gives multiplier 4, and status 0x02
    // gives 8.
    fourPoleFans = (status & kTwoPole) == 0;
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "The unit is equipped with " << (fourPoleFans ? "four" : "two")
                                           << "-pole chassis fans" << std::endl;
}

unsigned Pendrax2SensImpl::multiplier() const {
    return fourPoleFans ? 8 : 4;
}

uint32_t Pendrax2SensImpl::cnvrtSpeed(unsigned char count) {
    return tachRpm(count, multiplier());
}

void Pendrax2SensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> lock(mutex());
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    std::vector<FanStatus> list = PendraxAdm::fans(*adm1026Dev, numfan, multiplier());
    fans.swap(list);
}

void Pendrax2SensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> lock(mutex());
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    std::vector<CpuStatus> list(1, PendraxAdm::cpu(*adm1026Dev, multiplier()));
    cpus.swap(list);
}

void Pendrax2SensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    std::lock_guard<DevMutex> lock(mutex());
    TempStatus fresh;
    fresh.hi_limit = 75;
    // A negative numtmp gives an empty list; entries past the three rows keep hi_limit 75 and the
    // other TempStatus defaults.
    std::vector<TempStatus> list(static_cast<size_t>(std::max(0, numtmp)), fresh);
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    for (size_t i = 0; i < list.size() && i < kTempCount; ++i) {
        TempRow const& row = kTemps[i];
        I2cDev& dev = row.onTmp421 ? *tmp421Dev : *adm1026Dev;
        // The signed cast reads the register byte as two's complement, so 0xF6 becomes -10.
        list[i].temperature = static_cast<int8_t>(dev.smbRead(row.reg, PendraxAdm::kRetries));
        list[i].chassis = 1;
        list[i].location = row.limit.location;
        list[i].lo_limit = row.limit.lo_limit;
        list[i].hi_limit = row.limit.hi_limit;
    }
    temps.swap(list);
}

void Pendrax2SensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::lock_guard<DevMutex> lock(mutex());
    pwrs.resize(static_cast<size_t>(std::max(0, numpwr)));
    if (numpwr > static_cast<int>(kSupplies)) {
        throw BadParmSvcErr("PendraxII Sensor: exceeded powersupply count limit");
    }
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    for (size_t i = 0; i < kRailCount; ++i) {
        // Every name in kRails was entered by loadRails in the constructor, so each store updates
        // an existing rail's raw byte.
        rails()[kRails[i].name].raw =
            static_cast<uint8_t>(adm1026Dev->smbRead(kRails[i].reg, PendraxAdm::kRetries));
    }
    // The rails only warn; the supplies' records come from their signals.
    railsInRange();
    // Only the first two entries are decoded from the supply signals; any others keep the
    // PwrStatus defaults.
    PendraxAdm::supplies(adm1026Dev->smbRead(PendraxAdm::kSupplies, PendraxAdm::kRetries), pwrs);
}

}  // namespace Hal
