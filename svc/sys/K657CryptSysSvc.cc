/*
 * Serves the K657 blade's non-volatile areas from a secure-memory chip in the CryptNvArea layout.
 * Every operation first asks detectCryptChip() and returns with nothing changed when it answers
 * false. Only past that check is chip dereferenced, and the range check with its BadParmSvcErr
 * comes before the class lock, as in CryptSysSvc.
 */
#include "svc/sys/K657CryptSysSvc.h"

#include <mutex>

#include "core/SvcErr.h"
#include "svc/sys/CryptNvArea.h"

namespace Hal {

DevMutex K657CryptSysSvc::lock_("K657CryptSysSvc");

K657CryptSysSvc::K657CryptSysSvc(CanPicCmdDev& pic) : canPic(pic) {
    // The result is dropped here; each operation asks again before it touches the chip.
    detectCryptChip();
}

K657CryptSysSvc::~K657CryptSysSvc() = default;

void K657CryptSysSvc::getNvAppInfo(NvAppInfo& info) {
    // When no chip is detected, info.capacity keeps whatever value the caller put in it.
    if (detectCryptChip()) {
        info.capacity = CryptNvArea::appCapacity(chip->getInfo());
    }
}

void K657CryptSysSvc::readNvAppInfo(int offset, std::vector<uint8_t>& data, int length) {
    if (!detectCryptChip()) {
        return;
    }
    CryptNvArea::Spot spot;
    if (!CryptNvArea::appSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr(
            "virtual void Hal::K657CryptSysSvc::readNvAppInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::read(*chip, spot, data);
}

void K657CryptSysSvc::writeNvAppInfo(int offset, std::vector<uint8_t>& data, int length) {
    if (!detectCryptChip()) {
        return;
    }
    CryptNvArea::Spot spot;
    if (!CryptNvArea::appSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr(
            "void Hal::K657CryptSysSvc::writeNvAppInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::write(*chip, spot, data);
}

void K657CryptSysSvc::readNvSysInfo(int offset, std::vector<uint8_t>& data, int length) {
    if (!detectCryptChip()) {
        return;
    }
    CryptNvArea::Spot spot;
    // Only zone 0 is addressed; offset and length must each fit in one byte and lie inside that
    // zone.
    if (!CryptNvArea::sysSpot(chip->getInfo(), offset, length, spot)) {
        throw BadParmSvcErr(
            "virtual void Hal::K657CryptSysSvc::readNvSysInfo(int, std::vector<unsigned char>&, int)");
    }
    std::lock_guard<DevMutex> lock(lock_);
    CryptNvArea::read(*chip, spot, data);
}

}  // namespace Hal
