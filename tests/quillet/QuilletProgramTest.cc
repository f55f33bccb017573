// The built quillet as its user runs it, on a fixture root: a TRQ24 box
// whose FPGA the firmware manager finds in the kernel's device list, its
// BAR 0 on a sparse "/dev/mem". Of a TRQ1 box only what ends before the
// port is used is asked (the usage, refused arguments, a box without the
// port's node): anything further would reach the real ports.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Every TRQ24 run prints this line first on standard output. It appears even when the command's
// arguments are then refused, so each case's expected output is this line followed by the case's
// own text.
std::string const kFoundLine = "found TRQ24 pci dev at 0:7.0\n";

// Runs the built binary as a separate program, not the entry in a forked child. Only its streams
// and exit status are seen, and BAR 0's words are read back afterwards from the sparse "/dev/mem".
class QuilletProgramTest : public QuilletTest::Trq24Fixture {
protected:
    QuilletProgramTest() {
        // The FPGA is placed at 0:7.0 with the IDs the firmware manager is keyed on, and BAR 0 at
        // kBar with kBarSize bytes, the same as the fixture's entry. The function on device 0x14
        // puts a non-matching entry in the list the lookup has to pass over.
        HalTest::PciFunction& fpga = pci.add(0, 7, 0, 0xB7B7, 0x0010, 0x0580);
        fpga.base[0] = QuilletTest::kBar;
        fpga.size[0] = QuilletTest::kBarSize;
        pci.add(0, 0x14, 0, 0x1022, 0x746B, 0x0680);
        // This comes after both add() calls, so the list that is written holds both functions.
        pci.write();
    }
    // Puts the program name first, as run() does for the in-process entry.
    HalTest::ProgramResult quillet(std::vector<std::string> args) {
        args.insert(args.begin(), "quillet");
        return HalTest::runProgram(QUILLET_BIN, args);
    }

    // Built on the fixture's root, so the device list sits in the same tree as "/PLATFORM" and
    // "/dev/mem".
    HalTest::PciFixture pci{root};
};

TEST_F(QuilletProgramTest, UsageOnEitherModel) {
    std::string const usage = HalTest::readFile(HalTest::goldenPath(__FILE__, "quillet_usage.txt"));
    // K586 gives a TRQ1 box and Q916 a TRQ24 box. Both models, with either flag, must print the
    // golden usage on standard output and nothing on standard error, and exit 0.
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
    // Sets the version word at byte offset 8. The case below expects its bytes shown most
    // significant first: 2.1.3.4.
    setWord(0x08, 0x02010304);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // A refused table read prints the out-of-bound line on standard output and the refusal on
    // standard error, then exits 1. With 1024 C2H words, offset 1000 leaves 1000 + 24 = 1024, so
    // the most is 24. The 64-slot destination table from 62 leaves 2.
    std::vector<Case> const cases = {
        {{"read", "version"}, "TRQ24 verson is 2.1.3.4", "", 0},
        {{"write", "-j", "dest", "10", "3", "1", "4"}, "", "", 0},
        {{"read", "c2h", "1000", "25"},
         "c2h table out of bound for offset 1000, num 25.\n",
         "quillet: read c2h: '25' is not a length from 1 to 24\n",
         1},
        {{"read", "dest", "62", "3"},
         "dest table out of bound for offset 62, num 3.\n",
         "quillet: read dest: '3' is not a length from 1 to 2\n",
         1},
        {{"stats", "extra"}, "", "quillet: stats: 'extra' is not an argument (quillet stats)\n", 1},
        {{"read", "0x100000"},
         "",
         "quillet: read: '0x100000' is not a register offset: a multiple of 4 from 0 to 0xffffc\n",
         1},
    };
    for (Case const& c : cases) {
        HalTest::ProgramResult const r = quillet(c.args);
        EXPECT_EQ(r.out, kFoundLine + c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.failure, "") << c.args[1];
    }
    // "dest 10 3 1 4" writes module 3, port 1 as 3<<5|1 = 0x61 into four slots from 10, that is
    // byte offsets 0x28..0x34. It does this in both cores' tables, at 0x3B000 and 0xBB000. The
    // neighbours at 0x24 and 0x38 must stay zero.
    for (uint32_t core : {0x3B000u, 0xBB000u}) {
        EXPECT_EQ(word(core + 0x24), 0u);
        for (uint32_t at = core + 0x28; at <= core + 0x34; at += 4) {
            EXPECT_EQ(word(at), 0x61u) << std::hex << at;
        }
        EXPECT_EQ(word(core + 0x38), 0u);
    }
}

TEST_F(QuilletProgramTest, WithoutTheDeviceNothingIsMapped) {
    // An empty /proc/bus/pci/devices leaves no FPGA to find. The tool then exits 255, with its map
    // failure on standard output and the PCI IDs it looked for on standard error.
    root.write("/proc/bus/pci/devices", "");
    HalTest::ProgramResult const r = quillet({"read", "version"});
    EXPECT_EQ(r.transcript(),
              "exit status 255\n--- standard output\nUnable to map TRQ PCI base.\n--- standard error\n"
              "quillet: no TRQ24 FPGA (PCI b7b7:0010) on this box\n");
}

// A TRQ1 box without the port's node: a wrong word is refused before the
// port is looked for, and a right one names the missing port.
TEST_F(QuilletProgramTest, OnABoxWithoutTheParallelPort) {
    root.write("/PLATFORM", "platform=K586\n");
    ::unlink(root.file("/dev/parport0").c_str());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The first four cases fail in the grammar and exit 1 without ever looking for the port. Only
    // a valid "read version" reaches the open of the missing node, which exits 255 and names the
    // errno text.
    std::vector<Case> const cases = {
        {{"bogus"}, 1, "quillet: 'bogus' is not a command\n"},
        {{"read"}, 1, "quillet: read: name a register, or a table, an offset and a length\n"},
        {{"read", "vresion"},
         1,
         "quillet: read: 'vresion' is not a register (hgx, pmatch, pctl, pcnt, poverflow, irq_mask, mac, "
         "version)\n"},
        {{"hashcol", "abc"}, 1, "quillet: hashcol: 'abc' is not a column from 0 to 63\n"},
        {{"read", "version"}, 255, "quillet: no parallel port: /dev/parport0: No such file or directory\n"},
    };
    for (Case const& c : cases) {
        HalTest::ProgramResult const r = quillet(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.failure, "") << c.args[0];
    }
}

}  // namespace
