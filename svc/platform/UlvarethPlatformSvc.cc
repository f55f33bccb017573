/*
 * Platform service for a blade in a chassis of kSlots slots, whose LOP and ZRQ answer for every
 * slot. Identity, MAC, inventory and start-up logging go through the SEEPROM reader, CPLD helpers
 * and LOP device held as pointers. Slot state lives in two parallel vectors, slotStates and
 * slotUp, indexed by slot minus one. The first getSlotStatus or getAliveSlots fills them by
 * querying each other slot, and processPlatformAlert later updates one slot at a time. The blade's
 * own slot id is read once from the LOP and cached in slotId.
 */
#include "svc/platform/UlvarethPlatformSvc.h"

#include <cstring>
#include <exception>
#include <iomanip>
#include <sstream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/lop/LopDevErr.h"
#include "dev/pci/ProcInfo.h"
#include "dev/sock/TrelldClientSockErr.h"
#include "svc/platform/LopPlatformHlprs.h"
#include "svc/platform/PlatformBiosRules.h"
#include "svc/sensor/lop/LopSensorHlprs.h"

namespace Hal {

namespace {

const char kSrc[] = "platform/UlvarethPlatformSvc";

// LOP address of the ZRQ that slot queries go to. Together with kLastZrq, it also bounds the alert
// sources reported as ZRQ.
const unsigned char kZrq = 0x10;
const unsigned char kLastZrq = 0x13;

// Where an alert datagram holds what is read of it.
const size_t kAlertObjId = 9;
// Byte offsets into an alert packet for the reporting source and the data. A bootloader alert's
// data is kBootloaderData bytes long: an error code followed by four version bytes.
const size_t kAlertSource = 12;
const size_t kAlertData = 18;
const size_t kBootloaderData = 5;

// Per-slot object ids, indexed by slot minus one. pullBladeStatus asks for the V3 object first and
// the V2 one only when that fails.
const uint16_t kBladeV3Obj[UlvarethPlatformSvc::kSlots] = {BLADE1_GPIO_STATUS_V3, BLADE2_GPIO_STATUS_V3,
                                                           BLADE3_GPIO_STATUS_V3, BLADE4_GPIO_STATUS_V3};
const uint16_t kBladeV2Obj[UlvarethPlatformSvc::kSlots] = {BLADE1_GPIO_STATUS, BLADE2_GPIO_STATUS,
                                                           BLADE3_GPIO_STATUS, BLADE4_GPIO_STATUS};

// Bootloader error codes, each with the level and text to log it at. The constructor copies them
// into bootloaderTexts; code 0 produces only a debug line.
const struct {
    uint8_t code;
    LogLevel level;
    const char* text;
} kBootloaderRows[] = {
    {0, LOG_LVL_DEBUG, "no error condition reported"},
    {1, LOG_LVL_ERR, "bootloader mode: too many watchdog resets"},
    {2, LOG_LVL_ERR, "bootloader mode: application CRC invalid"},
    {3, LOG_LVL_ERR, "bootloader mode: commanded entry into bootloader"},
};

// The constructor copies these into biosCounters, each counter starting at 0.
const struct {
    unsigned char index;
    const char* name;
} kBiosCounterRows[] = {
    {0x55, "Post-OS recovery cycles: "},
    {0x57, "Recovery cycles: "},
    {0x58, "QBRX link bus width/speed recoveries: "},
    {0x5A, "QBRX recoveries: "},
    {0x5B, "QBRX load recoveries: "},
    {0x5C, "ME recoveries: "},
    {0x5D, "XNL recoveries: "},
    {0x5E, "Nitrox recoveries: "},
    {0x5F, "Octeon recoveries: "},
    {0x60, "BIOS recovery error: "},
    {0x61, "Nitrox link bus width/speed recoveries: "},
    {0x62, "Octeon link bus width/speed recoveries: "},
    {0x63, "IDT switch link bus width/speed recoveries: "},
    {0x65, "Pre-OS recovery cycles: "},
};

// Each board row gives appendLopBoardRecord three SEEPROM getters and three error texts, paired by
// position.
const LopBoardRow<UlvarethSeepromDev> kMainboard = {
    "mainboard",
    7,
    &UlvarethSeepromDev::getMainboardASN,
    &UlvarethSeepromDev::getMainboardPart400Level,
    &UlvarethSeepromDev::getBladePcaNumber,
    {"getBaseBoardInfo (ASN read) error : ", "getBaseBoardInfo (PN) read error: ",
     "getBaseBoardInfo (PCN) read error: "},
    2,
    1,
};

const LopBoardRow<UlvarethSeepromDev> kMezzboard = {
    "mezzboard",
    6,
    &UlvarethSeepromDev::getMezzASN,
    &UlvarethSeepromDev::getMezzPcaNumber,
    &UlvarethSeepromDev::getMezzPN,
    {"getMezzBoardInfo (ASN) read error: ", "getMezzBoardInfo (PCN) read error: ",
     "getMezzBoardInfo (PN) read error: "},
    1,
    2,
};

const LopBoardRow<UlvarethSeepromDev> kFantray = {
    "fantray",
    5,
    &UlvarethSeepromDev::getFanTrayASN,
    &UlvarethSeepromDev::getFanTrayPcaNumber,
    &UlvarethSeepromDev::getFanTrayPart400Level,
    {"getFanBoardInfo (ASN) read error: ", "getFanBoardInfo (PCN) read error: ",
     "getFanBoardInfo (PN) read error: "},
    1,
    2,
};

// Reads a little-endian 16-bit value from two bytes, so {0x05, 0x00} gives 0x0005. p must point at
// two readable bytes.
uint16_t word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The V2 record tells no power state: plugged in counts as up.
template <class Record>
struct PowerBit {
    static const bool meaningful = true;
};
template <>
struct PowerBit<xBLADESTATUS_SENSOR_OBJECT_V2> {
    static const bool meaningful = false;
};

}  // namespace

// Takes the status word from the first two bytes of any record type and maps it. Bit 1 gives 4.
// Otherwise bit 0 gives 3 when bit 2 is set or the record is V2, and 2 when not. Otherwise the
// result is 0. For example, 0x0001 gives 2 from a V3 record but 3 from a V2 one, and 0x0003 gives
// 4 from either.
template <class Record>
void getSlotStatus(const Record* record, PlatformSvc::SlotStatus& status) {
    uint16_t w = word(reinterpret_cast<const uint8_t*>(record));
    if ((w & 0x2) != 0) {
        status.status = 4;
    } else if ((w & 0x1) != 0) {
        status.status = (!PowerBit<Record>::meaningful || (w & 0x4) != 0) ? 3 : 2;
    } else {
        status.status = 0;
    }
}

// Explicit instantiations for the three record types used here, including the alert record that
// bladeStatusAlert fills in.
template void getSlotStatus<xBLADESTATUS_SENSOR_OBJECT_V2>(const xBLADESTATUS_SENSOR_OBJECT_V2*,
                                                           PlatformSvc::SlotStatus&);
template void getSlotStatus<xBLADESTATUS_SENSOR_OBJECT_V3>(const xBLADESTATUS_SENSOR_OBJECT_V3*,
                                                           PlatformSvc::SlotStatus&);
template void getSlotStatus<xBLADESTATUS_SENSOR_OBJECT_ALERT>(const xBLADESTATUS_SENSOR_OBJECT_ALERT*,
                                                              PlatformSvc::SlotStatus&);

// Asks the ZRQ for one slot's status object and decodes it as Record. status is set to 1 first, so
// it stays 1 on any failure. The size and result checks throw BadParmSvcErr, and any
// std::exception from the exchange is rethrown as one naming the slot and object.
template <class Record>
void querySlotStatus(LopCmdDev& lop, unsigned int slotIndex, eObjectIDs objId,
                     PlatformSvc::SlotStatus& status) {
    std::ostringstream text;
    LogDev::Ostream log;
    status.status = 1;
    unsigned int n = slotIndex + 1;
    log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "querySlotStatus[" << n << "] send obj_id:" << std::hex << objId << std::endl;
    try {
        std::vector<unsigned char> data;
        unsigned char result = lop.sendLopSimpleGetCmd(objId, data, kZrq, 0);
        // Size is checked before the result code, so a reply of the wrong length fails even when
        // the LOP reports success.
        if (data.size() != sizeof(Record)) {
            text << "querySlotStatus[" << n << "]: lop reply size does not match "
                 << " exp:" << sizeof(Record) << " got:" << data.size() << '\n';
            throw BadParmSvcErr(text.str());
        }
        if (result != 0) {
            text << "querySlotStatus[" << n << "]: bad result code=0x" << std::hex
                 << static_cast<unsigned>(result) << std::dec << '\n';
            throw BadParmSvcErr(text.str());
        }
        Record rec;
        // Copied into a local record rather than cast in place, so the vector's alignment does not
        // matter.
        std::memcpy(&rec, data.data(), sizeof rec);
        getSlotStatus(&rec, status);
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "querySlotStatus[" << n << "]: obj_id:" << std::hex << objId << " onGood=" << std::dec
            << (status.status == 3 ? 1 : 0) << " (Status=" << std::hex << word(data.data()) << ")"
            << std::endl;
    } catch (std::exception& e) {
        text << "Host on query failed for slot " << std::dec << n << " obj_id: " << std::hex << objId << " : "
             << e.what() << '\n';
        throw BadParmSvcErr(text.str());
    }
}

template void querySlotStatus<xBLADESTATUS_SENSOR_OBJECT_V2>(LopCmdDev&, unsigned int, eObjectIDs,
                                                             PlatformSvc::SlotStatus&);
template void querySlotStatus<xBLADESTATUS_SENSOR_OBJECT_V3>(LopCmdDev&, unsigned int, eObjectIDs,
                                                             PlatformSvc::SlotStatus&);

// Fills the counter and bootloader maps from their tables, and sizes both slot vectors to kSlots
// (all down, all default) before any query.
UlvarethPlatformSvc::UlvarethPlatformSvc(MkLopCmdDev<1040>& lop, UlvarethSeepromDev& seeprom,
                                         LopCpldHlprs& cpld)
    : lopDev(&lop), seepromDev(&seeprom), cpldHlprs(&cpld), cmosDev(new CMOSDev()) {
    for (const auto& r : kBiosCounterRows) {
        biosCounters[r.index] = BiosCounter{0, r.name};
    }
    for (const auto& r : kBootloaderRows) {
        bootloaderTexts[r.code] = LogData{r.level, r.text};
    }
    slotUp.assign(kSlots, false);
    slotStates.assign(kSlots, SlotStatus());
}

UlvarethPlatformSvc::~UlvarethPlatformSvc() = default;

bool UlvarethPlatformSvc::isChassisController() {
    return chassisController;
}

void UlvarethPlatformSvc::setChassisController(bool isController) {
    chassisController = isController;
}

uint16_t UlvarethPlatformSvc::getChassisPrimary() {
    return chassisPrimary;
}

void UlvarethPlatformSvc::setChassisPrimary(uint16_t slot) {
    chassisPrimary = slot;
}

uint16_t UlvarethPlatformSvc::getChassisSlotId() {
    // 0 marks the id as not yet read. A read id is always at least 1, so the cache is used from
    // the second successful call on.
    if (slotId != 0) {
        return slotId;
    }
    try {
        std::vector<unsigned char> data;
        // Asked of this blade's own LOP, not the ZRQ.
        unsigned char result = lopDev->sendLopSimpleGetCmd(BLADE_SLOT_ID, data, LopCmdDev::kOwnLop, 0);
        if (data.size() != 1) {
            std::ostringstream detail;
            detail << "getChassisSlotId: lop data size does not match " << '\n';
            throw UlvarethCritGetSlotErr(detail);
        }
        // The slot decides which blade a power-off reaches: a refused read is
        // no slot, however many bytes it carries.
        if (result != 0) {
            throw LopDevErr("getChassisSlotId: lop result code", result);
        }
        // The LOP answers zero-based and callers get one-based: a reply byte of 2 gives slot 3.
        slotId = static_cast<uint16_t>(data[0] + 1);
        return slotId;
    } catch (TrelldClientSockErr& e) {
        // Socket and device errors both become UlvarethCritGetSlotErr. slotId stays 0, so the next
        // call reads again.
        std::ostringstream detail;
        detail << "getChassisSlotId error: " << e.what() << '\n';
        throw UlvarethCritGetSlotErr(detail);
    } catch (DevErr& e) {
        std::ostringstream detail;
        detail << "getChassisSlotId error: " << e.what() << '\n';
        throw UlvarethCritGetSlotErr(detail);
    }
}

uint16_t UlvarethPlatformSvc::getChassisTotalSlots() {
    return kSlots;
}

void UlvarethPlatformSvc::getChassisId(std::string& out) {
    // DevErr becomes UlvarethCritChassisIdErr; other exceptions pass through unchanged.
    try {
        seepromDev->getChassisId(out);
    } catch (DevErr& e) {
        std::ostringstream detail;
        detail << "getChassisId error: " << e.what() << '\n';
        throw UlvarethCritChassisIdErr(detail);
    }
}

void UlvarethPlatformSvc::getMainboardId(std::string& out) {
    try {
        // The blade's ASN serves as the main board id.
        seepromDev->getBladeASN(out);
    } catch (DevErr& e) {
        std::ostringstream detail;
        detail << "getMainboardId error: " << e.what() << '\n';
        throw UlvarethCritTalvoSerialErr(detail);
    }
}

void UlvarethPlatformSvc::pullBladeStatus() {
    // Only the low byte of the LOP's slot id is compared with the slot numbers counted from 1.
    unsigned int own = lopDev->getSlotId() & 0xFFu;
    LogDev::Ostream log;
    for (unsigned int n = 1; n <= kSlots; ++n) {
        unsigned int i = n - 1;
        // The blade's own slot is marked up with status 3 without asking the ZRQ.
        if (n == own) {
            slotUp[i] = true;
            slotStates[i].status = 3;
            continue;
        }
        try {
            querySlotStatus<xBLADESTATUS_SENSOR_OBJECT_V3>(
                *lopDev, i, static_cast<eObjectIDs>(kBladeV3Obj[i]), slotStates[i]);
        } catch (std::exception& e) {
            log(LOG_LVL_ERR, kSrc, __LINE__, true)
                << "Retry slot " << n << " status V2 request : " << e.what() << std::endl;
            // The failed V3 query has already left status 1, so the V2 retry starts from that
            // state.
            try {
                querySlotStatus<xBLADESTATUS_SENSOR_OBJECT_V2>(
                    *lopDev, i, static_cast<eObjectIDs>(kBladeV2Obj[i]), slotStates[i]);
            } catch (std::exception& e2) {
                // With both queries failed, the slot counts as up but keeps status 1.
                // getAliveSlots therefore lists it, while getSlotStatus reports 1.
                log(LOG_LVL_ERR, kSrc, __LINE__, true)
                    << "Unable to determine remote blade " << n << " powered status from ZRQ (assuming ON) : "
                    << " : " << e2.what() << std::endl;
                slotUp[i] = true;
                slotStates[i].status = 1;
                continue;
            }
        }
        // Only status 3 counts as up; 0, 2 and 4 all mark the slot down.
        slotUp[i] = slotStates[i].status == 3;
    }
}

void UlvarethPlatformSvc::getSlotStatus(std::vector<SlotStatus>& out) {
    // The first call queries every other slot. Later calls return the cached vector, which alerts
    // keep current.
    if (!bladeStatusPulled) {
        LogDev::Ostream log;
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "querying for initial blade status" << std::endl;
        pullBladeStatus();
        bladeStatusPulled = true;
    }
    // A copy, so the caller cannot change the cache.
    out = slotStates;
}

// Lists the up slots in ascending order, always including the blade's own slot; the return value
// is always true.
bool UlvarethPlatformSvc::getAliveSlots(std::vector<uint16_t>& out) {
    unsigned int own = lopDev->getSlotId() & 0xFFu;
    // out is cleared first, so its earlier contents are dropped.
    out.clear();
    out.reserve(kSlots);
    LogDev::Ostream log;
    if (!bladeStatusPulled) {
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "querying for initial blade status" << std::endl;
        pullBladeStatus();
        bladeStatusPulled = true;
    }
    for (unsigned int n = 1; n <= kSlots; ++n) {
        if (n == own) {
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "getAliveSlots[" << n << "]: report own slot status UP" << std::endl;
            out.push_back(static_cast<uint16_t>(own));
        } else if (slotUp[n - 1]) {
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "getAliveSlots[" << n << "]: report cached UP slot status" << std::endl;
            out.push_back(static_cast<uint16_t>(n));
        }
    }
    return true;
}

void UlvarethPlatformSvc::getLopCpldInfo(std::vector<LopCpldStat>& out) {
    getLopCpldRegisters(*cpldHlprs, kSrc, out);
}

void UlvarethPlatformSvc::processPlatformAlert(const std::vector<uint8_t>& packet) {
    // The object id needs bytes 9 and 10, so packets under 11 bytes are dropped without a log.
    if (packet.size() < kAlertObjId + 2) {
        return;
    }
    uint16_t objId = word(&packet[kAlertObjId]);
    switch (objId) {
        case BOOTLOADER_ALERT:
            bootloaderAlert(packet);
            break;
        // Supply and ZRQ presence alerts are only logged at debug level; ids not named here are
        // ignored.
        case PS1_GPIO_STATUS:
        case PS2_GPIO_STATUS:
        case ZRQ_PRESENCE: {
            LogDev::Ostream log;
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "processPSAlert: obj 0x" << std::hex << objId << " received" << std::endl;
            break;
        }
        case BLADE1_GPIO_STATUS_V3:
        case BLADE2_GPIO_STATUS_V3:
        case BLADE3_GPIO_STATUS_V3:
        case BLADE4_GPIO_STATUS_V3:
            bladeStatusAlert(objId, packet);
            break;
        default:
            break;
    }
}

void UlvarethPlatformSvc::bladeStatusAlert(uint16_t objId, const std::vector<uint8_t>& packet) {
    // The record is read only as far as its status word.
    if (packet.size() < kAlertData + 2) {
        // That means at least 20 bytes; a shorter packet leaves the slot as it was.
        return;
    }
    unsigned int i = LopSensorHlprs::slotBase0FromBladeStatusObjId(objId);
    // Zeroed, then only the status word is set; unlike in V2, the alert record's power bit counts.
    // The call below is qualified so it reaches the free template, which the member getSlotStatus
    // would otherwise hide.
    xBLADESTATUS_SENSOR_OBJECT_ALERT rec = {};
    rec.status = word(&packet[kAlertData]);
    ::Hal::getSlotStatus(&rec, slotStates[i]);
    slotUp[i] = slotStates[i].status == 3;
    LogDev::Ostream log;
    log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "processPlatformAlert: slot:" << (i + 1) << " obj_id:0x" << std::hex << objId
        << " received - onGood = " << std::dec << (slotUp[i] ? 1 : 0) << " (Status=" << std::hex << rec.status
        << ")" << std::endl;
}

void UlvarethPlatformSvc::bootloaderAlert(const std::vector<uint8_t>& packet) {
    // The code and four version bytes need 23 bytes in all.
    if (packet.size() < kAlertData + kBootloaderData) {
        return;
    }
    uint8_t s = packet[kAlertSource];
    const uint8_t* d = &packet[kAlertData];
    std::ostringstream text;
    // Sources from kZrq to kLastZrq are named ZRQ; any other source s is reported as the LOP at
    // slot s plus 1.
    if (s >= kZrq && s <= kLastZrq) {
        text << "ZRQ ";
    } else {
        text << "LOP at slot " << (s + 1) << " ";
    }
    // An unknown code is logged at warning level with a generic text.
    LogLevel level = LOG_LVL_WARNING;
    auto it = bootloaderTexts.find(d[0]);
    if (it != bootloaderTexts.end()) {
        text << it->second.text;
        level = it->second.level;
    } else {
        text << " is in bootloader mode for unknown reason";
    }
    LogDev::Ostream log;
    // The cause line carries no source or line number; the version line that follows is debug
    // only.
    log(level, nullptr, 0, true) << text.str() << std::endl;
    // setw pads only the firmware minor version, so data bytes 1, 2, 5, 0, 3 log firmware 2.05 and
    // bootloader 0.3.
    log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "firmware version: " << static_cast<unsigned>(d[1]) << "." << std::setw(2) << std::setfill('0')
        << static_cast<unsigned>(d[2]) << " bootloader version: " << static_cast<unsigned>(d[3]) << "."
        << static_cast<unsigned>(d[4]) << std::endl;
}

void UlvarethPlatformSvc::overtempShutdown() {
    const char kFailed[] = "Blade shutdown attempt failed";
    const char kAdvice[] = "Please manually shut down the blade!";
    uint16_t slot;
    // Without a slot, no power-off can be aimed, so a failed read logs an emergency line and sends
    // nothing.
    try {
        slot = getChassisSlotId();
    } catch (std::exception& e) {
        LogDev::Ostream log;
        log(LOG_LVL_EMERG, nullptr, 0, true) << kFailed << "(" << e.what() << "). " << kAdvice << std::endl;
        return;
    }
    // The LOP takes the zero-based slot: slot 3 is sent as 2.
    sendLopPowerOff(*lopDev, static_cast<uint8_t>((slot - 1) & 0xFF), kFailed, kAdvice);
}

void UlvarethPlatformSvc::logStartupInfo() {
    logCpldInfo();
    // The counter map and the CMOS device are handed to the base class's logBiosInfo.
    logBiosInfo(biosCounters, cmosDev, 0x70, 0x71);
    logResetCounters();
}

void UlvarethPlatformSvc::getBiosRev(std::string& out) {
    smbiosRevLogged(out, kSrc);
}

void UlvarethPlatformSvc::getMacInfo(MacInfo& out) {
    // The MAC read is logged at debug level here.
    readLopMacInfo<UlvarethCritBaseMacErr>(*seepromDev, out, LOG_LVL_DEBUG, kSrc);
}

// The MAC offsets are plain fields, read and written without checks.
uint16_t UlvarethPlatformSvc::initMacOffset() {
    return initMacOff;
}

void UlvarethPlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t UlvarethPlatformSvc::currentMacOffset() {
    return curMacOff;
}

void UlvarethPlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

// Appends the main board, mezzanine board, fan tray, CPLD and then processors, in that order; this
// service adds no power supply records.
void UlvarethPlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    getBaseBoardInfo(out);
    getMezzBoardInfo(out);
    getFanBoardInfo(out);
    getCpldInfo(out);
    ProcInfo::getCpuInfo(out);
}

