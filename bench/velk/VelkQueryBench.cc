// A full-key query on a merged (sorted) table, which bisects over the
// table's slabs, against the same query on the table as its writer left it,
// which scans every slab; N rows of one-unit rows each. The closing lines
// give the bisecting query's time as a multiple of the scan's. The files
// lie in memory (/dev/shm where there is one).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../RatioReporter.h"
#include "stats/velk.h"

namespace {

__VELKCOL const kCols[] = {
    {"id", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"n", 4, 4, VELK_TYPE_UINT, VELK_RULE_SUM},
};

// The table of N rows as written and as merged, each read by a reader.
struct Tables {
    __VELK* written = nullptr;
    __VELK* merged = nullptr;
};

Tables const& tables(int n) {
    static std::map<int, Tables> made;
    auto it = made.find(n);
    if (it != made.end()) {
        return it->second;
    }
    std::string name = "rows" + std::to_string(n);
    __VELK* w = nullptr;
    __VELKTABLE* t = nullptr;
    std::vector<__VELKROW*> rows(n);
    if (velk_create(&w, name.c_str()) != 0 || velk_table_register(w, &t, "flows", kCols, 2, 8) != 0 ||
        velk_row_create_n(w, t, rows.data(), n) != 0) {
        abort();
    }
    // Keys in an order that is not the rows' order.
    for (int i = 0; i < n; ++i) {
        uint32_t v[2] = {static_cast<uint32_t>((i * 7919u) % static_cast<uint32_t>(n)), 1};
        memcpy(rows[i]->data, v, sizeof v);
        velk_row_preserve(rows[i]);
        velk_row_drop(rows[i]);
    }
    if (velk_publish(w, "written") != 0) {
        abort();
    }
    velk_dealloc(w);
    std::string written = std::string(velk_path) + "/written/" + name;
    std::string merged = std::string(velk_path) + "/merged" + std::to_string(n);
    Tables& tb = made[n];
    if (velk_read(&tb.written, written.c_str()) != 0 || velk_merge(tb.written, merged.c_str(), 0) != 0 ||
        velk_read(&tb.merged, merged.c_str()) != 0 || velk_is_table_sorted(tb.merged, "flows") != 1) {
        abort();
    }
    return tb;
}

void query(benchmark::State& state, bool sorted) {
    int n = static_cast<int>(state.range(0));
    Tables const& tb = tables(n);
    __VELK* h = sorted ? tb.merged : tb.written;
    char const* names[] = {"id"};
    uint32_t id = 0;
    void const* values[] = {&id};
    for (auto _ : state) {
        id = (id + 104729u) % static_cast<uint32_t>(n);
        __VELKROW* row = nullptr;
        if (velk_query_rollup(h, "flows", 1, names, values, &row) != 0) {
            state.SkipWithError("velk_query_rollup failed");
            break;
        }
        velk_row_drop(row);
    }
}

void bisect(benchmark::State& state) {
    query(state, true);
}
void scan(benchmark::State& state) {
    query(state, false);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path tmp = std::filesystem::is_directory("/dev/shm")
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path();
    std::string dir = (tmp / "velkquery.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    velk_path = dir.c_str();
    std::vector<HalBench::RatioRow> ratios;
    for (int n : {100, 1000, 10000, 100000}) {
        std::string arg = std::to_string(n);
        ratios.push_back({"N = " + arg, "bisect/" + arg, "scan/" + arg});
    }
    benchmark::RegisterBenchmark("scan", scan)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
    benchmark::RegisterBenchmark("bisect", bisect)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::filesystem::remove_all(dir);
        return 1;
    }
    HalBench::RatioReporter reporter(
        "Ratio of a full-key query on a merged table to the same query scanning it:", ratios, 4);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
