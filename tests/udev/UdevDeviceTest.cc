/*
 * Tests the udev device record, which runs udevinfo through the recording command runner. It
 * parses the tool's "N:", "P:", "S:" and "E:" lines into a node name, a sysfs path, a symlink list
 * and a variable table. A failed run clears every field. Looking up an absent variable adds it
 * with an empty value. A path with characters outside a plain device or sysfs name is refused
 * before any command runs.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/CommandRunner.h"
#include "dev/udev/UdevDevice.h"

namespace {

typedef std::map<std::string, std::string> Vars;
typedef std::vector<std::string> Lines;

// A stick's record as the tool prints it, with lines the reader must skip:
// a variable without "=", a line of three characters, an unknown type, an
// empty line, and a second path line that replaces the first.
char const kStick[] =
    "N: sdb1\n"
    "P: /block/sdb/sdb0\n"
    "S: disk/by-id/usb-X\n"
    "E: ID_BUS=usb\n"
    "E: NOVALUE\n"
    "E: \n"
    "Q: other\n"
    "\n"
    "P: /block/sdb/sdb1\n"
    "E: ID_FS_LABEL=a=b\n"
    "S: disk/by-label/CFG";

class UdevDeviceTest : public ::testing::Test {
protected:
    Hal::Cmd::ScopedRecordingRunner cmd;
    Hal::UdevDevice dev;

    // The outputs are pre-filled so that a getter which appends instead of replacing leaves stale
    // entries and fails the check.
    void expectEmpty() {
        EXPECT_EQ("", dev.getDevNodeName());
        EXPECT_EQ("", dev.getSysFsPath());
        Lines links{"stale"};
        dev.getSymLinkList(links);
        EXPECT_TRUE(links.empty());
        Vars vars{{"stale", "x"}};
        dev.getEnvVarTable(vars);
        EXPECT_TRUE(vars.empty());
    }
};

TEST_F(UdevDeviceTest, ReadsTheToolsRecord) {
    // In kStick the later "P:" line wins, "S:" lines collect in order, and "ID_FS_LABEL=a=b"
    // splits at the first "=" only.
    cmd.rec().setResult(0, kStick);
    ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdb1"));
    // A device node path is passed with -n; a sysfs path is passed with -p, as shown further down.
    EXPECT_EQ(Lines{"/usr/bin/udevinfo -q all -n /dev/sdb1"}, cmd.rec().commands());
    EXPECT_EQ("sdb1", dev.getDevNodeName());
    EXPECT_EQ("/block/sdb/sdb1", dev.getSysFsPath());
    Lines links;
    dev.getSymLinkList(links);
    EXPECT_EQ((Lines{"disk/by-id/usb-X", "disk/by-label/CFG"}), links);
    Vars vars;
    dev.getEnvVarTable(vars);
    EXPECT_EQ((Vars{{"ID_BUS", "usb"}, {"ID_FS_LABEL", "a=b"}}), vars);
    EXPECT_EQ("usb", dev.getEnvVar("ID_BUS"));
}

TEST_F(UdevDeviceTest, FailedRunLeavesAnEmptyRecord) {
    cmd.rec().setResult(0, kStick);
    ASSERT_TRUE(dev.initializeFromSysFsPath("/block/sdb/sdb1"));
    // A positive and a negative status both count as failure, though the output is the same record
    // that succeeded just before.
    for (int status : {1, -1}) {
        cmd.rec().setResult(status, kStick);
        EXPECT_FALSE(dev.initializeFromSysFsPath("/block/sdb/sdb1")) << status;
        expectEmpty();
    }
}

TEST_F(UdevDeviceTest, AbsentVariableIsEnteredEmpty) {
    cmd.rec().setResult(0, "E: ID_BUS=usb\n");
    ASSERT_TRUE(dev.initializeFromDevPath("/dev/sdb1"));
    // The lookup itself inserts ABSENT with an empty value, as the table below shows.
    EXPECT_EQ("", dev.getEnvVar("ABSENT"));
    Vars vars;
    dev.getEnvVarTable(vars);
    EXPECT_EQ((Vars{{"ABSENT", ""}, {"ID_BUS", "usb"}}), vars);
}

// Device and sysfs names reach the shell as they are; anything else runs
// nothing.
TEST_F(UdevDeviceTest, OnlyPlainNamesReachTheTool) {
    cmd.rec().setResult(0, kStick);
    // Colons, dots, "!", "+", "_" and "-" are all accepted, so this long sysfs path reaches the
    // command unchanged.
    ASSERT_TRUE(dev.initializeFromSysFsPath(
        "/devices/pci0000:00/0000:00:1d.7/usb1/1-1/6:0:0:0/block/cciss!c0d0+x_y-z"));
    EXPECT_EQ(Lines{"/usr/bin/udevinfo -q all -p "
                    "/devices/pci0000:00/0000:00:1d.7/usb1/1-1/6:0:0:0/block/cciss!c0d0+x_y-z"},
              cmd.rec().commands());
    cmd.rec().clear();

    // Each entry holds a shell metacharacter, a space, a newline, a quote or a glob, or is empty;
    // each must fail for both kinds of path and leave the record empty.
    char const* const bad[] = {
        "/dev/sdb1; reboot", "/block/$(reboot)", "/dev/sdb1 -p /", "/dev/`id`", "/dev/a|b", "/dev/a&b",
        "/dev/a>b",          "/dev/'a'",         "/dev/a\nb",      "/dev/a\\b", "/dev/*",   "",
    };
    for (char const* path : bad) {
        EXPECT_FALSE(dev.initializeFromDevPath(path)) << path;
        expectEmpty();
        EXPECT_FALSE(dev.initializeFromSysFsPath(path)) << path;
    }
    // No command was recorded at all, so every refusal happens before the runner is reached.
    EXPECT_TRUE(cmd.rec().commands().empty());
}

}  // namespace
