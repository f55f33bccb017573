#ifndef HAL_DEV_VOLTRANECPLDDEV_H
#define HAL_DEV_VOLTRANECPLDDEV_H

#include <cstdint>
#include <vector>

#include "dev/can/CanPicCmdDev.h"
#include "dev/can/VoltraneCpldDevErr.h"

namespace Hal {

// The CPLD of a chassis blade, read block by block through the blade's PIC.
// The last good copy of every block is kept per slot, so a blade whose PIC
// stops answering still yields data. No lock of its own: every operation
// that touches the cache or the bus holds the given command device's lock
// for its whole run. One per process (voltraneCpldDev()); every operation
// takes the command device of bus 1.
class VoltraneCpldDev {
public:
    // Entry n of the cache belongs to blade slot n.
    static constexpr unsigned kEntries = 9;
    static constexpr unsigned kBlocks = 3;

    VoltraneCpldDev();
    ~VoltraneCpldDev();
    VoltraneCpldDev(const VoltraneCpldDev&) = delete;
    VoltraneCpldDev& operator=(const VoltraneCpldDev&) = delete;

    // The register image of this blade's CPLD (blocks 0, 1 and, from CPLD
    // version 0x24 on, 2), cached under `slot`; the bytes placed in `out`.
    int read(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned char slot);
    // Block 0 of the CPLD of the blade in slot `index` + 1, through that
    // blade's PIC, cached under `index` + 1.
    int readRemote0(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned char index);
    // Stores the data bytes of a received frame (those after its 6 head
    // bytes, up to `frameLen`) as `block` of `slot`.
    void updateCache(CanPicCmdDev& dev, const std::vector<unsigned char>& frame, unsigned char slot,
                     unsigned char block, unsigned char frameLen);
    // The next read of that block asks the PIC again. Takes no lock: callers
    // hold dev's.
    void clearCache(CanPicCmdDev& dev, unsigned char slot, unsigned char block);
    // The block the slot's next partial clear invalidates, advancing 0, 1, 2, 0 ...
    uint32_t nextRegToClear(unsigned char slot);
    // Slot 1 to 8: invalidates one block of it, in turn; slot 0: all blocks
    // of slots 1 to 8.
    void clearAllCached(CanPicCmdDev& dev, unsigned char slot);
    // Clears this blade's CPLD counters; false (logged) when that failed.
    bool clearCounters(CanPicCmdDev& dev, unsigned char slot);
    // 4 or 8, learned once from this blade's CPLD.
    uint16_t getChassisMaxSlots(CanPicCmdDev& dev);
    // Powers this blade down after a critical over-temperature; every step
    // runs whatever the ones before it did, and nothing is raised.
    void overtempPowerDown(CanPicCmdDev& dev, unsigned char slot);

private:
    struct Entry {
        std::vector<unsigned char> bytes;
        bool valid = false;
        bool filled = false;  // read at least once; never cleared
    };
    struct Op;

    bool sendCpldCmd(CanPicCmdDev& dev, unsigned char code, unsigned char length, morid::CanUdp& rsp,
                     bool remote, unsigned char index);
    void cachedRead(CanPicCmdDev& dev, std::vector<unsigned char>& out, unsigned block, unsigned entry,
                    bool remote, unsigned char index, const Op& op);

    Entry cache[kBlocks][kEntries];
    uint32_t nextClear[kEntries] = {};
    uint16_t maxSlots = 0;
};

// The process's instance, created on first use and destroyed at exit.
VoltraneCpldDev& voltraneCpldDev();

}  // namespace Hal

#endif
