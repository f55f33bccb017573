#ifndef HAL_GUEST_NIMBOTIMESTAMP_H
#define HAL_GUEST_NIMBOTIMESTAMP_H

#include <cstdint>

namespace Hal {

// A segment's write stamp as the direct manager keeps it: seconds and
// microseconds since the epoch. Two stamps differ when either field does.
class NimboTimeStamp {
public:
    NimboTimeStamp(uint64_t secs, uint32_t usecs) : m_secs(secs), m_usecs(usecs) {}
    // True: the current time (timenow). False: both fields 0, for the
    // caller to set.
    explicit NimboTimeStamp(bool now);

    uint64_t secs() const { return m_secs; }
    uint32_t usecs() const { return m_usecs; }
    void secs(uint64_t s) { m_secs = s; }
    void usecs(uint32_t u) { m_usecs = u; }

    bool different(NimboTimeStamp const& other) const { return different(other.m_secs, other.m_usecs); }
    bool different(uint64_t secs, uint32_t usecs) const { return m_secs != secs || m_usecs != usecs; }

    // The project's clock (Hal::Time::sinceEpoch).
    void timenow();

private:
    uint64_t m_secs = 0;
    uint32_t m_usecs = 0;
};

}  // namespace Hal

#endif
