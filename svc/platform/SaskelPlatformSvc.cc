/*
 * Platform service for boards run by a lights-out processor, reached through three non-owned
 * pointers: the LOP command device, the SEEPROM reader and the CPLD helpers. Almost every method
 * hands one of them to a shared LOP helper, with kSrc as the log source. Identity reads turn
 * device errors into Saskel critical errors. The MAC offsets are plain fields that start at 0 and
 * change only through their setters. Start-up logging and the hardware inventory each run a fixed
 * sequence of the other members.
 */
#include "svc/platform/SaskelPlatformSvc.h"

#include <map>
#include <mutex>
#include <sstream>

#include "core/LogDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/platform/LopPlatformHlprs.h"
#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

namespace {

const char kSrc[] = "platform/SaskelPlatformSvc";

// Tells appendLopBoardRecord how to read the main board: three SEEPROM getters and three error
// texts, paired by position.
const LopBoardRow<SaskelSeepromDev> kMainboard = {
    "mainboard",
    7,
    &SaskelSeepromDev::getMainboardASN,
    &SaskelSeepromDev::getMainboardPart400Level,
    &SaskelSeepromDev::getMainPN,
    {"getBaseBoardInfo (ASN read) error : ", "getBaseBoardInfo (PN) read error: ",
     "getBaseBoardInfo (PCN) read error: "},
    2,
    1,
};

// The four texts of a supply, in reading order, with their error texts.
const struct {
    void (SaskelSeepromDev::*read)(std::string&, unsigned char);
    const char* errText;
} kPsuReadings[] = {
    {&SaskelSeepromDev::getPsuModelNumber, "getPsuInfo(Model Number) read error: "},
    {&SaskelSeepromDev::getPsuSerialNumber, "getPsuInfo(SN) read error: "},
    {&SaskelSeepromDev::getPsuRev, "getPsuInfo(Rev) read error: "},
    {&SaskelSeepromDev::getPsuMfgName, "getPsuInfo(Mfg) read error: "},
};

// Both counters start at 0; walkApplianceBiosCounters passes this map to walkBiosCounters.
const std::map<unsigned char, PlatformSvc::BiosCounter> kApplianceBiosCounters = {
    {0x55, {0, "Post-OS recovery cycles: "}},
    {0x65, {0, "Pre-OS recovery cycles: "}},
};

}  // namespace

// Stores addresses only; the three objects are neither copied nor deleted here.
SaskelPlatformSvc::SaskelPlatformSvc(MkLopCmdDev<1040>& lop, SaskelSeepromDev& seeprom, LopCpldHlprs& cpld)
    : lopDev(&lop), seepromDev(&seeprom), cpldHlprs(&cpld) {}

SaskelPlatformSvc::~SaskelPlatformSvc() = default;

void SaskelPlatformSvc::getMainboardId(std::string& out) {
    // Only DevErr is wrapped; any other exception reaches the caller unchanged.
    try {
        seepromDev->getMainboardASN(out);
    } catch (DevErr& e) {
        std::ostringstream detail;
        detail << "getMainboardId error: " << e.what() << '\n';
        throw SaskelCritTalvoSerialErr(detail);
    }
}

void SaskelPlatformSvc::getLopCpldInfo(std::vector<LopCpldStat>& out) {
    getLopCpldRegisters(*cpldHlprs, kSrc, out);
}

void SaskelPlatformSvc::overtempShutdown() {
    sendLopPowerOff(*lopDev, LopCmdDev::kOwnLop, "Shutdown attempt failed",
                    "Unit will be shut down by GZN momentarily.");
}

// Runs CPLD events, then BIOS information, then reset counters. The middle step is virtual, so a
// subclass's override runs here.
void SaskelPlatformSvc::logStartupInfo() {
    logCpldInfo();
    logBiosInfo();
    logResetCounters();
}

void SaskelPlatformSvc::getMacInfo(MacInfo& out) {
    readLopMacInfo<SaskelCritBaseMacErr>(*seepromDev, out, LOG_LVL_INFO, kSrc);
}

uint16_t SaskelPlatformSvc::initMacOffset() {
    return initMacOff;
}

void SaskelPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t SaskelPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void SaskelPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

// Appends in this order and never clears out, so the new records follow whatever the caller
// already put there.
void SaskelPlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    getBaseBoardInfo(out);
    getCpldInfo(out);
    ProcInfo::getCpuInfo(out);
    getPsuInfo(out);
}

void SaskelPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    out.maxVlans = 4094;
    out.maxTrunks = 32;
    out.maxStaticL2s = 256;
    out.auxLimit = 8;
}

// Empty here, so this class itself logs no BIOS information at start-up.
void SaskelPlatformSvc::logBiosInfo() {}

void SaskelPlatformSvc::getBiosRev(std::string& out) {
    smbiosRevLogged(out, kSrc);
}

void SaskelPlatformSvc::walkApplianceBiosCounters(CMOSDev& cmos, DevMutex& mutex) {
    // The lock is held for the whole walk, not taken per counter.
    std::lock_guard<DevMutex> g(mutex);
    walkBiosCounters(kApplianceBiosCounters, cmos, 0x70, 0x71, 0);
}

void SaskelPlatformSvc::logCpldInfo() {
    logLopCpldEvents(*cpldHlprs);
}

void SaskelPlatformSvc::getBaseBoardInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopBoardRecord(*seepromDev, kMainboard, kSrc, out);
}

void SaskelPlatformSvc::getCpldInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopCpldVersion(*cpldHlprs, kSrc, out);
}

void SaskelPlatformSvc::getPsuInfo(std::vector<HwVerInfo::Device>& out) {
    // Supplies 1 and 2 are read; each gets one record or none.
    for (unsigned char n = 1; n <= 2; ++n) {
        std::string text[4];
        for (int i = 0; i < 4; ++i) {
            // A failed read is logged as a warning and leaves that text empty; the next reading is
            // still tried.
            try {
                (seepromDev->*kPsuReadings[i].read)(text[i], n);
            } catch (DevErr& e) {
                LogDev::Ostream log;
                log(LOG_LVL_WARNING, kSrc, __LINE__, true)
                    << kPsuReadings[i].errText << e.what() << std::endl;
            }
        }
        // An empty text drops the whole supply, whether the read failed or succeeded. For example,
        // supply 2 with no serial gives no psu2 record.
        if (text[0].empty() || text[1].empty() || text[2].empty() || text[3].empty()) {
            continue;
        }
        HwVerInfo::Device d;
        d.name = "psu" + std::to_string(n);
        d.kind = 8;
        d.description = text[0];
        // The supply number doubles as its location, so psu1 has Location 1.
        d.attributes["Location"] = std::to_string(n);
        d.attributes["Manufacturer"] = text[3];
        d.attributes["Revision"] = text[2];
        d.attributes["Serial number"] = text[1];
        out.push_back(d);
    }
}

void SaskelPlatformSvc::getMainboard400Level(std::string& text) {
    readLopMainboard400Level(*seepromDev, text, kSrc);
}

void SaskelPlatformSvc::logResetCounters() {
    logLopResetCounters(*lopDev, kSrc);
}

}  // namespace Hal
