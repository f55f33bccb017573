/*
 * Reads the checked SEEPROM segments of the main board, mezzanine and fan tray and of the chassis
 * annunciator through CAN PIC command devices, and reads and writes a store area kept as two
 * copies behind two PICs. Each getter runs getRecord: checkSegment validates the cached Record's
 * primary copy (header CRC8, sizes, data CRC32), falls back to the secondary copy and writes it
 * back over the primary, then decodeSegment splits the data area into tagged fields once. A Record
 * that has passed the check is not read from the bus again. The annunciator PIC's bus and id are
 * found once by pinging and kept in annunCanId and can2Present, which annunDev and the chassis
 * getters rely on. Public calls take devMutex and then call helpers that take it again on the same
 * thread.
 */
#include "dev/can/VoltraneSeeprom.h"

#include <loki/Singleton.h>

#include <exception>
#include <mutex>
#include <sstream>
#include <string>

#include "core/LogDev.h"
#include "dev/can/CanPicCmdDev.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/can/VoltraneSeepromDev.h"
#include "norv/CrcCalculator.h"

namespace Hal {

namespace {

const char kFile[] = "dev/VoltraneSeeprom";

// One instance, made with new on the first Instance() call; the SingleThreaded policy adds no
// locking around that creation.
typedef Loki::SingletonHolder<VoltraneSeeprom, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    Holder;

// Header fields (offsets within the segment).
const unsigned kSegSizeExp = 0;
const unsigned kHdrSizeExp = 1;
const unsigned kBoardType = 2;
const unsigned kRevision = 4;
const unsigned kBaseMac = 6;
// The base MAC takes the 6 bytes from offset 6, ending where the pool exponent byte at 12 starts.
const unsigned kMacLen = 6;
const unsigned kPoolExp = 12;
// A 16-bit little-endian offset within the segment where the CRC record begins; the data area runs
// from the end of the header up to it.
const unsigned kCrcOffset = 14;
// Byte 63 holds the CRC8 of the 63 header bytes before it.
const unsigned kHeaderCrc = 63;

// Data-area tags with a meaning of their own to the walk.
const uint16_t kTagFiller = 0x0000;
// Records with either filler tag are stepped over by their length and never stored; kTagEnd stops
// the walk.
const uint16_t kTagFillerToo = 0xFFFF;
const uint16_t kTagEnd = 0x0001;
// Each data record is a 2-byte little-endian length, a 2-byte tag, then that many body bytes.
const std::size_t kRecordHead = 4;

const uint8_t kPingCode = 1;
// dtctAnnunPic tries these in order: bus 2 at kAnnunPicBus2, then bus 1 at kAnnunPicBus1, then bus
// 1 at kAnnunPicBus1Alt.
const uint8_t kAnnunPicBus2 = 0x50;
const uint8_t kAnnunPicBus1 = 0x54;
const uint8_t kAnnunPicBus1Alt = 0x50;
// The store's primary copy sits behind this PIC on bus 2, the secondary behind kSecondaryStorePic
// on bus 1 (see storeDev).
const uint8_t kPrimaryStorePic = 0x50;
const uint8_t kSecondaryStorePic = 0x54;
// The getChassisMaxSlots answer that selects the chassis's own SEEPROM device instead of the
// annunciator's.
const uint16_t kSlots8 = 8;

// Where a register's field comes from: 0 the main board, 1 the mezzanine,
// any other value the chassis. Tag 0: not supported.
struct RegisterRow {
    uint16_t tag;
    uint16_t source;
};
// clang-format off
const RegisterRow kRegisterTable[VoltraneSeeprom::kRegisters] = {
    {0, 0}, {0, 0}, {0, 0},
    {0x0101, 0},  // 3: the main board id
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0x0102, 2},  // 12: the chassis id
};
// clang-format on

uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) {
    // Little-endian: bytes 0x34, 0x12 at `at` give 0x1234. The caller must keep at + 1 inside b.
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

// 2 to the power of a header byte; 0 where that does not fit the width the
// field is kept in.
uint64_t pow2(uint8_t exp, unsigned bits) {
    // Example: exp 9 with bits 64 gives 512; exp 70 gives 0, which then fails the size comparisons
    // in checkSegment. With bits 16, as for the MAC pool, exp 16 or more gives 0.
    return exp < bits ? uint64_t(1) << exp : 0;
}

// One log line from this file: Line(level, __LINE__).s() << ... << std::endl.
struct Line : LogDev::Ostream {
    // Opens a log entry at `level` tagged with kFile and the caller's line; s() exposes the stream
    // so text can be chained onto the temporary.
    Line(LogLevel level, unsigned line) { (*this)(level, kFile, line, true); }
    LogOstream& s() { return *this; }
};

// The error classes take an ostringstream, so the detail is copied into one before throwing; this
// never returns.
template <class Err>
[[noreturn]] void raise(const std::string& detail) {
    std::ostringstream os;
    os << detail;
    throw Err(os);
}

}  // namespace

