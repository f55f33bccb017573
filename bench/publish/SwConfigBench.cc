// One publication of a large switch model (8 switches of 48 interfaces, 16
// bundles of 4 members, 8 edges, 16 NICs of which 8 sit in 4 virtual
// trunks) by dravn_push_sw_config, beside the floor of sending the same
// frames, built beforehand, on the same kind of socket. The closing line
// gives the walk's time as a multiple of the floor. The services are the
// test kit's fakes; a thread drains the socket's far end.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../RatioReporter.h"
#include "SvcFakes.h"
#include "dravn/dravnmsg.h"
#include "publish/dravn_devices.h"

namespace {

// These sizes drive the loops in buildModel and fix the model the walk publishes.
const int kSwitches = 8;
const int kPorts = 48;
const int kNics = 16;

void buildModel() {
    HalTest::initFakes();
    HalTest::FakePlatformSvc& pfm = HalTest::fakePlatform();
    pfm.slot = 1;
    pfm.totalSlots = 4;
    pfm.macInfo.baseMac = {0x00, 0x10, 0x20, 0x30, 0x00, 0x00};
    pfm.macInfo.firstPoolIndex = 2;
    pfm.macInfo.lastPoolIndex = 4095;
    pfm.limit.maxTrunks = 32;
    HalTest::FakeSwSvc& sw = HalTest::fakeSwitch();
    for (int s = 0; s < kSwitches; ++s) {
        // The switch names are consecutive enumerators starting at SW_5692_1. Their decimal values
        // prefix the interface names.
        Hal::SwitchName name = static_cast<Hal::SwitchName>(Hal::SW_5692_1 + s);
        Hal::Switch& rec = sw.switches[name];
        rec.name = name;
        rec.modid = static_cast<uint16_t>(s);
        std::string unit = std::to_string(static_cast<int>(name));
        // The speed cycles 4, 5, 3 as p goes 1, 2, 3, and the media type cycles through 0 to 8.
        // Only port 48 is hidden.
        for (int p = 1; p <= kPorts; ++p) {
            Hal::Intfc& i = rec.intfcs[unit + "." + std::to_string(p)];
            i.name = unit + "." + std::to_string(p);
            i.owner = Hal::Intfc::OWNER_SWITCH;
            i.speed = 3 + p % 3;
            i.mediaType = p % 9;
            i.hidden = p == kPorts ? 1 : 0;
        }
        // There is one edge per switch, from its port 1 to port "2.<s+1>" on SW_PMX.
        Hal::SwEdge& e = sw.edges[unit + ".1"];
        e.type = Hal::SwSvc::EDGE_LINK;
        e.localIf = unit + ".1";
        e.localSw = name;
        e.remoteIf = "2." + std::to_string(s + 1);
        e.remoteSw = Hal::SW_PMX;
        // Bundle 0 takes ports 2 to 5 and bundle 1 takes ports 6 to 9. The bundles therefore share
        // no member, and neither includes the edge's port 1.
        for (int b = 0; b < 2; ++b) {
            Hal::IfBundle& bundle = sw.ifbundles["b" + unit + "_" + std::to_string(b)];
            for (int m = 0; m < 4; ++m) {
                bundle.members.push_back(unit + "." + std::to_string(2 + b * 4 + m));
            }
        }
    }
    for (int n = 0; n < kNics; ++n) {
        // n = 9 gives "nic1.2". The 16 NICs fill nic0.1 to nic0.8 and nic1.1 to nic1.8, each on
        // its own bus, 1 to 16.
        std::string nic = "nic" + std::to_string(n / 8) + "." + std::to_string(n % 8 + 1);
        Hal::PciDevInfo& d = sw.pcis[nic];
        d.vendor = 0x8086;
        d.devid = 0x1521;
        d.bus = static_cast<uint32_t>(n + 1);
        d.owner = 2;
    }
    for (int t = 0; t < 4; ++t) {
        Hal::VTrunk& trunk = sw.vtrunks["trunk" + std::to_string(t)];
        trunk.name = "trunk" + std::to_string(t);
        // Trunk t takes members "0.<2t+1>" and "0.<2t+2>", so trunk 0 has 0.1 and 0.2 and trunk 3
        // has 0.7 and 0.8. That makes eight members over four trunks.
        trunk.members = {{"0." + std::to_string(2 * t + 1), 1, 0}, {"0." + std::to_string(2 * t + 2), 0, 1}};
    }
}

// A connected pair whose far end a thread reads and throws away; with
// `keep` the bytes are kept instead (until the pair goes).
class Sink {
public:
    explicit Sink(bool keep) : m_keep(keep) {
        // If the pair cannot be made, both descriptors are left at -1 and no thread starts.
        // Callers test fd(), and close() then does nothing.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
            m_fds[0] = m_fds[1] = -1;
            return;
        }
        // Only the reader thread touches `m_bytes` until close() joins it, so reading the vector
        // after the join is ordered after every insert. The thread ends when read returns 0 or
        // fails.
        m_reader = std::thread([this] {
            unsigned char buf[65536];
            for (;;) {
                ssize_t n = ::read(m_fds[1], buf, sizeof buf);
                if (n <= 0) {
                    return;
                }
                if (m_keep) {
                    m_bytes.insert(m_bytes.end(), buf, buf + n);
                }
            }
        });
    }
    // Joining here ensures the thread is never destroyed while still joinable, which would
    // terminate the process.
    ~Sink() { close(); }
    int fd() const { return m_fds[0]; }
    // Ends the pair; the bytes read are whole afterwards.
    std::vector<unsigned char> close() {
        if (m_fds[0] >= 0) {
            ::shutdown(m_fds[0], SHUT_WR);
            m_reader.join();
            ::close(m_fds[0]);
            ::close(m_fds[1]);
            m_fds[0] = m_fds[1] = -1;
        }
        // A second call skips the shutdown and returns the same bytes again.
        return m_bytes;
    }

private:
    bool m_keep;
    int m_fds[2];
    std::thread m_reader;
    std::vector<unsigned char> m_bytes;
};

