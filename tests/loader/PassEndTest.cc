// A pass that an exception ends (the SMBIOS table cannot be read for the
// BIOS step) still stops its alert thread and removes its prompt; the
// exception reaches the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "LoaderKit.h"
#include "dev/firmware/SMBiosErr.h"
#include "svc/loader/R549LoaderSvc.h"
#include "svc/loader/blade/Q274LoaderSvc.h"
#include "svc/loader/blade/Q665LoaderSvc.h"

namespace {

class PassEnd : public LoaderKit::Fixture {};

TEST_F(PassEnd, ExceptionFromTheBiosStep) {
    mem.clear(HalTest::kBiosAreaAddr, 0x10000);
    std::function<Hal::LoaderSvc*()> const makers[] = {
        [] { return new Hal::Q665LoaderSvc; },
        [] { return new Hal::R549LoaderSvc; },
        [] { return new Hal::Q274LoaderSvc; },
    };
    for (auto const& make : makers) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        fwm.reset();
        std::unique_ptr<Hal::LoaderSvc> loader(make());
        bool reboot = false;
        EXPECT_THROW(loader->update_fw(reboot), Hal::SMBiosDetectErr);
        EXPECT_TRUE(statusFileGone());
        size_t const lines = err.lines().size();
        Hal::fwmgr_log(FWM_LOG_ALERT, "after");
        clock.advance(std::chrono::seconds(2));
        EXPECT_EQ(lines + 1, err.lines().size()) << "no alert thread repeats it";
        // No check ran past the BIOS step.
        for (std::string const& c : fwm.calls()) {
            EXPECT_EQ(0u, c.rfind("fwm_check_pic_ver(", 0)) << c;
        }
    }
}

}  // namespace
