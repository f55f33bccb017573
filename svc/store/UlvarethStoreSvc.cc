/*
 * Builds the Q665 blade store on LopStoreSvc, which receives this class's object, node and log
 * text. The system-information record is filled from the chassis SEEPROM device's 400-level part
 * number. Both devices are held by reference, and the store never frees them.
 */
#include "svc/store/UlvarethStoreSvc.h"

#include <cstring>
#include <string>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "svc/store/SysInfoHlprs.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/UlvarethStoreSvc";

LopStoreSvc::Layout const kLayout = {UlvarethStoreSvc::kStoreObj, UlvarethStoreSvc::kChassisNode,
                                     "UlvarethStoreSvc", LOG_LVL_WARNING, "UlvarethStoreSvc read incomplete"};

}  // namespace

// These out-of-class definitions give the constants storage for any odr-use before C++17.
constexpr uint16_t UlvarethStoreSvc::kStoreObj;
constexpr uint8_t UlvarethStoreSvc::kChassisNode;

UlvarethStoreSvc::UlvarethStoreSvc() : UlvarethStoreSvc(lopCmdDevInstance(), ulvarethSeepromDevInstance()) {}

UlvarethStoreSvc::UlvarethStoreSvc(LopCmdDev& lop, UlvarethSeepromDev& seeprom)
    : LopStoreSvc(lop, kLayout), m_seeprom(seeprom) {}

UlvarethStoreSvc::~UlvarethStoreSvc() = default;

const char* UlvarethStoreSvc::getComponentName() {
    return "Ulvareth Server Storage";
}

ssize_t UlvarethStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    // Zeroing first means a failed read still yields a record of empty, terminated fields.
    std::memset(&info, 0, sizeof info);
    try {
        std::string part;
        m_seeprom.getChassisPart400Level(part);
        // The part number is cut to 19 characters and terminated.
        putSysInfoText(info.partNumber, sizeof info.partNumber, part);
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "Chassis part num:" << part << std::endl;
    } catch (const DevErr&) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "unable to read part#" << std::endl;
    }
    // Returns 338 whether or not the part number was read.
    return sizeof info;
}

}  // namespace Hal
