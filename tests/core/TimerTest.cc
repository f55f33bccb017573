/*
 * Drives Timer and TimerSvc against a fake time source, so expiries happen only when a test calls
 * advance, while callbacks run on a real worker thread. Each TimerProbe writes its name and the
 * fake time since t0 into a shared CallLog. Tests wait for the log to reach a count, then compare
 * the whole sequence with an expected list. Gate holds a callback inside its call, so a test can
 * restart or cancel the timer at exactly that moment. Each test gets its own TimerSvc from the
 * fixture; the last tests cover the callback adaptors, the shared process service and clock
 * errors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "base/TimeSource.h"
#include "core/LogSvc.h"
#include "core/Timer.h"
#include "core/TimerCallbackFunction.h"
#include "core/TimerCallbackMethod.h"
#include "core/TimerErr.h"
#include "core/TimerSvc.h"

namespace {

using std::chrono::milliseconds;

// The worker is a real thread: the test waits for it on real time, bounded.
constexpr auto kTimerDeadline = std::chrono::seconds(5);

// Every callback call: which timer, at what fake time.
struct Call {
    std::string name;
    long long at;
    // Equality and operator<< let EXPECT_EQ compare vectors of calls and print both sides on a
    // mismatch.
    bool operator==(Call const& o) const { return name == o.name && at == o.at; }
};
std::ostream& operator<<(std::ostream& os, Call const& c) {
    return os << c.name << "@" << c.at;
}

class CallLog {
public:
    // Called from the worker thread; wakes any waitCount.
    void add(std::string const& name, long long at) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.push_back({name, at});
        m_cv.notify_all();
    }
    // Returns false when fewer than n calls arrived within kTimerDeadline.
    bool waitCount(size_t n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, kTimerDeadline, [&] { return m_calls.size() >= n; });
    }
    // Returns a copy taken under the lock, so the caller can compare it while the worker keeps
    // adding.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_calls;
    }
    // Counts exact name matches only, so "throws" does not count "throws int".
    size_t count(std::string const& name) {
        std::lock_guard<std::mutex> g(m_mutex);
        size_t n = 0;
        for (auto const& c : m_calls) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Call> m_calls;
};

// A callback that logs its call (fake time relative to the test's start) and
// then runs an optional body.
class TimerProbe : public Hal::TimerCallback {
public:
    TimerProbe(CallLog& log, std::string name, long long t0, std::function<void()> body = {})
        : m_log(log), m_name(std::move(name)), m_t0(t0), m_body(std::move(body)) {}
    void callback() override {
        // Logs before running the body, so a waitCount can return while the body is still running.
        m_log.add(m_name, Hal::Time::nowMs() - m_t0);
        if (m_body) {
            m_body();
        }
    }

private:
    CallLog& m_log;
    std::string m_name;
    long long m_t0;
    std::function<void()> m_body;
};

// Holds a callback inside its call until the test lets it go.
class Gate {
public:
    // Marks m_inside and wakes waitInside, waits until open or kTimerDeadline, then marks
    // m_finished for waitFinished and finished.
    void enterAndHold() {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_inside = true;
        m_cv.notify_all();
        m_cv.wait_for(lk, kTimerDeadline, [this] { return m_open; });
        m_finished = true;
        m_cv.notify_all();
    }
    bool waitInside() {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, kTimerDeadline, [this] { return m_inside; });
    }
    bool waitFinished() {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, kTimerDeadline, [this] { return m_finished; });
    }
    void open() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool finished() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_finished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_inside = false;
    bool m_open = false;
    bool m_finished = false;
};

class Timers : public ::testing::Test {
protected:
    // Each timer is bound to the fixture's own service, not the process-wide one.
    std::unique_ptr<Hal::Timer> timer() {
        std::unique_ptr<Hal::Timer> t(new Hal::Timer);
        t->setTimerSvc(svc.get());
        return t;
    }
    std::unique_ptr<TimerProbe> probe(std::string const& name, std::function<void()> body = {}) {
        return std::unique_ptr<TimerProbe>(new TimerProbe(log, name, t0, std::move(body)));
    }
    // Moves only the fake clock; tests rely on the worker then running whatever has come due.
    void advance(long ms) { clock.advance(milliseconds(ms)); }
    // Returns once every callback due now has run: the worker runs callbacks
    // in expiry order, and a zero-delay timer is due after all of them.
    bool flush() {
        CallLog seen;
        TimerProbe sentinel(seen, "sentinel", 0);
        auto t = timer();
        // sentinel, seen and t are all local, so this timer is gone once flush returns.
        t->start(&sentinel, 0, true);
        return seen.waitCount(1);
    }
    // Gives a braced list a vector type, since EXPECT_EQ cannot take a braced list containing
    // commas directly.
    std::vector<Call> expect(std::vector<Call> v) { return v; }

    // Declared first, so the fake clock is in place when t0 is read and the service is built, and
    // is removed only after the service is destroyed.
    Hal::Time::ScopedFakeSource clock;
    long long t0 = Hal::Time::nowMs();
    std::unique_ptr<Hal::TimerSvc> svc{new Hal::TimerSvc};
    CallLog log;
};

TEST_F(Timers, FireInExpiryOrderAndEqualDelaysInStartOrder) {
    // Trace: a, b and c are due at 500 and d at 300. After advancing 299, only the zero-delay
    // timer runs, at 299. Advancing 201 brings the clock to 500, where d and then a, b, c in start
    // order all run, each logged at 500.
    auto a = probe("a"), b = probe("b"), c = probe("c"), d = probe("d"), z = probe("zero");
    auto ta = timer(), tb = timer(), tc = timer(), td = timer(), tz = timer();
    ta->start(a.get(), 500, true);
    tb->start(b.get(), 500, true);
    tc->start(c.get(), 500, true);
    td->start(d.get(), 300, true);
    advance(299);
    // A zero delay fires as soon as the worker gets to it; nothing else is due.
    tz->start(z.get(), 0, true);
    ASSERT_TRUE(log.waitCount(1));
    advance(201);
    ASSERT_TRUE(log.waitCount(5));
    EXPECT_EQ(expect({{"zero", 299}, {"d", 500}, {"a", 500}, {"b", 500}, {"c", 500}}), log.calls());
}

TEST_F(Timers, PeriodicKeepsItsPhaseAndDoesNotCatchUpMissedPeriods) {
    int calls = 0;
    // The first call takes three and a half periods.
    auto p = probe("p", [&] {
        if (++calls == 1) {
            advance(350);
        }
    });
    auto t = timer();
    t->start(p.get(), 100, false);
    advance(100);
    // No advance is needed for the second call, since the callback itself moved the clock.
    ASSERT_TRUE(log.waitCount(2));
    advance(100);
    ASSERT_TRUE(log.waitCount(3));
    advance(100);
    ASSERT_TRUE(log.waitCount(4));
    t->cancel();
    EXPECT_EQ(expect({{"p", 100}, {"p", 450}, {"p", 550}, {"p", 650}}), log.calls());
}

TEST_F(Timers, RestartStopsTheOldScheduleAfterItsRunningCallback) {
    Gate gate;
    auto old = probe("old", [&] { gate.enterAndHold(); });
    auto fresh = probe("new");
    auto t = timer();
    t->start(old.get(), 100, false);
    advance(100);
    ASSERT_TRUE(gate.waitInside());
    bool oldFinishedWhenStartReturned = false;
    // start runs on another thread because it is expected to block until the old callback, still
    // held by the gate, returns.
    std::thread restarter([&] {
        t->start(fresh.get(), 100, true);
        oldFinishedWhenStartReturned = gate.finished();
    });
    std::this_thread::sleep_for(milliseconds(20));  // let start() reach its wait
    gate.open();
    restarter.join();
    // start returned only after the old callback had finished.
    EXPECT_TRUE(oldFinishedWhenStartReturned);
    // The new one-shot was started at fake time 100, so it is due at 200; the old periodic
    // schedule, due at 200, 300 and on, must not run.
    advance(100);
    ASSERT_TRUE(log.waitCount(2));
    advance(300);
    ASSERT_TRUE(flush());
    EXPECT_EQ(expect({{"old", 100}, {"new", 200}}), log.calls());
}

TEST_F(Timers, CancelWhileTheCallbackRunsWaitsAsAsked) {
    // waitMs 0 returns at once; 250 returns after 250 ms of clock time with the callback still
    // held; -1 waits until the callback has finished.
    struct {
        long waitMs;
        bool returnsWhileRunning;
    } const cases[] = {{0, true}, {250, true}, {-1, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.waitMs);
        Gate gate;
        std::string name = "p" + std::to_string(c.waitMs);
        auto p = probe(name, [&] { gate.enterAndHold(); });
        auto t = timer();
        t->start(p.get(), 100, false);
        long long startedAt = Hal::Time::nowMs();
        advance(100);
        ASSERT_TRUE(gate.waitInside());
        std::mutex m;
        bool returned = false, finishedAtReturn = false;
        long long returnedAt = 0;
        std::thread canceller([&] {
            t->cancel(c.waitMs);
            std::lock_guard<std::mutex> g(m);
            returned = true;
            finishedAtReturn = gate.finished();
            returnedAt = Hal::Time::nowMs();
        });
        auto hasReturned = [&] {
            std::lock_guard<std::mutex> g(m);
            return returned;
        };
        if (c.returnsWhileRunning) {
            // A bounded wait is measured on the time source: move it along.
            EXPECT_TRUE(HalTest::eventually([&] {
                // For 250, each poll moves the clock 10 ms until cancel returns; for 0, no advance
                // is needed.
                if (c.waitMs > 0) {
                    advance(10);
                }
                return hasReturned();
            }));
        } else {
            std::this_thread::sleep_for(milliseconds(20));  // let cancel() reach its wait
            EXPECT_FALSE(hasReturned());
        }
        gate.open();
        canceller.join();
        ASSERT_TRUE(gate.waitFinished());
        EXPECT_EQ(!c.returnsWhileRunning, finishedAtReturn);
        if (c.waitMs > 0) {
            // Trace for 250: 100 ms to reach the expiry plus at least 250 ms of polled advances
            // before cancel returns, so at least 350.
            EXPECT_GE(returnedAt - startedAt, 100 + c.waitMs);
        }
        advance(1000);
        ASSERT_TRUE(flush());
        // One call despite 1000 ms more, so the cancel stopped the periodic timer.
        EXPECT_EQ(1u, log.count(name));
    }
}

TEST_F(Timers, CallbackMayCancelOrDestroyItsOwnTimer) {
    auto self = timer();
    // cancel(-1) from inside the timer's own callback is expected to return rather than wait on
    // the call it is in.
    auto cancels = probe("cancels", [&] { self->cancel(-1); });
    std::unique_ptr<Hal::Timer> doomed = timer();
    // Destroys its Timer from inside the callback; doomed is null afterwards.
    auto destroys = probe("destroys", [&] { doomed.reset(); });
    self->start(cancels.get(), 100, false);
    doomed->start(destroys.get(), 100, false);
    advance(100);
    ASSERT_TRUE(log.waitCount(2));
    // With 500 ms more, neither periodic timer runs again.
    advance(500);
    ASSERT_TRUE(flush());
    EXPECT_EQ(expect({{"cancels", 100}, {"destroys", 100}}), log.calls());
    EXPECT_EQ(nullptr, doomed);
}

TEST_F(Timers, CancelAfterTheCallbackCancelledItselfStillWaitsForIt) {
    // The owner's destructor cancels too; a callback that cancelled its own
    // timer and goes on working must not be left running on a freed owner.
    Gate gate;
    auto self = timer();
    auto p = probe("self", [&] {
        self->cancel(-1);
        gate.enterAndHold();
    });
    self->start(p.get(), 100, true);
    advance(100);
    ASSERT_TRUE(gate.waitInside());
    std::atomic<bool> returned{false};
    // Does what the owner's destructor would: cancel(-1) while the callback is still running.
    std::thread owner([&] {
        self->cancel(-1);
        returned = true;
    });
    std::this_thread::sleep_for(milliseconds(20));  // let cancel() reach its wait
    // cancel is still waiting: the callback's earlier self-cancel did not release the wait for the
    // running call.
    EXPECT_FALSE(returned);
    gate.open();
    owner.join();
    EXPECT_TRUE(gate.finished());
}

TEST_F(Timers, WorkerRunsOnlyWhileTimersArePending) {
    auto once = probe("once");
    auto t = timer();
    // No timer has been started yet, so there is no worker.
    EXPECT_FALSE(svc->workerRunning());
    t->start(once.get(), 0, true);
    ASSERT_TRUE(log.waitCount(1));
    // The one-shot has run and nothing is pending, so the worker ends by itself.
    EXPECT_TRUE(HalTest::eventually([&] { return !svc->workerRunning(); }));

    // Restarts the same timer as a 50 ms periodic; the worker is running as soon as start returns.
    t->start(once.get(), 50, false);
    EXPECT_TRUE(svc->workerRunning());
    advance(50);
    ASSERT_TRUE(log.waitCount(2));
    // After the cancel no timer is pending, so the worker ends again.
    t->cancel(0);
    EXPECT_TRUE(HalTest::eventually([&] { return !svc->workerRunning(); }));
}

TEST_F(Timers, ThrowingCallbackStopsNeitherItselfNorOtherTimers) {
    // Collects logged texts so the test can check that the exception message reached the log.
    struct Lines : Hal::LogCallback {
        void log(Hal::LogLevel, std::string const& text, char const*, unsigned int, bool) override {
            std::lock_guard<std::mutex> g(m);
            texts.push_back(text);
        }
        std::mutex m;
        std::vector<std::string> texts;
    } lines;
    // Installed before any timer runs and cleared before lines goes out of scope.
    Hal::LogSvc::setCallback(&lines);
    auto thrower = probe("throws", [] { throw std::runtime_error("sensor gone"); });
    // A thrown value not derived from std::exception must not stop the worker either.
    auto odd = probe("throws int", [] { throw 7; });
    auto fine = probe("fine");
    auto t1 = timer(), t2 = timer(), t3 = timer();
    t1->start(thrower.get(), 100, false);
    t2->start(odd.get(), 100, false);
    t3->start(fine.get(), 100, false);
    advance(100);
    ASSERT_TRUE(log.waitCount(3));
    advance(100);
    // Six calls means each of the three periodic timers ran at 100 and again at 200, throwing ones
    // included.
    ASSERT_TRUE(log.waitCount(6));
    t1->cancel();
    t2->cancel();
    t3->cancel();
    Hal::LogSvc::setCallback(nullptr);
    EXPECT_EQ(2u, log.count("fine"));
    EXPECT_EQ(2u, log.count("throws"));
    ASSERT_FALSE(lines.texts.empty());
    // The first text logged is expected to hold t1's std::runtime_error message; t1 runs first at
    // the shared expiry.
    EXPECT_NE(std::string::npos, lines.texts.front().find("sensor gone")) << lines.texts.front();
}

TEST_F(Timers, DestroyingTheServiceEndsItsWorker) {
    auto p = probe("never");
    Hal::TimerInfoPtr info(new Hal::TimerInfo);
    // Uses the service directly with a fresh TimerInfo; the expiry is 1000 ms away and the clock
    // is never advanced.
    svc->start(info, p.get(), 1000, false);
    EXPECT_TRUE(svc->workerRunning());
    svc.reset();  // the worker is waiting for the expiry; it must not outlive the service
    // Nothing ran: the service was destroyed before the expiry.
    EXPECT_EQ(0u, log.calls().size());
}

TEST_F(Timers, APolledServiceRunsWhatIsDueOnlyWhenAskedAndInTheCallersThread) {
    // In polled mode no worker is started, and callbacks run only inside processTimers.
    svc->setPolled(true);
    std::thread::id ranOn;
    auto p = probe("p", [&] { ranOn = std::this_thread::get_id(); });
    auto once = probe("once");
    // Timers on the stack bound to the fixture service; they are destroyed before it.
    Hal::Timer t(svc.get());
    Hal::Timer t2(svc.get());
    t.start(p.get(), 100, false);
    t2.start(once.get(), 150, true);
    EXPECT_FALSE(svc->workerRunning());
    advance(99);
    svc->processTimers();
    EXPECT_TRUE(log.calls().empty());
    advance(1);
    svc->processTimers();
    // A second call at the same time runs nothing, since p is next due at 200.
    svc->processTimers();
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    // Called late, a periodic timer runs once and is due a period after the
    // call; the one-shot runs in the same call.
    advance(250);
    // Trace: at 350, once (due 150) runs, then p (due 200) runs just once and is next due at 450,
    // not 400. The advances of 99 and 1 then show that nothing runs at 449 and that p runs at 450.
    svc->processTimers();
    advance(99);
    svc->processTimers();
    advance(1);
    svc->processTimers();
    // After the cancel, 1000 ms more runs nothing.
    t.cancel();
    advance(1000);
    svc->processTimers();
    EXPECT_EQ(expect({{"p", 100}, {"once", 350}, {"p", 350}, {"p", 450}}), log.calls());
    EXPECT_FALSE(svc->workerRunning());
}

struct Counter {
    void bump() { ++n; }
    int n = 0;
};

// Global so that a plain function pointer can count its calls.
int g_timerFunctionCalls = 0;
void countTimerFunctionCall() {
    ++g_timerFunctionCalls;
}

TEST(TimerCallbackFunction, CallsTheFunctionWhenThereIsOne) {
    std::unique_ptr<Hal::TimerCallback> cb(Hal::NewTimerCallbackFunction(countTimerFunctionCall));
    cb->callback();
    // A null function pointer makes callback do nothing, leaving the count at 1.
    Hal::TimerCallbackFunction<void>(nullptr).callback();
    EXPECT_EQ(1, g_timerFunctionCalls);
}

TEST(TimerCallbackMethod, CallsTheMemberOnlyWhenBothAreSet) {
    Counter c;
    std::unique_ptr<Hal::TimerCallback> cb(Hal::NewTimerCallbackMethod(&c, &Counter::bump));
    cb->callback();
    cb->callback();
    EXPECT_EQ(2, c.n);
    // A null object or a null member leaves the count at 2.
    Hal::TimerCallbackMethod<Counter>(nullptr, &Counter::bump).callback();
    Hal::TimerCallbackMethod<Counter>(&c, nullptr).callback();
    EXPECT_EQ(2, c.n);
}

TEST(TimerSvc, DefaultTimersShareTheProcessService) {
    // This test has no fixture, so it installs its own fake clock.
    Hal::Time::ScopedFakeSource clock;
    // instance returns the same object on every call.
    EXPECT_EQ(&Hal::TimerSvc::instance(), &Hal::TimerSvc::instance());
    Counter c;
    std::unique_ptr<Hal::TimerCallback> cb(Hal::NewTimerCallbackMethod(&c, &Counter::bump));
    Hal::Timer t;
    t.start(nullptr, 0, true);  // no callback: nothing to call, nothing breaks
    // Restarts the default timer with a real callback, which runs on the shared service's worker;
    // that worker then stops.
    t.start(cb.get(), 0, true);
    EXPECT_TRUE(HalTest::eventually([&] { return !Hal::TimerSvc::instance().workerRunning(); }));
    EXPECT_EQ(1, c.n);
}

// A clock that cannot be read.
class BrokenClock : public Hal::Time::Source {
public:
    // A reading of -1 makes getMonotonicTime throw TimerClockErr below.
    Hal::Time::Duration now() override { return Hal::Time::Duration(-1); }
    void sleep(Hal::Time::Duration) override {}
    void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, Hal::Time::Duration) override {}
};

TEST(TimerSvc, ErrorsOfTheTimerService) {
    // Both messages end in a space, and the comparison is exact.
    EXPECT_STREQ("Timer Service: Clock Error ", Hal::TimerClockErr().what());
    EXPECT_STREQ("Timer Service: Out of Memory Error ", Hal::TimerMemoryErr().what());

    BrokenClock broken;
    Hal::Time::setSource(&broken);
    Hal::TimerSvc svc;
    Hal::Timer t;
    t.setTimerSvc(&svc);
    Counter c;
    Hal::TimerCallbackMethod<Counter> cb(&c, &Counter::bump);
    EXPECT_THROW(Hal::TimerSvc::getMonotonicTime(), Hal::TimerClockErr);
    // start fails on the clock read and leaves no worker running.
    EXPECT_THROW(t.start(&cb, 10, true), Hal::TimerClockErr);
    EXPECT_FALSE(svc.workerRunning());
    // Cleared before broken goes out of scope.
    Hal::Time::setSource(nullptr);
}

}  // namespace
