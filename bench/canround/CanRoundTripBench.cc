// A CAN PIC command round trip (remoteExeCmd through the simulated CAN daemon
// to a simulated PIC and back, with every check of the answer), beside a raw
// Unix-datagram ping-pong of the same bytes with a thread in the same run;
// the closing line gives the ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../RatioReporter.h"
#include "SimCanDaemon.h"
#include "dev/can/CanPicCmdDev.h"

namespace {

const uint8_t kPic = 14;
// A lock command and its answer: daemon header, frame head, two data bytes.
const std::size_t kDatagram = 8 + 6 + 2;

// A scratch root for the daemon's and the device's socket files.
struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/can-bench.XXXXXX";
        dir = ::mkdtemp(pattern) != nullptr ? pattern : "";
        std::filesystem::create_directories(dir + "/var/run");
        ::setenv("HAL_ROOT", dir.c_str(), 1);
    }
    ~Scratch() {
        ::unsetenv("HAL_ROOT");
        std::error_code ec;
        if (!dir.empty()) {
            std::filesystem::remove_all(dir, ec);
        }
    }
};

void canRoundTrip(benchmark::State& state) {
    Scratch scratch;
    HalSim::SimCanDaemon daemon;
    HalSim::SimCanPic pic(kPic);
    daemon.attachPic(1, &pic);
    if (!daemon.start()) {
        state.SkipWithError("daemon did not start");
        return;
    }
    {
        Hal::CanPicCmdDev dev(1040, false, 1, "bench");
        morid::CanUdp req, rsp;
        for (auto _ : state) {
            // A release: the PIC's state stays the same from one to the next.
            req.data[0] = 1;
            req.data[1] = 0;
            dev.remoteExeCmd(req, rsp, 0x30, 2, kPic);
            // The PIC keeps every command it got; a long run would only grow.
            if (state.iterations() % 1024 == 0) {
                state.PauseTiming();
                pic.clearCommands();
                state.ResumeTiming();
            }
        }
    }
    daemon.stop();
}

void rawPingPong(benchmark::State& state) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::thread echo([&] {
        unsigned char buf[4096];
        for (;;) {
            ssize_t n = ::recv(sv[1], buf, sizeof(buf), 0);
            if (n <= 1) {
                return;
            }
            ::send(sv[1], buf, static_cast<std::size_t>(n), 0);
        }
    });
    std::vector<unsigned char> out(kDatagram, 0x30), in(4096);
    for (auto _ : state) {
        ::send(sv[0], out.data(), out.size(), 0);
        benchmark::DoNotOptimize(::recv(sv[0], in.data(), in.size(), 0));
    }
    ::send(sv[0], out.data(), 1, 0);
    echo.join();
    ::close(sv[0]);
    ::close(sv[1]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("can_round_trip", canRoundTrip)->UseRealTime();
    benchmark::RegisterBenchmark("raw_ping_pong", rawPingPong)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Ratio of the CAN PIC command round trip to the raw ping-pong of the same bytes:",
        {{"lock release", "can_round_trip/real_time", "raw_ping_pong/real_time"}}, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
