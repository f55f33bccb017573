#ifndef HAL_SVC_PLATFORM_LOPPLATFORMHLPRS_H
#define HAL_SVC_PLATFORM_LOPPLATFORMHLPRS_H

// What the platform services of the lights-out boards share: the board
// records of the SEEPROMs behind the LOP, the CPLD's version, registers and
// event log, the reset counters, the MAC pool and the power-off request.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "core/LogLevel.h"
#include "dev/sys/HwVerInfo.h"
#include "dev/lop/LopCpldStat.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

class LopCmdDev;
class LopCpldHlprs;

// A board record read from the SEEPROM: three readings, each with its own
// error text; "Assembly serial" is the first, and the record names which of
// the other two is the PCN level and which the part-400 level.
template <class Seeprom>
struct LopBoardRow {
    const char* name;
    unsigned kind;
    void (Seeprom::*read0)(std::string&);
    void (Seeprom::*read1)(std::string&);
    void (Seeprom::*read2)(std::string&);
    const char* errText[3];
    int pcnReading;
    int level400Reading;
};

// Appends the record whatever the readings give; a reading that fails is
// logged and stays "N/A".
template <class Seeprom>
void appendLopBoardRecord(Seeprom& seeprom, const LopBoardRow<Seeprom>& row, const char* src,
                          std::vector<HwVerInfo::Device>& out) {
    std::string text[3] = {"N/A", "N/A", "N/A"};
    for (int i = 0; i < 3; ++i) {
        void (Seeprom::*read)(std::string&) = i == 0 ? row.read0 : i == 1 ? row.read1 : row.read2;
        try {
            (seeprom.*read)(text[i]);
        } catch (DevErr& e) {
            LogDev::Ostream log;
            log(LOG_LVL_WARNING, src, __LINE__, true) << row.errText[i] << e.what() << std::endl;
        }
    }
    HwVerInfo::Device d;
    d.name = row.name;
    d.kind = row.kind;
    d.description = "Norv";
    d.attributes["Board type"] = "N/A";
    d.attributes["Revision"] = "N/A";
    d.attributes["Assembly serial"] = text[0];
    d.attributes["PCN level"] = text[row.pcnReading];
    d.attributes["Level 400 part"] = text[row.level400Reading];
    out.push_back(d);
}

// The main board's part-400 level into `text`; a failed read is logged and
// leaves `text` as the reader left it.
template <class Seeprom>
void readLopMainboard400Level(Seeprom& seeprom, std::string& text, const char* src) {
    try {
        seeprom.getMainboardPart400Level(text);
    } catch (DevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, src, __LINE__, true) << "getMainboard400Level error: " << e.what() << std::endl;
    }
}

// The pool size the SEEPROM tells, or 512 after a warning when it cannot be
// read or reads 0 (no pool at all would leave every interface without an
// address; 0 minus 1 would offer 65535 of them).
template <class Seeprom>
uint16_t lopMacPoolSize(Seeprom& seeprom, const char* src) {
    const uint16_t kDefault = 512;
    const char kWarn[] = "Failed to get MAC pool size from chassis SEEPROM (default to: ";
    LogDev::Ostream log;
    try {
        uint16_t n = seeprom.macPoolSize();
        if (n != 0) {
            return n;
        }
        log(LOG_LVL_WARNING, src, __LINE__, true) << kWarn << kDefault << ") reported size 0" << std::endl;
    } catch (DevErr& e) {
        log(LOG_LVL_WARNING, src, __LINE__, true) << kWarn << kDefault << ")" << e.what() << std::endl;
    }
    return kDefault;
}

// Base MAC address and pool from the SEEPROM; the lines of the counts at
// `level`. A device error on the base MAC throws `Err`, wrapping it.
template <class Err, class Seeprom>
void readLopMacInfo(Seeprom& seeprom, PlatformSvc::MacInfo& info, LogLevel level, const char* src) {
    uint16_t pool = lopMacPoolSize(seeprom, src);
    try {
        seeprom.getBaseMac(info.baseMac);
        info.firstPoolIndex = 2;
        info.lastPoolIndex = static_cast<uint16_t>(pool - 1);
        LogDev::Ostream log;
        log(level, src, __LINE__, true)
            << "Available MAC addresses: " << (info.lastPoolIndex + 1) << std::endl;
        info.macsaPoolSize = 4096;
        log(level, src, __LINE__, true) << "Available MACSA pool size: " << info.macsaPoolSize << std::endl;
    } catch (DevErr& e) {
        std::ostringstream detail;
        detail << "getMacInfo error: " << e.what() << '\n';
        throw Err(detail);
    }
}

// Appends the CPLD record: register 0 as "0x" and hexadecimal, or "N/A"
// after a warning.
void appendLopCpldVersion(LopCpldHlprs& cpld, const char* src, std::vector<HwVerInfo::Device>& out);
// Appends a row per readable CPLD register; never throws a device error.
void getLopCpldRegisters(LopCpldHlprs& cpld, const char* src, std::vector<LopCpldStat>& out);
// Logs the events of the status register and the three event logs, clearing
// the logs.
void logLopCpldEvents(LopCpldHlprs& cpld);
// Logs the non-zero reset counters of the LOP, then zeroes them; counters
// that were not read whole are left for the next start rather than wiped.
void logLopResetCounters(LopCmdDev& lop, const char* src);
// Asks the LOP to power `target` off; any failure, a refusal in the reply
// included, gives one level-0 line: "<failed>(<why>). <advice>".
void sendLopPowerOff(LopCmdDev& lop, uint8_t target, const char* failed, const char* advice);

}  // namespace Hal

#endif
