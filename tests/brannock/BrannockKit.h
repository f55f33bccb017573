#ifndef HAL_TESTS_BRANNOCK_BRANNOCKKIT_H
#define HAL_TESTS_BRANNOCK_BRANNOCKKIT_H

// What a test of brannock stands on: a fixture root (HAL_ROOT), a recording
// firmware manager (FwmScript.h) and the two ways to run the program
// (ProgramRun.h): its entry in a forked child with the script's table
// (`entry`), or the built binary with the real manager (`brannock`).
//
// The test target defines BRANNOCK_BIN, the path of the built program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FwmScript.h"
#include "ProgramRun.h"
#include "TestFiles.h"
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

    FixtureRoot root;
    FwmScript fwm;

private:
    static std::vector<std::string> withName(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"brannock"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

}  // namespace HalTest

#endif
