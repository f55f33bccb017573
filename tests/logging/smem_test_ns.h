// Runs a scenario in a forked child inside private IPC (and optionally
// network) namespaces, so that tests may create the real publication segment
// key without touching the host's. The child reports through a pipe: an empty
// text means success, "SKIP: ..." that the namespace was refused.
#ifndef SMEM_TEST_NS_H
#define SMEM_TEST_NS_H

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace smemtest {

// Inside the child: a failed check returns its text as the scenario result.
#define SMEM_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            return std::string("check failed: " #cond " (line ") + std::to_string(__LINE__) + ")"; \
    } while (0)

inline bool loopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

inline std::string runIsolated(const std::function<std::string()>& scenario, bool privateNet = false) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        int flags = CLONE_NEWIPC | (privateNet ? CLONE_NEWNET : 0);
        if (unshare(flags) != 0) {
            result = std::string("SKIP: private namespace refused (unshare: ") + std::strerror(errno) + ")";
        } else if (privateNet && !loopbackUp()) {
            result = "SKIP: cannot bring up the loopback interface of the private network";
        } else {
            try {
                result = scenario();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        ssize_t n = write(fds[1], result.data(), result.size());
        (void)n;
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "scenario child ended abnormally, status " + std::to_string(status) + ": " + out;
    return out;
}

}  // namespace smemtest

#define SMEM_RUN_ISOLATED(...)                                         \
    do {                                                               \
        std::string smem_result_ = smemtest::runIsolated(__VA_ARGS__); \
        if (smem_result_.rfind("SKIP:", 0) == 0)                       \
            GTEST_SKIP() << smem_result_;                              \
        ASSERT_EQ(smem_result_, "");                                   \
    } while (0)

#endif
