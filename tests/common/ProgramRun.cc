/*
 * Forks children that run either a built binary or an entry function, points their standard
 * streams at files in a fresh TempDir, and polls waitpid against a real-time limit to fill a
 * ProgramResult. forkAndWait serves runProgram, runInChild and runMainInChild, and function
 * children end through runEntry's _exit. PtyRun uses forkpty instead and shares an anonymous page
 * through which the child's fake clock publishes its time and reads how far the test asked it to
 * move. BackgroundProgram and ChildRecord keep a running peer's output and a child's lines in
 * files the parent reads back.
 */
#include "ProgramRun.h"

#include "Eventually.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "base/TimeSource.h"

namespace HalTest {

namespace {

// How much fake time a fast clock moves on per millisecond of real time:
// slower where the tests run slower, so that a peer's answer still comes
// before the program's time-out.
const std::chrono::milliseconds kFastStep{20 / kTimeScale > 0 ? 20 / kTimeScale : 1};

// The child's project clock when it runs fast; never torn down (the child
// ends with _exit). Each tick is published at `publish` when given.
void startFastClock(std::atomic<int64_t>* publish = nullptr) {
    auto* fake = new Hal::Time::FakeSource();
    Hal::Time::setSource(fake);
    if (publish != nullptr) {
        publish->store(fake->now().count());
    }
    std::thread([fake, publish] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Each real millisecond moves the clock by kFastStep: 20 ms when kTimeScale is 1, 5 ms
            // when it is 4, and never less than 1 ms.
            fake->advance(kFastStep);
            if (publish != nullptr) {
                publish->store(fake->now().count());
            }
        }
    }).detach();
}

// The child's project clock when the test drives it: moved by the child's
// own sleeps, and by what the test asked for through `asked`; its time is
// published at `now`.
void startDrivenClock(std::atomic<int64_t>* now, std::atomic<int64_t>* asked) {
    auto* fake = new Hal::Time::FakeSource();
    Hal::Time::setSource(fake);
    now->store(fake->now().count());
    std::thread([fake, now, asked] {
        // asked is a running total, so only what has not yet been applied is added: asked going to
        // 5 ms and then to 8 ms moves the clock by 5 ms and then by 3 ms.
        int64_t applied = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int64_t want = asked->load();
            if (want > applied) {
                fake->advance(std::chrono::nanoseconds(want - applied));
                applied = want;
            }
            now->store(fake->now().count());
        }
    }).detach();
}

// Runs `entry` in a child that must not return: its result's low eight bits
// are the exit status.
[[noreturn]] void runEntry(const std::function<int()>& entry) {
    int status = 124;
    try {
        // Keeps the low eight bits as an exit status does: 256 becomes 0 and -1 becomes 255.
        status = entry() & 0xFF;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "--- the entry threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "--- the entry threw\n");
    }
    // _exit skips stdio's flushing at exit, so buffered output would be lost without this.
    std::fflush(nullptr);
    _exit(status);
}

// Points descriptor `target` at `path` (created for writing, or read).
// Allocates nothing: a forked child calls it before it execs.
bool redirect(int target, const char* path, bool forWriting) {
    // O_CLOEXEC is set on this descriptor only; the copy that dup2 makes at target does not carry
    // it, so the redirection survives execv.
    int fd = forWriting ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                        : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::dup2(fd, target) == target;
    ::close(fd);
    return ok;
}

// The files of a run's standard streams.
struct StreamFiles {
    std::string in;
    std::string out;
    std::string err;

    // No input means /dev/null, so the child never reads the test's own standard input.
    StreamFiles(const TempDir& dir, const RunOptions& options)
        : in(options.input.empty() ? std::string("/dev/null") : dir.file("stdin")),
          out(dir.file("stdout")),
          err(dir.file("stderr")) {}

    bool attach() const {
        // Stops at the first stream that cannot be redirected; the child then exits with 126.
        return redirect(STDIN_FILENO, in.c_str(), false) && redirect(STDOUT_FILENO, out.c_str(), true) &&
               redirect(STDERR_FILENO, err.c_str(), true);
    }
};