VoltraneSeeprom& voltraneSeeprom() {
    return Holder::Instance();
}

VoltraneSeeprom::VoltraneSeeprom()
    : VoltraneSeeprom(canPicCmdDevBus1(), canPicCmdDevBus1(), voltraneSeepromDev(), voltraneCpldDev()) {
    // The bus 2 device is made only when a bus 2 PIC is first asked for.
    bus2Dev = nullptr;
}

// Used as is, bus2Dev points at the given device, so bus2() never fetches the global bus 2 device.
// annunCanId 0 marks the annunciator PIC as not yet found.
VoltraneSeeprom::VoltraneSeeprom(CanPicCmdDev& bus1, CanPicCmdDev& bus2, VoltraneSeepromDev& seeprom,
                                 VoltraneCpldDev& cpld)
    : canPicDev(bus1),
      seepromDev(seeprom),
      cpldDev(cpld),
      bus2Dev(&bus2),
      mainboardDevice(kMainboardDevice),
      chassisDevice(kAnnunciatorDevice),
      crcCalc(new norvcpp::CrcCalculator),
      devMutex("VoltraneSeeprom"),
      annunCanId(0),
      can2Present(0),
      storeBase(kStoreBase) {}

VoltraneSeeprom::~VoltraneSeeprom() = default;

// The global bus 2 device is fetched once under the lock; later calls return the same pointer.
CanPicCmdDev& VoltraneSeeprom::bus2() {
    std::lock_guard<DevMutex> g(devMutex);
    if (bus2Dev == nullptr) {
        bus2Dev = &canPicCmdDevBus2();
    }
    return *bus2Dev;
}

// ---- Segments ----

