// Chassis sensor packets merged into the value cache (checks, version map,
// debouncing, and for V14 the fan values), beside a plain copy of the 144
// cache bytes measured in the same run; the closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../RatioReporter.h"
#include "svc/sensor/blade/K657MegaCache.h"

namespace {

std::vector<unsigned char> packetOf(unsigned version, unsigned char length) {
    std::vector<unsigned char> p(length);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Bytes cycle through 0x20 to 0x5f, e.g. i = 65 gives 0x21, before the header bytes below
        // are overwritten.
        p[i] = static_cast<unsigned char>(0x20 + i % 0x40);
    }
    // The packet carries its own length and version at bytes 2 and 3.
    p[2] = length;
    p[3] = static_cast<unsigned char>(version);
    p[4] = 0;
    return p;
}

void mergeV14(benchmark::State& state) {
    Hal::K657MegaCache cache;
    std::vector<unsigned char> p = packetOf(14, 101);
    for (auto _ : state) {
        // The same packet is merged into one cache each pass, so after the first the values do not
        // change.
        cache.merge(p);
        benchmark::ClobberMemory();
    }
}

void mergeV4(benchmark::State& state) {
    Hal::K657MegaCache cache;
    std::vector<unsigned char> p = packetOf(4, 39);
    for (auto _ : state) {
        cache.merge(p);
        benchmark::ClobberMemory();
    }
}

void copyCache(benchmark::State& state) {
    // Both arrays are the cache's kEntries bytes, the size the closing title calls 144.
    unsigned char from[Hal::K657MegaCache::kEntries], to[Hal::K657MegaCache::kEntries];
    std::memset(from, 0x21, sizeof(from));
    for (auto _ : state) {
        // DoNotOptimize on both sides and ClobberMemory keep the copy from being folded away.
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, sizeof(to));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("merge_v14", mergeV14);
    benchmark::RegisterBenchmark("merge_v4", mergeV4);
    benchmark::RegisterBenchmark("copy_144", copyCache);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Ratio of a packet merge to a copy of the 144 cache bytes:",
        {{"V14 (101 bytes)", "merge_v14", "copy_144"}, {"V4 (39 bytes)", "merge_v4", "copy_144"}}, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
