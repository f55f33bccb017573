#ifndef LIBKARST_TIMESTAMP_H
#define LIBKARST_TIMESTAMP_H

#include <cstdint>

namespace libkarst {

// A point in time on the system's time source, and ages measured from it.
class TimeStamp_ {
public:
    TimeStamp_();  // imprinted at construction
    // Records the current time; false when the clock cannot be read.
    bool imprint();
    // Whole seconds and microseconds since the last imprint (or construction).
    unsigned long getAgeInSec() const;
    unsigned long long getAgeInUsec() const;
    int64_t getUsec() const { return m_usec; }

private:
    int64_t m_usec;
};

}  // namespace libkarst

#endif
