/*
 * Serves a switch-card board's non-volatile system and application data from a secure-memory chip
 * created at construction, and leaves boot settings to OrmkilSysSvc. Each operation asks
 * CryptNvArea for the chip spot and throws BadParmSvcErr when there is none. Only after that does
 * it take the class lock for the zone selection and the transfer.
 */
#include "svc/sys/CryptSysSvc.h"

#include <mutex>

#include "core/SvcErr.h"
#include "svc/sys/CryptNvArea.h"

namespace Hal {

// Shared by every instance, so transfers from any of them never interleave on the chip; it is
// separate from OrmkilSysSvc::lock_.
DevMutex CryptSysSvc::lock_("CryptSysSvc");

CryptSysSvc::CryptSysSvc(SccpUbootDev& uboot) : OrmkilSysSvc(uboot), chip(new CryptJuskDev()) {}

CryptSysSvc::~CryptSysSvc() = default;

void CryptSysSvc::getNvAppInfo(NvAppInfo& info) {
    info.capacity = CryptNvArea::appCapacity(chip->getInfo());
}

void CryptSysSvc::readNvAppInfo(int offset, std::vector<uint8_t>& data, int length) {
    CryptNvArea::Spot spot;
    if (!CryptNvArea::appSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr(
            "virtual void Hal::CryptSysSvc::readNvAppInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::read(*chip, spot, data);
}

void CryptSysSvc::writeNvAppInfo(int offset, std::vector<uint8_t>& data, int length) {
    CryptNvArea::Spot spot;
    if (!CryptNvArea::appSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr("void Hal::CryptSysSvc::writeNvAppInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::write(*chip, spot, data);
}

void CryptSysSvc::readNvSysInfo(int offset, std::vector<uint8_t>& data, int length) {
    CryptNvArea::Spot spot;
    if (!CryptNvArea::sysSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr(
            "virtual void Hal::CryptSysSvc::readNvSysInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::read(*chip, spot, data);
}

}  // namespace Hal
