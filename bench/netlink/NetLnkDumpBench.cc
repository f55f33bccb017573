// The primary-address question over an interface of 1000 addresses, beside
// its floor: one raw two-family address dump (the same requests and reads,
// nothing parsed or kept). Runs in a private network namespace of its own.
#include <benchmark/benchmark.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NetNs.h"
#include "RatioReporter.h"
#include "dev/net/NetLnkSock.h"

namespace {

// 200 IPv4 and 800 IPv6 addresses on v0.
std::string setUp() {
    // Moving the process into a fresh network namespace before anything else gives both
    // benchmarks, and any netlink socket opened later, an interface list that holds only what
    // setUp adds. Creating a namespace needs privilege; without it the errno text comes back and
    // main reports a skip instead of failing.
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("private network namespace refused: ") + std::strerror(errno);
    // Each helper returns an empty string on success and a message otherwise; setUp passes the
    // first message on as it stands.
    std::string r = HalTest::prepareNetwork();
    if (!r.empty())
        return r;
    r = HalTest::makeVeth("v0", "v0p");
    if (!r.empty())
        return r;
    // A single `ip` process reads all 1000 commands from its standard input, which is far cheaper
    // than starting `ip` once per address.
    std::FILE* batch = popen("ip -batch -", "w");
    if (batch == nullptr)
        return "cannot run ip";
    for (int i = 1; i <= 200; ++i)
        std::fprintf(batch, "addr add 192.0.2.%d/24 dev v0\n", i);
    // `%x` writes the suffix in hex, so the addresses run from ::1 up to ::320 (800 is 0x320).
    // `nodad` keeps them from sitting tentative while duplicate detection runs.
    for (int i = 1; i <= 800; ++i)
        std::fprintf(batch, "addr add 2001:db8::%x/64 dev v0 nodad\n", i);
    // `pclose` returns the wait status of `ip`, so any non-zero exit makes the whole set-up fail.
    if (pclose(batch) != 0)
        return "ip refused the addresses";
    return "";
}

void isIpPrimary(benchmark::State& state) {
    Hal::IpAddr addr;
    addr.from_string("192.0.2.1");
    Hal::NetLnkSock& s = Hal::NetLnkSock::instance();
    for (auto _ : state) {
        bool primary = s.mgmtIsIpPrimary("v0", addr, 24);
        benchmark::DoNotOptimize(primary);
    }
    // This check runs after the timed loop. If the cache holds fewer entries than were added, the
    // run is marked as an error rather than timing a smaller interface.
    if (s.cache().size() < 1000)
        state.SkipWithError("fewer addresses than set up");
}

void rawDump(benchmark::State& state) {
    // The 8-byte alignment makes casting the buffer to `nlmsghdr` legal.
    alignas(8) static uint8_t buf[4096];
    uint32_t seq = 0;
    for (auto _ : state) {
        // Every iteration pays for its own socket, bind and close.
        int fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // A zero `nl_pid` lets the kernel assign the port id.
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        for (int family : {AF_INET, AF_INET6}) {
            // The request is a header followed directly by a zeroed `ifaddrmsg`. An interface
            // index of 0 filters nothing, so the dump returns every address of the family.
            struct {
                nlmsghdr h;
                ifaddrmsg a;
            } req{};
            req.h.nlmsg_len = sizeof req;
            req.h.nlmsg_type = RTM_GETADDR;
            req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_MATCH;
            req.h.nlmsg_seq = ++seq;
            req.a.ifa_family = static_cast<uint8_t>(family);
            sockaddr_nl kernel{};
            kernel.nl_family = AF_NETLINK;
            sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
            // One `recv` returns one datagram that may hold several messages. Reading stops after
            // the datagram that carries `NLMSG_DONE` or `NLMSG_ERROR`.
            for (bool done = false; !done;) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                // An error or an empty read ends this family's reads without marking it done.
                if (n <= 0)
                    break;
                // `NLMSG_NEXT` lowers `n` as it advances, so the walk stops at the end of the
                // received bytes. Beyond its type, no message is read.
                for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, n); h = NLMSG_NEXT(h, n))
                    if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                        done = true;
            }
        }
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string r = setUp();
    if (!r.empty()) {
        std::printf("skipped: %s\n", r.c_str());
        // A failed set-up exits with 0 after printing why, so the run is reported as a skip rather
        // than an error.
        return 0;
    }
    benchmark::RegisterBenchmark("mgmtIsIpPrimary/1000_addresses", isIpPrimary);
    benchmark::RegisterBenchmark("raw_dump/1000_addresses", rawDump);
    // The last two names must match the registered benchmark names exactly, since the reporter
    // pairs the results by those names.
    std::vector<HalBench::RatioRow> rows = {
        {"mgmtIsIpPrimary", "mgmtIsIpPrimary/1000_addresses", "raw_dump/1000_addresses"}};
    HalBench::RatioReporter reporter("Ratio to one raw two-family address dump:", rows, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
