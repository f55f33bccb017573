// The built program without a fixture root, on the system's own paths: in a
// private mount namespace, a tmpfs on /run holds the daemon's sockets and an
// overlay on /usr/bin the daemon's marker file.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NetNs.h"
#include "ProgramRun.h"
#include "SimCanDaemon.h"
#include "base/HalRoot.h"

namespace {

// Runs the built kelvor binary with no fixture root, inside an isolated run whose lambda returns
// an empty string on success or a message, where "SKIP:" messages report missing preconditions. It
// checks that /var/run resolves to /run and makes mounts private. It then puts a tmpfs on /run and
// an overlay on /usr/bin, so the morid marker can be written without touching the real directory.
// Finally it starts the simulated CAN daemon and checks both the printed slot and the socket the
// query came from. smokeRefusal turns the errno of a refused mount into such a skip message.
std::string smokeRefusal(const char* what) {
    return std::string("SKIP: ") + what + " refused: " + std::strerror(errno);
}

TEST(KelvorSmokeTest, UnrootedProgramAsksTheDaemonOnTheSystemPaths) {
    HAL_RUN_ISOLATED([]() -> std::string {
        char runDir[PATH_MAX];
        // The daemon binds under /var/run but the tmpfs covers /run, so the bound path checked
        // later lands on the tmpfs only when one resolves to the other.
        if (realpath("/var/run", runDir) == nullptr || std::string(runDir) != "/run") {
            return "SKIP: /var/run is not /run here";
        }
        std::string refused = HalTest::privateMounts();
        if (!refused.empty()) {
            return refused;
        }
        if (mount("tmpfs", "/run", "tmpfs", 0, "size=4m,mode=0755") != 0) {
            return smokeRefusal("tmpfs on /run");
        }
        // The overlay's upper and work directories sit on the tmpfs, so the marker written through
        // the overlay never reaches the real /usr/bin.
        HAL_NS_CHECK(mkdir("/run/ovl", 0700) == 0 && mkdir("/run/ovl/upper", 0755) == 0 &&
                     mkdir("/run/ovl/work", 0700) == 0);
        if (mount("overlay", "/usr/bin", "overlay", 0,
                  "lowerdir=/usr/bin,upperdir=/run/ovl/upper,workdir=/run/ovl/work") != 0) {
            return smokeRefusal("overlay on /usr/bin");
        }
        HAL_NS_CHECK(HalTest::writeText("/usr/bin/morid", ""));
        // With the root variable gone, the daemon and the program both fall back to system paths,
        // as the boundPath check confirms.
        unsetenv(Hal::kHalRootEnv);

        HalSim::SimCanDaemon can;
        can.setIds(1, {0x1D, 14, 15});
        HAL_NS_CHECK(can.start());
        HAL_NS_CHECK(can.boundPath() == "/var/run/moridsvr");
        HalTest::ProgramResult r = HalTest::runProgram(KELVOR_BIN, {"kelvor", "-g", "slot"});
        HAL_NS_CHECK(r.failure.empty());
        HAL_NS_CHECK(r.status == 0);
        HAL_NS_CHECK(r.out == "8\n");
        HAL_NS_CHECK(r.err.empty());
        // Polls because the daemon records datagrams on its own; index 0 is read only after at
        // least one has arrived.
        HAL_NS_CHECK(HalTest::eventually([&] { return !can.received().empty(); }));
        HAL_NS_CHECK(can.received()[0].sender == "/var/run/quendry.getslot.sock");
        can.stop();
        return std::string();
    });
}

}  // namespace
