#include "svc/sys/SysSvc.h"

namespace Hal {

SysSvc::~SysSvc() = default;

int SysSvc::lumoReset() {
    return 0;
}

uint8_t SysSvc::readGpio(uint16_t /*gpio*/) {
    return 0;
}

void SysSvc::writeGpio(uint16_t /*gpio*/, const uint8_t& /*value*/) {}

void SysSvc::readNvAppInfo(int /*offset*/, std::vector<uint8_t>& /*data*/, int /*length*/) {}

void SysSvc::writeNvAppInfo(int /*offset*/, std::vector<uint8_t>& /*data*/) {}

void SysSvc::getNvAppInfo(NvAppInfo& /*info*/) {}

void SysSvc::readNvSysInfo(int /*offset*/, std::vector<uint8_t>& /*data*/, int /*length*/) {}

int SysSvc::enableDisableDevice(const int& /*device*/, const bool& /*enable*/) {
    return 0;
}

}  // namespace Hal
