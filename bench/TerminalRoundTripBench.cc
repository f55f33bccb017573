// A request/reply round trip between two processes through terminals over a
// Unix-domain stream, beside a raw ping-pong of the same bytes over a
// socketpair in the same run; the closing lines give the ratios.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../tests/sim/ComponentProcess.h"
#include "RatioReporter.h"
#include "msg/HalMessageBinary_.h"
#include "msg/TesslConnection_.h"
#include "msg/TesslTerminal_.h"

namespace {

// Component names shared by the names file, the request's destination, the source stamped in
// blockSize and the server process.
const char* const kClient = "bench_client";
const char* const kServer = "bench_server";

// A scratch directory with the name directory of the two components.
struct Scratch {
    std::string dir;
    std::string names;
    Scratch() {
        // mkdtemp replaces the trailing XXXXXX in place and returns null on failure, in which case
        // dir stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/tessl-bench.XXXXXX";
        dir = ::mkdtemp(pattern) != nullptr ? pattern : "";
        names = dir + "/names";
        // One line per component: an address under the scratch directory, then the component's
        // name.
        std::string text =
            "local://" + dir + "/client " + kClient + "\nlocal://" + dir + "/server " + kServer + "\n";
        FILE* f = std::fopen(names.c_str(), "w");
        if (f != nullptr) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) {
            // The error_code overload reports a failed removal there instead of throwing from a
            // destructor.
            std::filesystem::remove_all(dir, ec);
        }
    }
};

// Fills in a request carrying `value`, as a client would build it.
void fillRequest(HalMessage_& m, const std::vector<unsigned char>& value) {
    m.setDestination(kServer);
    m.setPayloadSchema("bench request", HalMessage_::SCHEMA_TYPE_LITERAL);
    SP_TesslElement_ e = m.createElement(19);
    e->setSubElementValue(42, 7u);
    e->setSubElementValue(40, 1234u);
    // The value's length is passed as unsigned int, so a value size must fit in it.
    e->setSubElementValue(43, value.data(), static_cast<unsigned int>(value.size()));
    m.setPayload(e);
}

SP_HalMessage_ request(TesslTerminal_& t, const std::vector<unsigned char>& value) {
    SP_HalMessage_ m;
    t.createMessage(m);
    fillRequest(*m, value);
    return m;
}

// Bytes one request puts on the stream: block header and encoded message.
unsigned int blockSize(const std::vector<unsigned char>& value) {
    SP_HalMessageBinary_ m(new HalMessageBinary_());
    fillRequest(*m, value);
    // The client's name is set as source so the encoded size counts it as well.
    m->setSource(kClient);
    libkarst::SP_BasicBuffer_ sp_buffer;
    return TesslConnection_::kBlockHeaderSize + m->serialize(sp_buffer);
}

// The server answers each request with the same message sent back.
void echo(TesslTerminal_& t, const SP_HalMessage_& m) {
    // Swapping source and destination addresses the same message back to the client that sent it.
    m->swapSourceDestination();
    t.sendMessage(m);
}

void terminalRoundTrip(benchmark::State& state) {
    std::vector<unsigned char> value(static_cast<size_t>(state.range(0)), 0x5a);
    Scratch scratch;
    HalSim::ComponentProcess server(kServer, scratch.names, echo);
    TesslTerminal_ client;
    // The server must be ready before the client opens; either failure skips the run before any
    // timing.
    if (!server.waitReady() || !client.open(kClient, scratch.names.c_str())) {
        state.SkipWithError("set-up failed");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        // The send sits before && ok, so it is still attempted after a failure; only the wait for
        // a reply is then skipped.
        ok = client.sendMessage(request(client, value)) && ok;
        SP_HalMessage_ reply;
        // Loops until a reply arrives: a wait other than WAIT_ERROR followed by a receive that
        // succeeds but yields nothing goes round again, while an error or a failed receive ends
        // the loop and marks the run failed.
        while (ok && reply.isNull()) {
            TesslTerminal_::WaitResult_ w = client.waitForMessage(1000);
            ok = w != TesslTerminal_::WAIT_ERROR && client.receiveMessage(reply);
        }
        benchmark::DoNotOptimize(reply.get());
    }
    if (!ok) {
        state.SkipWithError("round trip failed");
    }
    // A request and its echo per iteration: 1000 iterations with a 16-byte value count 2000 blocks
    // of blockSize bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * blockSize(value));
    client.close();
}

bool readAll(int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        // A zero return means the peer closed; it and any error end the loop, so a partial
        // transfer is reported as failure.
        if (got <= 0) {
            return false;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put <= 0) {
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The floor: the same bytes there and back over a socketpair between two
// processes, with blocking reads and writes.
void rawPingPong(benchmark::State& state) {
    // The floor moves exactly one request block each way, so both benchmarks carry the same bytes
    // per trip.
    size_t size = blockSize(std::vector<unsigned char>(static_cast<size_t>(state.range(0)), 0x5a));
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(sv[0]);
        std::vector<unsigned char> buf(size);
        // The child echoes whole blocks until the parent closes its end and the read returns zero;
        // _exit then leaves without running the copied process's atexit handlers or flushing its
        // stdio.
        while (readAll(sv[1], buf.data(), size) && writeAll(sv[1], buf.data(), size)) {
        }
        ::_exit(0);
    }
    ::close(sv[1]);
    std::vector<unsigned char> out(size, 0x5a);
    std::vector<unsigned char> in(size);
    // A failed fork leaves ok false, and short-circuiting then skips every write and read in the
    // loop.
    bool ok = child > 0;
    for (auto _ : state) {
        ok = ok && writeAll(sv[0], out.data(), size) && readAll(sv[0], in.data(), size);
        benchmark::DoNotOptimize(in.data());
    }
    ::close(sv[0]);
    // Closing sv[0] first ends the child's loop, so this wait returns rather than blocking.
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    if (!ok) {
        state.SkipWithError("ping-pong failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(size));
}

const int kValueSizes[] = {16, 1024, 8192};

}  // namespace

int main(int argc, char** argv) {
    for (int size : kValueSizes) {
        // Real time, because most of each trip is spent blocked waiting for the other process.
        benchmark::RegisterBenchmark("terminal_round_trip", terminalRoundTrip)->Arg(size)->UseRealTime();
        benchmark::RegisterBenchmark("raw_ping_pong", rawPingPong)->Arg(size)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::vector<HalBench::RatioRow> rows;
    for (int size : kValueSizes) {
        // Must match the names Google Benchmark gives these runs, e.g.
        // terminal_round_trip/1024/real_time; the reporter skips any row whose name it did not
        // record.
        std::string suffix = "/" + std::to_string(size) + "/real_time";
        rows.push_back({"value of " + std::to_string(size) + " bytes", "terminal_round_trip" + suffix,
                        "raw_ping_pong" + suffix});
    }
    HalBench::RatioReporter reporter(
        "Ratios of the terminal round trip to the raw ping-pong of the same bytes:", rows, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
