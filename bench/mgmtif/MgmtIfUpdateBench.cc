// One update of the management-interface table over 16 rows, all front
// interfaces or all backplane ports, in nanoseconds per row, beside the
// floor of copying a row's 88 counter bytes: 16 copies to the heap and 16
// into a shared file mapping. The closing lines give the update's time as a
// multiple of each floor. The services are the test kit's fakes; the
// segment files lie in memory (/dev/shm where there is one).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "SvcFakes.h"
#include "stats/HalVelk.h"
#include "stats/velk.h"

namespace {

const int kRows = 16;
const std::size_t kCounterBytes = 88;

void addIntfc(const std::string& name, const std::string& nic) {
    Hal::Switch& sw = HalTest::fakeSwitch().switches[Hal::SW_MGMT];
    sw.name = Hal::SW_MGMT;
    Hal::Intfc& i = sw.intfcs[name];
    i.name = name;
    i.device = nic;
    i.owner = Hal::Intfc::OWNER_MGMT_SWITCH;
}

// A fresh registry and table state: 16 front interfaces on a single box, or
// 16 backplane ports on slot 1 of a 16-slot chassis.
void setUp(bool backplane) {
    Velk::resetForTest();
    HalTest::initFakes();
    if (backplane) {
        HalTest::fakePlatform().slot = 1;
        HalTest::fakePlatform().totalSlots = kRows;
        HalTest::fakeAttrs().attrs["isBladedChassis"] = "true";
        for (int n = 1; n <= kRows; ++n) {
            addIntfc("7." + std::to_string(n), n == kRows ? "mgmt_bp" : "mgmt_bp" + std::to_string(n));
        }
    } else {
        for (int n = 1; n <= kRows; ++n) {
            std::string name = "1." + std::to_string(n);
            addIntfc(name, "nic" + name);
        }
    }
}

void update(benchmark::State& state, bool backplane) {
    setUp(backplane);
    if (Velk::updateMgmtIf() != 0) {
        state.SkipWithError("the table could not be built");
        return;
    }
    for (auto _ : state) {
        Velk::updateMgmtIf();
    }
    // Seconds per row, shown with its SI prefix ("45n" is 45 ns).
    state.counters["per_row"] =
        benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void copies(benchmark::State& state, unsigned char* dst) {
    unsigned char src[kCounterBytes];
    std::memset(src, 7, sizeof src);
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            std::memcpy(dst + r * 400 + 80, src, sizeof src);
            benchmark::ClobberMemory();
        }
        ++src[0];
    }
}

void heapCopies(benchmark::State& state) {
    std::vector<unsigned char> rows(kRows * 400);
    copies(state, rows.data());
}

void mappedCopies(benchmark::State& state, const std::string& dir) {
    std::string path = dir + "/mapped";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, kRows * 400) != 0) {
        state.SkipWithError("no file to map");
        return;
    }
    void* p = mmap(nullptr, kRows * 400, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    copies(state, static_cast<unsigned char*>(p));
    munmap(p, kRows * 400);
    unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path tmp = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    std::string dir = (tmp / "mgmtifbench.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    velk_path = dir.c_str();
    benchmark::RegisterBenchmark("update/front", update, false);
    benchmark::RegisterBenchmark("update/backplane", update, true);
    benchmark::RegisterBenchmark("memcpy88x16/heap", heapCopies);
    benchmark::RegisterBenchmark("memcpy88x16/mapped", mappedCopies, dir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::filesystem::remove_all(dir);
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Velk::updateMgmtIf over 16 rows as a multiple of 16 copies of 88 counter bytes:",
        {{"front / heap", "update/front", "memcpy88x16/heap"},
         {"front / mapped", "update/front", "memcpy88x16/mapped"},
         {"backplane / heap", "update/backplane", "memcpy88x16/heap"},
         {"backplane / mapped", "update/backplane", "memcpy88x16/mapped"}},
        1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Velk::resetForTest();
    HalTest::resetAll();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
