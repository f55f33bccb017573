/*
 * Platform service that works through a CAN PIC command device, a SEEPROM reader, a chassis CPLD
 * device, a netlink socket, and a second-bus device and an FPGA that are fetched only when needed.
 * Chassis state comes from the CPLD: getCPLD reads this blade's register block and decodes it into
 * cpldInfo through per-revision tables. It then lists the live slots from that block and from the
 * slotStatus flags that cacheSlotStatus sets. Identity, PCN levels and the hardware inventory come
 * from tagged items in per-board SEEPROM records, and PIC versions come from CAN version commands.
 * setHigigMirror flips one bit of an FPGA word by read-modify-write. The mutex guards cpldInfo and
 * the device exchanges, and the backplane speed is cached in file-level state.
 */
#include "svc/platform/VoltranePlatformSvc.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <sstream>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "dev/can/CanDevErr.h"
#include "dev/can/CanPicCmdDev.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/net/NetLnkSock.h"
#include "dev/pport/PPortFpga.h"
#include "dev/pci/ProcInfo.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

char const VoltranePlatformPrefix[] = "VoltranePlatformSvc";
char const VoltranePlatformBadSlotErrStr[] = "Bad local slotId read";
char const VoltranePlatformTRQOpenErrStr[] = "TRQ not found";
char const VoltranePlatformTRQReadErrStr[] = "TRQ access failure";