// Forks, runs `child` there (which must not return) and waits for it within
// the limit; the streams are read from `dir`.
template <class Child>
ProgramResult forkAndWait(const TempDir& dir, const RunOptions& options, Child child) {
    ProgramResult r;
    if (!options.input.empty()) {
        dir.write("stdin", options.input);
    }
    StreamFiles files(dir, options);
    // Nothing the test has buffered may come out twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        r.failure = std::string("fork failed: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        // 126 marks a failed redirection and 125 a child function that returned; both arrive as
        // exit statuses, not as failure text.
        if (!files.attach()) {
            _exit(126);
        }
        child();
        _exit(125);
    }
    auto end = std::chrono::steady_clock::now() + options.limit;
    int wstatus = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            r.failure = std::string("waitpid failed: ") + std::strerror(errno);
            return r;
        }
        // On the limit the child is killed and reaped, and failure is set, so status stays -1.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            r.failure = "did not end within " + std::to_string(options.limit.count()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read even after a time-out, so a killed run still shows what it printed.
    r.out = readFile(files.out);
    r.err = readFile(files.err);
    if (r.failure.empty()) {
        if (WIFEXITED(wstatus)) {
            r.status = WEXITSTATUS(wstatus);
        } else {
            r.failure = "ended by signal " + std::to_string(WTERMSIG(wstatus));
        }
    }
    return r;
}

}  // namespace

ProgramResult& ProgramResult::replace(const std::string& from, const std::string& to) {
    // An empty `from` would match at every position, so nothing is replaced.
    if (from.empty()) {
        return *this;
    }
    for (std::string* s : {&out, &err}) {
        // The search resumes after the inserted text, so a `to` that contains `from` is not
        // replaced again: from "a" to "aa" turns "a" into "aa" once.
        for (std::size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size())) {
            s->replace(at, from.size(), to);
        }
    }
    return *this;
}

std::string ProgramResult::transcript() const {
    std::ostringstream os;
    os << "exit status " << status << "\n--- standard output\n" << out << "--- standard error\n" << err;
    if (!failure.empty()) {
        os << "--- run failed: " << failure << "\n";
    }
    return os.str();
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const RunOptions& options) {
    TempDir dir;
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // execv takes char*; argv is built in the parent before the fork, and its pointers stay
        // valid because args outlives the child's exec.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return forkAndWait(dir, options, [&] {
        ::execv(path.c_str(), argv.data());
        _exit(127);
    });
}

ProgramResult runInChild(const std::function<int()>& entry, const RunOptions& options) {
    TempDir dir;
    ProgramResult r = forkAndWait(dir, options, [&] {
        if (options.fastClock) {
            startFastClock();
        }
        runEntry(entry);
    });
    return r;
}

ProgramResult runMainInChild(const std::function<int(int, char**)>& entry,
                             const std::vector<std::string>& args, const RunOptions& options) {
    // Copied into the mutable lambda so that &a[0] yields writable char* that the entry may
    // modify, as main's arguments allow.
    std::vector<std::string> words = args;
    return runInChild(
        [&entry, words]() mutable {
            std::vector<char*> argv;
            for (std::string& a : words) {
                argv.push_back(&a[0]);
            }
            argv.push_back(nullptr);
            return entry(static_cast<int>(words.size()), argv.data());
        },
        options);
}

