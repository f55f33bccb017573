#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "core/NullStoreSvc.h"
#include "dev/udev/UdevDevice.h"
#include "dev/udev/Uevent.h"
#include "dev/udev/UeventMonitor.h"
#include "svc/store/DiskInitialConfigSvc.h"

namespace {

typedef std::vector<std::string> Lines;

const char kQuery[] = "/usr/bin/udevinfo -q all ";
const char kChecking[] = "DiskInitialConfigSvc: Checking for initial configuration from ";

// The udev query tool: a record for each device it knows, a failure for
// any other.
class UdevTool : public Hal::Cmd::Runner {
public:
    int system(const std::string& cmd) override {
        std::string out;
        return fork(cmd, out);
    }
    // The command is recorded before the lookup, so queries for unknown devices appear in commands
    // too; an unknown command returns 1 and leaves output as it was.
    int fork(const std::string& cmd, std::string& output) override {
        commands.push_back(cmd);
        auto it = records.find(cmd);
        if (it == records.end()) {
            return 1;
        }
        output = it->second;
        return 0;
    }
    Lines commands;
    std::map<std::string, std::string> records;
};

// Uevents the test queues, as the kernel would send them.
class QueuedMonitor : public Hal::UeventMonitor {
public:
    // Failing calls are counted too, so a retry after a bind failure shows as two starts.
    void start() override {
        ++starts;
        if (failStarts > 0) {
            --failStarts;
            throw Hal::UeventMonitorBindErr();
        }
    }
    // The event is cleared first, so a false return on an empty queue leaves no fields from an
    // earlier message.
    bool getNextUevent(Hal::Uevent* event) override {
        event->clear();
        if (queue.empty()) {
            return false;
        }
        std::string msg = queue.front();
        queue.pop_front();
        return event->initializeWithMessage(msg.data(), static_cast<int>(msg.size()));
    }
    // A message with its header and the two variables read here.
    void push(const std::string& action, const std::string& devpath) {
        // The header and each variable end in a NUL byte, so push("mount", "/a") gives
        // "mount@/a\0ACTION=mount\0DEVPATH=/a\0".
        std::string m = action + "@" + devpath;
        m += '\0';
        m += "ACTION=" + action;
        m += '\0';
        m += "DEVPATH=" + devpath;
        m += '\0';
        queue.push_back(m);
    }
    std::deque<std::string> queue;
    int starts = 0;
    int failStarts = 0;
};

class UsbStore : public Hal::NullStoreSvc {
public:
    bool canLoadInitialConfigFromDevice(Hal::UdevDevice& device) override { return Hal::onUsbBus(device); }
};

class DiskInitialConfig : public ::testing::Test {
protected:
    void SetUp() override {
        Hal::Cmd::setRunner(&tool);
        monitor = new QueuedMonitor;
        // The runner is installed first, since the service may run the query tool from its first
        // call on; monitor stays a borrowed pointer for inspection.
        svc.reset(new Hal::DiskInitialConfigSvc(store, std::unique_ptr<Hal::UeventMonitor>(monitor)));
        know("-n /dev/sdb1", "N: sdb1\nE: ID_BUS=usb\n");
        know("-n /dev/sda1", "N: sda1\nE: ID_BUS=ata\n");
        know("-p /block/sdc/sdc1", "N: sdc1\nE: ID_BUS=usb\n");
        know("-p /block/sda/sda2", "N: sda2\nE: ID_BUS=ata\n");
    }
    void TearDown() override {
        // The service is destroyed while the runner is still installed.
        svc.reset();
        Hal::Cmd::setRunner(nullptr);
    }
    // The key is the whole command line: know("-n /dev/sdb1", ...) answers "/usr/bin/udevinfo -q
    // all -n /dev/sdb1".
    void know(const std::string& args, const std::string& record) { tool.records[kQuery + args] = record; }
    Lines checked() const { return log.with(Hal::LOG_LVL_NOTICE); }