namespace {

const char kSrc[] = "platform/VoltranePlatformSvc";
// Bounds the slot id that getCPLD accepts and sizes slotStatus, so slotStatus[k - 1] stays in
// range for any k up to 8.
const unsigned kMaxSlots = 8;
const uint32_t kSpeed20G = 7;
const uint32_t kSpeed40G = 8;

// Shared by every instance: the backplane is the chassis's, not the service's.
uint32_t backplaneSpeed = kSpeed20G;
// Set by the first getChassisBackplaneSpeed that gets past getCPLD, and cleared only by
// forgetBackplaneSpeed; until then each call reads the CPLD again.
bool backplaneSpeedKnown = false;

// s() hands back the temporary as a stream lvalue, so a single statement can open the line and
// write all of it.
struct Line : LogDev::Ostream {
    // With source position.
    Line(LogLevel level, unsigned line) { (*this)(level, kSrc, line, true); }
    // Without.
    explicit Line(LogLevel level) { (*this)(level, nullptr, 0, true); }
    LogOstream& s() { return *this; }
};

// For example, 255 gives "0xff".
std::string hex(uint32_t v) {
    std::ostringstream os;
    os << "0x" << std::hex << v;
    return os.str();
}

// ---- CPLD register block ----

typedef void (*Put)(ChassisCpldInfo&, unsigned);

// Each instantiation stores v in one member, narrowed to that member's type, so a uint8_t field
// given 0x1A5 keeps 0xA5.
template <class T, T ChassisCpldInfo::*M>
void put(ChassisCpldInfo& c, unsigned v) {
    c.*M = static_cast<T>(v);
}

// (r[reg] & mask), shifted left by `shift` (right when negative).
struct Term {
    int reg;  // -1: no term
    unsigned mask;
    int shift;
};

// field = (a | b) + add, cut to the field's width.
struct CpldField {
    Put put;
    Term a;
    Term b;
    unsigned add;
};

// Its reg of -1 stands for no second term: decodeCpld then uses only the first term.
const Term kNo = {-1, 0, 0};

// Each macro names the setter for one ChassisCpldInfo member of that width, so the tables below
// hold plain function pointers.
#define FIELD8(f) put<uint8_t, &ChassisCpldInfo::f>
#define FIELD16(f) put<uint16_t, &ChassisCpldInfo::f>

// Revision 17 and lower.
const CpldField kOldLayout[] = {
    {FIELD8(card_pres_a), {0, 0xFF, 0}, kNo, 0},        {FIELD8(card_pres_b), {2, 0xFF, 0}, kNo, 0},
    {FIELD8(pwr_pres), {1, 0xF0, 0}, {4, 0x0F, 0}, 0},  {FIELD8(pwr_good), {1, 0x0F, 4}, {5, 0x0F, 0}, 0},
    {FIELD8(pwr_stat), {3, 0xF0, 0}, {4, 0xF0, -4}, 0}, {FIELD16(board_id), {6, 0x1F, 0}, kNo, 0},
    {FIELD16(board_rev), {6, 0xE0, -5}, kNo, 0},        {FIELD8(reg7_bits), {7, 0x03, 0}, kNo, 0},
    {FIELD16(slot_id), {9, 0x0F, 0}, kNo, 1},           {FIELD16(chas_id), {9, 0x30, -4}, kNo, 0},
    {FIELD16(chas_rev), {9, 0x00, 0}, kNo, 0},
};

// Revision 18 and higher.
const CpldField kNewLayout[] = {
    {FIELD8(card_pres_a), {0, 0xFF, 0}, kNo, 0}, {FIELD8(card_pres_b), {1, 0xFF, 0}, kNo, 0},
    {FIELD8(pwr_pres), {2, 0xFF, 0}, kNo, 0},    {FIELD8(pwr_good), {3, 0xFF, 0}, kNo, 0},
    {FIELD8(pwr_stat), {4, 0xFF, 0}, kNo, 0},    {FIELD8(reg5), {5, 0xFF, 0}, kNo, 0},
    {FIELD16(board_id), {6, 0x0F, 0}, kNo, 0},   {FIELD16(board_rev), {6, 0xF0, -4}, kNo, 0},
    {FIELD8(reg7_bits), {7, 0x03, 0}, kNo, 0},   {FIELD16(slot_id), {9, 0x07, 0}, kNo, 1},
    {FIELD16(chas_id), {9, 0x18, -3}, kNo, 0},   {FIELD16(chas_rev), {9, 0x60, -5}, kNo, 0},
};

// The counters and flags: bits of registers 10 to 14 read as one 40-bit
// little-endian string.
struct CpldCounter {
    Put put;
    unsigned lowBit;
    unsigned width;
};

// The bits can cross register boundaries. bd_rst_count takes bits 30 to 35, which are the top two
// bits of register 13 and the low four of register 14. With r[13] = 0xC0 and r[14] = 0x01 that is
// binary 000111, which is 7.
const CpldCounter kCounters[] = {
    {FIELD8(qbrx_timeout), 0, 1},    {FIELD8(pwr_mode), 1, 1},    {FIELD8(thermtrip_count), 2, 4},
    {FIELD8(qbrx_done_count), 6, 4}, {FIELD8(kbrc_count), 10, 4}, {FIELD8(wdt_count), 14, 4},
    {FIELD8(pic2_count), 18, 4},     {FIELD8(pic1_count), 22, 4}, {FIELD8(sr_count), 26, 4},
    {FIELD8(bd_rst_count), 30, 6},
};

#undef FIELD8
#undef FIELD16

// kOldLayout applies up to this revision, and some of its fields join two registers. For pwr_good,
// r[1] = 0x3A and r[5] = 0x05 give (0x0A << 4) | 0x05 = 0xA5. Both layouts add 1 to the slot bits,
// so a raw 2 gives slot_id 3.
const uint16_t kLastOldLayoutRev = 17;
// The counters are decoded only from this revision on, and only when all five counter registers
// were read.
const uint16_t kFirstCounterRev = 36;
const size_t kRevReg = 8;
const size_t kCounterReg = 10;
const size_t kCounterBytes = 5;

// t.reg must index r: decodeCpld checks only a field's larger reg against the size, and calls term
// for b only when b.reg is not negative. For example, {6, 0xE0, -5} on 0xA3 gives 0xA0 >> 5 = 5.
unsigned term(const std::vector<uint8_t>& r, const Term& t) {
    unsigned v = r[static_cast<size_t>(t.reg)] & t.mask;
    return t.shift >= 0 ? v << t.shift : v >> -t.shift;
}

// ---- Identity items ----

const uint16_t kPcnTag = 0x0100;
const uint16_t kMainboardIdTag = 0x0101;
const uint16_t kChassisIdTag = 0x0102;
const uint16_t kAsnTag = 0x0103;
const uint16_t kPart400Tag = 0x0104;
const uint16_t kSerialTag = 0x0200;
// getSystemSerialId keeps this many trailing characters of the serial item; pcnLevel reads at most
// kPcnBytes bytes of its item.
const size_t kSerialLen = 7;
const size_t kPcnBytes = 4;

typedef void (*ReadRecord)(VoltraneSeeprom&, VoltraneSeeprom::Record&);

// Wraps a SEEPROM member getter as a plain function, so one table can hold a reader for each
// board.
template <void (VoltraneSeeprom::*Get)(VoltraneSeeprom::Record&)>
void readVia(VoltraneSeeprom& s, VoltraneSeeprom::Record& rec) {
    (s.*Get)(rec);
}

// textItem, pcnLevel and boardInfo index kBoards directly by Board, so its rows must keep the
// enum's order.
struct BoardRow {
    ReadRecord read;
    const char* pcnName;  // in the PCN-level lines
};

// By VoltranePlatformSvc::Board.
const BoardRow kBoards[] = {
    {readVia<&VoltraneSeeprom::getMainboardSeeprom>, "Gastrel"},
    {readVia<&VoltraneSeeprom::getMezzanineSeeprom>, "Mezzanine"},
    {readVia<&VoltraneSeeprom::getAnnunciatorSeeprom>, "Annunciator"},
    {readVia<&VoltraneSeeprom::getFanTraySeeprom>, "Fan Tray"},
    {readVia<&VoltraneSeeprom::getChassisSeeprom>, nullptr},
};

// ---- Inventory ----

enum class PicId { Own, Spr, Fixed, Bus2Own, Can2Id };
// Always rows are queried. A Can2 row is listed as "not present" unless the SEEPROM reports CAN2.
// An EightSlots row is left out of the inventory unless the chassis reports 8 slots.
enum class PicWhen { Always, Can2, EightSlots };

// The id comes from the bus-1 device for Own and Spr, from the bus-2 device for Bus2Own and from
// the SEEPROM for Can2Id; Fixed uses fixedId as it stands.
struct PicRow {
    const char* name;
    int bus;
    PicId id;
    uint8_t fixedId;
    PicWhen when;
};

const PicRow kPics[] = {
    {"hostpic1", 1, PicId::Own, 0, PicWhen::Always},
    {"hostpic2", 2, PicId::Bus2Own, 0, PicWhen::Can2},
    {"sprpic", 1, PicId::Spr, 0, PicWhen::Always},
    {"annunpic1", 1, PicId::Fixed, 84, PicWhen::Always},
    {"annunpic2", 2, PicId::Can2Id, 0, PicWhen::Can2},
    {"fanpic", 1, PicId::Fixed, 64, PicWhen::Always},
    {"fanpic2", 1, PicId::Fixed, 68, PicWhen::EightSlots},
};

typedef void (VoltranePlatformSvc::*TextGetter)(std::string&);
typedef uint32_t (VoltranePlatformSvc::*PcnGetter)();

// kind is copied into the inventory entry. The four get*BoardInfo methods pick rows 0 to 3 by
// position, so reordering rows changes what each of them reports.
struct InvBoardRow {
    const char* name;
    uint32_t kind;
    VoltranePlatformSvc::Board board;
    TextGetter asn;
    TextGetter part400;  // null: the board has none
    PcnGetter pcn;
};

const InvBoardRow kInvBoards[] = {
    {"mainboard", 7, VoltranePlatformSvc::kMainboard, &VoltranePlatformSvc::getMainboardASN,
     &VoltranePlatformSvc::getMainboard400Level, &VoltranePlatformSvc::getMainboardPCNLevel},
    {"mezzboard", 6, VoltranePlatformSvc::kMezzanine, &VoltranePlatformSvc::getMezzanineASN,
     &VoltranePlatformSvc::getMezzanine400Level, &VoltranePlatformSvc::getMezzaninePCNLevel},
    {"fantray", 5, VoltranePlatformSvc::kFanTray, &VoltranePlatformSvc::getFanTrayASN, nullptr,
     &VoltranePlatformSvc::getFanTrayPCNLevel},
    {"annunciator", 5, VoltranePlatformSvc::kAnnunciator, &VoltranePlatformSvc::getAnnunciatorASN,
     &VoltranePlatformSvc::getAnnunciator400Level, &VoltranePlatformSvc::getAnnunciatorPCNLevel},
};

// The reply's four data bytes are read as firmware minor and major, then bootloader minor and
// major.
const uint8_t kVersionCmd = 2;
const uint8_t kVersionLen = 4;

// major "." minor, the minor at least two digits.
std::string picVersion(uint8_t major, uint8_t minor) {
    // For example, major 1 with minor 5 gives "1.05", and minor 12 gives "1.12".
    std::ostringstream os;
    os << unsigned(major) << '.';
    if (minor < 10) {
        os << '0';
    }
    os << unsigned(minor);
    return os.str();
}

// ---- HiGig mirroring ----

const uint32_t kTrqIngressCtl = 8;
// The only bit of the ingress control word that setHigigMirror changes; it leaves every other bit
// as read.
const uint32_t kIngressMirror = 0x10000;
// The reply frame carries kTrqRequestLen header bytes, followed by the 32-bit word big-endian in
// bytes 6 to 9.
const int kTrqRequestLen = 6;
const int kTrqWordFrameLen = 10;

// Turns an FPGA error into the service's own, its detail the FPGA's text.
template <class Err>
[[noreturn]] void raiseWith(const std::exception& e) {
    // The target error type is built from a stream, so the FPGA's text is copied into one first.
    std::ostringstream os;
    os << e.what();
    throw Err(os);
}

}  // namespace