bool VoltraneSeeprom::checkSegment(norvcpp::CrcCalculator& crc, Record& rec, const SegmentReader& read) {
    // A record already checked returns without any bus traffic; nothing in this file sets valid
    // back to 0, so a good copy is read once.
    if (rec.valid == 1) {
        return true;
    }
    try {
        // A failed header read is logged and turned into false so the caller can try the other
        // copy.
        read(rec.header, 0, kHeaderSize);
    } catch (const std::exception& e) {
        Line(LOG_LVL_ERR, __LINE__).s() << "SEEPROM read error: " << e.what() << std::endl;
        return false;
    }
    const std::vector<uint8_t>& h = rec.header;
    // The CRC8 covers bytes 0 to 62 and is compared with byte 63.
    uint8_t computed = crc.computeCRC8(h.data(), kHeaderCrc);
    if (computed != h[kHeaderCrc]) {
        Line(LOG_LVL_WARNING, __LINE__).s()
            << "segment header CRC(8) failure: " << std::hex << "computed crc8 = 0x" << unsigned(computed)
            << " crc8 read = 0x" << unsigned(h[kHeaderCrc]) << std::endl;
        return false;
    }
    // Both sizes are stored as exponents (byte value e means 2^e bytes) and must equal the fixed
    // sizes exactly.
    uint64_t segSize = pow2(h[kSegSizeExp], 64);
    uint64_t hdrSize = pow2(h[kHdrSizeExp], 64);
    unsigned crcOffset = le16(h, kCrcOffset);
    if (segSize != kSegmentSize || hdrSize != kHeaderSize || crcOffset > kSegmentSize) {
        Line(LOG_LVL_WARNING, __LINE__).s()
            << std::hex << "unexpected header entries: "
            << " headersize = 0x" << hdrSize << " (0x" << kHeaderSize << ")"
            << ", segmentsize = 0x" << segSize << " (0x" << kSegmentSize << ")"
            << ", crc32offset = 0x" << crcOffset << " (< 0x" << kSegmentSize << ")" << std::endl;
        return false;
    }
    // A CRC record inside the header would make the data area's length
    // negative: no read and no CRC could stay within the bytes read.
    if (crcOffset < kHeaderSize) {
        Line(LOG_LVL_WARNING, __LINE__).s()
            << std::hex << "unexpected header entries: "
            << " crc32offset = 0x" << crcOffset << " (>= 0x" << kHeaderSize << ")" << std::endl;
        return false;
    }
    // dataLen counts the bytes between the end of the header and the CRC record.
    unsigned dataLen = crcOffset - kHeaderSize;
    // A short data area is only logged; the CRC check still decides the result.
    if (dataLen <= 7) {
        Line(LOG_LVL_WARNING, __LINE__).s() << "Unpopulated data segment" << std::endl;
    }
    // One read fetches the data area and the CRC record behind it; a shorter reply is rejected
    // below before any byte past it is touched.
    read(rec.data, kHeaderSize, static_cast<int>(dataLen + kCrcRecordSize));
    if (rec.data.size() < dataLen + kCrcRecordSize) {
        return false;
    }
    crc.initCRC32();
    // The CRC32 covers the data area only; the stored value is the little-endian word 4 bytes into
    // the CRC record.
    uint32_t computed32 = crc.computeCRC32(rec.data.data(), dataLen);
    uint32_t stored32 = le32(rec.data, dataLen + 4);
    if (computed32 != stored32) {
        Line(LOG_LVL_WARNING, __LINE__).s()
            << "data segment CRC(32) failure: " << std::hex << "computed crc32 = 0x" << computed32
            << " crc32 read = 0x" << stored32 << std::endl;
        return false;
    }
    // Marks header and data as checked together; decodeSegment and repairRemoteSeepromData act
    // only on a record in this state.
    rec.valid = 1;
    return true;
}

void VoltraneSeeprom::decodeSegment(Record& rec) {
    // Decoding runs once per record, only after a successful check and with a full header.
    if (rec.valid != 1 || rec.parsed != 0 || rec.header.size() < kHeaderSize) {
        return;
    }
    const std::vector<uint8_t>& h = rec.header;
    rec.boardType = le16(h, kBoardType);
    rec.revision = le16(h, kRevision);
    rec.baseMac.assign(h.begin() + kBaseMac, h.begin() + kBaseMac + kMacLen);
    // The pool size is 2^exp, or 0 when exp is 16 or more.
    rec.macPoolSize = static_cast<uint16_t>(pow2(h[kPoolExp], 16));
    const std::vector<uint8_t>& d = rec.data;
    std::size_t p = 0;
    // The walk needs a full 4-byte record head plus at least one more byte; a head ending exactly
    // at the data's end stops it.
    while (p + kRecordHead < d.size()) {
        std::size_t n = le16(d, p);
        uint16_t tag = le16(d, p + 2);
        if (tag == kTagFiller || tag == kTagFillerToo) {
            p += kRecordHead + n;
            continue;
        }
        // A body that would end at or past d.size() stops the walk unstored. Example: d.size() 20,
        // p 0, length 10 gives 14 < 20, so bytes 4 to 13 are stored and p becomes 14.
        if (tag == kTagEnd || p + kRecordHead + n >= d.size()) {
            break;
        }
        auto from = d.begin() + static_cast<std::ptrdiff_t>(p + kRecordHead);
        // A repeated tag replaces the earlier body.
        rec.fields[tag].assign(from, from + static_cast<std::ptrdiff_t>(n));
        p += kRecordHead + n;
    }
    // Marked parsed even when the walk stopped early, so it is not walked again.
    rec.parsed = 1;
}

