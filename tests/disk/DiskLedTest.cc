/*
 * Exercises the SGPIO disk LEDs against a fake sysfs tree. findHdBase counts the controller's host
 * entries in name order to find the first host holding a single disk. HdController(n) then
 * addresses the em_message attribute of host n plus that base, and each LedController writes its
 * value there on start. A blinking LED toggles on TimerSvc's timer, driven here by a fake clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "core/TimerSvc.h"
#include "dev/disk/HdController.h"
#include "dev/disk/SgpioHdLed.h"

namespace fs = std::filesystem;

namespace {

const char kController[] = "/sys/devices/pci0000:00/0000:00:1f.2";

std::string attribute(int host) {
    return "/sys/class/scsi_host/host" + std::to_string(host) + "/em_message";
}

// Builds the controller's directory: each host with the paths below it
// ("target0:0:0/0:0:0:0/block" is a port with a disk).
void hosts(HalTest::TempDir const& root,
           std::vector<std::pair<std::string, std::vector<std::string>>> const& layout) {
    // The controller directory always gets an ata1 entry, which the host count passes over.
    fs::create_directories(root.file(kController) + "/ata1");
    for (auto const& h : layout) {
        fs::create_directories(root.file(kController) + "/" + h.first);
        for (std::string const& p : h.second) {
            fs::create_directories(root.file(kController) + "/" + h.first + "/" + p);
        }
    }
}

const std::vector<std::string> kDisk = {"target9:0:0/9:0:0:0/block"};

TEST(DiskLedTest, FirstHostWithADiskIsCountedByItsPlaceInTheList) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> layout;
        int base;
    };
    // Only host4 counts in the first case: host1 has two targets, host2 one target with two
    // devices and host3 a device with no block directory, so the base is 4, host4's place among
    // host0 to host4.
    const Case cases[] = {
        {"passed over",
         {{"host0", {}},
          {"host1", {"target1:0:0/1:0:0:0/block", "target1:0:1/1:0:1:0/block"}},
          {"host2", {"target2:0:0/2:0:0:0/block", "target2:0:0/3:0:0:0/block"}},
          {"host3", {"target3:0:0/3:0:0:0"}},
          {"host4", kDisk}},
         4},
        // Alphabetical, not numeric: host10 comes before host2.
        {"sorted by name", {{"host2", kDisk}, {"host10", {}}}, 1},
        {"none", {{"host0", {}}, {"host1", {"target1:0:0"}}}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        HalTest::FixtureRoot root;
        hosts(root, c.layout);
        EXPECT_EQ(Hal::findHdBase(), c.base);
    }
    std::string found = "kept";
    HalTest::FixtureRoot root;
    hosts(root, {{"host0", {"target0:0:0", "target0:0:1"}}});
    // With two targets under host0, lookUpEntry returns 0 and leaves found as it was.
    EXPECT_EQ(Hal::lookUpEntry(std::string(kController) + "/host0", Hal::targetFilter, found), 0);
    EXPECT_EQ(found, "kept");
}

TEST(DiskLedTest, AControllerWithoutHostsHasNoLeds) {
    HalTest::FixtureRoot root;
    // The first pass has no controller directory at all, the second one holding only ata1; both
    // throw.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            Hal::HdController hd(0);
            ADD_FAILURE() << "no error";
        } catch (Hal::SgpioHdLedNoHostErr const& e) {
            EXPECT_STREQ(e.what(), "Sgpio Hard Disk LED Helper: No Host Found Error ");
        }
        hosts(root, {});  // present, no host entry
    }
}

TEST(DiskLedTest, ALitLedWritesItsMessageAndDarkensTheOthers) {
    HalTest::FixtureRoot root;
    hosts(root, {{"host0", {}}, {"host1", {}}, {"host2", kDisk}});
    root.write(attribute(3), "");
    HalTest::LogLines log;
    // host2 holds the disk, so the base is 2 and LED controller 1 writes to host3's attribute;
    // controller 9 likewise uses host11.
    Hal::HdController hd(1);
    EXPECT_EQ(hd.device(), attribute(3));

    // Each write replaces the whole attribute, so writing 0 after a lit value leaves none lit; the
    // file must already exist, as the next test shows.
    const std::pair<int, std::string> lit[] = {{0, "65536\n"}, {1, "524288\n"}, {2, "4194304\n"}};
    for (auto const& l : lit) {
        Hal::LedController& led = hd.led(l.first);
        led.on_ = true;
        led.start();
        EXPECT_EQ(HalTest::readFile(root.file(attribute(3))), l.second);
        led.on_ = false;
        led.start();
        EXPECT_EQ(HalTest::readFile(root.file(attribute(3))), "0\n");
    }
    EXPECT_TRUE(log.with(Hal::LOG_LVL_ERR).empty());

    // Hosts from 10 up are named in full.
    EXPECT_EQ(Hal::HdController(9).device(), attribute(11));
}

TEST(DiskLedTest, AFailedWriteIsLoggedWithThePathAndTheReason) {
    HalTest::FixtureRoot root;
    hosts(root, {{"host0", kDisk}});
    HalTest::LogLines log;
    Hal::HdController hd(0);
    hd.led(0).on_ = true;
    hd.led(0).start();
    // Without the attribute file the write fails and is logged with the path and the strerror
    // text, and no file is created.
    EXPECT_EQ(log.with(Hal::LOG_LVL_ERR),
              std::vector<std::string>{"Sgpio updateOutput: cannot write 65536 to " + attribute(0) +
                                       ": No such file or directory"});
    EXPECT_FALSE(fs::exists(root.file(attribute(0))));
}

TEST(DiskLedTest, ABlinkingLedTogglesEveryHalfSecondUntilStopped) {
    Hal::Time::ScopedFakeSource clock;
    HalTest::FixtureRoot root;
    hosts(root, {{"host0", kDisk}});
    root.write(attribute(0), "");
    HalTest::LogLines log;
    Hal::HdController hd(0);
    auto content = [&] { return HalTest::readFile(root.file(attribute(0))); };
    auto writes = [&] { return log.with(Hal::LOG_LVL_DEBUG, "Sgpio updateOutput").size(); };

    // A steady LED starts no timer, and stopping it has nothing to wait for.
    Hal::LedController& steady = hd.led(1);
    steady.on_ = true;
    steady.start();
    steady.stop();
    EXPECT_EQ(content(), "524288\n");

    Hal::LedController& led = hd.led(2);
    led.on_ = true;
    led.blink_ = true;
    led.start();
    EXPECT_EQ(content(), "4194304\n");
    const char* expected[] = {"0\n", "4194304\n", "0\n"};
    // Each 500 ms step flips the LED: dark, lit, dark; eventually waits for the timer thread's
    // write to show.
    for (const char* e : expected) {
        clock.advance(std::chrono::milliseconds(500));
        EXPECT_TRUE(HalTest::eventually([&] { return content() == e; })) << e;
    }
    led.stop();
    size_t written = writes();
    // Five logged writes: the steady LED's one, the blinking LED's first and its three toggles, so
    // neither stop wrote anything.
    EXPECT_EQ(written, 5u);
    // Well past the next toggle time, the timer worker has ended and nothing more is written.
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(HalTest::eventually([] { return !Hal::TimerSvc::instance().workerRunning(); }));
    EXPECT_EQ(writes(), written);
    EXPECT_EQ(content(), "0\n");
    EXPECT_FALSE(led.on_);
}

}  // namespace