// ---- Construction ----

VoltraneDevices VoltraneDevices::process() {
    // The second-bus and FPGA devices are wrapped in lambdas, so those singletons are fetched only
    // when bus2Dev() or fpga() is called.
    VoltraneDevices d;
    d.netLnk = &NetLnkSock::instance();
    d.canCmd = &canPicCmdDevBus1();
    d.seeprom = &voltraneSeeprom();
    d.cpld = &voltraneCpldDev();
    d.bus2 = []() -> CanPicCmdDev& { return canPicCmdDevBus2(); };
    d.fpga = []() -> PPortFpga& { return PPortFpgaHolder::Instance(); };
    return d;
}

VoltranePlatformSvc::VoltranePlatformSvc() : VoltranePlatformSvc(VoltraneDevices::process()) {}

// Every slotStatus flag starts false, so until cacheSlotStatus marks a slot, getCPLD lists only
// this blade's own slot as alive. Both MAC offsets start at 1.
VoltranePlatformSvc::VoltranePlatformSvc(VoltraneDevices const& devices)
    : netLnk(devices.netLnk),
      canCmd(devices.canCmd),
      seeprom(devices.seeprom),
      cpld(devices.cpld),
      bus2(devices.bus2),
      fpga(devices.fpga),
      mutex("VoltranePlatformSvc"),
      primarySlot(0),
      chassisCtrl(false),
      slotStatus(kMaxSlots, false),
      slotStatusSeen(false),
      initMacOff(1),
      curMacOff(1) {}