bool VoltraneSeeprom::validateRemoteSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device,
                                                uint32_t base, uint8_t canId, bool remote) {
    std::lock_guard<DevMutex> g(devMutex);
    // Every read is shifted by `base`, so the same check serves the primary and the secondary copy
    // at their own addresses.
    return checkSegment(*crcCalc, rec, [&](std::vector<uint8_t>& out, uint32_t offset, int length) {
        seepromDev.remoteRead(dev, out, device, base + offset, length, canId, remote);
    });
}

bool VoltraneSeeprom::validateSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base) {
    return validateRemoteSeepromData(dev, rec, device, base, 0, false);
}

void VoltraneSeeprom::repairRemoteSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base,
                                              uint8_t canId, bool remote) {
    // Only a record that has passed the check is written back, so a failed read never overwrites
    // the primary.
    if (rec.valid != 1) {
        return;
    }
    Line(LOG_LVL_NOTICE, __LINE__).s() << "Repairing primary SEEPROM segment" << std::endl;
    std::vector<uint8_t> header = rec.header;
    // The header goes at base and the data area with its CRC record right after it, the same
    // layout checkSegment reads. Copies are passed because remoteWrite takes a non-const vector.
    seepromDev.remoteWrite(dev, header, device, base, canId, remote);
    std::vector<uint8_t> data = rec.data;
    seepromDev.remoteWrite(dev, data, device, base + kHeaderSize, canId, remote);
}

void VoltraneSeeprom::repairSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base) {
    repairRemoteSeepromData(dev, rec, device, base, 0, false);
}

// Decodes whatever the record holds, under the lock, with no bus access.
void VoltraneSeeprom::readSeepromData(Record& rec) {
    std::lock_guard<DevMutex> g(devMutex);
    decodeSegment(rec);
}

// ---- Record getters ----

namespace {

// What tells the getters apart, besides their device and PIC.
struct Board {
    const char* repairText;
    bool remote;
    bool showCanId;  // the error detail names the PIC
    // A raise instantiation for the board's own error type; never returns.
    void (*fail)(const std::string& detail);
};

// Indexes into kBoards, so the order here must match that table.
enum BoardIndex { kMain, kMezz, kAnnun, kFanTray };

const Board kBoards[] = {
    {"Primary mainboard SEEPROM segment ", false, false, &raise<VoltraneMainSeepromErr>},
    {"Primary mezzanine SEEPROM segment ", false, false, &raise<VoltraneMezzSeepromErr>},
    {"Primary annunciator SEEPROM segment ", true, true, &raise<VoltraneAnnuSeepromErr>},
    {"Primary fan tray SEEPROM segment ", true, true, &raise<VoltraneFantSeepromErr>},
};

}  // namespace

void VoltraneSeeprom::getRecord(int which, Record& cached, CanPicCmdDev& dev, uint8_t device, uint8_t canId,
                                Record& out) {
    // which must be one of the BoardIndex values; it indexes kBoards unchecked.
    const Board& board = kBoards[which];
    std::lock_guard<DevMutex> g(devMutex);
    if (!validateRemoteSeepromData(dev, cached, device, kPrimary, canId, board.remote)) {
        // The secondary check reads into the same record, so after it passes, `cached` holds the
        // secondary copy's bytes.
        if (!validateRemoteSeepromData(dev, cached, device, kSecondary, canId, board.remote)) {
            std::ostringstream detail;
            detail << std::hex << "read failed (device=0x" << unsigned(device);
            if (board.showCanId) {
                detail << " canid=0x" << unsigned(canId);
            }
            detail << ")\n";
            // Both copies bad: the board's error is thrown, so the repair below runs only after a
            // good secondary.
            board.fail(detail.str());
        }
        Line(LOG_LVL_WARNING, __LINE__).s()
            << board.repairText << "invalid - repair from secondary" << std::endl;
        // Writes the secondary copy just checked over the primary address.
        repairRemoteSeepromData(dev, cached, device, kPrimary, canId, board.remote);
    }
    decodeSegment(cached);
    // The caller gets a copy of the cached record, decoded fields included.
    out = cached;
}

void VoltraneSeeprom::getMainboardSeeprom(Record& out) {
    getRecord(kMain, mainboardRec, canPicDev, mainboardDevice, 0, out);
}