PtyRun::PtyRun(const std::function<int()>& entry, const RunOptions& options)
    : m_errPath(m_dir.file("stderr")) {
    // A shared anonymous mapping stays shared across fork, so the child's clock thread and the
    // test see the same atomics. When mmap fails, m_clock stays null: no driven clock is started,
    // childNow reads 0 and advanceClock does nothing.
    void* page =
        ::mmap(nullptr, sizeof(ClockPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        m_clock = new (page) ClockPage();
    }
    std::fflush(nullptr);
    // The child gets the pty's slave side as its controlling terminal and standard streams; only
    // standard error is then moved to a file.
    m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
        if (!redirect(STDERR_FILENO, m_errPath.c_str(), true)) {
            _exit(126);
        }
        // drivenClock wins over fastClock when both are set; with a fast clock the child's time is
        // still published when the page exists.
        if (m_clock != nullptr && options.drivenClock) {
            startDrivenClock(&m_clock->now, &m_clock->asked);
        } else if (options.fastClock) {
            startFastClock(m_clock != nullptr ? &m_clock->now : nullptr);
        }
        runEntry(entry);
    }
    if (m_pid < 0) {
        m_result.failure = std::string("forkpty failed: ") + std::strerror(errno);
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

PtyRun::~PtyRun() {
    if (m_pid > 0 && !m_finished) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
    if (m_clock != nullptr) {
        ::munmap(m_clock, sizeof(ClockPage));
    }
}

void PtyRun::type(const std::string& bytes) {
    std::size_t at = 0;
    // The master is non-blocking, so EAGAIN from a full terminal buffer is retried at once until
    // every byte is written; any other error drops the rest.
    while (m_master >= 0 && at < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
        at += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

void PtyRun::signal(int sig) {
    if (m_pid > 0 && !m_finished) {
        ::kill(m_pid, sig);
    }
}

void PtyRun::pump() {
    char buf[4096];
    for (;;) {
        // Reads until the non-blocking master has nothing more (or fails), so a call never waits
        // for the child.
        ssize_t n = m_master >= 0 ? ::read(m_master, buf, sizeof buf) : -1;
        if (n <= 0) {
            return;
        }
        m_out.append(buf, static_cast<std::size_t>(n));
    }
}

std::string PtyRun::output() {
    pump();
    return m_out;
}

bool PtyRun::waitFor(const std::string& text, std::size_t from, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump();
        // Searching from `from` lets a test take output().size() before typing and look only at
        // what came after; a `from` past the end finds nothing.
        if (m_out.size() >= from && m_out.find(text, from) != std::string::npos) {
            return true;
        }
        // m_finished is set only by finish, so a child that ended before finish is called leaves
        // this waiting until the limit.
        if (m_pid <= 0 || m_finished || std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::chrono::nanoseconds PtyRun::childNow() const {
    return std::chrono::nanoseconds(m_clock != nullptr ? m_clock->now.load() : 0);
}

void PtyRun::advanceClock(std::chrono::nanoseconds d) {
    if (m_clock != nullptr) {
        m_clock->asked += d.count();
    }
}

ProgramResult PtyRun::finish(std::chrono::seconds limit) {
    if (m_finished || m_pid <= 0) {
        return m_result;
    }
    auto end = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    for (;;) {
        // Reading while waiting keeps the pty's buffer from filling, which would stall a child
        // that writes a lot.
        pump();
        pid_t done = ::waitpid(m_pid, &wstatus, WNOHANG);
        if (done == m_pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &wstatus, 0);
            m_result.failure = "did not end within " + std::to_string(limit.count()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_finished = true;
    // One more read after reaping picks up what the child wrote just before it ended.
    pump();
    m_result.out = m_out;
    m_result.err = readFile(m_errPath);
    if (m_result.failure.empty()) {
        if (WIFEXITED(wstatus)) {
            m_result.status = WEXITSTATUS(wstatus);
        } else {
            m_result.failure = "ended by signal " + std::to_string(WTERMSIG(wstatus));
        }
    }
    return m_result;
}

bool PtyRun::settings(termios& out) const {
    // On the master side the terminal's settings are the slave's.
    return m_master >= 0 && ::tcgetattr(m_master, &out) == 0;
}

BackgroundProgram::BackgroundProgram(const std::string& path, const std::vector<std::string>& args)
    : m_log(m_dir.file("output")) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        // Standard error is a copy of standard output, so both land in the one log in the order
        // written.
        if (!redirect(STDIN_FILENO, "/dev/null", false) || !redirect(STDOUT_FILENO, m_log.c_str(), true) ||
            ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) {
            _exit(126);
        }
        ::execv(path.c_str(), argv.data());
        _exit(127);
    }
}

BackgroundProgram::~BackgroundProgram() {
    // m_pid is -1 after a failed fork or after waitFor reaped the program, so nothing is
    // signalled.
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BackgroundProgram::signal(int sig) {
    if (m_pid > 0) {
        ::kill(m_pid, sig);
    }
}

std::string BackgroundProgram::output() const {
    return readFile(m_log);
}

bool BackgroundProgram::waitFor(const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (output().find(text) != std::string::npos) {
            return true;
        }
        if (m_pid <= 0 || std::chrono::steady_clock::now() > end) {
            return false;
        }
        // The output is read once more, as the program may have written the text between the first
        // read and its exit.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // Ended: reaped here, so never signalled later.
            m_pid = -1;
            return output().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ChildRecord::ChildRecord() : m_path(m_dir.file("record")) {
    // Creates the file empty, since add opens it without O_CREAT.
    m_dir.write("record", "");
}

void ChildRecord::add(const std::string& line) const {
    std::string text = line + "\n";
    // Opened anew for each line with O_APPEND, so each line goes to the end of the file as one
    // write, whichever process adds it.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
    ::close(fd);
}

std::vector<std::string> ChildRecord::lines() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(m_path));
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

void ChildRecord::clear() const {
    m_dir.write("record", "");
}

}  // namespace HalTest
