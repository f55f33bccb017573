#include "core/TimerSvc.h"

#include <loki/Singleton.h>

#include <chrono>
#include <exception>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "core/TimerErr.h"

namespace Hal {

namespace {

typedef Loki::SingletonHolder<TimerSvc, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    TimerSvcHolder;

void logCallbackFailure(char const* what) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, __FILE__, __LINE__, true) << "timer callback failed: " << what << std::endl;
}

}  // namespace

TimerSvc::TimerSvc() = default;

TimerSvc::~TimerSvc() {
    std::unique_lock<std::mutex> lk(m_mutex);
    m_stopping = true;
    m_pending.clear();
    m_wake.notify_all();
    // The worker uses this object until it has ended; when the last reference
    // goes from inside a callback there is nobody else to wait for.
    if (m_worker != nullptr) {
        if (m_workerId == std::this_thread::get_id()) {
            m_worker->detach();
        } else {
            m_done.wait(lk, [this] { return m_worker == nullptr; });
        }
    }
    joinFinished();
}

void TimerSvc::joinFinished() {
    if (m_finished == nullptr) {
        return;
    }
    // Past its loop it released the lock for good, so it is joined with the
    // lock held.
    if (m_finished->joinable()) {
        m_finished->join();
    }
    m_finished.reset();
}

TimerSvc& TimerSvc::instance() {
    // Timers may be created from any thread: the first ones must not create
    // two services.
    static std::once_flag once;
    std::call_once(once, [] { TimerSvcHolder::Instance(); });
    return TimerSvcHolder::Instance();
}

unsigned long long TimerSvc::getMonotonicTime() {
    // The time source reports a clock it could not read as a negative time.
    Time::Duration now = Time::now();
    if (now.count() < 0) {
        throw TimerClockErr();
    }
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TimerSvc::start(TimerInfoPtr info, TimerCallback* cb, unsigned long ms, bool oneShot) {
    std::lock_guard<std::mutex> g(m_mutex);
    info->callback = cb;
    info->interval = ms;
    info->oneShot = oneShot;
    schedule(info, true);
}

void TimerSvc::schedule(TimerInfoPtr& info, bool fromNow) {
    if (m_stopping) {
        return;
    }
    unsigned long long now = getMonotonicTime();
    unsigned long long next = (fromNow ? now : info->expiry) + info->interval;
    // A periodic timer that fell behind fires once now; missed periods are
    // not made up.
    if (next < now) {
        next = now;
    }
    // A polled service runs each due timer once per call: one that fell
    // behind is due again a whole period after the call that ran it.
    if (m_polled && !fromNow && next <= now) {
        next = now + info->interval;
    }
    info->expiry = next;
    auto pos = m_pending.begin();
    while (pos != m_pending.end() && (*pos)->expiry <= next) {
        ++pos;
    }
    auto added = m_pending.insert(pos, info);
    if (m_worker == nullptr && !m_polled) {
        joinFinished();
        try {
            m_worker.reset(new std::thread(&TimerSvc::processTimers, this));
        } catch (...) {
            m_pending.erase(added);
            throw;
        }
    }
    m_wake.notify_all();
}

void TimerSvc::cancel(TimerInfoPtr info, long waitMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    if (!info->cancelled) {
        m_pending.remove(info);
        info->cancelled = true;
        m_wake.notify_all();
    }
    if (waitMs == 0 || !info->running || info->runner == std::this_thread::get_id()) {
        return;
    }
    if (waitMs < 0) {
        m_done.wait(lk, [&info] { return !info->running; });
        return;
    }
    Time::Duration deadline = Time::now() + std::chrono::milliseconds(waitMs);
    while (info->running && Time::now() < deadline) {
        Time::source().waitUntil(m_done, lk, deadline);
    }
}

bool TimerSvc::workerRunning() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_worker != nullptr;
}

void TimerSvc::setPolled(bool polled) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_polled = polled;
}

void TimerSvc::processTimers() {
    std::unique_lock<std::mutex> lk(m_mutex);
    if (m_polled) {
        try {
            runDue(lk);
        } catch (std::exception const& e) {
            logCallbackFailure(e.what());
        }
        return;
    }
    m_workerId = std::this_thread::get_id();
    try {
        runLoop(lk);
    } catch (std::exception const& e) {
        // Only the clock can fail here. End this worker cleanly so that the
        // next start can try again with a new one.
        logCallbackFailure(e.what());
    }
    if (!lk.owns_lock()) {
        lk.lock();
    }
    workerDone();
}

void TimerSvc::runLoop(std::unique_lock<std::mutex>& lk) {
    while (!m_stopping && !m_pending.empty()) {
        TimerInfoPtr first = m_pending.front();
        unsigned long long now = getMonotonicTime();
        if (now < first->expiry) {
            Time::source().waitUntil(m_wake, lk, std::chrono::milliseconds(first->expiry));
            continue;
        }
        m_pending.pop_front();
        fire(first, lk);
    }
}

void TimerSvc::runDue(std::unique_lock<std::mutex>& lk) {
    // Only what is due when the call begins: a callback that takes long, or
    // a periodic timer scheduled again, waits for the next call.
    unsigned long long const now = getMonotonicTime();
    while (!m_stopping && !m_pending.empty()) {
        TimerInfoPtr first = m_pending.front();
        if (first->expiry > now) {
            return;
        }
        m_pending.pop_front();
        fire(first, lk);
    }
}

void TimerSvc::fire(TimerInfoPtr first, std::unique_lock<std::mutex>& lk) {
    TimerCallback* cb = first->callback;
    if (first->cancelled || cb == nullptr) {
        return;
    }
    first->running = true;
    first->runner = std::this_thread::get_id();
    lk.unlock();
    // A callback that throws must not end the worker, or no timer of the
    // process would ever fire again.
    try {
        cb->callback();
    } catch (std::exception const& e) {
        logCallbackFailure(e.what());
    } catch (...) {
        logCallbackFailure("unknown exception");
    }
    lk.lock();
    first->running = false;
    first->runner = std::thread::id();
    m_done.notify_all();
    if (!first->oneShot && !first->cancelled) {
        schedule(first, false);
    }
}

void TimerSvc::workerDone() {
    // This thread cannot join itself: the next worker or the destructor does.
    // An older finished worker has been joined before this one started.
    m_finished = std::move(m_worker);
    m_workerId = std::thread::id();
    m_done.notify_all();
}

}  // namespace Hal