void VoltraneSeeprom::getMezzanineSeeprom(Record& out) {
    getRecord(kMezz, mezzanineRec, canPicDev, kMezzanineDevice, 0, out);
}

// Detection runs first so annunDev() and annunCanId are set; the lock spans detection and the
// read.
void VoltraneSeeprom::getAnnunciatorSeeprom(Record& out) {
    std::lock_guard<DevMutex> g(devMutex);
    dtctAnnunPic();
    getRecord(kAnnun, annunciatorRec, annunDev(), kAnnunciatorDevice, static_cast<uint8_t>(annunCanId), out);
}

// chassisDevice is set during the first detection only, so it keeps that choice on later calls.
void VoltraneSeeprom::getChassisSeeprom(Record& out) {
    std::lock_guard<DevMutex> g(devMutex);
    dtctAnnunPic();
    // A chassis without a SEEPROM of its own keeps its data in the
    // annunciator's, and the two getters share that record.
    Record& cached = chassisDevice == kChassisDevice8Slot ? chassisRec : annunciatorRec;
    // Uses the annunciator's board row, so failures are raised as annunciator errors.
    getRecord(kAnnun, cached, annunDev(), chassisDevice, static_cast<uint8_t>(annunCanId), out);
}

void VoltraneSeeprom::getFanTraySeeprom(Record& out) {
    // The fan tray is reached through a fixed PIC id on bus 1.
    getRecord(kFanTray, fanTrayRec, canPicDev, kFanTrayDevice, kFanTrayCanId, out);
}

// Returns the cached record as it stands, with no read or check; it may not have passed
// checkSegment.
void VoltraneSeeprom::getMezzanineSeepromInfo(Record& out) {
    std::lock_guard<DevMutex> g(devMutex);
    out = mezzanineRec;
}

void VoltraneSeeprom::getEepromRegisterData(int reg, std::vector<uint8_t>& out) {
    // reg must lie in 0 to kRegisters - 1; rows with tag 0 are rejected below.
    if (reg < 0 || reg >= static_cast<int>(kRegisters)) {
        raise<VoltraneSeepromRegErr>("Invalid Register name:" + std::to_string(reg) + "\n");
    }
    const RegisterRow& row = kRegisterTable[reg];
    if (row.tag == 0) {
        raise<VoltraneSeepromRegErr>("Register name:" + std::to_string(reg) + " not supported!\n");
    }
    // source 0 reads the main board, 1 the mezzanine, any other value the chassis.
    Record rec;
    if (row.source == 0) {
        getMainboardSeeprom(rec);
    } else if (row.source == 1) {
        getMezzanineSeeprom(rec);
    } else {
        getChassisSeeprom(rec);
    }
    auto it = rec.fields.find(row.tag);
    if (it == rec.fields.end()) {
        raise<VoltraneSeepromRegErr>("Register: " + std::to_string(reg) + "Can not find\n");
    }
    // Appends the field's bytes; out is not cleared first.
    out.insert(out.end(), it->second.begin(), it->second.end());
}

// ---- Annunciator PIC and chassis SEEPROM ----

CanPicCmdDev& VoltraneSeeprom::annunDev() {
    // Before detection can2Present is 0, so the bus 1 device is returned.
    return can2Present != 0 ? bus2() : canPicDev;
}

void VoltraneSeeprom::dtctSeepromDevice() {
    std::lock_guard<DevMutex> g(devMutex);
    try {
        chassisDevice =
            cpldDev.getChassisMaxSlots(canPicDev) == kSlots8 ? kChassisDevice8Slot : kAnnunciatorDevice;
    } catch (const DevErr&) {
        chassisDevice = kAnnunciatorDevice;
        Line(LOG_LVL_WARNING, __LINE__).s() << "Failed to distinguish P4/P8 chassis type "
                                            << " - default to using annunciator storage" << std::endl;
    }
}

