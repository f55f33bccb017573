// The slot status table: the state of every slot of a bladed chassis, kept
// by the system that keeps the chassis-wide statistics.
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/HalSvcs.h"
#include "stats/HalVelk.h"
#include "stats/HalVelk_internal.h"
#include "svc/platform/PlatformSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::RowStep;

// Only the system that keeps the chassis-wide statistics builds and fills the slot table. It
// builds the table once, then copies each slot's status into its row on every update.
int Velk::updateSlot() {
    if (!ownsChassisStats()) {
        return 0;
    }
    // Serializes updates so the first build and the row writes cannot interleave.
    std::lock_guard<Hal::DevMutex> hold(updateSlotLock_);
    std::vector<Hal::PlatformSvc::SlotStatus> slots;
    HalSvcs::platformsvc().getSlotStatus(slots);
    int n = static_cast<int>(slots.size());
    // Unlike the sensor tables, this table is never rebuilt, so its row count stays as it was at
    // the first build.
    if (velk_slot_initialized == 0) {
        int rc = initSlot(n);
        if (rc != 0) {
            VELK_LOG(kLogErr, "Velk::updateSlot: Error calling Velk::initSlot = 0x%x", rc);
            return rc;
        }
        velk_slot_initialized = 1;
    }
    // Only the rows the build made: the table keeps the slots reported then.
    for (int i = 0; i < std::min(n, kSlotRows); ++i) {
        // If more slots are reported now than at the build, the extra entries are null and
        // skipped.
        if (slot[i] != nullptr) {
            // Slot numbers start at 1, so index 0 becomes slot 1.
            updSlotRows(i, _slot_stats_t{static_cast<uint32_t>(i + 1), slots[i].status}, SlotRow());
        }
    }
    return 0;
}

int Velk::initSlot(int count) {
    if (!ownsChassisStats()) {
        return 0;
    }
    TableDef const& def = tables[kSlotStatus];
    // On failure the guard destroys velk_slot and clears slot_stat_table and every entry of slot.
    VelkImpl::SegmentBuild build(velk_slot, slot_stat_table, slot, kSlotRows);
    int rc = velk_create(&velk_slot, def.segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSlot: velk_create error");
        return build.finish(rc);
    }
    rc = velk_table_register(velk_slot, &slot_stat_table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSlot: slot_stat_table register failure");
        return build.finish(rc);
    }
    // Rows for the slots reported by this first call.
    rc = initSlotRows(count, SlotRow());
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSlot: slot_stat_table row create failure");
        return build.finish(rc);
    }
    rc = velk_publish(velk_slot, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSlot: velk_publish error");
    }
    return build.finish(rc);
}

// A count above kSlotRows is cut to kSlotRows rather than rejected, whereas initSensRows fails in
// that case.
int Velk::initSlotRows(int count, SlotRow) {
    // The row pointers end the table: further slots are not published.
    for (int i = 0; i < std::min(count, kSlotRows); ++i) {
        RowStep failed;
        int rc = VelkImpl::createRow(velk_slot, slot_stat_table, &slot[i], &failed);
        if (rc != 0) {
            VELK_LOG(kLogErr, "%s",
                     failed == RowStep::create ? "Velk::initSlotRows: row create failure"
                                               : "Velk::initSlotRows: row field locate failure");
            return rc;
        }
    }
    return 0;
}

// Writes the whole record, both the slot number and its status.
void Velk::updSlotRows(int i, _slot_stats_t const& rec, SlotRow) {
    *slot[i] = rec;
}
