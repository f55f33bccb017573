#ifndef HAL_PFM_BLADEDTCT_H
#define HAL_PFM_BLADEDTCT_H

#include <string>

#include "core/LogLevel.h"
#include "svc/store/StoreSvc.h"

class PfmDtctHlprs;

namespace Hal {

class CanPicCmdDev;
class PciDev;
class UlvarethSeepromDev;
class VoltraneSeeprom;

// The devices the blade detectors work through. Each is the process's
// singleton (created on first use) unless a test has put its own in place.
struct BladeDtctDevs {
    CanPicCmdDev* canPicDev = nullptr;  // the command device of bus 1
    VoltraneSeeprom* voltraneSeeprom = nullptr;
    UlvarethSeepromDev* ulvarethSeeprom = nullptr;
    PciDev* pci = nullptr;
};

CanPicCmdDev& bladeCanPicDev();
VoltraneSeeprom& bladeVoltraneSeeprom();
UlvarethSeepromDev& bladeUlvarethSeeprom();
PciDev& bladePciDev();

// Test-only: the devices that replace the singletons (a null member keeps
// its singleton); null restores them all. Not synchronised with detection.
void setBladeDtctDevsForTest(BladeDtctDevs const* devs);

// The factory registered under `key` and its loader service: the result of
// update_fw. Both are deleted on every path; errors pass.
bool bladeFwUpdate(std::string const& key);

// The mezzanine SEEPROM record through the store service of the factory
// registered under `key`, into a zero-filled record. Both are deleted on
// every path; errors pass.
void bladeMezzRecord(std::string const& key, StoreSvc::VoltraneSeepromData& out);

// The messages of a detector that reads the board revision from the CPLD
// behind the blade's own PIC; one row per detector family.
struct CpldDtctMsgs {
    char const* readingCpld;  // null: no line
    char const* pldVersion;
    char const* boardRev;
    char const* proto[4];  // proto-1 to proto-4 boards
    char const* unrecognizedRev;
    char const* mezzType;
    LogLevel mezzTypeLevel;
    char const* unrecognizedMezz;
    char const* fwOk;
    char const* fwFailed;
};

// The CPLD board probe: the PLD version (command 0x41, data byte 0) and the
// board revision byte (command 0x40, data byte 6) under the command device's
// lock; sets det.boardRev and, for a known revision code, det.board. PIC
// errors pass, the lock released.
void cpldDtctBoard(PfmDtctHlprs& det, CpldDtctMsgs const& msgs);

// The firmware recovery through the loader under `key`, logged with the
// row's texts.
void cpldFwRecovery(std::string const& key, CpldDtctMsgs const& msgs);

// One line without a source location.
void bladeLog(LogLevel level, std::string const& text);

}  // namespace Hal

#endif
