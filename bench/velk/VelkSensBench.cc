// The sensor table updates in ns per row (updateSens over 400 rows, 80 of
// each kind; updateSensorTbls over 200 rows per table), beside a plain
// memcpy of the same bytes to the heap and into a shared file mapping,
// measured in the same run; each with no overrides (/0) and with a 50-entry
// override file (/50), half of whose entries name cells of the tables. The
// sensor service is the test kit's fake: its queries, measured alone as
// query_status and query_objects, are part of each update as a real
// service's would be. Segment files lie in memory (/dev/shm where there is
// one).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "SvcFakes.h"
#include "stats/HalVelk.h"
#include "stats/velk.h"

namespace {

using Sens = Hal::SensorSvc;

// 400 rows are five kinds of 80 each; see fillSensors.
int const kStatusRows = 400;  // updateSens: 80 of each of the five kinds
int const kObjRows = 200;     // updateSensorTbls: per table
// This is the floor's size for updateSens: 80 times the sum of the five record sizes, copied once
// per iteration.
std::size_t const kStatusBytes =
    kStatusRows / 5 *
    (sizeof(Velk::_cpu_stats_t) + sizeof(Velk::_blade_temp_stats_t) + sizeof(Velk::_chassis_temp_stats_t) +
     sizeof(Velk::_fan_stats_t) + sizeof(Velk::_pwrsup_stats_t));
// This is the floor's size for updateSensorTbls: 200 times the sum of the four record sizes.
std::size_t const kObjBytes = kObjRows * (sizeof(Sens::SensorObjInfo) + sizeof(Sens::SensorObjLimit) +
                                          sizeof(Sens::SensorObjStatus) + sizeof(Sens::SensorObjMeasurement));

// main sets this directory before any benchmark runs. The override file and the shared floor file
// both go in it.
std::string g_dir;

template <class Rec>
Rec keyed(int i) {
    Rec r;
    // The record is zeroed before the key is written. snprintf cuts the key to the size of Rec's
    // key array; i = 7 gives "sensor_object_7".
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.key, sizeof r.key, "sensor_object_%d", i);
    return r;
}

void fillSensors() {
    HalTest::FakeSensSvc& s = HalTest::fakeSensors();
    // Each of the 80 passes adds one CPU, two temperatures, one fan and one power supply, giving
    // 80 of each of the five kinds. The second temperature pushed differs from the first only in
    // `chassis` being set to 1.
    for (int i = 0; i < kStatusRows / 5; ++i) {
        s.cpus.push_back({40 + i % 10, 3000u + i});
        Sens::TempStatus t;
        t.temperature = 30 + i % 7;
        t.location = "inlet " + std::to_string(i);
        t.hi_limit = 70;
        s.temps.push_back(t);
        t.chassis = 1;
        s.temps.push_back(t);
        s.fans.push_back({1, 4000u + i});
        s.pwrs.push_back({1, 1, 1, 1});
    }
    // Each pass adds one record of each of the four object kinds under the same key, giving 200
    // per table.
    for (int i = 0; i < kObjRows; ++i) {
        s.sensorData.infos.push_back(keyed<Sens::SensorObjInfo>(i));
        s.sensorData.limits.push_back(keyed<Sens::SensorObjLimit>(i));
        s.sensorData.statuses.push_back(keyed<Sens::SensorObjStatus>(i));
        s.sensorData.measurements.push_back(keyed<Sens::SensorObjMeasurement>(i));
    }
}

// 50 entries: 25 naming cells of the tables, 25 naming none.
void useOverrides(bool fifty) {
    std::string path = g_dir + "/overrides";
    // The same file is rewritten on every call. With `fifty` false it is left empty, so a /0 run
    // clears the overrides a /50 run left.
    std::ofstream out(path, std::ios::trunc);
    for (int i = 0; fifty && i < 25; ++i) {
        // Odd i writes "cpu_status_stat.cpu<i+1>.temperature=<i>" and even i writes
        // "sensor_status_table.sensor_object_<i+1>.status=<i>". For example, i = 0 gives
        // "sensor_status_table.sensor_object_1.status=0" and i = 1 gives
        // "cpu_status_stat.cpu2.temperature=1".
        out << (i % 2 ? "cpu_status_stat.cpu" : "sensor_status_table.sensor_object_") << i + 1
            << (i % 2 ? ".temperature=" : ".status=") << i << "\n";
        // A non-matching line is paired with every matching one, so 25 passes write 50 lines.
        out << "no_such_table.row" << i << ".value=" << i << "\n";
    }
    out.close();
    Velk::refreshOverrides(path);
}

