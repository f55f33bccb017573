#ifndef HAL_TESTS_PUBLISH_Y612HOSTRUN_H
#define HAL_TESTS_PUBLISH_Y612HOSTRUN_H

// A Y612 virtual appliance as a client of the configuration daemon, whole:
// its board on the factories' bench (a hypervisor's guest with two virtio
// NICs, eth0 and its peer at fixed addresses, an SMBIOS table and a
// "/VERSION"), the platform identified from "/PLATFORM" and its services
// made by the real factory, and the simulated daemon on 127.2.0.2 port 6666
// answering every message. The host's calls are made in the order a
// switch-card manager makes them. Everything runs in the calling process,
// which must already be in a private network (HalTest::enterPrivateNetwork)
// and may hold one run at a time.
//
//   HalTest::Y612HostRun run;
//   std::string why = run.setUp();     // "SKIP: ..." where the machine refuses
//   run.runAll();                      // start ... stop
//   std::cout << run.transcript();

#include <string>
#include <vector>

#include "FtryKit.h"
#include "SimDravnDaemon.h"
#include "dravn/dravnmsg.h"

namespace HalTest {

class Y612HostRun {
public:
    static constexpr char kClient[] = "swmgr";

    Y612HostRun();
    ~Y612HostRun();
    Y612HostRun(Y612HostRun const&) = delete;
    Y612HostRun& operator=(Y612HostRun const&) = delete;

    // Builds the board, starts the daemon and identifies the platform:
    // empty, or why not ("SKIP: ..." when the machine refused a part).
    std::string setUp();

    // dravn_interface_start as kClient, then dravn_publish_start; the first
    // non-zero status.
    int start();
    // The system, platform and chassis information, hal_probe_devices, the
    // host hardware and the hypervisor network, in this order.
    void publish();
    // Polls until every answer the daemon has sent by now is handled; how
    // many polls handled one.
    int drain();
    // `seconds` steps of one second on the fake clock, each followed by
    // dravn_if_stats_update.
    void statistics(int seconds);
    void stop();
    // start, publish, drain, statistics(3), drain, stop.
    void runAll();

    // What the host sent: each control call and message in order, numbered,
    // its items by name as HalSim::dravnNamedText prints them.
    std::string transcript();
    // The messages alone.
    std::vector<HalSim::DravnFrame> messages();

    FtryKit::Bench bench;
    HalSim::SimDravnDaemon daemon;
    dravnSock_t sock{-1, 0, 0, 0};

private:
    char m_name[16];
    bool m_started = false;
};

}  // namespace HalTest

#endif
