#ifndef HAL_BASE_TIMESOURCE_H
#define HAL_BASE_TIMESOURCE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Hal {
namespace Time {

using Duration = std::chrono::nanoseconds;

// One clock and one sleeper for every age, time-out and delay in the system.
// Production reads the monotonic clock; tests install a FakeSource so that
// seconds of retries take no real time.
class Source {
public:
    virtual ~Source();
    // Time since an arbitrary fixed point; never goes backwards.
    virtual Duration now() = 0;
    virtual void sleep(Duration d) = 0;
    // Waits on `cv` (with `lk` held) until notified or until now() reaches
    // `deadline`. Spurious returns are allowed; callers re-check their state.
    virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                           Duration deadline) = 0;
    // Time since the epoch, for stamps that another process or the host
    // compares; it may step backwards when the clock is set. The default
    // reads the system's real-time clock.
    virtual Duration sinceEpoch();
};

class MonotonicSource : public Source {
public:
    Duration now() override;
    void sleep(Duration d) override;
    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, Duration deadline) override;
};

// A clock that only moves when told to. sleep() advances it at once, so a
// single-threaded retry loop completes instantly; threads waiting through
// waitUntil() see the new time within a millisecond of real time. Its time
// since the epoch is the same count as now(): a test that starts it at
// 1 000 000 000 s sees stamps of that second.
class FakeSource : public Source {
public:
    explicit FakeSource(Duration start = std::chrono::hours(1));
    Duration now() override;
    Duration sinceEpoch() override { return now(); }
    void sleep(Duration d) override;
    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, Duration deadline) override;
    void advance(Duration d);
    // Total time that sleep() was asked for.
    Duration slept();

private:
    std::mutex m_mutex;
    Duration m_now;
    Duration m_slept{0};
};

// The source in use; the monotonic one unless a test installed another.
Source& source();
// Installs `s` (not owned) or, with nullptr, the monotonic source again.
void setSource(Source* s);

inline Duration now() {
    return source().now();
}
inline void sleepFor(Duration d) {
    source().sleep(d);
}
inline void sleepMs(unsigned long ms) {
    source().sleep(std::chrono::milliseconds(ms));
}
int64_t nowUsec();
int64_t nowMs();
inline Duration sinceEpoch() {
    return source().sinceEpoch();
}

// Installs a FakeSource for the life of the guard (tests).
class ScopedFakeSource {
public:
    explicit ScopedFakeSource(Duration start = std::chrono::hours(1));
    ~ScopedFakeSource();
    ScopedFakeSource(ScopedFakeSource const&) = delete;
    ScopedFakeSource& operator=(ScopedFakeSource const&) = delete;
    FakeSource& fake() { return m_fake; }
    void advance(Duration d) { m_fake.advance(d); }

private:
    FakeSource m_fake;
};

}  // namespace Time
}  // namespace Hal

#endif
