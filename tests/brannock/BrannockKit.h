#ifndef HAL_TESTS_BRANNOCK_BRANNOCKKIT_H
#define HAL_TESTS_BRANNOCK_BRANNOCKKIT_H

// What a test of brannock stands on: a fixture root (HAL_ROOT), a recording
// firmware manager (FwmScript.h) and the ways to run the program
// (ProgramRun.h): its entry in a forked child with the script's table
// (`entry`) or with the real manager on the simulated backend (`onPort`),
// or the built binary with the real manager (`brannock`). The simulated
// backend holds the parallel port's southbridge (bus 0, device 7) and its
// two loader PICs, the mezzanine one in front of a QBRX and the TRQ, the
// main one in front of a QBRX; the fixture root holds the port's node,
// which a test may take away. The project clock is a fake one, so the
// manager's waits cost nothing.
//
// The test target defines BRANNOCK_BIN, the path of the built program.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "FwmScript.h"
#include "ProgramRun.h"
#include "SimFpgaFlash.h"
#include "SimLoaderPic.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "tools/brannock/Brannock.h"
#include "tools/common/FwmCalls.h"

#ifndef BRANNOCK_BIN
#error "the test target defines BRANNOCK_BIN, the path of the built brannock"
#endif

namespace HalTest {

class BrannockKit : public ::testing::Test {
protected:
    // The entry with `args` after the program's name; the script's record
    // holds this run's calls only.
    ProgramResult entry(const std::vector<std::string>& args) {
        fwm.clear();
        HalTools::FwmCalls const table = fwm.table();
        return runMainInChild(
            [&table](int argc, char** argv) { return Brannock::brannock_main(argc, argv, table); },
            withName(args));
    }
    // The built program with `args` after its name.
    ProgramResult brannock(const std::vector<std::string>& args) {
        return runProgram(BRANNOCK_BIN, withName(args)).replace(root.path(), "$ROOT");
    }

    // What the simulated port saw in the child of onPort(): its events
    // ("open", "PPCLAIM" ...) and the bytes written to it.
    struct PortSeen {
        std::vector<std::string> events;
        size_t bytesWritten = 0;
    };
    // The entry with the firmware manager it carries, in a forked child on
    // the simulated backend; `seen` takes what the port saw there. With
    // `movingClock` the child's clock is moved on meanwhile, for the waits
    // of the serial line, which do not move it themselves.
    ProgramResult onPort(const std::vector<std::string>& args, PortSeen& seen, bool movingClock = false) {
        ChildRecord record;
        Hal::Hw::SimParport* const sim = &port;
        Hal::Time::ScopedFakeSource& childClock = clock;
        ProgramResult const r = runMainInChild(
            [&record, sim, &childClock, movingClock](int argc, char** argv) {
                auto const run = [&] {
                    return Brannock::brannock_main(argc, argv, HalTools::FwmCalls::real());
                };
                int const status = movingClock ? runMovingClock(childClock, run) : run();
                for (std::string const& e : sim->events()) {
                    record.add("event " + e);
                }
                size_t bytes = 0;
                for (auto const& w : sim->writes()) {
                    bytes += w.second.size();
                }
                record.add("written " + std::to_string(bytes));
                return status;
            },
            withName(args));
        seen = PortSeen();
        for (std::string const& line : record.lines()) {
            if (line.rfind("event ", 0) == 0) {
                seen.events.push_back(line.substr(6));
            } else if (line.rfind("written ", 0) == 0) {
                seen.bytesWritten = std::stoul(line.substr(8));
            }
        }
        return r;
    }

    FixtureRoot root;
    FwmScript fwm;
    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimParport& port = hw.sim().parport();
    HalSim::SimFpgaFlash mezzQbrx{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimFpgaFlash mainQbrx{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimFpgaFlash trq{HalSim::SimFpgaFlash::kTrq};
    std::shared_ptr<HalSim::SimLoaderPic> mezzPic = std::make_shared<HalSim::SimLoaderPic>();
    std::shared_ptr<HalSim::SimLoaderPic> mainPic = std::make_shared<HalSim::SimLoaderPic>();

    BrannockKit() {
        root.write("/dev/parport0", "");
        port.addSouthbridge(0, 7, 0x1100);
        mezzPic->attach(HalSim::SimFpgaFlash::kQbrx, mezzQbrx);
        mezzPic->attach(HalSim::SimFpgaFlash::kTrq, trq);
        mainPic->attach(HalSim::SimFpgaFlash::kQbrx, mainQbrx);
        port.attachPic(Hal::Hw::SimParport::kPic, mezzPic);
        port.attachPic(Hal::Hw::SimParport::kMainPic, mainPic);
    }

private:
    static std::vector<std::string> withName(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"brannock"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

}  // namespace HalTest

#endif
