#ifndef HAL_TESTS_PROGRAMRUN_H
#define HAL_TESTS_PROGRAMRUN_H

// Runs a program as its user would and keeps what it left: the exit status
// and both output streams. Either the built binary itself (the test's
// environment, HAL_ROOT included, passes on), or the program's entry
// function in a forked child, which can be handed test doubles (a recording
// firmware-manager table, a simulated backend) and a project clock that runs
// fast, so that a daemon that never answers costs a fraction of its
// time-out. The child never unwinds into the test's objects: it ends with
// _exit once the entry returned (or threw), leaving temporary directories
// and simulated peers to the parent, whose peer threads keep serving it.
// Those threads must be idle when runInChild forks (see
// SimDatagramServer::waitIdle): a lock one of them held then, the
// allocator's among them, would stay locked for good in the child. A peer
// that is never idle runs as a program of its own (BackgroundProgram).
// runProgram's child allocates nothing before it execs, so it needs no such
// care.
//
// PtyRun runs the entry on a real terminal (a pty) that the test types on.
//
// ChildRecord carries what a test double saw in the child back to the test.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstdint>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace HalTest {

struct RunOptions {
    // Standard input's bytes (none: /dev/null).
    std::string input;
    // The child's project clock is a fake one moved on 20 times as fast as
    // real time (runInChild and PtyRun).
    bool fastClock = false;
    // PtyRun only: the child's project clock is a fake one that moves only
    // by the child's own sleeps and when the test calls advanceClock, so
    // that no wait ends early however slow the machine.
    bool drivenClock = false;
    // Real time after which the run is killed and counted as failed.
    std::chrono::seconds limit{60};
};

struct ProgramResult {
    // The exit status (0 to 255); -1 when the program did not exit by itself.
    int status = -1;
    std::string out;
    std::string err;
    // Why the run itself failed (fork, exec, a signal, the time limit);
    // empty when the program ran and exited.
    std::string failure;

    // Every `from` in both streams replaced by `to` (a fixture root's path
    // by a fixed word, for golden files).
    ProgramResult& replace(const std::string& from, const std::string& to);
    // The exit status and both streams as one text, the form of the golden
    // files of program runs:
    //   exit status N
    //   --- standard output
    //   ...
    //   --- standard error
    //   ...
    std::string transcript() const;
};

// The program at `path` with `args` (args[0] is the name it is given).
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const RunOptions& options = RunOptions());

// `entry` in a forked child; its result's low eight bits are the exit
// status. An exception that leaves it counts as a failed run.
ProgramResult runInChild(const std::function<int()>& entry, const RunOptions& options = RunOptions());

// A program's entry, called as main is, with `args` (args[0] is the name it
// is given), in a forked child.
ProgramResult runMainInChild(const std::function<int(int, char**)>& entry,
                             const std::vector<std::string>& args, const RunOptions& options = RunOptions());

// A program's entry in a forked child on a real terminal: the slave side of
// a pty is its controlling terminal, standard input and output; standard
// error goes to a file. The test types on the master side, reads what the
// terminal showed, sends signals, and reads the terminal's settings once the
// program is gone. With a fast clock the child publishes its clock, so that
// a test can wait until the program's time has moved on.
class PtyRun {
public:
    // Forks at once; `entry`'s result's low eight bits are the exit status.
    explicit PtyRun(const std::function<int()>& entry, const RunOptions& options = RunOptions());
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Writes `bytes` to the terminal as typed keys.
    void type(const std::string& bytes);
    void signal(int sig);
    // What the terminal showed so far.
    std::string output();
    // Waits (real time, bounded) until the output holds `text` from `from`
    // on; false when the program ended or the time ran out first.
    bool waitFor(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The child's project clock as it last published it (fast or driven
    // clock only).
    std::chrono::nanoseconds childNow() const;
    // Moves the child's driven clock on by `d` (within a few milliseconds).
    void advanceClock(std::chrono::nanoseconds d);
    // Waits for the end (killed after `limit`): exit status, the terminal's
    // output as `out`, standard error as `err`.
    ProgramResult finish(std::chrono::seconds limit = std::chrono::seconds(60));
    // The terminal's settings now (as the program left them, once it
    // ended); false when they cannot be read.
    bool settings(termios& out) const;

private:
    void pump();

    TempDir m_dir;
    std::string m_errPath;
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_out;
    // Shared with the child: its clock's time, and how far the test asked
    // it to move.
    struct ClockPage {
        std::atomic<int64_t> now{0};
        std::atomic<int64_t> asked{0};
    };
    ClockPage* m_clock = nullptr;
    bool m_finished = false;
    ProgramResult m_result;
};

// A program left running beside the test (a simulated peer that is a program
// of its own), standard output and error kept in one file; ended with
// SIGTERM, then SIGKILL, and reaped when the object goes.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& path, const std::vector<std::string>& args);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return m_pid > 0; }
    // Sends `sig` to the program.
    void signal(int sig);
    // What it printed so far.
    std::string output() const;
    // Waits (real time, bounded) until its output holds `text`; false when
    // it ended or the time ran out first.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    TempDir m_dir;
    std::string m_log;
    pid_t m_pid = -1;
};

// Lines that a forked child adds and the test reads back afterwards: each
// add() is one append to a file of the record's own.
class ChildRecord {
public:
    ChildRecord();
    void add(const std::string& line) const;
    std::vector<std::string> lines() const;
    void clear() const;

private:
    TempDir m_dir;
    std::string m_path;
};

}  // namespace HalTest

#endif
