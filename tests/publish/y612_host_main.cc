// What a Y612 virtual appliance publishes to the configuration daemon: a
// whole host run against the simulated daemon, in a private network, its
// transcript on standard output. Needs the right to make a network
// namespace (root); without it, says so and ends with 0.
#include <cstdio>
#include <string>

#include "NetNs.h"
#include "Y612HostRun.h"

int main() {
    std::string why = HalTest::enterPrivateNetwork();
    if (!why.empty()) {
        std::printf("%s\n", why.c_str());
        return 0;
    }
    HalTest::Y612HostRun run;
    why = run.setUp();
    if (!why.empty()) {
        std::printf("%s\n", why.c_str());
        return why.rfind("SKIP", 0) == 0 ? 0 : 1;
    }
    run.runAll();
    std::fputs(run.transcript().c_str(), stdout);
    return 0;
}