// The frames one walk sends, each as its bytes.
std::vector<std::vector<unsigned char>> walkFrames() {
    // With keep set, the sink records one walk's whole output. Its result is not checked here; an
    // empty capture yields no frames, and sendFrames then skips.
    Sink sink(true);
    dravn_push_sw_config(sink.fd(), 1);
    std::vector<unsigned char> all = sink.close();
    std::vector<std::vector<unsigned char>> frames;
    std::size_t at = 0;
    // The loop splits the stream at the sizes dravn_frame_size reports. It stops at a non-positive
    // size or a frame that would run past the end, and drops whatever remains.
    while (at < all.size()) {
        long n = dravn_frame_size(all.data() + at, all.size() - at);
        if (n <= 0 || at + static_cast<std::size_t>(n) > all.size()) {
            break;
        }
        frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                            all.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
        at += static_cast<std::size_t>(n);
    }
    return frames;
}

void walk(benchmark::State& state) {
    // Because the thread drains the far end while the walk writes, the writes never stall on a
    // full socket buffer.
    Sink sink(false);
    if (sink.fd() < 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    for (auto _ : state) {
        if (dravn_push_sw_config(sink.fd(), 1) != 0) {
            state.SkipWithError("the walk failed");
            return;
        }
    }
}

// `frames` points at main's vector, which lives until main returns, after the benchmarks run.
void sendFrames(benchmark::State& state, const std::vector<std::vector<unsigned char>>* frames) {
    Sink sink(false);
    if (sink.fd() < 0 || frames->empty()) {
        state.SkipWithError("no socket pair or no frames");
        return;
    }
    for (auto _ : state) {
        for (const std::vector<unsigned char>& f : *frames) {
            std::size_t done = 0;
            while (done < f.size()) {
                // Partial sends are resumed from `done`. MSG_NOSIGNAL turns a closed peer into a
                // failed send instead of a SIGPIPE that would kill the process.
                ssize_t n = ::send(sink.fd(), f.data() + done, f.size() - done, MSG_NOSIGNAL);
                if (n <= 0) {
                    state.SkipWithError("send failed");
                    return;
                }
                done += static_cast<std::size_t>(n);
            }
        }
    }
    state.counters["frames"] = static_cast<double>(frames->size());
}

}  // namespace

int main(int argc, char** argv) {
    buildModel();
    // The floor's frames come from one walk over the model just built, so both benchmarks move the
    // same bytes.
    std::vector<std::vector<unsigned char>> frames = walkFrames();
    benchmark::RegisterBenchmark("push_sw_config/large", walk);
    benchmark::RegisterBenchmark("send_frames/large", sendFrames, &frames);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    HalBench::RatioReporter reporter(
        "dravn_push_sw_config over the large model as a multiple of sending its frames:",
        {{"walk / send", "push_sw_config/large", "send_frames/large"}}, 1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The fakes are reset only after Shutdown, once no benchmark can still read them.
    HalTest::resetAll();
    return 0;
}
