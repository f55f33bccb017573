// Runs a scenario in a forked child inside private namespaces: always a
// private IPC namespace, on request a private mount namespace with a small
// file system of its own (privateTmpfs), and a private network namespace with
// loopback up, IPv6 duplicate address detection off (the kernel refuses a
// tentative address as a route's preferred source) and helpers to make veth
// pairs with both ends inside. Nothing the scenario does reaches the host,
// and process-wide state (singletons, counters, caches) starts fresh in each.
//
// The child reports through a pipe: an empty text means success, "SKIP: ..."
// that the namespace or its set-up was refused, anything else the failure.
// HAL_RUN_ISOLATED is for Google Test bodies; the rest serves any program.
// enterPrivateNetwork() instead moves the test's own thread into a private
// network, for peers that run on threads and checks made in place.
#ifndef HAL_TESTS_NETNS_H
#define HAL_TESTS_NETNS_H

#include <net/if.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Eventually.h"

namespace HalTest {

// Inside the child: a failed check returns its text as the scenario result.
#define HAL_NS_CHECK(cond)                                                                         \
    do {                                                                                           \
        if (!(cond))                                                                               \
            return std::string("check failed: " #cond " (line ") + std::to_string(__LINE__) + ")"; \
    } while (0)

// How HAL_NS_CHECK_EQ shows a value: as a stream writes it; lines (log
// lines, say) one after another between bars.
template <class T>
void nsShow(std::ostream& os, T const& value) {
    os << value;
}
inline void nsShow(std::ostream& os, std::vector<std::string> const& lines) {
    for (std::string const& l : lines)
        os << "|" << l;
    os << "|";
}

// Inside the child: a failed comparison returns its text with both values.
#define HAL_NS_CHECK_EQ(expected, actual)                                                         \
    do {                                                                                          \
        auto const& hal_ns_e_ = (expected);                                                       \
        auto const& hal_ns_a_ = (actual);                                                         \
        if (!(hal_ns_e_ == hal_ns_a_)) {                                                          \
            std::ostringstream hal_ns_o_;                                                         \
            hal_ns_o_ << "check failed: " #expected " == " #actual " (line " << __LINE__ << "): ["; \
            HalTest::nsShow(hal_ns_o_, hal_ns_e_);                                                \
            hal_ns_o_ << "] vs [";                                                                \
            HalTest::nsShow(hal_ns_o_, hal_ns_a_);                                                \
            hal_ns_o_ << "]";                                                                     \
            return hal_ns_o_.str();                                                               \
        }                                                                                         \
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

inline bool writeText(char const* path, char const* text) {
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return false;
    bool ok = std::fputs(text, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Links made after this come up without duplicate address detection. The
// network sysctls seen through /proc/sys are those of the caller's namespace.
inline bool dadOff() {
    return writeText("/proc/sys/net/ipv6/conf/all/accept_dad", "0") &&
           writeText("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
}

// Runs a command line of the test's own making through the shell; returns
// what it printed on standard output. `status` gets its exit status.
inline std::string sh(std::string const& cmd, int* status = nullptr) {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        if (status != nullptr)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status != nullptr)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Inside a private network: a veth pair `a` - `b`, both ends up. Empty on
// success, else the reason.
inline std::string makeVeth(std::string const& a, std::string const& b) {
    int st = 0;
    std::string out = sh("ip link add " + a + " type veth peer name " + b + " 2>&1 && ip link set " + a +
                             " up 2>&1 && ip link set " + b + " up 2>&1",
                         &st);
    if (st != 0)
        return "veth " + a + "/" + b + " refused: " + out;
    // The carrier comes up a moment after the links; a test that adds an
    // address or route at once could meet a link still down on a busy machine.
    eventually([&] { return sh("ip -o link show " + a).find("state UP") != std::string::npos; });
    return std::string();
}

// Inside a private network: the veth link `name` (its peer `peer`) with
// address `mac` ("02:..." text). Empty on success, else "SKIP: ..." with
// why not.
inline std::string linkWithMac(std::string const& name, std::string const& peer, std::string const& mac) {
    std::string why = makeVeth(name, peer);
    if (!why.empty())
        return "SKIP: " + why;
    int st = 0;
    std::string out = sh("ip link set " + name + " address " + mac + " 2>&1", &st);
    return st == 0 ? std::string() : "SKIP: address of " + name + " refused: " + out;
}

// How often `needle` occurs in `text`.
inline int occurrences(std::string const& text, std::string const& needle) {
    int n = 0;
    for (std::string::size_type at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Inside the scenario: a private mount namespace, whose mounts this
// process alone sees. Empty on success, else "SKIP: ..." with the reason.
inline std::string privateMounts() {
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("SKIP: private mount namespace refused (unshare: ") + std::strerror(errno) + ")";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("SKIP: cannot make the mounts private: ") + std::strerror(errno);
    return std::string();
}

// Inside the scenario: a private mount namespace with a tmpfs of `size`
// (as mount(8) writes it: "3m") on the existing directory `dir`, seen by
// this process alone. Empty on success, else "SKIP: ..." with the reason.
inline std::string privateTmpfs(std::string const& dir, std::string const& size) {
    std::string refused = privateMounts();
    if (!refused.empty())
        return refused;
    std::string opts = "size=" + size + ",mode=0755";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0)
        return std::string("SKIP: tmpfs mount refused: ") + std::strerror(errno);
    return std::string();
}

// Inside a scenario with a private network: a private mount namespace with
// a sysfs mounted afresh on the existing directory `dir`, so that its
// class/net shows this network's links. Empty on success, else "SKIP: ...".
inline std::string privateSysfs(std::string const& dir) {
    std::string refused = privateMounts();
    if (!refused.empty())
        return refused;
    if (mount("sysfs", dir.c_str(), "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return std::string("SKIP: sysfs mount refused: ") + std::strerror(errno);
    return std::string();
}

inline std::string prepareNetwork() {
    if (!loopbackUp())
        return "SKIP: cannot bring up the loopback interface of the private network";
    if (!dadOff())
        return "SKIP: cannot switch IPv6 duplicate address detection off in the private network";
    return std::string();
}

// Moves the calling thread (and the threads it starts afterwards) into a
// private network namespace of its own with loopback up, for a test process
// that runs its peers on threads and checks with the test framework itself.
// Empty on success, else "SKIP: ..." with the reason.
inline std::string enterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("SKIP: private network namespace refused (unshare: ") + std::strerror(errno) + ")";
    return prepareNetwork();
}

inline std::string runIsolated(const std::function<std::string()>& scenario, bool privateNet = false) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        int flags = CLONE_NEWIPC | (privateNet ? CLONE_NEWNET : 0);
        if (unshare(flags) != 0)
            result = std::string("SKIP: private namespace refused (unshare: ") + std::strerror(errno) + ")";
        else if (privateNet)
            result = prepareNetwork();
        if (result.empty()) {
            try {
                result = scenario();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        ssize_t n = write(fds[1], result.data(), result.size());
        (void)n;
        close(fds[1]);
        std::fflush(nullptr);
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

// The kernel interfaces of network devices that some tests drive beyond
// what every process has. A 32-bit test on a kernel without 32-bit support
// runs under a user-mode emulator, which passes most system calls on to the
// kernel but not every ioctl or netlink message family.
enum class KernelPath { EthtoolIoctl, MiiIoctl, RenameIoctl, RuleMessages };

// Whether requests of `path` reach the kernel from this process; call it in
// the test's own process, before any scenario. Where they do not, the test
// leaves out `checks`, the checks that need them: under the emulator (the
// build is told) its output says so, naming the request; in any other run
// the test fails, naming the request.
bool kernelServes(KernelPath path, char const* checks);

}  // namespace HalTest

// For a test whose every check needs requests of `path`: where they do not
// reach the kernel, the test is skipped under the emulator (naming the
// request) and fails in any other run (see kernelServes).
#define HAL_NEEDS_KERNEL_PATH(path, checks)                               \
    do {                                                                  \
        if (!HalTest::kernelServes(path, checks)) {                       \
            if (::testing::Test::HasFailure())                            \
                return;                                                   \
            GTEST_SKIP() << "every check of the test needs that request"; \
        }                                                                 \
    } while (0)

#define HAL_RUN_ISOLATED(...)                                           \
    do {                                                                \
        std::string hal_ns_result_ = HalTest::runIsolated(__VA_ARGS__); \
        if (hal_ns_result_.rfind("SKIP:", 0) == 0)                      \
            GTEST_SKIP() << hal_ns_result_;                             \
        ASSERT_EQ(hal_ns_result_, "");                                  \
    } while (0)

#endif
