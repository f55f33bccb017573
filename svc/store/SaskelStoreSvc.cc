/*
 * Gives the Saskel its LOP-served store through LopStoreSvc, with its own object and log wording.
 * The system-information record is built from the chassis SEEPROM's part number and asset serial,
 * both read as text. The record reaches the caller only when both texts are read and non-empty.
 */
#include "svc/store/SaskelStoreSvc.h"

#include <cstring>
#include <string>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "svc/store/SysInfoHlprs.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/SaskelStoreSvc";

// Short sub-block reads are logged at debug level as "Read length mismatch". The object is served
// by the node named kOwnLop.
LopStoreSvc::Layout const kLayout = {SaskelStoreSvc::kStoreObj, LopCmdDev::kOwnLop, "SaskelStoreSvc",
                                     LOG_LVL_DEBUG, "Read length mismatch"};

LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

}  // namespace

constexpr uint16_t SaskelStoreSvc::kStoreObj;

// Uses the devices returned by lopCmdDevInstance and saskelSeepromDevInstance; the LOP device must
// outlive the store.
SaskelStoreSvc::SaskelStoreSvc() : SaskelStoreSvc(lopCmdDevInstance(), saskelSeepromDevInstance()) {}

SaskelStoreSvc::SaskelStoreSvc(LopCmdDev& lop, SaskelSeepromDev& seeprom)
    : LopStoreSvc(lop, kLayout), m_seeprom(seeprom) {}

SaskelStoreSvc::~SaskelStoreSvc() = default;

const char* SaskelStoreSvc::getComponentName() {
    return "Saskel Server Storage";
}

ssize_t SaskelStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    std::memset(&info, 0, sizeof info);
    _appliance_sysinfo_t record;
    std::memset(&record, 0, sizeof record);
    std::string part;
    std::string serial;
    bool read = true;
    try {
        m_seeprom.getChassisPart400Level(part);
        putSysInfoText(record.partNumber, sizeof record.partNumber, part);
        {
            LogDev::Ostream os;
            at(os, LOG_LVL_DEBUG, __LINE__) << "Chassis part num:" << record.partNumber << std::endl;
        }
        // Reached only if the part number was read: a DevErr there skips the serial.
        m_seeprom.getChassisASN(serial);
        putSysInfoText(record.serialNumber, sizeof record.serialNumber, serial);
        LogDev::Ostream os;
        at(os, LOG_LVL_DEBUG, __LINE__) << "Chassis serial num:" << record.serialNumber << std::endl;
    } catch (const DevErr&) {
        read = false;
    }
    // An absent object reads as an empty text: no identity either. A
    // record without one must not pass for a good one.
    if (!read || part.empty() || serial.empty()) {
        LogDev::Ostream os;
        at(os, LOG_LVL_CRIT, __LINE__) << "unable to read chassis info" << std::endl;
        return 0;
    }
    // Copied only here, so on any failure the caller gets the all-zero record from the first
    // memset and 0.
    info = record;
    return sizeof info;
}

}  // namespace Hal
