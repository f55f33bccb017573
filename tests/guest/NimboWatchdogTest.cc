// The guest watchdog's heartbeat block as the simulated host reads it; each
// scenario in a process of its own (the 0xF103 interface is a singleton).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "guest/NimboWatchdogSvc.h"

namespace guestwdg {

using HalSim::SimNimboHost;

// The block the host reads: flags, heartbeat count, value.
std::string block(uint32_t flags, uint32_t count) {
    return HalTest::le32(flags) + HalTest::le32(count) + HalTest::le32(2);
}

std::string hostBlock(HalTest::NimboGuestKit& kit) {
    return kit.host->read(SimNimboHost::kWdgDevid, 7);
}

TEST(NimboWatchdogSvc, HeartbeatsReachTheHost) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        HalTest::LogLines log;
        Hal::NimboWatchdogSvc wdg;
        HAL_NS_CHECK_EQ(std::string(), hostBlock(kit));  // nothing written at construction

        // Refusals write nothing.
        HAL_NS_CHECK_EQ(-1, wdg.enable(30));
        HAL_NS_CHECK_EQ(0, wdg.touch(30));
        HAL_NS_CHECK_EQ(std::string(), hostBlock(kit));
        HAL_NS_CHECK_EQ(0, wdg.init());
        HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));
        HAL_NS_CHECK_EQ(-1, wdg.disable());

        HAL_NS_CHECK_EQ(0, wdg.enable(0));
        HAL_NS_CHECK_EQ(0, wdg.system_active());
        HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));  // the flag waits for the next write
        for (int i = 0; i < 3; ++i) {
            HAL_NS_CHECK_EQ(0, wdg.touch(static_cast<u_int16_t>(i * 1000)));
        }
        HAL_NS_CHECK_EQ(std::string("\x01\0\0\0\x03\0\0\0\x02\0\0\0", 12), hostBlock(kit));
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_DEBUG, "NimboWatchdogSvc::system_active()\n"));

        // init starts a fresh block and keeps the enabled bit; disable ends
        // the heartbeats.
        HAL_NS_CHECK_EQ(0, wdg.init());
        HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));
        HAL_NS_CHECK_EQ(0, wdg.touch(1));
        HAL_NS_CHECK_EQ(block(0, 1), hostBlock(kit));
        HAL_NS_CHECK_EQ(0, wdg.disable());
        HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));
        HAL_NS_CHECK_EQ(0, wdg.touch(1));
        HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));
        HAL_NS_CHECK_EQ(std::vector<std::string>(), log.with(Hal::LOG_LVL_WARNING));
        return std::string();
    });
}

// reboot and close end the heartbeats: touch writes nothing after them, and
// enable and disable refuse until init. After reboot the host sees the last
// block stall (a later close does not undo that); close leaves it a fresh
// block, as disable does. Closing a watchdog that never ran writes nothing.
TEST(NimboWatchdogSvc, RebootAndCloseEndTheHeartbeats) {
    struct Case {
        bool reboot;       // else close
        std::string left;  // the block the host sees after it
    } const cases[] = {{true, block(1, 2)}, {false, block(0, 0)}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reboot ? "reboot" : "close");
        HAL_RUN_ISOLATED([&c]() -> std::string {
            HalTest::NimboGuestKit kit;
            HAL_NS_CHECK(kit.start());
            HalTest::LogLines log;
            Hal::NimboWatchdogSvc wdg;
            HAL_NS_CHECK_EQ(0, wdg.close());
            HAL_NS_CHECK_EQ(std::string(), hostBlock(kit));

            HAL_NS_CHECK_EQ(0, wdg.init());
            HAL_NS_CHECK_EQ(0, wdg.enable(10));
            HAL_NS_CHECK_EQ(0, wdg.system_active());
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(block(1, 2), hostBlock(kit));
            HAL_NS_CHECK_EQ(0, c.reboot ? wdg.reboot() : wdg.close());
            HAL_NS_CHECK_EQ(c.reboot, log.has(Hal::LOG_LVL_INFO, "NIMBO watchdog reboot  \n"));
            HAL_NS_CHECK_EQ(c.left, hostBlock(kit));
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(c.left, hostBlock(kit));
            HAL_NS_CHECK_EQ(0, wdg.close());
            HAL_NS_CHECK_EQ(-1, wdg.enable(10));
            HAL_NS_CHECK_EQ(-1, wdg.disable());
            HAL_NS_CHECK_EQ(c.left, hostBlock(kit));

            // init alone does not start them again; enable does.
            HAL_NS_CHECK_EQ(0, wdg.init());
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(block(0, 0), hostBlock(kit));
            HAL_NS_CHECK_EQ(0, wdg.enable(10));
            HAL_NS_CHECK_EQ(0, wdg.touch(10));
            HAL_NS_CHECK_EQ(block(0, 1), hostBlock(kit));
            HAL_NS_CHECK_EQ(std::vector<std::string>(), log.with(Hal::LOG_LVL_WARNING));
            return std::string();
        });
    }
}