    HalTest::FixtureRoot root;
    HalTest::LogLines log;
    UdevTool tool;
    UsbStore store;
    QueuedMonitor* monitor = nullptr;  // owned by svc
    std::unique_ptr<Hal::DiskInitialConfigSvc> svc;
};

TEST_F(DiskInitialConfig, MountedUsbDiskIsCheckedAtItsFirstMountAndTheTableIsReadOnce) {
    root.write("/etc/mtab",
               "/dev/sdb1 /mnt/usb vfat rw 0 0\n"
               "proc /proc proc rw 0 0\n"
               "/dev/sda1 / ext3 rw 0 0\n"
               "/dev/sdb1 /mnt/again vfat rw 0 0\n");
    std::string config = "untouched";
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_EQ("untouched", config);
    // Nothing is cached, so the scan goes on; each look-up finds the first entry.
    EXPECT_EQ((Lines{kChecking + std::string("/mnt/usb"), kChecking + std::string("/mnt/usb")}), checked());
    EXPECT_EQ((Lines{kQuery + std::string("-n /dev/sdb1"), kQuery + std::string("-n proc"),
                     kQuery + std::string("-n /dev/sda1"), kQuery + std::string("-n /dev/sdb1")}),
              tool.commands);
    EXPECT_EQ(1, monitor->starts);

    tool.commands.clear();
    log.clear();
    // The second call runs no query, logs no check and does not restart the monitor, because the
    // table was read and the monitor started on the first call.
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_TRUE(tool.commands.empty());
    EXPECT_TRUE(checked().empty());
    EXPECT_EQ(1, monitor->starts);
}

TEST_F(DiskInitialConfig, OnlyMountEventsOfAcceptedDisksAreChecked) {
    root.write("/etc/mtab",
               "/dev/sda2 /data ext3 rw 0 0\n"
               "/dev/sdc1 /mnt/stick vfat rw 0 0\n");
    std::string config;
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_TRUE(checked().empty());
    tool.commands.clear();

    // The add and remove events run no query. sda2 is queried but is on ata, and sdd1 is unknown
    // to the tool. Only sdc1 is checked, at /mnt/stick, the mount point the table gave.
    monitor->push("add", "/block/sdc/sdc1");
    monitor->push("remove", "/block/sdc/sdc1");
    monitor->push("mount", "/block/sda/sda2");
    // A path the shell would read as two commands is never run.
    monitor->push("mount", "/block/sdc;reboot");
    monitor->push("mount", "/block/sdd/sdd1");
    monitor->push("mount", "/block/sdc/sdc1");
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_TRUE(monitor->queue.empty());
    EXPECT_EQ(Lines{kChecking + std::string("/mnt/stick")}, checked());
    EXPECT_EQ((Lines{kQuery + std::string("-p /block/sda/sda2"), kQuery + std::string("-p /block/sdd/sdd1"),
                     kQuery + std::string("-p /block/sdc/sdc1")}),
              tool.commands);
}

TEST_F(DiskInitialConfig, AFailedStartIsTriedAgainAndAMissingTableIsQuiet) {
    monitor->failStarts = 1;
    std::string config = "untouched";
    // The failed start reaches the caller, and the next call starts the monitor again. With no
    // /etc/mtab, no query runs and nothing is logged.
    EXPECT_THROW(svc->getInitialConfig(config), Hal::UeventMonitorBindErr);
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_EQ(2, monitor->starts);
    EXPECT_EQ("untouched", config);
    EXPECT_TRUE(tool.commands.empty());
    EXPECT_TRUE(log.all().empty());

    // A disk mounted later, while the table is still missing, is looked up in vain.
    monitor->push("mount", "/block/sdc/sdc1");
    EXPECT_FALSE(svc->getInitialConfig(config));
    EXPECT_TRUE(checked().empty());
}

}  // namespace
