#include "ScratchRoot.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace HalFuzz {

namespace {

[[noreturn]] void watch(int endFd, std::string const& path) {
    // Out of the fuzzer's process group and deaf to the signals that end it:
    // the watcher must outlive what it watches.
    ::setsid();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        ::signal(sig, SIG_IGN);
    }
    // Holding none of the fuzzer's descriptors, so that whoever reads its
    // output (a test runner, a pipe) sees the end when the fuzzer ends.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    if (endFd != 3) {
        ::dup2(endFd, 3);
    }
    ::close_range(4, ~0u, 0);
    char c;
    ssize_t n;
    do {
        n = ::read(3, &c, 1);
    } while (n > 0 || (n < 0 && errno == EINTR));
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    ::_exit(0);
}

}  // namespace

std::string makeScratchRoot(char const* name, char const* under) {
    std::error_code ec;
    std::filesystem::path parent = under != nullptr && std::filesystem::is_directory(under, ec)
                                       ? std::filesystem::path(under)
                                       : std::filesystem::temp_directory_path();
    std::string path = (parent / (std::string(name) + ".XXXXXX")).string();
    if (::mkdtemp(path.data()) == nullptr) {
        std::perror("scratch root");
        std::abort();
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("scratch root watcher");
        std::abort();
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("scratch root watcher");
        std::abort();
    }
    if (pid == 0) {
        ::close(fds[1]);
        watch(fds[0], path);
    }
    // The write end stays open, unused, for the life of the process: the
    // kernel closes it however the process ends, which is the watcher's cue.
    ::close(fds[0]);
    return path;
}

}  // namespace HalFuzz