TEST(NimboWatchdogSvc, LostSegmentFailsTheWrites) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        HalTest::LogLines log;
        Hal::NimboWatchdogSvc wdg;
        HAL_NS_CHECK_EQ(0, wdg.init());
        HAL_NS_CHECK_EQ(0, wdg.enable(10));
        HAL_NS_CHECK_EQ(0, wdg.touch(10));
        HAL_NS_CHECK_EQ(0, kit.host->drop(SimNimboHost::kWdgDevid, 7));
        log.clear();
        HAL_NS_CHECK_EQ(-1, wdg.touch(10));
        HAL_NS_CHECK_EQ(std::vector<std::string>{"NimboWatchdogSvc::touch nimboShmIntf: Write data segment error "},
                        log.with(Hal::LOG_LVL_WARNING, "NimboWatchdogSvc"));
        // The failed write leaves the flags as they were.
        log.clear();
        HAL_NS_CHECK_EQ(-1, wdg.disable());
        HAL_NS_CHECK_EQ(std::vector<std::string>{"NimboWatchdogSvc::disablenimboShmIntf: Write data segment error "},
                        log.with(Hal::LOG_LVL_WARNING, "NimboWatchdogSvc"));
        HAL_NS_CHECK_EQ(-1, wdg.init());
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "NimboWatchdogSvc::init nimboShmIntf: Write data segment error "));
        HAL_NS_CHECK_EQ(-1, wdg.touch(10));  // still enabled, still failing
        log.clear();
        HAL_NS_CHECK_EQ(-1, wdg.close());
        HAL_NS_CHECK_EQ(
            std::vector<std::string>{"NimboWatchdogSvc::close nimboShmIntf: Write data segment error "},
            log.with(Hal::LOG_LVL_WARNING, "NimboWatchdogSvc"));
        HAL_NS_CHECK_EQ(-1, wdg.touch(10));  // a close that failed leaves it running
        return std::string();
    });
}

TEST(NimboWatchdogSvc, SegmentTooSmallForTheBlock) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        auto areas = SimNimboHost::defaultAreas();
        areas[1].segments[0].size = 8;
        HAL_NS_CHECK(kit.start(areas));
        HalTest::LogLines log;
        Hal::NimboWatchdogSvc wdg;
        HAL_NS_CHECK_EQ(-1, wdg.init());
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "NimboWatchdogSvc::init nimboShmIntf: Write data segment error "));
        HAL_NS_CHECK_EQ(-1, wdg.enable(10));  // init did not take
        return std::string();
    });
}

TEST(NimboWatchdogSvc, FailedTouchKeepsItsCount) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::NimboWatchdogSvc wdg;
        HAL_NS_CHECK_EQ(0, wdg.init());
        HAL_NS_CHECK_EQ(0, wdg.enable(10));
        HAL_NS_CHECK_EQ(0, wdg.touch(10));
        HAL_NS_CHECK_EQ(0, kit.host->setVersion(SimNimboHost::kWdgDevid, 7, 0xB700));
        HAL_NS_CHECK_EQ(-1, wdg.touch(10));
        HAL_NS_CHECK_EQ(0, kit.host->setVersion(SimNimboHost::kWdgDevid, 7, 0xB701, 0xB700));
        HAL_NS_CHECK_EQ(0, wdg.touch(10));
        HAL_NS_CHECK_EQ(block(0, 3), hostBlock(kit));
        return std::string();
    });
}

TEST(NimboWatchdogSvc, NoDeviceNoHeartbeat) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start(SimNimboHost::defaultAreas(), false));
        HalTest::LogLines log;
        Hal::NimboWatchdogSvc wdg;
        HAL_NS_CHECK(log.has(Hal::LOG_LVL_WARNING, "No Norv PCI device found with  devid = 0xf103."));
        HAL_NS_CHECK_EQ(-1, wdg.init());
        HAL_NS_CHECK_EQ(0, wdg.system_active());
        return std::string();
    });
}

}  // namespace guestwdg
