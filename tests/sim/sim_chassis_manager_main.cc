// The simulated chassis manager as a program, for the demonstration and for
// tests that fork while it serves: serves the chassis manager, the
// switch-board manager, the host and the annunciator components of the name
// directory given, with fixed answers, until it is sent SIGTERM or SIGINT.
// "switch-card" or type=WORD (the system type word, as strtoul reads it)
// choose the platform its open reply tells.
//
//   hal_sim_chassis_manager <name-directory-file> [switch-card] [type=WORD]

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SimChassisManager.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

void script(HalSim::SimChassisManager& sim, bool switchCard, const char* typeWord) {
    HalSim::SimPlatform platform;
    if (switchCard) {
        platform.typeWord = 0x08000000u | 42;
    }
    if (typeWord != nullptr) {
        platform.typeWord = static_cast<uint32_t>(std::strtoul(typeWord, nullptr, 0));
    }
    sim.setReply(HalSim::SimChassisManager::kOpenOp, HalSim::openReply(platform));
    sim.setReply(49, HalSim::SimReply().setText(167, "SIM-CHASSIS-0001").set(170, 16));
    sim.setReply(58, HalSim::SimReply().setText(171, "SN-42-0007").set(172, 10));
    sim.setReply(43, HalSim::SimReply().set(166, 2).set(233, 4));
    sim.setReply(
        44,
        HalSim::SimReply().set(233, 3).entry(250, {{166, 1}}).entry(250, {{166, 2}}).entry(250, {{166, 4}}));
    sim.setReply(55, HalSim::SimReply().set(46, 1).set(47, 3));
    sim.setReply(56, HalSim::SimReply().set(46, 2).set(47, 0));
    sim.setReply(40, HalSim::SimReply().set(162, 1));
    sim.setReply(42, HalSim::SimReply().set(163, 1));
    sim.setReply(29, HalSim::SimReply().set(156, 1));
    sim.setReply(27, HalSim::SimReply().set(232, 0x5a));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <name-directory-file> [switch-card] [type=WORD]\n", argv[0]);
        return 2;
    }
    bool switchCard = false;
    const char* typeWord = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "switch-card") == 0) {
            switchCard = true;
        } else if (std::strncmp(argv[i], "type=", 5) == 0) {
            typeWord = argv[i] + 5;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    HalSim::SimChassisManager sim(argv[1], {"Host_GRusk", "SCCP_Tervox", "Host_Blade", "Annun_Panel"});
    script(sim, switchCard, typeWord);
    if (!sim.start()) {
        std::fprintf(stderr, "simulated chassis manager: cannot open the components\n");
        return 1;
    }
    std::printf("simulated chassis manager ready\n");
    std::fflush(stdout);
    size_t seen = 0;
    auto printNew = [&sim, &seen] {
        std::vector<HalSim::SimRequest> requests = sim.requests();
        for (; seen < requests.size(); ++seen) {
            HalSim::SimRequest const& r = requests[seen];
            std::printf("  [manager] %s <- %s: element %u, operation %u, request %u\n", r.component.c_str(),
                        r.source.c_str(), r.tag, r.op, r.id);
        }
        std::fflush(stdout);
    };
    while (g_stop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        printNew();
    }
    // What arrived since the last look is reported too.
    printNew();
    sim.stop();
    return 0;
}
