// Building and reading one configuration-daemon message of 50 small items
// (a publication of one object, as the publishers send them), each beside a
// memcpy of the same frame bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "dravn/dravnmsg.h"

namespace {

const int kItems = 50;

// The 50 items: strings and 32-bit values in turn, inside 2911 and 695.
dravn_error_t build(dravnmsg_t* m) {
    // Each step runs only while the status is DRAVN_OK, so the first error is what returns.
    dravn_error_t st = dravnmsg_clear(m);
    st = st != DRAVN_OK ? st : dravnmsg_set_structure_item(m, 2911);
    st = st != DRAVN_OK ? st : dravnmsg_set_structure_item(m, 695);
    for (int i = 0; i < kItems && st == DRAVN_OK; ++i) {
        // Tags 700 to 749: even i gives the string, odd i the value 0x8086 + i, e.g. i = 1 gives
        // tag 701 with 0x8087.
        st = (i % 2 == 0) ? dravnmsg_set_string_item(m, 700 + i, "0000:03:00.0")
                          : dravnmsg_set_ulong_item(m, 700 + i, 0x8086u + i);
    }
    // Structures close in the reverse of the order they opened.
    st = st != DRAVN_OK ? st : dravnmsg_close_structure_item(m, 695);
    return st != DRAVN_OK ? st : dravnmsg_close_structure_item(m, 2911);
}

// Reads every item as the handlers do: named, then read by its type.
uint64_t readAll(dravnmsg_t* m) {
    uint64_t sum = 0;
    // Steps into the two enclosing structures before the loop reads the items inside them.
    dravnmsg_next_tag(m);
    dravnmsg_get_structure_data_item(m, 2911);
    dravnmsg_next_tag(m);
    dravnmsg_get_structure_data_item(m, 695);
    // Reads until next_tag returns 0; the tag's parity picks the reader, mirroring build.
    for (dravn_tag_t t = dravnmsg_next_tag(m); t != 0; t = dravnmsg_next_tag(m)) {
        if ((t - 700) % 2 == 0) {
            char* s = dravnmsg_get_string_data_item_default(m, nullptr);
            // Summing keeps every read live; the returned string is then freed with dravn_free.
            sum += s[0];
            dravn_free(s);
        } else {
            sum += dravnmsg_get_ulong_data_item_default(m, 0);
        }
    }
    return sum;
}

struct Fixture {
    Fixture() {
        // The message is zeroed before dravnmsg_wake, and put to sleep again in the destructor.
        std::memset(&m, 0, sizeof m);
        dravnmsg_wake(&m);
        build(&m);
        const unsigned char* b = nullptr;
        uint32_t n = 0;
        dravnmsg_frame(&m, &b, &n);
        // frame keeps the encoded bytes for decode and the floor; copy is the floor's destination
        // of the same size.
        frame.assign(b, b + n);
        copy.resize(n);
    }
    ~Fixture() { dravnmsg_sleep(&m); }
    dravnmsg_t m;
    std::vector<unsigned char> frame;
    std::vector<unsigned char> copy;
};

void encode(benchmark::State& state) {
    Fixture f;
    const unsigned char* b = nullptr;
    uint32_t n = 0;
    for (auto _ : state) {
        // build clears the message first, so each pass builds the same 50 items from nothing.
        build(&f.m);
        dravnmsg_frame(&f.m, &b, &n);
        benchmark::DoNotOptimize(b);
    }
    // n is the length of the last frame produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void decode(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Each pass loads the same frame again, then reads every item.
        dravnmsg_load_frame(&f.m, f.frame.data(), f.frame.size());
        benchmark::DoNotOptimize(readAll(&f.m));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.frame.size());
}

void copyFloor(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        std::memcpy(f.copy.data(), f.frame.data(), f.frame.size());
        benchmark::DoNotOptimize(f.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.frame.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RegisterBenchmark("encode/50_items", encode);
    benchmark::RegisterBenchmark("decode/50_items", decode);
    benchmark::RegisterBenchmark("memcpy/50_items_frame", copyFloor);
    // No real-time flag, so these rows name the benchmarks exactly as registered.
    std::vector<HalBench::RatioRow> rows = {{"encode", "encode/50_items", "memcpy/50_items_frame"},
                                            {"decode and read", "decode/50_items", "memcpy/50_items_frame"}};
    HalBench::RatioReporter reporter("Ratio to a memcpy of the same frame:", rows, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
