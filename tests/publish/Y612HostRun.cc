#include "Y612HostRun.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "DaemonFixture.h"
#include "FirmwareImage.h"
#include "NetNs.h"
#include "core/HalSvcs.h"
#include "publish/dravn_probe.h"
#include "publish/hal_dravnif.h"

namespace HalTest {

namespace {

// What the host sends to tell how far the daemon has read; the host skips
// it when it comes back.
constexpr dravn_tag_t kRunMarkerOp = 2145;

const char kControlNames[][20] = {"", "Subscribe", "Unsubscribe", "StartPublication", "StopPublication"};

}  // namespace

Y612HostRun::Y612HostRun() {
    std::snprintf(m_name, sizeof m_name, "%s", kClient);
}

Y612HostRun::~Y612HostRun() {
    if (m_started) {
        stop();
    }
    daemon.stop();
    // The services go before the board they stand on.
    HalSvcs::resetForTest();
}

std::string Y612HostRun::setUp() {
    std::string why = FtryKit::virtGuest(bench, FtryKit::Probe());
    if (!why.empty()) {
        return why;
    }
    // Fixed addresses, so that what the host publishes is the same run after run.
    for (const char* link : {"eth0 address 02:00:5e:00:61:20", "peer0 address 02:00:5e:00:61:21"}) {
        int st = 0;
        std::string out = sh(std::string("ip link set ") + link + " 2>&1", &st);
        if (st != 0) {
            return std::string("SKIP: ") + link + " refused: " + out;
        }
    }
    putSmbios(*bench.mem,
              smbiosBiosInfo(0, {"Hypervisor BIOS", "6.00"}) + smbiosSystemInfo("1.0", "VM-1") + smbiosEnd(),
              3);
    bench.root.write("/VERSION", "Build 612\nProduct: appliance 9.1\n");
    // The counters of the management port, as the kernel lists them.
    bench.root.write(
        "/proc/net/dev",
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop "
        "fifo colls carrier compressed\n"
        "    lo:       0       0    0    0    0     0          0         0        0       0    0    0 "
        "   0     0       0          0\n"
        "  eth0:   61200     612    1    2    0     0          0        12    91800     918    0    3 "
        "   0     4       0          0\n");
    bench.root.write("/PLATFORM", "platform=Y612 host=h family=0\n");
    daemon.listenTcp();
    if (!daemon.start()) {
        return "the simulated daemon did not start";
    }
    HalSvcs::initAll();
    return std::string();
}

int Y612HostRun::start() {
    // After subscribing the host polls once for a message the daemon does
    // not send: that wait runs out on the clock.
    int st = runMovingClock(bench.clock, [this] { return dravn_interface_start(m_name, &sock); });
    m_started = true;
    if (st == 0) {
        st = dravn_publish_start(&sock);
    }
    return st;
}

void Y612HostRun::publish() {
    dravn_publish_system_information(sock.fd);
    dravn_publish_platform_information(sock.fd);
    dravn_publish_chassis_information(sock.fd);
    hal_probe_devices(sock.fd, 1);
    dravn_publish_host_hwinfo(sock.fd);
    dravn_publish_hypervisor_admin_network(sock.fd);
}

int Y612HostRun::drain() {
    if (sock.fd < 0) {
        return 0;
    }
    // The daemon answers every message in order, a marker sent behind
    // everything else last: the answers are handled up to the marker's.
    dravnmsg_t m;
    std::memset(&m, 0, sizeof m);
    uint32_t marker = 0;
    if (dravnmsg_wake(&m) == DRAVN_OK && dravnmsg_set_structure_item(&m, kRunMarkerOp) == DRAVN_OK &&
        dravnmsg_close_structure_item(&m, kRunMarkerOp) == DRAVN_OK &&
        dravnmsg_send(&m, sock.fd) == DRAVN_OK) {
        marker = m.ident;
    }
    dravnmsg_sleep(&m);
    int handled = 0;
    while (marker != 0) {
        // The identity of the frame that comes next, from its head.
        unsigned char head[DRAVN_FRAME_HEAD];
        pollfd p{sock.fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0 ||
            ::recv(sock.fd, head, sizeof head, MSG_PEEK | MSG_WAITALL) != static_cast<ssize_t>(sizeof head)) {
            break;
        }
        uint32_t ident =
            (uint32_t(head[8]) << 24) | (uint32_t(head[9]) << 16) | (uint32_t(head[10]) << 8) | head[11];
        if (dravn_interface_poll() != 0) {
            break;
        }
        if (ident == marker) {
            break;
        }
        ++handled;
    }
    return handled;
}

void Y612HostRun::statistics(int seconds) {
    for (int i = 0; i < seconds; ++i) {
        bench.clock.advance(std::chrono::seconds(1));
        dravn_if_stats_update();
    }
}

void Y612HostRun::stop() {
    dravn_interface_stop(m_name, &sock);
    m_started = false;
}

void Y612HostRun::runAll() {
    start();
    publish();
    drain();
    statistics(3);
    drain();
    stop();
}

std::vector<HalSim::DravnFrame> Y612HostRun::messages() {
    std::vector<HalSim::DravnFrame> out;
    for (HalSim::DravnFrame& f : daemon.messages()) {
        if (f.op(kRunMarkerOp) == nullptr) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::string Y612HostRun::transcript() {
    std::string out;
    int n = 0;
    for (HalSim::DravnFrame const& f : daemon.received()) {
        if (f.op(kRunMarkerOp) != nullptr) {
            continue;
        }
        char head[64];
        if (f.kind == DRAVN_FRAME_CALL) {
            std::snprintf(
                head, sizeof head, "-- %d: %s\n", ++n,
                f.code < sizeof kControlNames / sizeof kControlNames[0] ? kControlNames[f.code] : "call");
        } else {
            std::snprintf(head, sizeof head, "-- %d: message\n", ++n);
        }
        out += head + HalSim::dravnNamedText(f.items);
    }
    return out;
}

}  // namespace HalTest
