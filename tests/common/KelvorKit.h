#ifndef HAL_TESTS_KELVORKIT_H
#define HAL_TESTS_KELVORKIT_H

// What a test of kelvor stands on: a fixture root (HAL_ROOT) with "/var/run"
// and the daemons' marker files in "/usr/bin" on request; the simulated CAN
// daemon with this blade's chassis PICs and the simulated LOP daemon, each
// started on first use on its rooted path, and the simulated chassis
// manager as a program of its own;
// a recording firmware-manager table (FwmScript.h); and the two ways to run
// the program (ProgramRun.h): the built binary (`kelvor`), or the entry in a
// forked child with that table (`entry`), on a fast clock where a peer stays
// silent.
// Program output has the fixture root's path replaced by "$ROOT".
//
// The test target defines KELVOR_BIN and HAL_SIM_MANAGER_BIN, the paths of
// the built kelvor and simulated chassis manager, and links kelvor_core,
// hal_sim and hal_testing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "FwmScript.h"
#include "ProgramRun.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimChassisManager.h"
#include "SimLopBlades.h"
#include "SimLopDaemon.h"
#include "TestFiles.h"
#include "tools/common/FwmCalls.h"
#include "tools/kelvor/KelvorEntry.h"

#if !defined(KELVOR_BIN) || !defined(HAL_SIM_MANAGER_BIN)
#error "the test target defines KELVOR_BIN and HAL_SIM_MANAGER_BIN, the paths of the built programs"
#endif

namespace HalTest {

// The usage lines of -X and -N, which follow the line that names a field of
// theirs that does not read.
inline const char kCanCmdUsage[] =
    "Usage: -X <cmd> :  e(X)ecute a CAN command as:\n"
    "                :  <bus><port><cmd><dst><src><0><len><data 0..7>\n"
    "                :     e.g ping: \"1 1040 01 09 02 00 01 00 \"\n"
    "                :     (byte order same as from tcpdump -i slN)\n"
    "       -N <cmd> :  i(n)ject unsolicited data to listeners:\n"
    "                :  <bus><port><byte0><byte1>...<byteN>\n"
    "                :     e.g a mega pkt: \"1 1040 AA BB CC ...\"\n";

class KelvorTest : public ::testing::Test {
public:
    // The LOP's slot object, asked of the local LOP (node 0xFF).
    static constexpr uint16_t kSlotObject = 0x66;
    static constexpr uint8_t kLocalLop = 0xFF;

protected:
    KelvorTest() {
        std::filesystem::create_directories(root.file("/var/run"));
        std::filesystem::create_directories(root.file("/usr/bin"));
    }

    // The daemons' programs, whose presence picks the flavour.
    void installMorid() { root.write("/usr/bin/morid", ""); }
    void installTrelld() { root.write("/usr/bin/trelld", ""); }

    // The CAN flavour: this blade in `slot` of a chassis whose PICs answer
    // on the CAN daemon (8 slots until chassis().setSlots(4)).
    void canBlade(int slot = 4) {
        installMorid();
        chassis();
        can().setIds(1, {static_cast<uint8_t>((slot - 1) * 4 + 1), HalSim::SimChassisCan::kOwnPic, 15});
    }
    // The LOP flavour: this blade in `slot`, 0 for a system without slots.
    void lopBlade(int slot) {
        installTrelld();
        HalSim::SimLopAnswer answer;
        if (slot == 0) {
            answer.status = 1;
            answer.result = 1;
        } else {
            answer.payload = {static_cast<uint8_t>(slot - 1)};
        }
        lop().setAnswer(kSlotObject, kLocalLop, 0, answer);
    }

