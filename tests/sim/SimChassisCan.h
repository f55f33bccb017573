#ifndef HAL_TESTS_SIM_SIMCHASSISCAN_H
#define HAL_TESTS_SIM_SIMCHASSISCAN_H

// The PICs of a bladed chassis as the simulated CAN daemon routes to them:
// this blade's own PIC (SimBladePic, bus 1, with its CPLD and so the chassis
// size), the blades of the chassis' slots (each on its first use: its first
// node a SimBladePic with its LEDs and six CPLD bit bytes, its second node a
// SimConsolePic for power, reset and the serial console) and any further PIC
// asked for by bus and CAN id (the annunciator
// PICs, the store PICs, the fan tray). Every PIC answers pings (command 1,
// no data), locks its I2C bus and runs its I2C master over 32 KB SEEPROM
// images, one per (bus, PIC id, 8-bit device address), created on first use
// and filled with 0xFF; offsets past 0x7FFF wrap to 0. Each image counts its
// read transactions and records its page writes. Fault switches: a PIC
// absent from its bus, its bus lock refused (from the n-th transfer chunk
// on), the CPLD unreadable. Segment images for tests are built by
// segment().

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "SimBladePic.h"
#include "SimCanDaemon.h"
#include "SimConsolePic.h"
#include "base/SimI2c.h"

namespace HalSim {

// A 32 KB SEEPROM that keeps track of what was done to it.
class SimChassisSeeprom : public Hal::Hw::SimI2cEeprom {
public:
    static constexpr std::size_t kSize = 0x8000;

    struct PageWrite {
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };

    SimChassisSeeprom();
    int write(Hal::Hw::SimI2cMsg const& msg) override;

    // Read transactions (each loads an address without data) and page
    // writes since the last clear.
    unsigned reads();
    std::vector<PageWrite> writes();
    void clearCounts();
    std::vector<uint8_t> bytes(std::size_t offset, std::size_t n) const;

private:
    std::mutex m_mutex;
    unsigned m_reads = 0;
    std::vector<PageWrite> m_writes;
};

// One record of a segment's data area.
struct SimSeepromField {
    uint16_t tag;
    std::vector<uint8_t> value;
};

// The header fields of a segment; the rest of the header is zero.
struct SimSegmentHeader {
    uint16_t boardType = 0;
    uint16_t revision = 0;
    std::vector<uint8_t> baseMac = {0, 0, 0, 0, 0, 0};
    uint8_t poolExp = 0;
    uint8_t segSizeExp = 14;
    uint8_t hdrSizeExp = 6;
};

// The PICs of the blade in one slot of the chassis (bus 1).
struct SimChassisBlade {
    explicit SimChassisBlade(int slot);
    // Nodes (slot - 1) x 4 and (slot - 1) x 4 + 1.
    SimBladePic pic;
    SimConsolePic spr;
};

class SimChassisCan {
public:
    static constexpr uint8_t kOwnPic = 14;
    static constexpr uint8_t kPing = 1;
    static constexpr uint8_t kLock = 0x30;

    // Attaches this blade's own PIC (an 8-slot chassis) to `daemon`, which
    // must outlive this object.
    explicit SimChassisCan(SimCanDaemon& daemon);
    ~SimChassisCan();
    SimChassisCan(const SimChassisCan&) = delete;
    SimChassisCan& operator=(const SimChassisCan&) = delete;

    SimBladePic& ownPic() { return m_own; }
    // The blade in `slot` (from 1), attached on first use.
    SimChassisBlade& blade(int slot);
    // The PIC with CAN id `id` on `bus`, attached on first use.
    SimCanPic& pic(uint8_t bus, uint8_t id);
    // The SEEPROM at 8-bit address `device` behind that PIC.
    SimChassisSeeprom& image(uint8_t bus, uint8_t id, uint8_t device);

    // Fault: the PIC is taken off its bus (the daemon reports a time-out).
    void setAbsent(uint8_t bus, uint8_t id, bool absent);
    // Fault: the PIC's bus lock is refused from the `nth` transfer chunk on
    // (1: at once), for every attempt of that chunk.
    void refuseLock(uint8_t bus, uint8_t id, unsigned nth = 1);
    // The chassis size the CPLD tells: 8, or another value for a 4-slot one.
    void setSlots(unsigned slots);
    // Fault: the CPLD commands fail with a daemon status.
    void setCpldUnreadable(bool unreadable);

    // What a datagram to the daemon asked, in plain words, naming the PIC
    // that got a CAN command and what the command asked of it ("blade 3 PIC
    // (bus 1, node 8): read the CPLD bits"), for the log of a
    // demonstration. Call it where the PICs are attached.
    std::string describe(const SimCanDatagram& d);

    // The commands all PICs answered, counted as they answer.
    std::size_t exchanges();
    // The commands `pic` was sent with code `code`.
    static std::size_t count(SimCanPic& pic, uint8_t code);

    // A whole segment (header, data area, CRC record) with correct CRCs for
    // `fields` in order, then `extra` raw bytes of data area; the CRC offset
    // follows the data area unless `crcOffset` is given.
    static std::vector<uint8_t> segment(const SimSegmentHeader& h, const std::vector<SimSeepromField>& fields,
                                        const std::vector<uint8_t>& extra = {}, int crcOffset = -1);
    // Sets the header CRC-8 and, where it fits in `seg`, the data CRC-32
    // after a change.
    static void fixCrcs(std::vector<uint8_t>& seg);

private:
    typedef std::tuple<uint8_t, uint8_t, uint8_t> ImageKey;
    struct PicSlot {
        std::unique_ptr<SimCanPic> owned;
        SimCanPic* pic;
    };

    PicSlot& slot(uint8_t bus, uint8_t id);

    SimCanDaemon& m_daemon;
    SimBladePic m_own{kOwnPic};
    std::map<std::pair<uint8_t, uint8_t>, PicSlot> m_pics;
    std::map<ImageKey, std::unique_ptr<SimChassisSeeprom>> m_images;
    std::map<int, std::unique_ptr<SimChassisBlade>> m_blades;
};

}  // namespace HalSim

#endif
