#ifndef HAL_TESTS_LOADER_LOADERKIT_H
#define HAL_TESTS_LOADER_LOADERKIT_H

// What a loader test stands on: a fixture root with "/var/run" and a
// "/dev/mem" holding the BIOS area and an SMBIOS table, the fake clock, the
// recorder of the firmware manager's entry points, the host's log lines and
// standard error. The glue's process-wide state (alert thread, cache
// directory) is put back as a fresh process has it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FirmwareImage.h"
#include "FwmEntryRecorder.h"
#include "LogLines.h"
#include "StdStreamCapture.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "svc/loader/FwmgrGlue.h"

namespace LoaderKit {

typedef HalTest::FwmEntryRecorder::Answer Answer;
// Rules for the recorder: call-text prefix and answer.
typedef std::vector<std::pair<std::string, Answer>> Script;

// The recorder without calls, answering by `script` alone.
inline void rescript(HalTest::FwmEntryRecorder& fwm, Script const& script) {
    fwm.reset();
    for (auto const& rule : script) {
        fwm.answer(rule.first, rule.second);
    }
}

// Where the BIOS area's revision text goes.
const uint32_t kBiosTextAt = HalTest::kBiosAreaAddr + 0x800;

class Fixture : public ::testing::Test {
protected:
    Fixture() {
        std::filesystem::create_directories(root.file("/var/run"));
        setSmbiosRev("Maker Build: 1.02.003");
        setBiosText("OBJ-1234 Build: 42");
    }
    ~Fixture() override {
        Hal::fwmgr_bg_alert_stop();
        Hal::fwmgr_override_cache_path("/var/run");
    }

    // The SMBIOS system information's serial number, which the SMBIOS
    // reader gives as the BIOS revision.
    void setSmbiosRev(std::string const& rev) {
        HalTest::putSmbios(mem, HalTest::smbiosSystemInfo("1.0", rev) + HalTest::smbiosEnd(), 2);
    }
    // The revision text in the BIOS area (found by its "OBJ" or "TYAN").
    void setBiosText(std::string const& text) {
        mem.clear(kBiosTextAt, 0x100);
        mem.put(kBiosTextAt, text + std::string(1, '\0'));
    }

    std::string file(std::string const& path) const { return root.file(path); }
    bool exists(std::string const& path) const { return std::filesystem::exists(root.file(path)); }
    std::string read(std::string const& path) const { return HalTest::readFile(root.file(path)); }
    // The pass already ran this boot.
    void markBooted() const { root.write("/var/run/fwmgr_already_updated", ""); }
    bool statusFileGone() const { return !exists("/var/run/fwmgr_status"); }

    // The loaders call the firmware manager itself from now on (the
    // recorder records nothing).
    static void useRealFirmwareManager() { Hal::setFwmEntryPoints(nullptr); }

    // Every host log line of `level`, without its line feed.
    std::vector<std::string> logged(Hal::LogLevel level) const { return log.with(level); }

    HalTest::FixtureRoot root;
    HalTest::PhysMemImage mem{root.file("/dev/mem")};
    Hal::Time::ScopedFakeSource clock;
    HalTest::StderrCapture err;
    HalTest::LogLines log;
    HalTest::FwmEntryRecorder fwm;
};

}  // namespace LoaderKit

#endif