VoltranePlatformSvc::~VoltranePlatformSvc() = default;

// ---- Chassis role and slots ----

bool VoltranePlatformSvc::isChassisController() {
    return chassisCtrl;
}

void VoltranePlatformSvc::setChassisController(bool isController) {
    chassisCtrl = isController;
}

uint16_t VoltranePlatformSvc::getChassisPrimary() {
    return primarySlot;
}

void VoltranePlatformSvc::setChassisPrimary(uint16_t slot) {
    primarySlot = slot;
}

// The slot id is not cached; each call asks the CAN device again, and getCPLD, clearCpldCounters
// and overtempShutdown all depend on this.
uint16_t VoltranePlatformSvc::getChassisSlotId() {
    return canCmd->getSlotId();
}

uint16_t VoltranePlatformSvc::getChassisTotalSlots() {
    return cpld->getChassisMaxSlots(*canCmd);
}

// Indices are 0-based, so index k - 1 stands for slot k; indices outside the eight slots are
// ignored. Only an update for index 0 sets slotStatusSeen, which is what getAliveSlots returns.
void VoltranePlatformSvc::cacheSlotStatus(uint32_t index, bool up) {
    if (index >= slotStatus.size()) {
        return;
    }
    slotStatus[index] = up;
    if (index == 0) {
        slotStatusSeen = true;
    }
}

// The refresh and the copy under one hold of the mutex, so that another
// thread's refresh cannot change the record while it is copied.
bool VoltranePlatformSvc::getAliveSlots(std::vector<uint16_t>& out) {
    // getCPLD locks the same mutex again, so this nesting relies on DevMutex letting its holder
    // lock it a second time.
    std::lock_guard<DevMutex> g(mutex);
    getCPLD();
    out = cpldInfo.aliveSlots;
    return slotStatusSeen;
}

// The same refresh and copy as getAliveSlots, but for the whole decoded record.
void VoltranePlatformSvc::getChassisCpldInfo(ChassisCpldInfo& out) {
    std::lock_guard<DevMutex> g(mutex);
    getCPLD();
    out = cpldInfo;
}

// ---- Chassis CPLD ----

void VoltranePlatformSvc::decodeCpld(const std::vector<uint8_t>& regs, ChassisCpldInfo& info) {
    // With nine or fewer registers, info is left as it was, cpld_rev included.
    if (regs.size() <= kRevReg) {
        return;
    }
    info.cpld_rev = regs[kRevReg];
    // A field whose highest register was not read is skipped. Because getCPLD decodes into the
    // persistent cpldInfo, such a field keeps the value from an earlier read.
    auto apply = [&](const CpldField* begin, const CpldField* end) {
        for (const CpldField* f = begin; f != end; ++f) {
            int last = std::max(f->a.reg, f->b.reg);
            if (static_cast<size_t>(last) >= regs.size()) {
                continue;
            }
            unsigned v = term(regs, f->a) | (f->b.reg >= 0 ? term(regs, f->b) : 0u);
            f->put(info, v + f->add);
        }
    };
    if (info.cpld_rev <= kLastOldLayoutRev) {
        apply(std::begin(kOldLayout), std::end(kOldLayout));
    } else {
        apply(std::begin(kNewLayout), std::end(kNewLayout));
    }
    if (info.cpld_rev < kFirstCounterRev || regs.size() < kCounterReg + kCounterBytes) {
        return;
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < kCounterBytes; ++i) {
        bits |= uint64_t(regs[kCounterReg + i]) << (8 * i);
    }
    for (const CpldCounter& c : kCounters) {
        // The mask is width ones; a width of 4 gives 0xF, so each four-bit counter ranges from 0
        // to 15.
        c.put(info, static_cast<unsigned>((bits >> c.lowBit) & ((1u << c.width) - 1)));
    }
}

