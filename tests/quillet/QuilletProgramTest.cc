// The built quillet as its user runs it, on a fixture root: a TRQ24 box
// whose FPGA the firmware manager finds in the kernel's device list, its
// BAR 0 on a sparse "/dev/mem". Of a TRQ1 box only the usage is asked: its
// commands would reach the real ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "PciFixture.h"
#include "ProgramRun.h"
#include "QuilletKit.h"
#include "TestFiles.h"

#ifndef QUILLET_BIN
#error "the test target defines QUILLET_BIN, the path of the built quillet"
#endif

namespace {

std::string const kFoundLine = "found TRQ24 pci dev at 0:7.0\n";

class QuilletProgramTest : public QuilletTest::Trq24Fixture {
protected:
    QuilletProgramTest() {
        HalTest::PciFunction& fpga = pci.add(0, 7, 0, 0xB7B7, 0x0010, 0x0580);
        fpga.base[0] = QuilletTest::kBar;
        fpga.size[0] = QuilletTest::kBarSize;
        pci.add(0, 0x14, 0, 0x1022, 0x746B, 0x0680);
        pci.write();
    }
    HalTest::ProgramResult quillet(std::vector<std::string> args) {
        args.insert(args.begin(), "quillet");
        return HalTest::runProgram(QUILLET_BIN, args);
    }

    HalTest::PciFixture pci{root};
};

TEST_F(QuilletProgramTest, UsageOnEitherModel) {
    std::string const usage = HalTest::readFile(HalTest::goldenPath(__FILE__, "quillet_usage.txt"));
    for (bool trq24 : {false, true}) {
        if (!trq24) {
            root.write("/PLATFORM", "platform=K586\n");
        } else {
            root.write("/PLATFORM", "platform=Q916\n");
        }
        for (char const* flag : {"-h", "-H"}) {
            HalTest::ProgramResult const r = quillet({flag});
            EXPECT_EQ(r.transcript(), "exit status 0\n--- standard output\n" + usage + "--- standard error\n")
                << flag;
        }
    }
}

TEST_F(QuilletProgramTest, Trq24CommandsOnTheMappedWindow) {
    setWord(0x08, 0x02010304);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    std::vector<Case> const cases = {
        {{"read", "version"}, "TRQ24 verson is 2.1.3.4", 0},
        {{"write", "-j", "dest", "10", "3", "1", "4"}, "", 0},
        {{"read", "c2h", "1000", "25"}, "c2h table out of bound for offset 1000, num 25.\n", 0},
        {{"read", "0x100000"}, "invalid register offset 0x100000\n", 1},
    };
    for (Case const& c : cases) {
        HalTest::ProgramResult const r = quillet(c.args);
        EXPECT_EQ(r.out, kFoundLine + c.out) << c.args[1];
        EXPECT_EQ(r.err, "") << c.args[1];
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.failure, "") << c.args[1];
    }
    for (uint32_t core : {0x3B000u, 0xBB000u}) {
        EXPECT_EQ(word(core + 0x24), 0u);
        for (uint32_t at = core + 0x28; at <= core + 0x34; at += 4) {
            EXPECT_EQ(word(at), 0x61u) << std::hex << at;
        }
        EXPECT_EQ(word(core + 0x38), 0u);
    }
}

TEST_F(QuilletProgramTest, WithoutTheDeviceNothingIsMapped) {
    root.write("/proc/bus/pci/devices", "");
    HalTest::ProgramResult const r = quillet({"read", "version"});
    EXPECT_EQ(r.transcript(),
              "exit status 255\n--- standard output\nUnable to map TRQ PCI base.\n--- standard error\n");
}

}  // namespace
