// quillet's command line against what the box holds: every argument is
// checked before the port or the window is opened, a refusal says on
// standard error what was refused and exits non-zero, and a missing port or
// device is named. Run on the simulated port (TRQ1) and a sparse "/dev/mem"
// (TRQ24).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "QuilletKit.h"
#include "TestFiles.h"

namespace {

using QuilletTest::Outcome;

// What the box holds.
enum Box {
    kTrq1,               // the port, its node and the southbridge
    kTrq1NoPort,         // no "/dev/parport0"
    kTrq1NoPrivilege,    // the I/O ports refused (not root)
    kTrq1NoSouthbridge,  // no southbridge to switch the port to the TRQ
    kTrq24,              // the PCI FPGA and its window
    kTrq24NoDevice,      // a TRQ24 platform without the device
};

class QuilletCommandLineTest : public QuilletTest::Trq24Fixture {
protected:
    // Shapes the box for one run, runs quillet, then restores every piece, so rows can follow in
    // any order.
    Outcome runOn(Box box, std::vector<std::string> const& args) {
        // Relies on the enum's order: every value before kTrq24 is a TRQ1 box.
        bool const trq1 = box < kTrq24;
        // The platform line tells quillet which FPGA the box carries: one value for the TRQ1 boxes
        // and another for the TRQ24 ones.
        root.write("/PLATFORM", trq1 ? "platform=K586\n" : "platform=Q916\n");
        // Each variant takes away exactly one piece of the full box.
        if (box == kTrq1NoPort) {
            ::unlink(root.file("/dev/parport0").c_str());
        } else if (box == kTrq1NoPrivilege) {
            hw.sim().ports().refuseIopl(EPERM);
        } else if (box == kTrq1NoSouthbridge) {
            port.pci().removeFunction(0, 7, 3);
        } else if (box == kTrq24NoDevice) {
            fwm.pciDevs.clear();
        }
        // The outcome carries the exit status, standard output and error, and the frames and
        // events seen by the simulated hardware.
        Outcome r = run(args);
        // All pieces are put back whether or not this run removed them: the port node, I/O
        // privilege, the southbridge and the TRQ24 device with its window size.
        root.write("/dev/parport0", "");
        hw.sim().ports().refuseIopl(0);
        port.addSouthbridge(0, 7, QuilletTest::kSbBase);
        fwm.pciDevs[kTrq24Device] = trq24Device(QuilletTest::kBarSize);
        // On TRQ24 boxes quillet first prints the line saying where it found the device. It is cut
        // only when it starts the output, so rows state just what follows it.
        if (!trq1 && r.out.rfind(kFound, 0) == 0) {
            r.out = r.out.substr(kFound.size());
        }
        return r;
    }

    // Whether the FPGA's window holds only zeros, as the fixture made it.
    bool windowUntouched() {
        // The buffer spans the whole window, from kBar for kBarSize bytes.
        std::vector<char> bytes(QuilletTest::kBarSize);
        int fd = ::open(root.file("/dev/mem").c_str(), O_RDONLY);
        // If open failed, pread on -1 returns -1 and the window counts as touched.
        ssize_t const n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(QuilletTest::kBar));
        ::close(fd);
        // A short read counts as touched, as does any nonzero byte.
        return n == static_cast<ssize_t>(bytes.size()) &&
               std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; });
    }

    // The line stripped from TRQ24 output, including its newline.
    std::string const kFound = "found TRQ24 pci dev at 0:7.0\n";
};