// Throws VoltranePlatformBadSlotErr before any CPLD read when the CAN device reports a slot
// outside 1 to 8.
void VoltranePlatformSvc::getCPLD() {
    std::lock_guard<DevMutex> g(mutex);
    uint16_t slot = getChassisSlotId();
    if (slot < 1 || slot > kMaxSlots) {
        throw VoltranePlatformBadSlotErr("");
    }
    std::vector<unsigned char> regs;
    cpld->read(*canCmd, regs, static_cast<unsigned char>(slot));
    decodeCpld(regs, cpldInfo);

    // Only the low two bits of chas_id count: 0 gives 8 slots, 1 gives 4, 2 gives 2 and 3 gives 1.
    // Any count other than 4 or 8 is logged and treated as 8.
    unsigned n = 1u << (3 - (cpldInfo.chas_id & 3));
    cpldInfo.aliveSlots.clear();
    if (n != 4 && n != 8) {
        Line(LOG_LVL_WARNING, __LINE__).s() << "Unexpected totalSlots=" << n << " read" << std::endl;
        n = 8;
    }
    // This check and the card-presence check only log; the list is still built with the slot from
    // the CAN device.
    if (cpldInfo.slot_id != slot) {
        Line(LOG_LVL_WARNING, __LINE__).s()
            << "Unexpected slotId=" << cpldInfo.slot_id << " read" << std::endl;
    }
    // Slot 3, for example, is bit 0x04, checked in both card_pres_a and card_pres_b.
    unsigned own = 1u << (slot - 1);
    if ((cpldInfo.card_pres_a & own) == 0 && (cpldInfo.card_pres_b & own) == 0) {
        Line(LOG_LVL_WARNING, __LINE__).s() << "Unexpected own HostOn state read" << std::endl;
    }
    cpldInfo.aliveSlots.reserve(n);
    // Slots are numbered from 1. The own slot is always listed, and any other slot is listed only
    // when cacheSlotStatus has marked it up.
    for (unsigned k = 1; k <= n; ++k) {
        if (k == slot || slotStatus[k - 1]) {
            cpldInfo.aliveSlots.push_back(static_cast<uint16_t>(k));
        }
    }
}

// Returns the CPLD device's own result for the clear request.
bool VoltranePlatformSvc::clearCpldCounters() {
    std::lock_guard<DevMutex> g(mutex);
    uint16_t slot = getChassisSlotId();
    return cpld->clearCounters(*canCmd, static_cast<unsigned char>(slot));
}

void VoltranePlatformSvc::overtempShutdown() {
    std::lock_guard<DevMutex> g(mutex);
    uint16_t slot = getChassisSlotId();
    cpld->overtempPowerDown(*canCmd, static_cast<unsigned char>(slot));
}

// Runs only when the CPLD reports a watchdog count. It logs the count, clears the counters, and
// then reads the CPLD again to confirm that the count went to zero.
void VoltranePlatformSvc::logStartupInfo() {
    getCPLD();
    if (cpldInfo.wdt_count == 0) {
        return;
    }
    Line(LOG_LVL_NOTICE).s()
        << "CPLD indicates prior Host CPU reboot caused by *** Host Watchdog timeout ***  "
        << "(count = " << unsigned(cpldInfo.wdt_count) << ") Clearing." << std::endl;
    clearCpldCounters();
    // Waits one second between the clear and the re-read, so the second read reflects the clear
    // request.
    Time::sleepFor(std::chrono::seconds(1));
    getCPLD();
    if (cpldInfo.wdt_count != 0) {
        Line(LOG_LVL_ERR).s() << "Unable to clear CPLD watchdog timeout counter. Counter = "
                              << unsigned(cpldInfo.wdt_count) << std::endl;
    }
}

