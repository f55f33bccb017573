#ifndef HAL_DEV_VOLTRANESEEPROM_H
#define HAL_DEV_VOLTRANESEEPROM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/DevMutex.h"
#include "dev/can/VoltraneSeepromErr.h"
#include "svc/store/StoreSvc.h"

namespace norvcpp {
class CrcCalculator;
}

namespace Hal {

class CanPicCmdDev;
class VoltraneCpldDev;
class VoltraneSeepromDev;

// The SEEPROMs of a chassis blade's world, each behind the I2C master of a
// CAN PIC: the blade's main board and mezzanine (its own PIC), the
// annunciator and chassis (the annunciator PIC, found once on either bus) and
// the fan tray (PIC 0x40). Each holds a primary segment at 0x0000 and a
// secondary copy at 0x4000; a segment is a 64-byte header under a CRC-8 and
// a tag-length-value data area under a CRC-32. A board's record is read,
// checked, repaired from the secondary when the primary is bad, decoded and
// then kept for the life of the object. The chassis SEEPROM also carries the
// blades' 2000-byte store area, mirrored behind two PICs, one on each bus.
//
// Shared by every service of the process (voltraneSeeprom()): the first use
// of a record and the annunciator detection run under the object's own
// mutex, so two callers never read or repair the same SEEPROM together.
class VoltraneSeeprom {
public:
    typedef StoreSvc::VoltraneSeepromData Record;

    static constexpr uint8_t kMainboardDevice = 0xA6;
    static constexpr uint8_t kMezzanineDevice = 0xA2;
    static constexpr uint8_t kAnnunciatorDevice = 0xA4;
    static constexpr uint8_t kFanTrayDevice = 0xA4;
    static constexpr uint8_t kFanTrayCanId = 0x40;
    // The chassis SEEPROM of an 8-slot chassis; smaller ones keep their
    // chassis data in the annunciator SEEPROM.
    static constexpr uint8_t kChassisDevice8Slot = 0xA0;
    static constexpr uint32_t kPrimary = 0x0000;
    static constexpr uint32_t kSecondary = 0x4000;
    static constexpr unsigned kHeaderSize = 64;
    static constexpr unsigned kSegmentSize = 16384;
    // The CRC record after the data area: 4 bytes of its own, then the CRC-32.
    static constexpr unsigned kCrcRecordSize = 8;
    static constexpr unsigned kRegisters = 13;
    // Store offsets run from kStoreBase for kStoreSize bytes; store offset
    // kStoreBase + k is SEEPROM offset kStoreSeepromBase + k.
    static constexpr uint32_t kStoreBase = 0x3800;
    static constexpr uint32_t kStoreSize = 2000;
    static constexpr uint32_t kStoreSeepromBase = 0x7830;

    // Reads `length` bytes at segment offset `offset` into `out` (resized);
    // throws on a transfer failure.
    typedef std::function<void(std::vector<uint8_t>& out, uint32_t offset, int length)> SegmentReader;

    // Over the process's device singletons (created if need be). Touches no
    // SEEPROM.
    VoltraneSeeprom();
    // Over the given devices, which must outlive this object.
    VoltraneSeeprom(CanPicCmdDev& bus1, CanPicCmdDev& bus2, VoltraneSeepromDev& seeprom,
                    VoltraneCpldDev& cpld);
    ~VoltraneSeeprom();
    VoltraneSeeprom(const VoltraneSeeprom&) = delete;
    VoltraneSeeprom& operator=(const VoltraneSeeprom&) = delete;

    // A copy of the board's record, read and checked on first use; throws the
    // board's error kind when neither copy is valid, and the device layer's
    // errors when a data-area read or a repair write fails.
    void getMainboardSeeprom(Record& out);
    void getMezzanineSeeprom(Record& out);
    void getAnnunciatorSeeprom(Record& out);
    void getChassisSeeprom(Record& out);
    void getFanTraySeeprom(Record& out);
    // The mezzanine record as it stands, without touching the hardware.
    void getMezzanineSeepromInfo(Record& out);
    // Appends the value of register `reg` (0 to 12) to `out`.
    void getEepromRegisterData(int reg, std::vector<uint8_t>& out);

    // Reads and checks the segment at `base` into `rec`, unless `rec` is
    // valid already; true when it now is.
    bool validateRemoteSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base,
                                   uint8_t canId, bool remote);
    bool validateSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base);
    // Writes a valid record's header and data (CRCs included) at `base`.
    void repairRemoteSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base,
                                 uint8_t canId, bool remote);
    void repairSeepromData(CanPicCmdDev& dev, Record& rec, uint16_t device, uint32_t base);
    // Decodes a valid record once.
    void readSeepromData(Record& rec);

    // The annunciator PIC: found once (bus 2 id 0x50, else bus 1 id 0x54,
    // else bus 1 id 0x50); throws VoltraneAnnuSeepromErr when none answers.
    void dtctAnnunPic();
    // Chooses the chassis SEEPROM from the chassis's slot count.
    void dtctSeepromDevice();
    // True when PIC `id` answers a ping on bus `bus` (1, else bus 2).
    bool pingPic(uint16_t bus, uint8_t id);
    uint16_t getCan2Id();
    bool hasCan2();

    // One store: bus 1 the secondary (PIC 0x54), any other the primary (bus 2,
    // PIC 0x50). False, logged, when its PIC is silent or the transfer fails.
    bool readStoreData(uint16_t bus, std::vector<uint8_t>& out, uint32_t base, uint32_t offset,
                       uint32_t length);
    bool writeStoreData(uint16_t bus, const std::vector<uint8_t>& in, uint32_t base, uint32_t offset);
    // The store area: `length` bytes at store offset `offset` into `out`
    // (from the primary store, else the secondary); the number read, 0 on
    // failure. Never throws for a bad request or a failed store.
    int read(std::vector<uint8_t>& out, uint32_t offset, int length);
    // Writes `in` to both stores; its size, or 0 unless both took it.
    int write(const std::vector<uint8_t>& in, uint32_t offset);

    // The stored format, apart from the transfers: checks a segment read
    // through `read` into `rec` (header first, the data area only behind a
    // good header); true when valid. A header read failure counts as an
    // invalid copy; a data-area read failure is thrown.
    static bool checkSegment(norvcpp::CrcCalculator& crc, Record& rec, const SegmentReader& read);
    // Fills the decoded fields of a valid, not yet decoded record.
    static void decodeSegment(Record& rec);

private:
    // `board` indexes the table of the getters' differences.
    void getRecord(int board, Record& cached, CanPicCmdDev& dev, uint8_t device, uint8_t canId, Record& out);
    CanPicCmdDev& annunDev();
    CanPicCmdDev& storeDev(uint16_t bus, uint8_t& canId);
    CanPicCmdDev& bus2();

    CanPicCmdDev& canPicDev;
    VoltraneSeepromDev& seepromDev;
    VoltraneCpldDev& cpldDev;
    // Null until first needed when the singletons are used.
    CanPicCmdDev* bus2Dev;
    uint8_t mainboardDevice;
    uint8_t chassisDevice;
    std::unique_ptr<norvcpp::CrcCalculator> crcCalc;
    DevMutex devMutex;
    uint16_t annunCanId;
    uint8_t can2Present;
    uint32_t storeBase;
    Record mainboardRec;
    Record mezzanineRec;
    Record annunciatorRec;
    Record chassisRec;
    Record fanTrayRec;
};

// The process's instance, created on first use and destroyed at exit.
VoltraneSeeprom& voltraneSeeprom();

}  // namespace Hal

#endif
