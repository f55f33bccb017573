/*
 * Adapts the process's chassis SEEPROM accessor to the store interface. The five board-record
 * getters and the raw reads and writes forward to it unchanged. The system-information record is
 * built from one item of the main board record. The accessor is held by reference and is never
 * owned.
 */
#include "svc/store/VoltraneStoreSvc.h"

#include <climits>
#include <cstring>
#include <string>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "svc/store/SysInfoHlprs.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/VoltraneStoreSvc";

// The main board record's item that holds the 400-level part number.
uint16_t const kPart400Tag = 0x104;

}  // namespace

VoltraneStoreSvc::VoltraneStoreSvc() : VoltraneStoreSvc(voltraneSeeprom()) {}

VoltraneStoreSvc::VoltraneStoreSvc(VoltraneSeeprom& seeprom) : m_seeprom(seeprom) {}

VoltraneStoreSvc::~VoltraneStoreSvc() = default;

void VoltraneStoreSvc::getMainboardSeeprom(VoltraneSeepromData& record) {
    m_seeprom.getMainboardSeeprom(record);
}

void VoltraneStoreSvc::getMezzanineSeeprom(VoltraneSeepromData& record) {
    m_seeprom.getMezzanineSeeprom(record);
}

void VoltraneStoreSvc::getAnnunciatorSeeprom(VoltraneSeepromData& record) {
    m_seeprom.getAnnunciatorSeeprom(record);
}

void VoltraneStoreSvc::getChassisSeeprom(VoltraneSeepromData& record) {
    m_seeprom.getChassisSeeprom(record);
}

void VoltraneStoreSvc::getFanTraySeeprom(VoltraneSeepromData& record) {
    m_seeprom.getFanTraySeeprom(record);
}

ssize_t VoltraneStoreSvc::read(ByteStream& data, uint32_t address, ssize_t length) {
    // A length the accessor cannot take is handed on as negative, which it
    // refuses as out of range.
    int n = length >= 0 && length <= INT_MAX ? static_cast<int>(length) : -1;
    return m_seeprom.read(data, address, n);
}

ssize_t VoltraneStoreSvc::write(const ByteStream& data, uint32_t address) {
    return m_seeprom.write(data, address);
}

const char* VoltraneStoreSvc::getComponentName() {
    return "KORVEL Server Storage";
}

ssize_t VoltraneStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    // Zeroed so that the part number is empty when the item is missing or the read throws.
    std::memset(&info, 0, sizeof info);
    try {
        VoltraneSeepromData record;
        // The whole main-board record is fetched only to pick out one item.
        m_seeprom.getMainboardSeeprom(record);
        auto item = record.fields.find(kPart400Tag);
        if (item != record.fields.end()) {
            // The item is text; a zero byte in it ends it.
            std::string text(item->second.begin(), item->second.end());
            // Example: item bytes 'A','B',0,0 make a four-byte string, but c_str stops at the
            // zero, so "AB" is stored; longer text is cut to 19 characters.
            putSysInfoText(info.partNumber, sizeof info.partNumber, text.c_str());
        }
        LogDev::Ostream os;
        // This is also logged when the item is absent, and then the number shown is empty.
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "400 level part num:" << info.partNumber << std::endl;
    } catch (const DevErr&) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "unable to read part#" << std::endl;
    }
    // Returns 338 even when nothing was read.
    return sizeof info;
}

}  // namespace Hal
