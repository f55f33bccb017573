#include "base/TimeSource.h"

#include "base/hal_time.h"

#include <sys/prctl.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace Hal {
namespace Time {

Source::~Source() = default;

Duration Source::sinceEpoch() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

Duration MonotonicSource::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void MonotonicSource::sleep(Duration d) {
    if (d.count() > 0) {
        std::this_thread::sleep_for(d);
    }
}

void MonotonicSource::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                                Duration deadline) {
    Duration left = deadline - now();
    if (left.count() <= 0) {
        return;
    }
    cv.wait_for(lk, left);
}

FakeSource::FakeSource(Duration start) : m_now(start) {}

Duration FakeSource::now() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_now;
}

void FakeSource::sleep(Duration d) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (d.count() > 0) {
            m_now += d;
            m_slept += d;
        }
    }
    // Let other threads run, as a real sleep would. A yield would do it
    // only on an idle machine: where other processes are runnable it gives
    // up a whole time slice, and a loop of thousands of short sleeps then
    // takes minutes. A real sleep of a microsecond (with the thread's timer
    // slack made as short) leaves the processor and is woken at once.
    thread_local bool const slackShortened = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)slackShortened;
    std::this_thread::sleep_for(std::chrono::microseconds(1));
}

void FakeSource::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, Duration deadline) {
    if (now() >= deadline) {
        return;
    }
    // Fake time moves from another thread without touching `cv`, so poll it.
    cv.wait_for(lk, std::chrono::milliseconds(1));
}

void FakeSource::advance(Duration d) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_now += d;
}

Duration FakeSource::slept() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_slept;
}

namespace {
MonotonicSource& monotonic() {
    static MonotonicSource* s = new MonotonicSource;  // outlives every static user
    return *s;
}
std::atomic<Source*> g_source{nullptr};
}  // namespace

Source& source() {
    Source* s = g_source.load(std::memory_order_acquire);
    return s != nullptr ? *s : monotonic();
}

void setSource(Source* s) {
    g_source.store(s, std::memory_order_release);
}

int64_t nowUsec() {
    return std::chrono::duration_cast<std::chrono::microseconds>(now()).count();
}
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count();
}

ScopedFakeSource::ScopedFakeSource(Duration start) : m_fake(start) {
    setSource(&m_fake);
}
ScopedFakeSource::~ScopedFakeSource() {
    setSource(nullptr);
}

}  // namespace Time
}  // namespace Hal

extern "C" {

int64_t hal_time_epoch_usec(void) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Hal::Time::sinceEpoch()).count();
}

void hal_time_sleep_usec(uint32_t usec) {
    Hal::Time::sleepFor(std::chrono::microseconds(usec));
}

}  // extern "C"
