/*
 * Records a microsecond time from the system time source and reports how long ago it was.
 */
#include "karst/TimeStamp_.h"

#include "base/TimeSource.h"

namespace libkarst {

TimeStamp_::TimeStamp_() : m_usec(Hal::Time::nowUsec()) {}

bool TimeStamp_::imprint() {
    m_usec = Hal::Time::nowUsec();
    return true;
}

unsigned long TimeStamp_::getAgeInSec() const {
    return static_cast<unsigned long>(getAgeInUsec() / 1000000ULL);
}

unsigned long long TimeStamp_::getAgeInUsec() const {
    int64_t d = Hal::Time::nowUsec() - m_usec;
    // A clock reading earlier than the stamp gives age 0, not a wrapped value.
    return d > 0 ? static_cast<unsigned long long>(d) : 0ULL;
}

}  // namespace libkarst
