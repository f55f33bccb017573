#ifndef HAL_DEV_DISKINFO_H
#define HAL_DEV_DISKINFO_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/StaticLockable.h"

namespace Hal {

// The disk inventory: which disks sit in which disk bay, and what they are.
// One object serves one query: its bay map only grows, so a second query on
// the same object would file every device again into the next free slots.
//
// The class lock serialises the ATA commands of all objects, one disk at a
// time; the mapping passes touch only the object's own map.
class DiskInfo : public StaticLockable<DiskInfo> {
public:
    // The device filed in one slot of a bay.
    struct HdInfo {
        std::string scsiId;   // from the controller file; empty from the key pass
        std::string devName;  // sd name; empty until the controller file's id is found
    };
    struct Bay {
        std::map<int, HdInfo> slots_;  // slot 0 upward
    };
    // Normalised values of one SMART attribute.
    struct WearoutInfo {
        uint8_t current = 100;
        uint8_t worst = 100;
        uint8_t threshold = 0;
    };
    // One disk as a query returns it. The power-on hours and both wear values
    // are meaningful only for a solid-state disk (`is_ssd`); otherwise the
    // hours read 0 and the wear values 100, 100, 0.
    struct Shelf {
        int32_t bay = 0;    // 1 to the bay count
        std::string shelf;  // "A" for slot 0, "B" for any other
        std::string name;   // sd name
        std::string model;
        std::string serial;
        bool is_ssd = false;
        uint64_t power_on_hours = 0;
        WearoutInfo wear_indicator;   // media wear-out
        WearoutInfo available_space;  // reserved space left
    };

    // `bayAscending`: a device's number counts bays upward from bay 1;
    // otherwise downward from the last bay.
    DiskInfo(bool bayAscending, int bayCount, int slotsPerBay);
    ~DiskInfo();

    // Appends the disks of `bay` (0: all bays, in order) to `shelves`, each
    // bay's in slot order. `keys` name the devices of the key pass. Throws
    // DiskInfoIoErr for a bay out of range, before any mapping, and when a
    // disk cannot be read; records appended before that stay.
    void hdDiskGetInfo(std::vector<Shelf>& shelves, std::vector<std::string>& keys, int bay);

    // The mapping passes: controller file, then keys.
    void hdGetScsiPhySDMapInfo(std::vector<std::string>& keys);
    void hdGetScsiPhySDMapMarvell();
    void hdGetScsiPhySDMapGeneric(std::vector<std::string>& keys);
    // Files the sd devices whose link matches `key`: by the key pass for a
    // negative `phy`, else for the controller-file entry of that PHY.
    void hdBayGetSDName(std::string const& key, int phy);
    // Files `sdName` when the character after `key` in `linkTarget` names a
    // bay, into that bay's first free slot.
    void saveSdGeneric(std::string const& linkTarget, std::string const& key, std::string const& sdName);
    // Files `sdName` into slot 0 of the PHY's bay when the last component of
    // `linkTarget` holds `scsiId`.
    void saveSdMarvell(std::string const& linkTarget, std::string const& scsiId, std::string const& sdName,
                       int phy);

    // Appends the disks of one bay; 0, or -1 when a disk could not be read
    // (logged; the records of earlier slots stay).
    int hdDiskGetOneBayInfo(int bay, std::vector<Shelf>& shelves);

    std::map<int, Bay> const& bays() const { return bays_; }

private:
    // The bay a mapping pass derives from number `n`; 0 when out of range.
    int bayFromPhy(int phy) const;

    bool bayAscending_;
    int bayCount_;
    int slotsPerBay_;
    std::map<int, Bay> bays_;
};

template <>
DevMutex StaticLockable<DiskInfo>::lock_;

}  // namespace Hal

#endif
