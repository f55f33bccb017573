#ifndef HAL_SVC_MGMTIF_REMOTEFAILURES_H
#define HAL_SVC_MGMTIF_REMOTEFAILURES_H

#include <cstdint>

namespace Hal {

// The count of failed calls to the management processor since the last
// reported success, so that an outage is logged once as it begins and once
// as it ends: counting stops at 1001 (saturated). No lock: its owner's.
class RemoteFailures {
public:
    static constexpr int64_t kSaturated = 1001;

    // Counts one failure; true for the first, which the caller logs.
    bool fail() {
        bool first = m_count == 0;
        if (m_count < kSaturated) {
            ++m_count;
        }
        return first;
    }
    // A success: true, with the count back to 0, when the caller logs the
    // recovery. A saturated count recovers only when `fromSaturated`.
    bool succeed(bool fromSaturated) {
        if (m_count == 0 || (m_count >= kSaturated && !fromSaturated)) {
            return false;
        }
        m_count = 0;
        return true;
    }
    int64_t count() const { return m_count; }

private:
    int64_t m_count = 0;
};

}  // namespace Hal

#endif