// The same four numbers as the kStd row of the platform table.
void UlvarethPlatformSvc::getPlatformLimit(PlatformLimit& out) {
    out.maxVlans = 4094;
    out.maxTrunks = 32;
    out.maxStaticL2s = 256;
    out.auxLimit = 8;
}

void UlvarethPlatformSvc::getCpldInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopCpldVersion(*cpldHlprs, kSrc, out);
}

void UlvarethPlatformSvc::logResetCounters() {
    logLopResetCounters(*lopDev, kSrc);
}

void UlvarethPlatformSvc::getMainboard400Level(std::string& text) {
    readLopMainboard400Level(*seepromDev, text, kSrc);
}

void UlvarethPlatformSvc::getBaseBoardInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopBoardRecord(*seepromDev, kMainboard, kSrc, out);
}

void UlvarethPlatformSvc::getMezzBoardInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopBoardRecord(*seepromDev, kMezzboard, kSrc, out);
}

void UlvarethPlatformSvc::getFanBoardInfo(std::vector<HwVerInfo::Device>& out) {
    appendLopBoardRecord(*seepromDev, kFantray, kSrc, out);
}

void UlvarethPlatformSvc::logCpldInfo() {
    logLopCpldEvents(*cpldHlprs);
}

}  // namespace Hal
