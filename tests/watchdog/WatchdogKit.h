#ifndef HAL_TESTS_WATCHDOG_WATCHDOGKIT_H
#define HAL_TESTS_WATCHDOG_WATCHDOGKIT_H

// A board for the super-I/O watchdogs: the simulated port space with a chip
// at 0x2E that is entered with 0x55, the Tyan boards' chips at 0x370 and
// 0x3F0 (entered alike), a "/dev/mem" whose BIOS area a test fills, the log
// and a recording system log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "PortTrace.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimPortIo.h"
#include "base/SysLog.h"

namespace WdTest {

typedef std::vector<std::string> Ops;

class SuperIoBoard : public ::testing::Test {
protected:
    static constexpr unsigned int kChipPort = 0x2E;
    static constexpr unsigned int kTyan2765Port = 0x3F0;
    static constexpr unsigned int kTyanPort = 0x370;

    SuperIoBoard() {
        ports().plug(kChipPort, 2, chip);
        ports().plug(kTyan2765Port, 2, tyan2765);
        ports().plug(kTyanPort, 2, tyan);
    }

    Hal::Hw::SimPortSpace& ports() { return hw.sim().ports(); }
    Ops ops() { return HalTest::portOps(ports()); }
    bool portsUntouched() { return ports().trace().empty(); }
    // The BIOS area, made on first use.
    HalTest::PhysMemImage& mem() {
        if (!m_mem) {
            m_mem.reset(new HalTest::PhysMemImage(root.file("/dev/mem"), 0x100000));
        }
        return *m_mem;
    }
    // Puts `text` with its NUL into the BIOS area at `offset`.
    void biosText(unsigned int offset, std::string const& text) {
        mem().put(HalTest::kBiosAreaAddr + offset, text + '\0');
    }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogLines log;
    Hal::SysLog::ScopedRecordingSink syslog;
    std::shared_ptr<Hal::Hw::SimSuperIoConfig> chip =
        std::make_shared<Hal::Hw::SimSuperIoConfig>(kChipPort, std::vector<unsigned char>{0x55});
    std::shared_ptr<Hal::Hw::SimSuperIoConfig> tyan2765 =
        std::make_shared<Hal::Hw::SimSuperIoConfig>(kTyan2765Port, std::vector<unsigned char>{0x55});
    std::shared_ptr<Hal::Hw::SimSuperIoConfig> tyan =
        std::make_shared<Hal::Hw::SimSuperIoConfig>(kTyanPort, std::vector<unsigned char>{0x55});

private:
    std::unique_ptr<HalTest::PhysMemImage> m_mem;
};

}  // namespace WdTest

#endif
