// N rows created in one bulk call against N single creations, into a fresh
// one-unit table of a file-backed segment each time; the closing lines give
// the bulk call's time as a multiple of the single creations'. The files lie
// in memory (/dev/shm where there is one): a disk's journal would make the
// untimed set-up of each round last milliseconds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "stats/velk.h"

namespace {

__VELKCOL const kCols[] = {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_SUM}};

struct Fresh {
    __VELK* h = nullptr;
    __VELKTABLE* t = nullptr;
    Fresh() {
        if (velk_create(&h, "bench") != 0 || velk_table_register(h, &t, "rows", kCols, 1, 8) != 0) {
            abort();
        }
    }
    ~Fresh() { velk_destroy(h); }
};

void single(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::vector<__VELKROW*> rows(n);
    for (auto _ : state) {
        state.PauseTiming();
        {
            Fresh seg;
            state.ResumeTiming();
            for (int i = 0; i < n; ++i) {
                if (velk_row_create(seg.h, seg.t, &rows[i]) != 0) {
                    state.SkipWithError("velk_row_create failed");
                }
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void bulk(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::vector<__VELKROW*> rows(n);
    for (auto _ : state) {
        state.PauseTiming();
        {
            Fresh seg;
            state.ResumeTiming();
            if (velk_row_create_n(seg.h, seg.t, rows.data(), n) != 0) {
                state.SkipWithError("velk_row_create_n failed");
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path tmp = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    std::string dir = (tmp / "velkbench.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    velk_path = dir.c_str();
    std::vector<HalBench::RatioRow> ratios;
    for (int n : {100, 1000, 10000, 100000}) {
        std::string arg = std::to_string(n);
        ratios.push_back({"N = " + arg, "bulk/" + arg, "single/" + arg});
    }
    benchmark::RegisterBenchmark("single", single)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
    benchmark::RegisterBenchmark("bulk", bulk)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        rmdir(dir.c_str());
        return 1;
    }
    HalBench::RatioReporter reporter("Ratio of velk_row_create_n(N) to N velk_row_create calls:", ratios, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