// A ping counts as answered when remoteExeCmd returns without throwing; the reply is not examined.
// Any bus other than 1 means bus 2, and errors other than DevErr pass to the caller.
bool VoltraneSeeprom::pingPic(uint16_t bus, uint8_t id) {
    Line(LOG_LVL_DEBUG, __LINE__).s()
        << "Trying can bus " << bus << " addr 0x" << std::hex << unsigned(id) << std::endl;
    try {
        CanPicCmdDev& dev = bus == 1 ? canPicDev : bus2();
        morid::CanUdp req, rsp;
        // One data byte, 0, matching the length of 1 given to remoteExeCmd.
        req.data[0] = 0;
        dev.remoteExeCmd(req, rsp, kPingCode, 1, id);
        return true;
    } catch (const DevErr& e) {
        Line(LOG_LVL_DEBUG, __LINE__).s() << "Failed to ping can bus " << bus << " id 0x" << std::hex
                                          << unsigned(id) << " : " << e.what() << std::endl;
        return false;
    }
}

void VoltraneSeeprom::dtctAnnunPic() {
    std::lock_guard<DevMutex> g(devMutex);
    // A non-zero id marks detection as done; a failed detection raises and leaves it 0, so the
    // next call tries again.
    if (annunCanId != 0) {
        return;
    }
    Line(LOG_LVL_INFO, __LINE__).s() << "Detecting Chassis SEEPROM" << std::endl;
    dtctSeepromDevice();
    if (pingPic(2, kAnnunPicBus2)) {
        can2Present = 1;
        annunCanId = kAnnunPicBus2;
    } else if (pingPic(1, kAnnunPicBus1)) {
        can2Present = 0;
        annunCanId = kAnnunPicBus1;
    } else if (pingPic(1, kAnnunPicBus1Alt)) {
        can2Present = 0;
        annunCanId = kAnnunPicBus1Alt;
    } else {
        raise<VoltraneAnnuSeepromErr>("device not found\n");
    }
    Line(LOG_LVL_INFO, __LINE__).s() << "Annunciator SEEPROM device found on CAN "
                                     << (can2Present != 0 ? "2" : "1") << " addr: 0x" << std::hex
                                     << annunCanId << std::endl;
}

// Returns the detected annunciator PIC id, which may be on bus 1 or bus 2.
uint16_t VoltraneSeeprom::getCan2Id() {
    std::lock_guard<DevMutex> g(devMutex);
    dtctAnnunPic();
    return annunCanId;
}

// True when detection found the annunciator PIC on bus 2; detection may raise.
bool VoltraneSeeprom::hasCan2() {
    std::lock_guard<DevMutex> g(devMutex);
    dtctAnnunPic();
    return can2Present != 0;
}

// ---- Store area ----

CanPicCmdDev& VoltraneSeeprom::storeDev(uint16_t bus, uint8_t& canId) {
    // Bus 1 selects the secondary PIC on bus 1; any other value the primary PIC on bus 2. canId is
    // set to match.
    if (bus == 1) {
        canId = kSecondaryStorePic;
        return canPicDev;
    }
    canId = kPrimaryStorePic;
    return bus2();
}

bool VoltraneSeeprom::readStoreData(uint16_t bus, std::vector<uint8_t>& out, uint32_t base, uint32_t offset,
                                    uint32_t length) {
    std::lock_guard<DevMutex> g(devMutex);
    uint8_t canId = 0;
    // The ping uses the same PIC id storeDev picks, so an absent PIC gives false without an
    // exception.
    if (!pingPic(bus, bus == 1 ? kSecondaryStorePic : kPrimaryStorePic)) {
        return false;
    }
    try {
        CanPicCmdDev& dev = storeDev(bus, canId);
        Line(LOG_LVL_DEBUG, __LINE__).s() << "readStoreData: "
                                          << "reading store" << bus << std::hex << " from base 0x" << base
                                          << " offset 0x" << offset << std::endl;
        // Store data lives in the chassis SEEPROM device chosen by the last dtctSeepromDevice
        // call.
        seepromDev.remoteRead(dev, out, chassisDevice, base + offset, static_cast<int>(length), canId, true);
        return true;
    } catch (const std::exception& e) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom store read exception: " << e.what() << std::endl;
        return false;
    }
}