void perRow(benchmark::State& state, int rows) {
    // The iteration-invariant rate multiplies `rows` by the iteration count and divides by the
    // time; kInvert turns rows per second into seconds per row. For example, 400 rows in 40 µs per
    // iteration gives 10 million rows per second, which reports as 100 ns per row.
    state.counters["per_row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void updateSens(benchmark::State& state) {
    useOverrides(state.range(0) != 0);
    // The first update runs untimed and is the only one whose result is checked. The timed loop
    // therefore measures repeat updates over tables that already exist.
    if (Velk::updateSens() != 0) {
        state.SkipWithError("the build failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Velk::updateSens());
    }
    perRow(state, kStatusRows);
}

void updateSensorTbls(benchmark::State& state) {
    useOverrides(state.range(0) != 0);
    if (Velk::updateSensorTbls() != 0) {
        state.SkipWithError("the build failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Velk::updateSensorTbls());
    }
    // Four tables of 200 rows each, the same count queryObjects uses.
    perRow(state, 4 * kObjRows);
}

// What the fake service's queries alone cost of each update.
void queryStatus(benchmark::State& state) {
    Sens& svc = HalTest::fakeSensors();
    for (auto _ : state) {
        // The vectors are constructed inside the loop, so each iteration pays for a fresh query's
        // allocations.
        std::vector<Sens::CpuStatus> cpus;
        std::vector<Sens::TempStatus> temps;
        std::vector<Sens::FanStatus> fans;
        std::vector<Sens::PwrStatus> pwrs;
        svc.getCpuInfo(cpus);
        svc.getChassisTemp(temps);
        svc.getChassisFan(fans);
        svc.getChassisPwr(pwrs);
        benchmark::DoNotOptimize(temps.data());
    }
    perRow(state, kStatusRows);
}

void queryObjects(benchmark::State& state) {
    Sens& svc = HalTest::fakeSensors();
    for (auto _ : state) {
        Sens::SensorDataCollection data;
        svc.getSensorData(data, false);
        benchmark::DoNotOptimize(data.measurements.data());
    }
    perRow(state, 4 * kObjRows);
}

// The floors: `bytes` copied in one memcpy per row's worth of data.
void memcpyHeap(benchmark::State& state) {
    std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    // The row count is chosen by which of the two registered sizes this run copies.
    perRow(state, bytes == kStatusBytes ? kStatusRows : 4 * kObjRows);
}

void memcpyShared(benchmark::State& state) {
    std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string path = g_dir + "/floor";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // The file is sized before mapping, since writing to a page past the end of the file would
    // fault.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        state.SkipWithError("no floor file");
        return;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping keeps the file referenced, so the descriptor can be closed straight away.
    close(fd);
    if (map == MAP_FAILED) {
        state.SkipWithError("no mapping");
        return;
    }
    std::vector<char> from(bytes, 1);
    for (auto _ : state) {
        // Copying into a shared file mapping adds page-cache cost that the heap floor lacks.
        // ClobberMemory keeps the stores from being dropped.
        std::memcpy(map, from.data(), bytes);
        benchmark::ClobberMemory();
    }
    munmap(map, bytes);
    unlink(path.c_str());
    perRow(state, bytes == kStatusBytes ? kStatusRows : 4 * kObjRows);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path tmp = std::filesystem::is_directory("/dev/shm")
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path();
    // velk_path points into g_dir, so g_dir must not change after this line while the benchmarks
    // run.
    g_dir = (tmp / "velksensbench.XXXXXX").string();
    if (mkdtemp(g_dir.data()) == nullptr) {
        return 1;
    }
    velk_path = g_dir.c_str();
    HalTest::initFakes();
    fillSensors();
    chassis_sens_suspended = 0;

    // The floor benchmarks' names end in their byte counts. The ratio rows build those names from
    // the same constants so they match.
    std::string const statusBytes = std::to_string(kStatusBytes);
    std::string const objBytes = std::to_string(kObjBytes);
    benchmark::RegisterBenchmark("updateSens", updateSens)->Arg(0)->Arg(50);
    benchmark::RegisterBenchmark("updateSensorTbls", updateSensorTbls)->Arg(0)->Arg(50);
    benchmark::RegisterBenchmark("memcpy_heap", memcpyHeap)->Arg(kStatusBytes)->Arg(kObjBytes);
    benchmark::RegisterBenchmark("memcpy_shared", memcpyShared)->Arg(kStatusBytes)->Arg(kObjBytes);
    benchmark::RegisterBenchmark("query_status", queryStatus);
    benchmark::RegisterBenchmark("query_objects", queryObjects);
    std::vector<HalBench::RatioRow> ratios;
    // This builds eight update rows, one per update, per /0 or /50, per floor. The two query rows
    // that follow compare against the heap floor only.
    for (std::string floor : {"heap", "shared"}) {
        for (char const* n : {"0", "50"}) {
            ratios.push_back({std::string("updateSens/") + n + " " + floor, std::string("updateSens/") + n,
                              "memcpy_" + floor + "/" + statusBytes});
            ratios.push_back({std::string("updateSensorTbls/") + n + " " + floor,
                              std::string("updateSensorTbls/") + n, "memcpy_" + floor + "/" + objBytes});
        }
    }
    ratios.push_back({"query_status heap", "query_status", "memcpy_heap/" + statusBytes});
    ratios.push_back({"query_objects heap", "query_objects", "memcpy_heap/" + objBytes});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Sensor table updates as a multiple of a memcpy of the same bytes:", ratios, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Velk::resetForTest();
    HalTest::resetAll();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
