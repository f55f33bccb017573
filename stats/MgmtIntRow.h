#ifndef HAL_STATS_MGMTINTROW_H
#define HAL_STATS_MGMTINTROW_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "publish/dravn_hlprs.h"

namespace Hal {
struct Intfc;
}

// One row of the management-interface table "interface_stat", laid out as
// its readers see it. Only the name, if_index, hidden and the eleven
// counters are ever written; the rest stays 0 from the row's creation.
struct norv_interface_stat {
    char name[64];
    uint32_t if_index;
    uint8_t pause_active;
    uint8_t hidden;
    uint8_t spare[2];
    uint64_t wire_speed;
    dravn_counter_stat_t counters;  // the management interfaces' counters, in their order
    uint64_t resets;
    uint64_t rx[14];  // rx_pkts .. rx_hw_drop
    uint64_t tx[14];  // tx_pkts .. tx_hw_drop
};

static_assert(offsetof(norv_interface_stat, if_index) == 64, "if_index column");
static_assert(offsetof(norv_interface_stat, pause_active) == 68, "pause_active column");
static_assert(offsetof(norv_interface_stat, hidden) == 69, "hidden column");
static_assert(offsetof(norv_interface_stat, wire_speed) == 72, "wire_speed column");
static_assert(offsetof(norv_interface_stat, counters) == 80, "first counter column");
static_assert(offsetof(norv_interface_stat, resets) == 168, "resets column");
static_assert(offsetof(norv_interface_stat, rx) == 176, "first rx_ column");
static_assert(offsetof(norv_interface_stat, tx) == 288, "first tx_ column");
static_assert(sizeof(norv_interface_stat) == 400, "interface_stat row");

// The rows of "interface_stat" by row name (the slot-prefixed interface
// name, compared byte-wise), filled while the table is built; a lookup by
// the full name finds a row whose name column was cut.
extern std::map<std::string, norv_interface_stat*> mgmtimap;

// The handle of one row of "interface_stat", made on the spot from the row
// name: where the row is (null when the name has none), and the interface's
// hidden flag and index for a new row.
class MgmtIntRow {
public:
    // From `intfc` when given, else from the switch model's interface of
    // that slot-prefixed name; hidden and index 0 when there is none.
    MgmtIntRow(std::string name, const Hal::Intfc* intfc);

    norv_interface_stat* getRow() const;
    // Enters the row under its name and writes its fixed columns: the name
    // (cut to 63 characters), hidden and if_index; every other byte 0.
    void initRow();
    // The counters and pause_active of `rec`, nothing else.
    void updateRow(const norv_interface_stat& rec);

private:
    friend class Velk;  // points a new handle at the row it made

    norv_interface_stat* row;
    std::string name;
    uint8_t hidden;
    uint32_t if_index;
};

// Stores the interface index the configuration daemon reports in the row of
// `name`; nothing happens when the name has no row. Later updates keep it.
void velk_set_if_index(std::string name, const Hal::Intfc* intfc, unsigned int index);

#endif
