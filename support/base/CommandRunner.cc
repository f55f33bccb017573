/*
 * Runs shell command lines through a replaceable Runner. ShellRunner spawns the shell with -c,
 * then either just waits for the exit status or also collects standard output through a pipe.
 * RecordingRunner keeps every command it is given and answers with preset statuses and output, all
 * under one mutex. runner() returns the runner installed by setRunner, or a process-wide
 * ShellRunner when none is set, so installing nullptr returns to the shell. shellQuote builds
 * single-quoted arguments for such command lines.
 */
#include "base/CommandRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>

extern char** environ;

namespace Hal {
namespace Cmd {

Runner::~Runner() = default;

namespace {

// A child ended by a signal gives -1, the same value as spawn and wait failures.
int statusOf(int wstatus) {
    if (WIFEXITED(wstatus)) {
        return WEXITSTATUS(wstatus);
    }
    return -1;
}

// The system's command lines use bash forms such as "&> /dev/null", which a
// plain POSIX shell reads as "run in the background". Prefer bash.
char const* shellPath() {
    // Chosen once, on the first call.
    static char const* const path = access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
    return path;
}

// Spawns the shell with -c cmd with standard output sent to `outFd` (or inherited
// when negative); returns the child's pid or -1.
pid_t spawnShell(std::string const& cmd, int outFd, int closeFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child keeps the pipe only as its standard output. closeFd drops the parent's read end in
    // the child.
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, outFd);
    }
    if (closeFd >= 0) {
        posix_spawn_file_actions_addclose(&fa, closeFd);
    }
    char const* argv[] = {shellPath(), "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, shellPath(), &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        errno = rc;  // callers report the reason with strerror(errno)
        return -1;
    }
    return pid;
}

int waitChild(pid_t pid) {
    int wstatus = 0;
    // Waits are retried when a signal interrupts them.
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return statusOf(wstatus);
}

}  // namespace

int ShellRunner::system(std::string const& cmd) {
    pid_t pid = spawnShell(cmd, -1, -1);
    if (pid < 0) {
        return -1;
    }
    return waitChild(pid);
}

int ShellRunner::fork(std::string const& cmd, std::string& output) {
    output.clear();
    int fds[2];
    // O_CLOEXEC keeps both ends out of any program exec'd later. The dup2 copy that becomes the
    // child's stdout does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    pid_t pid = spawnShell(cmd, fds[1], fds[0]);
    // The parent's write end must close, or read never sees end-of-file. Output is drained before
    // waiting, so a child that fills the pipe cannot block forever.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    return waitChild(pid);
}

int RecordingRunner::system(std::string const& cmd) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.push_back(cmd);
    return statusFor(cmd);
}

int RecordingRunner::fork(std::string const& cmd, std::string& output) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.push_back(cmd);
    // Every command gets the same preset output.
    output = m_output;
    return statusFor(cmd);
}

// Callers hold m_mutex. A status set per command overrides m_status.
int RecordingRunner::statusFor(std::string const& cmd) const {
    auto it = m_byLine.find(cmd);
    return it == m_byLine.end() ? m_status : it->second;
}

void RecordingRunner::setResultFor(std::string const& cmd, int status) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_byLine[cmd] = status;
}

std::vector<std::string> RecordingRunner::commands() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_commands;
}

void RecordingRunner::clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_commands.clear();
}

void RecordingRunner::setResult(int status, std::string const& output) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_status = status;
    m_output = output;
}

namespace {
std::atomic<Runner*> g_runner{nullptr};
ShellRunner& shell() {
    static ShellRunner* s = new ShellRunner;  // outlives every static user
    return *s;
}
}  // namespace

Runner& runner() {
    // The acquire pairs with the release in setRunner. The installed runner is not owned here and
    // must outlive its use.
    Runner* r = g_runner.load(std::memory_order_acquire);
    return r != nullptr ? *r : shell();
}

void setRunner(Runner* r) {
    g_runner.store(r, std::memory_order_release);
}

std::string shellQuote(std::string const& arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') {
            // This closes the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

}  // namespace Cmd
}  // namespace Hal