TEST_F(QuilletCommandLineTest, EachArgumentListAgainstWhatTheBoxHolds) {
    // The expected usage text lives in a golden file beside this source.
    std::string const usage = HalTest::readFile(HalTest::goldenPath(__FILE__, "quillet_usage.txt"));
    // The register names, in the order quillet lists them when it refuses one.
    std::string const regs = "hgx, pmatch, pctl, pcnt, poverflow, irq_mask, mac, version";
    // The one line given for every malformed write form.
    std::string const writeForms =
        "quillet: write: give -h, -j OFFSET VALUE or -j dest IDX MODULE PORT [NUM]";
    // Status 1 is an argument refusal and 255 a missing port, device or privilege. Status 0 is
    // accepted, and only then is err empty.
    struct Row {
        std::vector<std::string> args;
        Box box;
        int status;
        std::string err;  // the line on standard error, without its end
        // Standard output (after the TRQ24's "found" line); unchecked where
        // absent.
        std::optional<std::string> out;
    };
    // Worked limits from the rows: c2h offsets run 0 to 1023, so from offset 1000 at most 1024 -
    // 1000 = 24 entries are read. Dest at offset 60 allows 4 (64 entries, as the write index 0 to
    // 63 shows), and at 62 allows 2. A hash read at offset 131071 allows 1. TRQ24 register offsets
    // are multiples of 4 up to 0xffffc, so 0x102 and 0x100000 are refused. Without a device the
    // bound widens to 0xfffffffc.
    std::vector<Row> const rows = {
        // Words that are not commands, registers or tables.
        {{"bogus"}, kTrq1, 1, "quillet: 'bogus' is not a command", "Unknown command\n" + usage},
        {{"read"},
         kTrq1,
         1,
         "quillet: read: name a register, or a table, an offset and a length",
         "Invalid read arguments\n"},
        {{"read", "c2h", "0"},
         kTrq1,
         1,
         "quillet: read: name a register, or a table, an offset and a length",
         "Invalid read arguments\n"},
        {{"read", "vresion"},
         kTrq1,
         1,
         "quillet: read: 'vresion' is not a register (" + regs + ")",
         "Invalid read arguments\n"},
        {{"read", "hgx"},
         kTrq1,
         1,
         "quillet: read: hgx is not a register of the parallel-port FPGA (TRQ1)",
         "hg transform register not supported on TRQ1.\n"},
        {{"read", "nosuch", "0", "1"},
         kTrq1,
         1,
         "quillet: read: 'nosuch' is not a table (c2h, hash, dest, lkup)",
         "Invalid read table arguments\n"},
        {{"dump"},
         kTrq1,
         1,
         "quillet: dump: name a table (c2h, hash, dest, lkup)",
         "Invalid dump arguments\n"},
        // No table is dumped when one of the names is wrong.
        {{"dump", "c2h", "foo", "dest"},
         kTrq1,
         1,
         "quillet: dump: 'foo' is not a table (c2h, hash, dest, lkup)",
         "Invalid dump table arguments\n"},
        {{"write", "-j", "0x10", "1"},
         kTrq1,
         1,
         "quillet: write: the parallel-port FPGA (TRQ1) is not written by quillet",
         ""},
        // Hash columns.
        {{"hashcol", "abc"}, kTrq1, 1, "quillet: hashcol: 'abc' is not a column from 0 to 63", ""},
        {{"hashcol", "2x"}, kTrq1, 1, "quillet: hashcol: '2x' is not a column from 0 to 63", ""},
        {{"hashcol"},
         kTrq1,
         1,
         "quillet: hashcol: name a column from 0 to 63",
         "missing hash column number\n"},
        {{"hashcol", "64"},
         kTrq1,
         1,
         "quillet: hashcol: '64' is not a column from 0 to 63",
         "invalid hash column 64\n"},
        {{"hashcol", "-1"},
         kTrq1,
         1,
         "quillet: hashcol: '-1' is not a column from 0 to 63",
         "invalid hash column -1\n"},
        {{"hashcols", "1"},
         kTrq1,
         1,
         "quillet: hashcols: name two columns from 0 to 63",
         "missing hash column range\n"},
        {{"hashcols", "70", "80"},
         kTrq1,
         1,
         "quillet: hashcols: '70' is not a column from 0 to 63",
         "invalid hash column 70\n"},
        {{"hashcols", "0", "x"}, kTrq1, 1, "quillet: hashcols: 'x' is not a column from 0 to 63", ""},
        // Table offsets and lengths inside their tables: a range of whole
        // numbers outside one keeps the lines a read of it prints.
        {{"read", "c2h", "1000", "30"},
         kTrq1,
         1,
         "quillet: read c2h: '30' is not a length from 1 to 24",
         "trq_c2h_read:722:  out of bounds\nC2H table read error, error code:-1\n"},
        {{"read", "c2h", "-1", "2"},
         kTrq1,
         1,
         "quillet: read c2h: '-1' is not an offset from 0 to 1023",
         "trq_c2h_read:722:  out of bounds\nC2H table read error, error code:-1\n"},
        {{"read", "c2h", "0x10", "2"},
         kTrq1,
         1,
         "quillet: read c2h: '0x10' is not an offset from 0 to 1023",
         ""},
        {{"read", "c2h", "0", "2x"}, kTrq1, 1, "quillet: read c2h: '2x' is not a length from 1 to 1024", ""},
        {{"read", "dest", "60", "5"},
         kTrq1,
         1,
         "quillet: read dest: '5' is not a length from 1 to 4",
         "trq_dest_read:823:  out of bounds\nDest table read error, error code:-1\n"},
        {{"read", "lkup", "8000", "193"},
         kTrq1,
         1,
         "quillet: read lkup: '193' is not a length from 1 to 192",
         "trq_egxform_read:855:  out of bounds\nEgress Lookup table read error, code:-1\n"},
        {{"read", "hash", "131071", "2"},
         kTrq1,
         1,
         "quillet: read hash: '2' is not a length from 1 to 1",
         "trq_hash_args_check:434:  out of bounds\nHash table read error, error code:-1\n"},
        {{"read", "hash", "0", "1016"},
         kTrq1,
         1,
         "quillet: read hash: '1016' is not a length from 1 to 1015",
         "trq_hash_args_check:429:  out of bounds\nHash table read error, error code:-1\n"},
        // Words past those a command takes.
        {{"stats", "extra"}, kTrq1, 1, "quillet: stats: 'extra' is not an argument (quillet stats)", ""},
        {{"stats", "extra"},
         kTrq1NoPort,
         1,
         "quillet: stats: 'extra' is not an argument (quillet stats)",
         ""},
        {{"footer", "on"}, kTrq1, 1, "quillet: footer: 'on' is not an argument (quillet footer)", ""},
        {{"test", "1", "2", "3"}, kTrq1, 1, "quillet: test: '1' is not a table (c2h, hash, dest, lkup)", ""},
        {{"test", "dest", "2"}, kTrq1, 1, "quillet: test: '2' is not an argument (quillet test [TBL])", ""},
        {{"hashcol", "3", "4"},
         kTrq1,
         1,
         "quillet: hashcol: '4' is not an argument (quillet hashcol COL)",
         ""},
        {{"hashcols", "1", "2", "3"},
         kTrq1,
         1,
         "quillet: hashcols: '3' is not an argument (quillet hashcols COLX COLY)",
         ""},
        {{"-h", "extra"}, kTrq1, 1, "quillet: 'extra' is not an argument (quillet -h)", usage},
        // Claim.
        {{"claim"},
         kTrq1,
         1,
         "quillet: claim: give the seconds to hold the port for",
         "usage: claim X   (where X is delay in seconds)\nexiting\n"},
        {{"claim", "5s"},
         kTrq1,
         1,
         "quillet: claim: '5s' is not a number of seconds from 0 to 2147483647",
         ""},
        // A box without its port: argument errors first, then the port.
        {{"read", "version"},
         kTrq1NoPort,
         255,
         "quillet: no parallel port: /dev/parport0: No such file or directory",
         ""},
        {{"hashcol", "abc"}, kTrq1NoPort, 1, "quillet: hashcol: 'abc' is not a column from 0 to 63", ""},
        {{"stats"},
         kTrq1NoPrivilege,
         255,
         "quillet: the I/O ports of the parallel port's southbridge are refused (Operation not permitted); "
         "quillet needs root",
         ""},
        {{"footer"},
         kTrq1NoSouthbridge,
         255,
         "quillet: no southbridge (PCI 1022:746b) switches the parallel port to the FPGA on this box",
         ""},
        // TRQ24: register offsets inside the window, written values, the
        // destination entry's limits.
        {{"read", "vresion"},
         kTrq24,
         1,
         "quillet: read: 'vresion' is not a register (" + regs + ") or a register offset",
         ""},
        {{"read", "0x102"},
         kTrq24,
         1,
         "quillet: read: '0x102' is not a register offset: a multiple of 4 from 0 to 0xffffc",
         ""},
        {{"read", "0x100000"},
         kTrq24,
         1,
         "quillet: read: '0x100000' is not a register offset: a multiple of 4 from 0 to 0xffffc",
         ""},
        {{"read", "-4"},
         kTrq24,
         1,
         "quillet: read: '-4' is not a register offset: a multiple of 4 from 0 to 0xffffc",
         ""},
        {{"read", "99999999999999999999"},
         kTrq24,
         1,
         "quillet: read: '99999999999999999999' is not a register (" + regs + ") or a register offset",
         ""},
        {{"read", "c2h", "1000", "25"},
         kTrq24,
         1,
         "quillet: read c2h: '25' is not a length from 1 to 24",
         "c2h table out of bound for offset 1000, num 25.\n"},
        {{"read", "dest", "62", "3"},
         kTrq24,
         1,
         "quillet: read dest: '3' is not a length from 1 to 2",
         "dest table out of bound for offset 62, num 3.\n"},
        {{"read", "lkup", "8192", "1"},
         kTrq24,
         1,
         "quillet: read lkup: '8192' is not an offset from 0 to 8191",
         "egxform lkup table out of bound for offset 8192, num 1.\n"},
        {{"read", "hash", "131071", "2"},
         kTrq24,
         1,
         "quillet: read hash: '2' is not a length from 1 to 1",
         "trq_hash_args_check:434:  out of bounds\ntrq hash dump by offset arg check failed for offset "
         "131071.\n"},
        {{"stats", "extra"}, kTrq24, 1, "quillet: stats: 'extra' is not an argument (quillet stats)", ""},
        {{"write", "-h", "extra"},
         kTrq24,
         1,
         "quillet: write: 'extra' is not an argument (quillet write -h)",
         ""},
        {{"hashcol", "64"},
         kTrq24,
         1,
         "quillet: hashcol: '64' is not a column from 0 to 63",
         "invalid hash column 64\n"},
        {{"write", "-j", "0x21", "7"},
         kTrq24,
         1,
         "quillet: write: '0x21' is not a register offset: a multiple of 4 from 0 to 0xffffc",
         ""},
        {{"write", "-j", "0x20", "0x100000000"},
         kTrq24,
         1,
         "quillet: write: '0x100000000' is not a register value from 0 to 0xffffffff",
         ""},
        {{"write", "-j", "0x20", "-1"},
         kTrq24,
         1,
         "quillet: write: '-1' is not a register value from 0 to 0xffffffff",
         ""},
        {{"write", "-j", "dest", "64", "3", "1"},
         kTrq24,
         1,
         "quillet: write dest: '64' is not an index from 0 to 63",
         ""},
        {{"write", "-j", "dest", "30", "16", "1"},
         kTrq24,
         1,
         "quillet: write dest: '16' is not a module from 0 to 15",
         ""},
        {{"write", "-j", "dest", "30", "3", "4"},
         kTrq24,
         1,
         "quillet: write dest: '4' is not a port from 0 to 3",
         ""},
        {{"write", "-j", "dest", "60", "3", "1", "5"},
         kTrq24,
         1,
         "quillet: write dest: '5' is not a number of entries from 0 to 4",
         ""},
        {{"write", "-j", "dest", "1", "2"}, kTrq24, 1, writeForms, ""},
        {{"write", "-j", "dest", "8"}, kTrq24, 1, writeForms, ""},
        {{"write"}, kTrq24, 1, writeForms, ""},
        {{"write", "-j"}, kTrq24, 1, writeForms, ""},
        {{"claim", "5"},
         kTrq24,
         1,
         "quillet: claim: only the parallel-port FPGA (TRQ1) has it; this box has the PCI one (TRQ24)",
         "Unknown command\n" + usage},
        // A TRQ24 box without the device: the word's form is still checked.
        {{"read", "version"},
         kTrq24NoDevice,
         255,
         "quillet: no TRQ24 FPGA (PCI b7b7:0010) on this box",
         "Unable to map TRQ PCI base.\n"},
        // A well-formed offset goes on to name the missing device: without a
        // window every 32-bit register address is allowed, on every target.
        {{"read", "0xfffffffc"},
         kTrq24NoDevice,
         255,
         "quillet: no TRQ24 FPGA (PCI b7b7:0010) on this box",
         "Unable to map TRQ PCI base.\n"},
        {{"read", "0x102"},
         kTrq24NoDevice,
         1,
         "quillet: read: '0x102' is not a register offset: a multiple of 4 from 0 to 0xfffffffc",
         ""},
        // What is accepted.
        {{"read", "version"}, kTrq1, 0, "", "version: 0\n"},
        {{"test", "dest"}, kTrq1, 0, "", ""},
        {{"read", "c2h", "1000", "24"}, kTrq1, 0, "", std::nullopt},
        {{"read", "0xffffc"}, kTrq24, 0, "", "Register:0x000ffffc: Value:0x00000000\n"},
        {{"write", "-j", "dest", "30", "3", "1", "0"}, kTrq24, 0, "", ""},
    };
    // The trace names the command line and the box's enum number, so a failure shows which row
    // broke.
    for (Row const& row : rows) {
        std::string name;
        for (std::string const& a : row.args) {
            name += " " + a;
        }
        SCOPED_TRACE("quillet" + name + " on box " + std::to_string(row.box));
        // Each row gets a freshly shaped box, restored afterwards.
        Outcome const r = runOn(row.box, row.args);
        EXPECT_EQ(r.status, row.status);
        // Rows give the error without its end; a newline is added unless no error is expected.
        EXPECT_EQ(r.err, row.err.empty() ? "" : row.err + "\n");
        // Rows without out leave standard output unchecked, as for the c2h read whose table dump
        // is long.
        if (row.out) {
            EXPECT_EQ(r.out, *row.out);
        }
        // Accepted rows may touch the hardware, so the no-effect checks below apply to refusals
        // only.
        if (row.status == 0) {
            continue;
        }
        // Nothing went to the FPGA; a refused argument opened nothing.
        EXPECT_TRUE(r.frames.empty());
        // No simulated-hardware event starting with "write" was seen.
        EXPECT_TRUE(std::none_of(r.events.begin(), r.events.end(),
                                 [](std::string const& e) { return e.rfind("write", 0) == 0; }));
        // The sparse window still holds only the fixture's zeros.
        EXPECT_TRUE(windowUntouched());
        // Only argument refusals must leave no event at all. Refusals for a missing port, device
        // or privilege may record events and are not held to this.
        if (row.status == 1) {
            EXPECT_TRUE(r.events.empty());
        }
    }
}

}  // namespace
