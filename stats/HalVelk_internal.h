// What the files of the core's statistics tables share: their log
// statement, the guard that keeps a failed build from leaving a half-made
// segment behind, and the making of one row.
#ifndef HAL_STATS_HALVELK_INTERNAL_H
#define HAL_STATS_HALVELK_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "logging/norvlog.h"
#include "stats/velk.h"

namespace VelkImpl {

enum { kLogErr = 3, kLogNotice = 5, kLogInfo = 6 };

}  // namespace VelkImpl

// One log statement of the statistics tables: the core library's module,
// the level as the message number (errors 0x012A0003, notices 0x012A0005,
// information 0x012A0006). `throttle` 0 lets every line of the site through.
// clang-format off
#define VELK_LOG_THROTTLED(level, throttle, ...)                                                      \
    do {                                                                                              \
        static struct log_site velk_log_site_ = {LOG_MOD_TALVO_LIBHAL | (level), "$fmt", "hal_velk",  \
                                                 __PRETTY_FUNCTION__, __LINE__, 0, 0, 0, 0, 0, 0, 0}; \
        if (log_accept((level), &velk_log_site_)) {                                                   \
            log_dispatch((level), &velk_log_site_, (throttle), "fmt", lfmt(__VA_ARGS__),              \
                         (const char*)0, (const char*)0);                                             \
        }                                                                                             \
    } while (0)
// clang-format on
#define VELK_LOG(level, ...) VELK_LOG_THROTTLED(level, 1, __VA_ARGS__)

namespace VelkImpl {

// A segment under construction. Unless the build commits, the segment (its
// file included) is destroyed and the handle, the table handle and the row
// pointers are cleared, also when a service throws halfway: a retried build
// would otherwise keep every failed attempt's handle and mapping, and an
// update write through a row pointer into a segment that is gone.
template <class Row>
class SegmentBuild {
public:
    SegmentBuild(__VELK*& handle, __VELKTABLE*& table, Row** rows, std::size_t nrows)
        : m_handle(handle), m_table(table), m_rows(rows), m_nrows(nrows) {}
    ~SegmentBuild() {
        if (m_committed) {
            return;
        }
        velk_destroy(m_handle);
        m_handle = nullptr;
        m_table = nullptr;
        for (std::size_t i = 0; i < m_nrows; ++i) {
            m_rows[i] = nullptr;
        }
        for (auto const& clear : m_alsoClear) {
            clear();
        }
    }
    SegmentBuild(SegmentBuild const&) = delete;
    SegmentBuild& operator=(SegmentBuild const&) = delete;

    // A further table of a segment of several, cleared with the first.
    template <class Other>
    void alsoClears(__VELKTABLE*& table, Other** rows, std::size_t nrows) {
        m_alsoClear.push_back([&table, rows, nrows] {
            table = nullptr;
            std::fill(rows, rows + nrows, nullptr);
        });
    }

    // The build's result: 0 keeps the segment.
    int finish(int rc) {
        m_committed = rc == 0;
        return rc;
    }

private:
    __VELK*& m_handle;
    __VELKTABLE*& m_table;
    Row** m_rows;
    std::size_t m_nrows;
    bool m_committed = false;
    std::vector<std::function<void()>> m_alsoClear;
};

// Which call of a row's making failed.
enum class RowStep { create, locate };

// Creates one row of `t` and points `*out` at its record, zeroed. The row's
// handle stays with the segment. On failure `*failed` names the call.
template <class Row>
int createRow(__VELK* h, __VELKTABLE* t, Row** out, RowStep* failed) {
    __VELKROW* row = nullptr;
    if (velk_row_create(h, t, &row) != 0) {
        *failed = RowStep::create;
        return -1;
    }
    void* record = nullptr;
    if (velk_row_field(row, nullptr, &record) != 0) {
        *failed = RowStep::locate;
        return -1;
    }
    std::memset(record, 0, sizeof(Row));
    *out = static_cast<Row*>(record);
    return 0;
}

// The text of `name` in a fixed field of `width` bytes, cut to leave room
// for the NUL; the rest of the field is zeroed.
void putName(char* field, std::size_t width, char const* name);

}  // namespace VelkImpl

#endif
