/*
 * Exercises the threading helpers. DevMutex is a recursive lock, either shared by a whole class or
 * owned by one instance. ThreadUtil::sleep goes through the injectable time source, ThreadedAction
 * runs a task on a detached thread and deletes it afterwards, and HalSysExeCmd starts shell
 * commands without waiting for them. Cross-thread checks use promises, condition variables and
 * files on disk, each bounded by kDeadline so that a hang shows up as a failure. Leaked threads
 * are caught by comparing threadCount before and after, which relies on the Linux /proc layout.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "Eventually.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/TimeSource.h"
#include "core/DevMutex.h"
#include "core/HalSysExeCmd.h"
#include "core/InstLockable.h"
#include "core/StaticLockable.h"
#include "core/ThreadUtil.h"
#include "core/ThreadedAction.h"

namespace {

// Work started here runs in real threads: waits are on real time, bounded.
constexpr auto kDeadline = std::chrono::seconds(5);

// Counts the entries of /proc/self/task other than "." and "..", one per thread of this process;
// returns 0 if the directory cannot be opened.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ++n;
            }
        }
        closedir(d);
    }
    return n;
}

bool exists(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A device class with a class lock, as device classes declare it.
class ClassLocked : public Hal::StaticLockable<ClassLocked> {
public:
    // outer takes lock_ and then calls inner, which takes it again on the same thread, so this
    // returns 2 only if DevMutex is recursive.
    int outer() {
        std::lock_guard<Hal::DevMutex> g(lock_);
        return inner() + 1;
    }
    int inner() {
        std::lock_guard<Hal::DevMutex> g(lock_);
        return 1;
    }
};

class InstLocked : public Hal::InstLockable {
public:
    InstLocked() : InstLockable("InstLocked") {}
    Hal::DevMutex& lock() { return lock_; }
};

}  // namespace

// An explicit specialization of the Hal template's static member cannot be declared inside the
// anonymous namespace, so the class lock is defined here, under the name "ClassLocked".
template <>
Hal::DevMutex Hal::StaticLockable<ClassLocked>::lock_("ClassLocked");

namespace {

// Locks `m` from another thread; true when that succeeded within the deadline.
bool otherThreadLocks(Hal::DevMutex& m) {
    // The promise is fulfilled only once the other thread holds m, so a ready future within
    // kDeadline means the lock was free to it.
    std::promise<void> got;
    auto fut = got.get_future();
    std::thread t([&] {
        m.lock();
        got.set_value();
        m.unlock();
    });
    bool ok = fut.wait_for(kDeadline) == std::future_status::ready;
    if (ok) {
        t.join();
    } else {
        // A thread still blocked on m is detached rather than joined, since joining would hang the
        // test.
        t.detach();
    }
    return ok;
}

TEST(DevMutex, NestedLocksNeedAsManyUnlocks) {
    Hal::DevMutex m("I2cDev");
    std::atomic<bool> otherGot{false};
    std::thread holder([&] {
        m.lock();
        // Two locks then one unlock leave the holder still owning m once.
        m.lock();
        m.unlock();
        // Still held once: another thread must not get in.
        std::thread other([&] {
            m.lock();
            otherGot = true;
            m.unlock();
        });
        // Gives the other thread 20 ms to try; had one unlock released m, otherGot would already
        // be true.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(otherGot);
        m.unlock();
        other.join();
        EXPECT_TRUE(otherGot);
    });
    holder.join();
    // After both threads have finished, m must be fully free again.
    EXPECT_TRUE(otherThreadLocks(m));
}

TEST(DevMutex, ClassLockIsRecursiveAndInstanceLocksAreSeparate) {
    ClassLocked a, b;
    EXPECT_EQ(2, a.outer());
    // Both names reach the one specialized static, so every ClassLocked object shares a single
    // lock.
    EXPECT_EQ(&ClassLocked::lock_, &Hal::StaticLockable<ClassLocked>::lock_);
    // outer has returned, so both of its nested locks were released.
    EXPECT_TRUE(otherThreadLocks(ClassLocked::lock_));
    (void)b;

    InstLocked x, y;
    x.lock().lock();
    // x is held by this thread, yet y's lock stays free: each InstLockable owns its own mutex.
    EXPECT_TRUE(otherThreadLocks(y.lock()));
    x.lock().unlock();
    EXPECT_TRUE(otherThreadLocks(x.lock()));
}

TEST(ThreadUtil, SleepsOnTheTimeSource) {
    Hal::Time::ScopedFakeSource clock;
    // The fake source adds up requested sleeps: 2500 then 0 gives 2500 ms in total.
    Hal::ThreadUtil::sleep(2500);
    Hal::ThreadUtil::sleep(0);
    EXPECT_EQ(std::chrono::milliseconds(2500), clock.fake().slept());
}

// Records what happened to one task, for the test thread to wait on.
struct TaskLog {
    std::mutex m;
    std::condition_variable cv;
    // Set by the test; a WaitsForGate task holds in run until it is true.
    bool gateOpen = false;
    bool ran = false;
    // Copied from ran in the task's destructor, so it shows whether run had finished before the
    // delete.
    bool ranBeforeDelete = false;
    bool deleted = false;
    std::thread::id runThread;

    bool waitDeleted() {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, kDeadline, [this] { return deleted; });
    }
    void openGate() {
        std::lock_guard<std::mutex> g(m);
        gateOpen = true;
        cv.notify_all();
    }
};

enum class Body { ReturnsAtOnce, WaitsForGate, Throws };

class LoggedTask : public Hal::ThreadedAction::Task {
public:
    LoggedTask(TaskLog& log, Body body) : m_log(log), m_body(body) {}
    ~LoggedTask() override {
        std::lock_guard<std::mutex> g(m_log.m);
        m_log.ranBeforeDelete = m_log.ran;
        m_log.deleted = true;
        m_log.cv.notify_all();
    }
    void run() override {
        // Holds m_log.m for the whole body; wait_for releases it while waiting for the gate,
        // bounded by kDeadline.
        std::unique_lock<std::mutex> lk(m_log.m);
        m_log.runThread = std::this_thread::get_id();
        if (m_body == Body::WaitsForGate) {
            m_log.cv.wait_for(lk, kDeadline, [this] { return m_log.gateOpen; });
        }
        // Set before the throw too, so a throwing run still counts as having run.
        m_log.ran = true;
        if (m_body == Body::Throws) {
            throw std::runtime_error("task failed");
        }
    }

private:
    TaskLog& m_log;
    Body m_body;
};

TEST(ThreadedAction, RunsDetachedAndDeletesTaskAfterRun) {
    struct {
        char const* what;
        Body body;
    } const cases[] = {
        {"run returns at once", Body::ReturnsAtOnce},
        {"run blocks until the caller has returned", Body::WaitsForGate},
        {"run throws", Body::Throws},
    };
    int baseline = threadCount();
    for (auto const& c : cases) {
        TaskLog log;
        // run gets a task allocated here and is expected to delete it on another thread once the
        // task's run has returned or thrown; the ThreadedAction itself is only a temporary.
        Hal::ThreadedAction().run(new LoggedTask(log, c.body));
        {
            std::lock_guard<std::mutex> g(log.m);
            // The gate opens only below, so a WaitsForGate task cannot have set ran yet unless run
            // waited for it.
            if (c.body == Body::WaitsForGate) {
                EXPECT_FALSE(log.ran) << c.what;  // run() returned before the task did
            }
        }
        log.openGate();
        // ASSERT ends the test if the task was not deleted within kDeadline.
        ASSERT_TRUE(log.waitDeleted()) << c.what;
        std::lock_guard<std::mutex> g(log.m);
        EXPECT_TRUE(log.ranBeforeDelete) << c.what;
        // runThread differs from this thread: the task ran elsewhere.
        EXPECT_NE(std::this_thread::get_id(), log.runThread) << c.what;
    }
    // The detached threads end by themselves once their task is gone.
    EXPECT_TRUE(HalTest::eventually([&] { return threadCount() <= baseline; }));
}

// Runs commands through the shell and counts the ones that have finished.
class CountingRunner : public Hal::Cmd::Runner {
public:
    // Forwards to the shell runner, then counts the finished command under the mutex and wakes
    // waitDone.
    int system(std::string const& cmd) override {
        int rc = m_shell.system(cmd);
        std::lock_guard<std::mutex> g(m_mutex);
        ++m_done;
        m_cv.notify_all();
        return rc;
    }
    // fork calls pass through uncounted.
    int fork(std::string const& cmd, std::string& output) override { return m_shell.fork(cmd, output); }
    bool waitDone(int n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, kDeadline, [&] { return m_done >= n; });
    }

private:
    Hal::Cmd::ShellRunner m_shell;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_done = 0;
};

TEST(HalSysExeCmd, ReturnsBeforeTheCommandRunsAndEachRunsInItsOwnThread) {
    HalTest::TempDir dir;
    CountingRunner runner;
    // Routes HalSysExeCmd's commands through the counting runner; it is set back to nullptr at the
    // end because runner lives on this stack.
    Hal::Cmd::setRunner(&runner);
    int baseline = threadCount();
    std::string gate = dir.file("gate");
    auto cmd = [&](std::string const& n) {
        // Each command announces itself, then holds until the test opens the gate.
        return "touch " + Hal::Cmd::shellQuote(dir.file("started" + n)) + "; while [ ! -e " +
               Hal::Cmd::shellQuote(gate) + " ]; do sleep 0.01; done; touch " +
               Hal::Cmd::shellQuote(dir.file("done" + n));
    };
    // Both calls are made from another thread, so a threadedSystemCmd that blocked on its command
    // shows as a timeout rather than hanging the test.
    auto calls = std::async(std::launch::async, [&] {
        Hal::HalSysExeCmd::threadedSystemCmd(cmd("1"));
        Hal::HalSysExeCmd::threadedSystemCmd(cmd("2"));
    });
    bool returned = calls.wait_for(kDeadline) == std::future_status::ready;
    EXPECT_TRUE(returned) << "threadedSystemCmd waited for its command";
    // The gate file does not exist yet, so no command can have finished.
    EXPECT_FALSE(exists(dir.file("done1")));
    // Both commands are under way at once: they run in separate threads.
    EXPECT_TRUE(
        HalTest::eventually([&] { return exists(dir.file("started1")) && exists(dir.file("started2")); }));
    // Creating the gate file lets both shell loops end.
    std::ofstream(gate).put('x');
    EXPECT_TRUE(HalTest::eventually([&] { return exists(dir.file("done1")) && exists(dir.file("done2")); }));
    // Both commands went through runner.system.
    EXPECT_TRUE(runner.waitDone(2));
    calls.wait();
    EXPECT_TRUE(HalTest::eventually([&] { return threadCount() <= baseline; }));
    Hal::Cmd::setRunner(nullptr);
}

}  // namespace