// A getCPLD that throws leaves the speed unknown, so the next call tries again.
uint32_t VoltranePlatformSvc::getChassisBackplaneSpeed() {
    if (backplaneSpeedKnown) {
        return backplaneSpeed;
    }
    getCPLD();
    Line(LOG_LVL_DEBUG, __LINE__).s() << "chassis (slot:chasId:RevId):" << cpldInfo.slot_id << ":"
                                      << cpldInfo.chas_id << ":" << cpldInfo.chas_rev << std::endl;
    // Only chas_id 0, or chas_id 1 with chas_rev 2, gives 40G; any other chassis keeps the 20G
    // value set at the start or by forgetBackplaneSpeed.
    if (cpldInfo.chas_id == 0 || (cpldInfo.chas_id == 1 && cpldInfo.chas_rev == 2)) {
        backplaneSpeed = kSpeed40G;
    }
    Line(LOG_LVL_NOTICE, __LINE__).s()
        << "platform chassis backplane speed:" << (backplaneSpeed == kSpeed40G ? "40G" : "20G") << std::endl;
    backplaneSpeedKnown = true;
    return backplaneSpeed;
}

void VoltranePlatformSvc::forgetBackplaneSpeed() {
    backplaneSpeed = kSpeed20G;
    backplaneSpeedKnown = false;
}

// ---- MAC pool and limits ----

void VoltranePlatformSvc::getMacInfo(MacInfo& out) {
    // Any exception from the chassis SEEPROM falls back to eth0's address, with pool indices 0 to
    // 511.
    out.firstPoolIndex = 0;
    try {
        VoltraneSeeprom::Record rec;
        seeprom->getChassisSeeprom(rec);
        out.baseMac = rec.baseMac;
        out.lastPoolIndex = static_cast<uint16_t>(rec.macPoolSize - 1);
    } catch (...) {
        netLnk->getMac("eth0", out.baseMac);
        out.lastPoolIndex = 511;
    }
}

uint16_t VoltranePlatformSvc::initMacOffset() {
    return initMacOff;
}

void VoltranePlatformSvc::initMacOffset(uint16_t index) {
    initMacOff = index;
}

uint16_t VoltranePlatformSvc::currentMacOffset() {
    return curMacOff;
}

void VoltranePlatformSvc::currentMacOffset(uint16_t index) {
    curMacOff = index;
}

void VoltranePlatformSvc::getPlatformLimit(PlatformLimit& out) {
    // Fixed values; nothing is read from the hardware.
    out.maxVlans = 4094;
    out.maxTrunks = 32;
    out.maxStaticL2s = 256;
    out.auxLimit = 8;
}

// ---- TRQ FPGA ----

uint32_t VoltranePlatformSvc::get8111Addr() {
    return fpga().getPciAddr();
}

