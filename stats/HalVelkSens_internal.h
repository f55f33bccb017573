// What the two sensor segments share: the row classes of their tables, the
// making and writing of their rows, and the lookups in the statistics
// override file.
#ifndef HAL_STATS_HALVELKSENS_INTERNAL_H
#define HAL_STATS_HALVELKSENS_INTERNAL_H

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "stats/HalVelk.h"
#include "stats/HalVelk_internal.h"
#include "svc/sensor/SensorSvc.h"

// Replaces `value` with the override of the cell `table`.`row`.`column`
// when the override file names it, reading the text as a decimal number of
// type T (int32_t or uint32_t) the way formatted stream input does: "12abc"
// gives 12, "0x10" gives 0.
template <class T>
void lkupOverride(std::string const& table, std::string const& row, std::string const& column, T& value);
extern template void lkupOverride<int32_t>(std::string const&, std::string const&, std::string const&,
                                           int32_t&);
extern template void lkupOverride<uint32_t>(std::string const&, std::string const&, std::string const&,
                                            uint32_t&);

namespace VelkImpl {

// Empties the override map, as at load.
void clearOverrides();
// Whether the override file gave any entry. While it gave none no cell is
// looked up: composing the keys would cost most of an update.
bool haveOverrides();

// The text of a fixed-width field, up to its NUL.
inline std::string fieldText(char const* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}

// An override read as `Read` into a column of the other signedness (the
// fan table's speed is read signed into its unsigned column).
template <class Read, class Column>
void overrideAs(char const* table, std::string const& row, char const* column, Column& field) {
    Read v = static_cast<Read>(field);
    lkupOverride(table, row, column, v);
    field = static_cast<Column>(v);
}

}  // namespace VelkImpl

// --- Row classes of the sensor object tables -------------------------------
// A record is its row: it is copied whole, then the one column an override
// may change is looked up under the row's key.

struct Velk::SensorInfoRow {
    using Slot = Hal::SensorSvc::SensorObjInfo;
    static constexpr int kMax = kSensObjRows;
    Slot** slots;

    void firstValues(int, uint32_t) const {}
    void updtrow(int i, Slot const& rec) const { std::memcpy(slots[i], &rec, sizeof rec); }
};

struct Velk::SensorLimitRow {
    using Slot = Hal::SensorSvc::SensorObjLimit;
    static constexpr int kMax = kSensLimitRows;
    Slot** slots;

    void firstValues(int, uint32_t) const {}
    void updtrow(int i, Slot const& rec) const {
        Slot* row = slots[i];
        std::memcpy(row, &rec, sizeof rec);
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        lkupOverride<int32_t>("sensor_limit_table", VelkImpl::fieldText(row->key, sizeof row->key),
                              "limit_value", row->limit_value);
    }
};

struct Velk::SensorStatusRow {
    using Slot = Hal::SensorSvc::SensorObjStatus;
    static constexpr int kMax = kSensObjRows;
    Slot** slots;

    void firstValues(int, uint32_t) const {}
    void updtrow(int i, Slot const& rec) const {
        Slot* row = slots[i];
        std::memcpy(row, &rec, sizeof rec);
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        lkupOverride<uint32_t>("sensor_status_table", VelkImpl::fieldText(row->key, sizeof row->key),
                               "status", row->status);
    }
};

struct Velk::SensorMeasureRow {
    using Slot = Hal::SensorSvc::SensorObjMeasurement;
    static constexpr int kMax = kSensObjRows;
    Slot** slots;

    void firstValues(int, uint32_t) const {}
    void updtrow(int i, Slot const& rec) const {
        Slot* row = slots[i];
        std::memcpy(row, &rec, sizeof rec);
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        lkupOverride<int32_t>("sensor_measurement_table", VelkImpl::fieldText(row->key, sizeof row->key),
                              "value", row->value);
    }
};

// --- Making and writing rows ------------------------------------------------

// Creates `count` rows of `table`, each zeroed and given its first values;
// row i is numbered idxOffset + 1 + i where the table numbers its rows.
template <class Row>
int Velk::initSensRows(__VELK* segment, Row slots, int count, uint32_t idxOffset, __VELKTABLE* table) {
    if (count > Row::kMax) {
        VELK_LOG(VelkImpl::kLogErr, "Velk::initSensRows: row exceeds max, max %d, rows %d", Row::kMax, count);
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        VelkImpl::RowStep failed;
        int rc = VelkImpl::createRow(segment, table, &slots.slots[i], &failed);
        if (rc != 0) {
            VELK_LOG(VelkImpl::kLogErr, "%s",
                     failed == VelkImpl::RowStep::create ? "Velk::initSensRows: row create failure"
                                                         : "Velk::initSensRows: row field locate failure");
            return rc;
        }
        slots.firstValues(i, idxOffset + 1 + static_cast<uint32_t>(i));
    }
    return 0;
}

// Writes element i of the range into row i. Rows exist only for the counts
// the segment was built with (none for a table it did not register): an
// element without a row is not written anywhere.
template <class Row, class Iterator>
void Velk::updtSensRows(Row slots, Iterator begin, Iterator end) {
    int i = 0;
    for (Iterator it = begin; it != end && i < Row::kMax && slots.slots[i] != nullptr; ++it, ++i) {
        slots.updtrow(i, *it);
    }
}

template <class Row>
int Velk::addSensTable(__VELK* segment, TableId id, __VELKTABLE*& table, Row slots, int count,
                       uint32_t idxOffset, char const* registerFailure, char const* rowFailure) {
    TableDef const& def = tables[id];
    int rc = velk_table_register(segment, &table, def.table, def.cols, def.ncols, def.rowsize);
    if (rc != 0) {
        VELK_LOG(VelkImpl::kLogErr, "%s", registerFailure);
        return rc;
    }
    rc = initSensRows(segment, slots, count, idxOffset, table);
    if (rc != 0) {
        VELK_LOG(VelkImpl::kLogErr, "%s", rowFailure);
    }
    return rc;
}

#endif
