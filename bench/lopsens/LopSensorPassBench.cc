// One pass of the lights-out sensor service over its 230 objects (each an
// alert-record get through the command device and the simulated LOP daemon,
// then its rows), beside 230 raw datagram round trips of the same get to the
// same daemon in the same run; the closing line gives the ratio. Debug lines
// are dropped by the log callback, as a host would.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../RatioReporter.h"
#include "SimLopDaemon.h"
#include "SimLopSensors.h"
#include "base/HalRoot.h"
#include "core/LogSvc.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/sensor/lop/LopSensObjTbl.h"

namespace {

const std::size_t kObjects = 230;

struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/lopsens-bench.XXXXXX";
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

// Keeps what a host keeps: everything but debug.
class NoDebug : public Hal::LogCallback {
public:
    void log(Hal::LogLevel level, std::string const&, char const*, unsigned int, bool) override {
        if (level != Hal::LOG_LVL_DEBUG) {
            ++kept;
        }
    }
    std::size_t kept = 0;
};

void sensorPass(benchmark::State& state) {
    Scratch scratch;
    HalSim::SimLopDaemon daemon;
    HalSim::addAllSensorObjects(daemon, 0);
    if (!daemon.start()) {
        state.SkipWithError("daemon did not start");
        return;
    }
    NoDebug log;
    Hal::LogSvc::setCallback(&log);
    {
        Hal::MkLopCmdDev<1040> lop;
        Hal::SaskelSeepromDev seeprom(lop);
        Hal::GalmuthSensSvc svc(lop, seeprom);
        // The first pass reads the full records; the steady state is alerts.
        Hal::SensorSvc::SensorDataCollection first;
        svc.getSensorData(first, false);
        for (auto _ : state) {
            Hal::SensorSvc::SensorDataCollection rows;
            svc.getSensorData(rows, false);
            benchmark::DoNotOptimize(rows.measurements.data());
            if (state.iterations() % 64 == 0) {
                state.PauseTiming();
                daemon.clearReceived();
                state.ResumeTiming();
            }
        }
    }
    Hal::LogSvc::setCallback(nullptr);
    daemon.stop();
}

void rawRoundTrips(benchmark::State& state) {
    Scratch scratch;
    HalSim::SimLopDaemon daemon;
    HalSim::addAllSensorObjects(daemon, 0);
    if (!daemon.start()) {
        state.SkipWithError("daemon did not start");
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un me{}, srv{};
    me.sun_family = srv.sun_family = AF_UNIX;
    std::string mine = Hal::rootedPath("/var/run/bench.sock");
    std::strncpy(me.sun_path, mine.c_str(), sizeof(me.sun_path) - 1);
    std::strncpy(srv.sun_path, HalSim::SimLopDaemon::serverPath().c_str(), sizeof(srv.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof(me)) != 0) {
        state.SkipWithError("socket");
        return;
    }
    std::vector<std::vector<uint8_t>> gets;
    for (std::size_t i = 0; i < kObjects; ++i) {
        const Hal::LopSensRow& row = Hal::kLopSensRows[i];
        gets.push_back(HalSim::SimLopDaemon::lopDatagram(0, 1040, 1, row.id, 1, 0xFF, 0, 0, {}));
        gets.back()[2] = 1;  // a LOP command
    }
    std::vector<uint8_t> in(4096);
    for (auto _ : state) {
        for (const auto& g : gets) {
            ::sendto(fd, g.data(), g.size(), 0, reinterpret_cast<sockaddr*>(&srv), sizeof(srv));
            benchmark::DoNotOptimize(::recv(fd, in.data(), in.size(), 0));
        }
        if (state.iterations() % 64 == 0) {
            state.PauseTiming();
            daemon.clearReceived();
            state.ResumeTiming();
        }
    }
    ::close(fd);
    daemon.stop();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("sensor_pass", sensorPass)->UseRealTime();
    benchmark::RegisterBenchmark("raw_round_trips", rawRoundTrips)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Ratio of one sensor pass (230 objects) to 230 raw datagram round trips to the same daemon:",
        {{"sensor pass", "sensor_pass/real_time", "raw_round_trips/real_time"}}, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