void VoltranePlatformSvc::setHigigMirror(const std::string& ifName, bool enable) {
    // For slot 3, only the interface "3/10.1" is changed; any other name is logged and left alone.
    std::string higig = std::to_string(getChassisSlotId()) + "/10.1";
    if (ifName != higig) {
        Line(LOG_LVL_DEBUG, __LINE__).s()
            << "Higig mirroring not supported on interface " << ifName << std::endl;
        return;
    }
    Line(LOG_LVL_INFO, __LINE__).s() << (enable ? "enabling" : "disabling")
                                     << " (TRQ) higig mirroring on interface " << ifName << std::endl;
    try {
        PPortFpga& dev = fpga();
        uint32_t addr = dev.trqAddrMap(kTrqIngressCtl);
        std::vector<unsigned char> request = {0x80,
                                              0x01,
                                              static_cast<unsigned char>(addr >> 24),
                                              static_cast<unsigned char>(addr >> 16),
                                              static_cast<unsigned char>(addr >> 8),
                                              static_cast<unsigned char>(addr)};
        std::vector<unsigned char> reply;
        // Reads the current word first, so the write changes only the mirror bit.
        dev.readTrq(request, reply, kTrqWordFrameLen);
        if (reply.size() < static_cast<size_t>(kTrqWordFrameLen)) {
            // Never write back a frame the FPGA did not fill.
            std::ostringstream os;
            os << "short TRQ reply of " << reply.size() << " bytes";
            throw VoltranePlatformTRQReadErr(os);
        }
        // The word is big-endian in bytes 6 to 9; the same positions receive the new value before
        // the write.
        uint32_t v = uint32_t(reply[6]) << 24 | uint32_t(reply[7]) << 16 | uint32_t(reply[8]) << 8 | reply[9];
        v = enable ? (v | kIngressMirror) : (v & ~kIngressMirror);
        for (int i = 0; i < 4; ++i) {
            reply[static_cast<size_t>(kTrqRequestLen + i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
        }
        // The reply frame itself goes back to the FPGA, so its header bytes are reused exactly as
        // the FPGA returned them.
        dev.writeTrq(reply, kTrqWordFrameLen);
    } catch (const PPortFpgaOpenErr& e) {
        raiseWith<VoltranePlatformTRQOpenErr>(e);
    } catch (const PPortFpgaIoErr& e) {
        raiseWith<VoltranePlatformTRQReadErr>(e);
    }
}

// ---- Identity ----

bool VoltranePlatformSvc::textItem(Board board, uint16_t tag, std::string& out) {
    // Each call reads the whole record for that board, and a failed read propagates to the caller.
    // A missing tag empties out and returns false.
    VoltraneSeeprom::Record rec;
    kBoards[board].read(*seeprom, rec);
    auto it = rec.fields.find(tag);
    if (it == rec.fields.end()) {
        out.clear();
        return false;
    }
    out.assign(it->second.begin(), it->second.end());
    return true;
}

// Returns 0 when the item is missing; read errors propagate.
uint32_t VoltranePlatformSvc::pcnLevel(Board board) {
    VoltraneSeeprom::Record rec;
    kBoards[board].read(*seeprom, rec);
    auto it = rec.fields.find(kPcnTag);
    if (it == rec.fields.end()) {
        Line(LOG_LVL_DEBUG, __LINE__).s()
            << "No " << kBoards[board].pcnName << " PCN level found" << std::endl;
        return 0;
    }
    // Only four bytes fit; a longer item counts its first four.
    uint32_t v = 0;
    // The bytes are read little-endian: {0x01, 0x02, 0x03, 0x04, 0x05} gives 0x04030201, and
    // {0x01, 0x02} gives 0x0201.
    for (size_t i = 0; i < it->second.size() && i < kPcnBytes; ++i) {
        v += uint32_t(it->second[i]) << (8 * i);
    }
    Line(LOG_LVL_INFO, __LINE__).s() << kBoards[board].pcnName << " PCN level: 0x" << std::hex << v
                                     << std::dec << std::endl;
    return v;
}

// A missing tag gives an empty id; the call does not throw for that.
void VoltranePlatformSvc::getMainboardId(std::string& out) {
    std::string id;
    textItem(kMainboard, kMainboardIdTag, id);
    out = id;
}

void VoltranePlatformSvc::getChassisId(std::string& out) {
    // Only a missing tag falls back to this fixed id; a SEEPROM read error still propagates.
    static const std::string kDefault = "chs000001s";
    std::string id;
    if (!textItem(kChassis, kChassisIdTag, id)) {
        id = kDefault;
    }
    out = id;
}

void VoltranePlatformSvc::getSystemSerialId(std::string& out) {
    std::string item;
    textItem(kChassis, kSerialTag, item);
    // A ten-character item "ABC1234567" gives "1234567"; an item shorter than seven characters
    // gives an empty string.
    out = item.size() >= kSerialLen ? item.substr(item.size() - kSerialLen) : std::string();
}

uint32_t VoltranePlatformSvc::getMainboardPCNLevel() {
    return pcnLevel(kMainboard);
}

uint32_t VoltranePlatformSvc::getMezzaninePCNLevel() {
    return pcnLevel(kMezzanine);
}

uint32_t VoltranePlatformSvc::getAnnunciatorPCNLevel() {
    return pcnLevel(kAnnunciator);
}

uint32_t VoltranePlatformSvc::getFanTrayPCNLevel() {
    return pcnLevel(kFanTray);
}

// The text getters read into a local first, so that a failed read leaves
// the caller's string as it was.
#define TEXT_GETTER(fn, board, tag)                \
    void VoltranePlatformSvc::fn(std::string& s) { \
        std::string v;                             \
        textItem(board, tag, v);                   \
        s = v;                                     \
    }

TEXT_GETTER(getMainboard400Level, kMainboard, kPart400Tag)
TEXT_GETTER(getMezzanine400Level, kMezzanine, kPart400Tag)
TEXT_GETTER(getAnnunciator400Level, kAnnunciator, kPart400Tag)
TEXT_GETTER(getMainboardASN, kMainboard, kAsnTag)
TEXT_GETTER(getMezzanineASN, kMezzanine, kAsnTag)
TEXT_GETTER(getAnnunciatorASN, kAnnunciator, kAsnTag)
TEXT_GETTER(getFanTrayASN, kFanTray, kAsnTag)

#undef TEXT_GETTER

// ---- Hardware-version inventory ----

CanPicCmdDev& VoltranePlatformSvc::bus2Dev() {
    return bus2();
}

// Ids on bus 2 go through the second-bus device and all others through canCmd. On a CanDevErr,
// both strings are set to "unknown" and nothing is thrown.
void VoltranePlatformSvc::queryCanFwVer(uint8_t canId, int bus, const std::string& name, std::string& fwVer,
                                        std::string& bootVer) {
    morid::CanUdp req;
    morid::CanUdp rsp;
    req.setCode(kVersionCmd);
    req.seq = static_cast<uint8_t>(req.seq & ~1u);
    req.setDataLen(kVersionLen);
    try {
        CanPicCmdDev& dev = bus == 2 ? bus2Dev() : *canCmd;
        dev.remoteExeCmd(req, rsp, canId);
        fwVer = picVersion(rsp.data[1], rsp.data[0]);
        bootVer = picVersion(rsp.data[3], rsp.data[2]);
    } catch (const CanDevErr& e) {
        Line(LOG_LVL_ERR, __LINE__).s()
            << "PIC communication failed - " << name << " get version error:" << e.what() << std::endl;
        fwVer = "unknown";
        bootVer = "unknown";
    }
}

// Entries are appended in this order: the PICs in kPics order, the CPLD, mainboard, mezzanine, fan
// tray, annunciator, then the processors.
void VoltranePlatformSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& out) {
    HwVerInfo::Device pic;
    pic.kind = 4;
    pic.description = "Norv CAN PIC";
    for (const PicRow& row : kPics) {
        if (row.when == PicWhen::EightSlots && getChassisTotalSlots() != 8) {
            continue;
        }
        std::string fw = "not present";
        std::string boot = "not present";
        // A Can2 row without CAN2 still gets an entry, with both versions set to "not present".
        if (row.when != PicWhen::Can2 || seeprom->hasCan2()) {
            uint8_t id = row.fixedId;
            switch (row.id) {
                case PicId::Own:
                    id = canCmd->getPICCanId();
                    break;
                case PicId::Spr:
                    id = canCmd->getSPRCanId();
                    break;
                case PicId::Bus2Own:
                    id = bus2Dev().getPICCanId();
                    break;
                case PicId::Can2Id:
                    id = static_cast<uint8_t>(seeprom->getCan2Id());
                    break;
                case PicId::Fixed:
                    break;
            }
            queryCanFwVer(id, row.bus, row.name, fw, boot);
        }
        pic.name = row.name;
        pic.attributes.clear();
        pic.attributes["Firmware version"] = fw;
        pic.attributes["Bootloader version"] = boot;
        out.push_back(pic);
    }

    // A CPLD failure is logged and only its entry is left out. Failures in the board reads below
    // are not caught and propagate to the caller.
    try {
        getCPLD();
        HwVerInfo::Device dev;
        dev.kind = 4;
        dev.description = "Norv CPLD";
        dev.name = "cpld";
        dev.attributes["version"] = hex(cpldInfo.cpld_rev);
        out.push_back(dev);
    } catch (const std::exception& e) {
        Line(LOG_LVL_WARNING, __LINE__).s() << "getHwVerInfo exception: " << e.what() << std::endl;
    }

    getBaseBoardInfo(out);
    getMezzBoardInfo(out);
    getFanBoardInfo(out);
    getAnnBoardInfo(out);
    ProcInfo::getCpuInfo(out);
}

// The record read here supplies only the board type and revision. Each getter below reads the
// SEEPROM again, and the 400-level part appears only for rows that have a getter.
void VoltranePlatformSvc::boardInfo(int index, std::vector<HwVerInfo::Device>& out) {
    const InvBoardRow& row = kInvBoards[index];
    VoltraneSeeprom::Record rec;
    kBoards[row.board].read(*seeprom, rec);
    std::string asn;
    std::string part;
    (this->*row.asn)(asn);
    if (row.part400 != nullptr) {
        (this->*row.part400)(part);
    }
    HwVerInfo::Device dev;
    dev.name = row.name;
    dev.kind = row.kind;
    dev.description = "Norv";
    dev.attributes["Board type"] = hex(rec.boardType);
    dev.attributes["Revision"] = hex(rec.revision);
    dev.attributes["Assembly serial"] = asn;
    dev.attributes["PCN level"] = hex((this->*row.pcn)());
    if (row.part400 != nullptr) {
        dev.attributes["Level 400 part"] = part;
    }
    out.push_back(dev);
}

void VoltranePlatformSvc::getBaseBoardInfo(std::vector<HwVerInfo::Device>& out) {
    boardInfo(0, out);
}

void VoltranePlatformSvc::getMezzBoardInfo(std::vector<HwVerInfo::Device>& out) {
    boardInfo(1, out);
}

void VoltranePlatformSvc::getFanBoardInfo(std::vector<HwVerInfo::Device>& out) {
    boardInfo(2, out);
}

void VoltranePlatformSvc::getAnnBoardInfo(std::vector<HwVerInfo::Device>& out) {
    boardInfo(3, out);
}

void VoltranePlatformSvc::getBiosRev(std::string& out) {
    biosRevOnce(biosRev, out, true);
}

}  // namespace Hal