bool VoltraneSeeprom::writeStoreData(uint16_t bus, const std::vector<uint8_t>& in, uint32_t base,
                                     uint32_t offset) {
    std::lock_guard<DevMutex> g(devMutex);
    uint8_t canId = 0;
    if (!pingPic(bus, bus == 1 ? kSecondaryStorePic : kPrimaryStorePic)) {
        return false;
    }
    try {
        CanPicCmdDev& dev = storeDev(bus, canId);
        Line(LOG_LVL_DEBUG, __LINE__).s()
            << "writeStoreData: writing " << in.size() << " bytes of store" << bus << std::hex
            << " data at base 0x" << base << " offset 0x" << offset << std::endl;
        // A copy is passed because remoteWrite takes a non-const vector.
        std::vector<uint8_t> copy = in;
        seepromDev.remoteWrite(dev, copy, chassisDevice, base + offset, canId, true);
        return true;
    } catch (const std::exception& e) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom store write exception: " << e.what() << std::endl;
        return false;
    }
}

int VoltraneSeeprom::read(std::vector<uint8_t>& out, uint32_t offset, int length) {
    std::lock_guard<DevMutex> g(devMutex);
    out.clear();
    // k is the offset within the store window; when offset < storeBase it wraps, but the first
    // test below rejects that case before k is used.
    uint32_t k = offset - storeBase;
    // Each bound on its own: a sum of offset and length could wrap.
    if (offset < storeBase || length < 0 || k > kStoreSize ||
        static_cast<uint32_t>(length) > kStoreSize - k) {
        Line(LOG_LVL_ERR, __LINE__).s()
            << "VoltraneSeeprom read offset(0x" << std::hex << k << ") out of range" << std::endl;
        return 0;
    }
    // Refreshes chassisDevice, which readStoreData addresses.
    dtctSeepromDevice();
    // The primary copy on bus 2 is tried first; out is cleared before the secondary try so partial
    // bytes from the first read are not mixed in, and both failing returns 0.
    if (!readStoreData(2, out, kStoreSeepromBase, k, static_cast<uint32_t>(length))) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom read failed on the primary (CAN2) storage. "
                                        << "Try secondary storage" << std::endl;
        out.clear();
        if (!readStoreData(1, out, kStoreSeepromBase, k, static_cast<uint32_t>(length))) {
            Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom read failed"
                                            << " - Hobrin cards presence should be verified" << std::endl;
            out.clear();
        }
    }
    // A short read is only logged; the return value is the count actually read.
    if (out.size() < static_cast<std::size_t>(length)) {
        Line(LOG_LVL_DEBUG, __LINE__).s()
            << "VoltraneSeeprom: store data read length is less than requested" << std::endl;
    }
    return static_cast<int>(out.size());
}

int VoltraneSeeprom::write(const std::vector<uint8_t>& in, uint32_t offset) {
    std::lock_guard<DevMutex> g(devMutex);
    uint32_t k = offset - storeBase;
    // The same bounds as read, each tested on its own so no sum can wrap; a rejected write returns
    // 0 and touches neither copy.
    if (offset < storeBase || k > kStoreSize || in.size() > kStoreSize - k) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom write offset out of range" << std::endl;
        return 0;
    }
    dtctSeepromDevice();
    // Both store PICs must answer before anything is written, so a missing PIC leaves both copies
    // untouched.
    if (!pingPic(1, kSecondaryStorePic) || !pingPic(2, kPrimaryStorePic)) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom: store write failed"
                                        << " - Hobrin cards presence should be verified" << std::endl;
        return 0;
    }
    bool primary = writeStoreData(2, in, kStoreSeepromBase, k);
    if (!primary) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom primary store write error" << std::endl;
    }
    // The secondary copy is written even when the primary write failed.
    bool secondary = writeStoreData(1, in, kStoreSeepromBase, k);
    if (!secondary) {
        Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom secondary store write error" << std::endl;
    }
    // Only when both copies were written is the length returned; otherwise 0, though one copy may
    // already hold the new bytes.
    if (primary && secondary) {
        return static_cast<int>(in.size());
    }
    Line(LOG_LVL_ERR, __LINE__).s() << "VoltraneSeeprom: store write failed"
                                    << " - Hobrin cards presence should be verified" << std::endl;
    return 0;
}

}  // namespace Hal
