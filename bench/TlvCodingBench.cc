// Encoding and decoding of messages of three shapes, each beside a memcpy of
// the encoded size in the same run; the closing lines give the ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "msg/HalMessageBinary_.h"

namespace {

// Every shape starts from the same destination and source, so shapes differ only in their payload.
SP_HalMessageBinary_ newMessage() {
    SP_HalMessageBinary_ sp(new HalMessageBinary_());
    sp->setDestination("Host_GRusk");
    sp->setSource("client_1234");
    return sp;
}

// One request element: op code, request and reply identifiers, status.
SP_HalMessageBinary_ smallRequest() {
    SP_HalMessageBinary_ sp = newMessage();
    SP_TesslElement_ sp_request = sp->createElement(106);
    sp_request->setSubElementValue(42, 7u);
    sp_request->setSubElementValue(40, 1234u);
    sp_request->setSubElementValue(41, 0u);
    sp_request->setSubElementValue(201, 0u);
    sp->setPayload(sp_request);
    return sp;
}

// Tags 100 to 149 alternate between numbers and one string: i = 4 gives tag 104 with 4000, i = 5
// gives tag 105 with the string.
SP_HalMessageBinary_ fiftyElements() {
    SP_HalMessageBinary_ sp = newMessage();
    SP_TesslElement_ sp_payload = sp->createElement(19);
    for (unsigned int i = 0; i < 50; ++i) {
        if (i % 2 == 0) {
            sp_payload->setSubElementValue(100 + i, i * 1000u);
        } else {
            sp_payload->setSubElementValue(100 + i, "port-description");
        }
    }
    sp->setPayload(sp_payload);
    return sp;
}

SP_HalMessageBinary_ largeValue() {
    SP_HalMessageBinary_ sp = newMessage();
    std::vector<unsigned char> bytes(9000, 0xa5);
    SP_TesslElement_ sp_payload = sp->createElement(19);
    // One 9000-byte value set on the element itself rather than in sub-elements.
    sp_payload->setValue(bytes.data(), static_cast<unsigned int>(bytes.size()));
    sp->setPayload(sp_payload);
    return sp;
}

// Lets one benchmark body serve every shape, passed as the extra argument to RegisterBenchmark.
typedef SP_HalMessageBinary_ (*Shape)();

void encode(benchmark::State& state, Shape shape) {
    // Built once outside the loop, so only serialization is timed.
    SP_HalMessageBinary_ sp = shape();
    unsigned int size = 0;
    for (auto _ : state) {
        libkarst::SP_BasicBuffer_ sp_buffer;
        size = sp->serialize(sp_buffer);
        benchmark::DoNotOptimize(sp_buffer->getData());
    }
    // The size comes from the last pass; zero marks encoding as failed.
    if (size == 0) {
        state.SkipWithError("encoding failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void decode(benchmark::State& state, Shape shape) {
    libkarst::SP_BasicBuffer_ sp_buffer;
    unsigned int size = shape()->serialize(sp_buffer);
    unsigned int offset = sp_buffer->getDataOffset();
    bool ok = true;
    for (auto _ : state) {
        // Restores the buffer's data area to the encoded bytes before each decode, so every pass
        // reads the same input whatever the previous one left.
        sp_buffer->setDataArea(offset, size);
        SP_HalMessageBinary_ sp(new HalMessageBinary_());
        // A pass counts only if it consumed exactly the encoded size and yielded a payload; && ok
        // comes last so decoding still runs after a failure.
        ok = sp->deserialize(sp_buffer) == size && ok;
        SP_TesslElement_ sp_payload = sp->getPayload();
        ok = sp_payload && ok;
        benchmark::DoNotOptimize(sp_payload.get());
    }
    if (!ok) {
        state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The floor: copying the encoded message's bytes once.
void copy(benchmark::State& state, Shape shape) {
    libkarst::SP_BasicBuffer_ sp_buffer;
    unsigned int size = shape()->serialize(sp_buffer);
    // Copies from a plain vector of the encoded bytes, so the floor's input is exactly what encode
    // produces.
    std::vector<unsigned char> from(sp_buffer->getData(), sp_buffer->getData() + size);
    std::vector<unsigned char> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        // Keeps the compiler from dropping the copy, whose result is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

const struct {
    const char* name;
    Shape shape;
} kShapes[] = {
    {"small_request", smallRequest},
    {"fifty_elements", fiftyElements},
    {"value_9000_bytes", largeValue},
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& shape : kShapes) {
        std::string base = shape.name;
        // Names like fifty_elements/encode; with no real-time flag they carry no suffix, as the
        // rows below assume.
        benchmark::RegisterBenchmark((base + "/encode").c_str(), encode, shape.shape);
        benchmark::RegisterBenchmark((base + "/decode").c_str(), decode, shape.shape);
        benchmark::RegisterBenchmark((base + "/memcpy").c_str(), copy, shape.shape);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::vector<HalBench::RatioRow> rows;
    for (const auto& shape : kShapes) {
        std::string base = shape.name;
        for (const char* op : {"encode", "decode"}) {
            // Each operation is divided by the same shape's memcpy, e.g. small_request/decode over
            // small_request/memcpy.
            rows.push_back({base + "/" + op, base + "/" + op, base + "/memcpy"});
        }
    }
    HalBench::RatioReporter reporter("Ratios to memcpy of the same bytes:", rows, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