    // Started on first use.
    HalSim::SimCanDaemon& can() {
        if (!m_can) {
            m_can.reset(new HalSim::SimCanDaemon());
            EXPECT_TRUE(m_can->start());
        }
        return *m_can;
    }
    // This blade's PIC (CAN id 14, an 8-slot chassis until setSlots) and
    // the other PICs, on the CAN daemon.
    HalSim::SimChassisCan& chassis() {
        if (!m_chassis) {
            m_chassis.reset(new HalSim::SimChassisCan(can()));
        }
        return *m_chassis;
    }
    // The CAN daemon's record once it holds at least `n` datagrams (it
    // records a datagram after answering it, so possibly after the program
    // ended).
    std::vector<HalSim::SimCanDatagram> canGot(std::size_t n) {
        EXPECT_TRUE(eventually([&] { return can().received().size() >= n; }));
        return can().received();
    }
    HalSim::SimLopDaemon& lop() {
        if (!m_lop) {
            m_lop.reset(new HalSim::SimLopDaemon());
            EXPECT_TRUE(m_lop->start());
        }
        return *m_lop;
    }
    // The blades' power, reset and reset counters on the LOP daemon.
    HalSim::SimLopBlades& lopBlades() {
        if (!m_lopBlades) {
            m_lopBlades.reset(new HalSim::SimLopBlades(lop()));
        }
        return *m_lopBlades;
    }
    // The chassis manager, a program of its own (this process forks while
    // it serves), its open reply telling the system type `typeWord`; a
    // second call replaces it. Its output names each request it got:
    // "[manager] Host_GRusk <- kelvor: element 19, operation 38, ...".
    BackgroundProgram& manager(uint32_t typeWord) {
        m_manager.reset();
        std::vector<std::string> components = {"Host_GRusk", "SCCP_Tervox", "Host_Blade", "Annun_Panel"};
        root.write("/etc/hal.names.directory",
                   HalSim::SimChassisManager::directoryText(m_sockets.path(), components));
        char type[16];
        std::snprintf(type, sizeof type, "0x%08x", typeWord);
        m_manager.reset(new BackgroundProgram(
            HAL_SIM_MANAGER_BIN,
            {"hal_sim_chassis_manager", root.file("/etc/hal.names.directory"), std::string("type=") + type}));
        EXPECT_TRUE(m_manager->waitFor("simulated chassis manager ready")) << m_manager->output();
        return *m_manager;
    }

    // The built program with `args` after its name.
    ProgramResult kelvor(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
        std::vector<std::string> argv = {"kelvor"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(KELVOR_BIN, argv, options).replace(root.path(), "$ROOT");
    }
    // The entry with `args` after the program's name and the script's
    // firmware manager, in a forked child; `fastClock` for silent peers.
    ProgramResult entry(const std::vector<std::string>& args, bool fastClock = false) {
        HalTools::FwmCalls table = fwm.table();
        return runMain([table](int argc, char** argv) { return Kelvor::run(argc, argv, table); }, args,
                       fastClock);
    }
    // Any entry called as main is, with `args` after the program's name.
    ProgramResult runMain(const std::function<int(int, char**)>& main, const std::vector<std::string>& args,
                          bool fastClock = false) {
        std::vector<std::string> argv = {"kelvor"};
        argv.insert(argv.end(), args.begin(), args.end());
        settlePeers();
        RunOptions options;
        options.fastClock = fastClock;
        return runMainInChild(main, argv, options).replace(root.path(), "$ROOT");
    }
    // Any function of the program, in a forked child, with `input` on
    // standard input; its result is the exit status, and so is the status
    // of a run it ends (ProgramExit).
    ProgramResult runFunction(const std::function<int()>& f, bool fastClock = false,
                              const std::string& input = std::string()) {
        settlePeers();
        RunOptions options;
        options.fastClock = fastClock;
        options.input = input;
        auto asRun = [&f] {
            try {
                return f();
            } catch (const Kelvor::ProgramExit& e) {
                return e.status;
            }
        };
        return runInChild(asRun, options).replace(root.path(), "$ROOT");
    }
    // The entry with `args` on a real terminal (PtyRun), on a clock the
    // test drives.
    std::unique_ptr<PtyRun> onPty(const std::vector<std::string>& args) {
        std::vector<std::string> words = {"kelvor"};
        words.insert(words.end(), args.begin(), args.end());
        HalTools::FwmCalls table = fwm.table();
        settlePeers();
        RunOptions options;
        options.drivenClock = true;
        return std::unique_ptr<PtyRun>(new PtyRun(
            [table, words]() mutable {
                std::vector<char*> argv;
                for (std::string& w : words) {
                    argv.push_back(&w[0]);
                }
                argv.push_back(nullptr);
                return Kelvor::run(static_cast<int>(words.size()), argv.data(), table);
            },
            options));
    }
    // The simulated daemons' threads wait with nothing to do, as a fork
    // needs them.
    void settlePeers() {
        if (m_can) {
            EXPECT_TRUE(m_can->waitIdle());
        }
        if (m_lop) {
            EXPECT_TRUE(m_lop->waitIdle());
        }
    }

    void TearDown() override {
        m_manager.reset();
        m_chassis.reset();
        m_can.reset();
        m_lopBlades.reset();
        m_lop.reset();
    }

    FixtureRoot root;
    FwmScript fwm;

private:
    // Socket folder of the chassis manager's components, apart from the
    // root so that its paths stay short.
    TempDir m_sockets;
    std::unique_ptr<HalSim::SimCanDaemon> m_can;
    std::unique_ptr<HalSim::SimChassisCan> m_chassis;
    std::unique_ptr<HalSim::SimLopDaemon> m_lop;
    std::unique_ptr<HalSim::SimLopBlades> m_lopBlades;
    std::unique_ptr<BackgroundProgram> m_manager;
};

}  // namespace HalTest

#endif
