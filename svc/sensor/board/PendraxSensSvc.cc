/*
 * Reads the R363 and R728 boards' fans, processor, temperatures and two supplies from the single
 * ADM1026, with a fixed two-pole multiplier. The constructor programs the chip once through
 * PendraxAdm. Each query holds the multiplexer channel for its reads and swaps a freshly built
 * list into the caller's vector, taking no lock of its own.
 */
#include "svc/sensor/board/PendraxSensSvc.h"

#include <algorithm>

#include "core/DevPaths.h"
#include "dev/i2c/I2CMuxScope.h"
#include "svc/sensor/FanSpeed.h"
#include "svc/sensor/board/PendraxAdm.h"

namespace Hal {

SensTempLimit const PendraxSensImpl::kTempLimits[] = {{"Air Inlet", 5, 55}};

namespace {

char const kSrc[] = "sensor/PendraxSensSvc";

uint8_t const kFirstTemp = 0x29;
// Two-pole fans, divisor 4.
unsigned const kMultiplier = 4;
size_t const kSupplies = 2;

}  // namespace

PendraxSensImpl::PendraxSensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      adm1026Dev(new I2cDev(HostI2cPath, 0x2C)) {
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    PendraxAdm::setUp(*adm1026Dev, numfan, "Sensor Error: Unrecognized ID for ADM1026 (", kSrc);
}

PendraxSensImpl::~PendraxSensImpl() = default;

int PendraxSensImpl::idxOffset() const {
    return 0;
}

// The same conversion the fan readers use, with the fixed multiplier 4.
uint32_t PendraxSensImpl::cnvrtSpeed(unsigned char count) {
    return tachRpm(count, kMultiplier);
}

void PendraxSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    std::vector<FanStatus> list = PendraxAdm::fans(*adm1026Dev, numfan, kMultiplier);
    fans.swap(list);
}

void PendraxSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    std::vector<CpuStatus> list(1, PendraxAdm::cpu(*adm1026Dev, kMultiplier));
    cpus.swap(list);
}

void PendraxSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    TempStatus fresh;
    fresh.hi_limit = 75;
    std::vector<TempStatus> list(static_cast<size_t>(std::max(0, numtmp)), fresh);
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    // Entry i reads register 0x29 + i, so entry 2 reads 0x2B; every entry starts with hi_limit 75
    // unless the limit table covers it.
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].temperature = static_cast<int8_t>(
            adm1026Dev->smbRead(static_cast<uint8_t>(kFirstTemp + i), PendraxAdm::kRetries));
        list[i].chassis = 1;
    }
    applyTempLimits(list, kTempLimits, sizeof kTempLimits / sizeof kTempLimits[0]);
    if (!list.empty()) {
        // Only the first entry is named, from the single row of kTempLimits.
        list[0].location = kTempLimits[0].location;
    }
    temps.swap(list);
}

void PendraxSensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    // There are always two entries, whatever numpwr is, and supplies fills both from the signal
    // register.
    std::vector<PwrStatus> list(kSupplies);
    I2CMuxScope scope(PendraxAdm::kMux, PendraxAdm::kChannel, *adm1026Dev);
    PendraxAdm::supplies(adm1026Dev->smbRead(PendraxAdm::kSupplies, PendraxAdm::kRetries), list);
    pwrs.swap(list);
}

}  // namespace Hal
