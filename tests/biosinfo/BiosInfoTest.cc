/*
 * Tests the BIOS revision rules and the CMOS counter walk. The rule functions read a memory image
 * kept under a fixture root: biosRevOnce fills a caller's cache once and serves it afterwards,
 * biosRevEveryCall reads the BIOS area on every call, and the SMBIOS functions give a version,
 * revision and date summary or a build number. The walk tests run logBiosInfo and walkBiosCounters
 * on a simulated port backend whose access trace is compared with the expected sequence.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimPortIo.h"
#include "dev/firmware/BiosErr.h"
#include "dev/port/CMOSDev.h"
#include "dev/firmware/SMBiosErr.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/platform/PlatformBiosRules.h"

namespace {

using namespace Hal;
using HalTest::PhysMemImage;

// What every rule gives when nothing can be read, and what biosRevOnce then caches.
const std::string kUn = "Unavailable";

class BiosRules : public ::testing::Test {
protected:
    // The rules read from this path, as removing it in
    // ReadOnceKeepsTheFirstTextAndNotAMissingDevice shows.
    std::string memPath() { return root.file("/dev/mem"); }
    // The BIOS area with `text` in it.
    std::unique_ptr<PhysMemImage> biosArea(const std::string& text) {
        auto mem = std::make_unique<PhysMemImage>(memPath());
        mem->put(HalTest::kBiosAreaAddr + 0x100, text);
        return mem;
    }
    void smbios(PhysMemImage& mem, const std::string& version, const std::string& rev,
                const std::string& date) {
        // One SMBIOS table: BIOS information with the given date, a system structure with the
        // given version and revision, then the end marker.
        HalTest::putSmbios(mem,
                           HalTest::smbiosBiosInfo(3, {"V", "1.0", date}) +
                               HalTest::smbiosSystemInfo(version, rev) + HalTest::smbiosEnd(),
                           3);
    }

    HalTest::FixtureRoot root;
    HalTest::LogLines logs;
};

TEST_F(BiosRules, ReadOnceKeepsTheFirstTextAndNotAMissingDevice) {
    std::string cache, rev;
    // With no memory device the read throws and the cache stays empty, so a later call tries
    // again.
    EXPECT_THROW(biosRevOnce(cache, rev, false), BiosRdErr);
    EXPECT_TRUE(cache.empty());
    {
        auto mem = biosArea("OBJ-0001 build: 17");
        biosRevOnce(cache, rev, false);
        EXPECT_EQ("OBJ-0001 build: 17", rev);
    }
    // No device any more: the kept text, no reader made.
    std::filesystem::remove(memPath());
    std::string again;
    biosRevOnce(cache, again, false);
    EXPECT_EQ("OBJ-0001 build: 17", again);
}

TEST_F(BiosRules, LinuxBiosTableFirst) {
    std::string cache, rev;
    {
        auto mem = biosArea("OBJ-2");
        mem->put(0x500, HalTest::linuxBiosTable({{HalTest::kLbVersion, std::string("1.0\0", 4)}}));
        // With the flag set, a LinuxBIOS table wins over the BIOS-area text, and the result begins
        // with its name.
        biosRevOnce(cache, rev, true);
        EXPECT_EQ(0u, rev.find("LinuxBIOS ")) << rev;
    }
    cache.clear();
    {
        auto mem = biosArea("OBJ-2");
        biosRevOnce(cache, rev, true);
        EXPECT_EQ("OBJ-2", rev);
    }
    cache.clear();
    {
        auto mem = biosArea("");
        biosRevOnce(cache, rev, true);
        EXPECT_EQ(kUn, rev);
        // An empty area gives Unavailable, and that is cached as well.
        EXPECT_EQ(kUn, cache);
    }
}

TEST_F(BiosRules, BiosAreaEveryCall) {
    std::string rev;
    EXPECT_THROW(biosRevEveryCall(rev), BiosRdErr);
    auto mem = biosArea("OBJ-3");
    // No cache here: rewriting the area changes the next result.
    biosRevEveryCall(rev);
    EXPECT_EQ("OBJ-3", rev);
    mem->put(HalTest::kBiosAreaAddr + 0x100, "OBJ-4");
    biosRevEveryCall(rev);
    EXPECT_EQ("OBJ-4", rev);
}

TEST_F(BiosRules, SmbiosSummary) {
    std::string rev;
    {
        PhysMemImage mem(memPath());
        smbiosRevOrUnavailable(rev);
        EXPECT_EQ(kUn, rev);
        smbios(mem, "V1", "2.3", "01/02/2010");
        smbiosRevOrUnavailable(rev);
        // The summary is version, revision and date joined by single spaces.
        EXPECT_EQ("V1 2.3 01/02/2010", rev);
        rev = "as passed";
        smbiosRevLogged(rev, "platform/Test");
        EXPECT_EQ("V1 2.3 01/02/2010", rev);
        // A system structure whose version names no string.
        std::string formatted{1, 4, 0, 3};
        formatted += std::string(17, '\0');
        HalTest::putSmbios(mem,
                           HalTest::smbiosBiosInfo(3, {"V", "1.0", "01/02/2010"}) +
                               HalTest::smbiosStructure(1, 1, formatted, {"Maker", "x", "2.3", "Box"}) +
                               HalTest::smbiosEnd(),
                           3);
        smbiosRevOrUnavailable(rev);
        // A version naming no string comes out empty, leaving the leading space.
        EXPECT_EQ(" 2.3 01/02/2010", rev);
    }
    // Rule 5 passes the reader's error, unlogged.
    PhysMemImage empty(memPath());
    rev = "as passed";
    // A table-less image makes the reader throw, and rev keeps its old value.
    EXPECT_THROW(smbiosRevLogged(rev, "platform/Test"), SMBiosDetectErr);
    EXPECT_EQ("as passed", rev);
    EXPECT_TRUE(logs.with(LOG_LVL_WARNING, "getBiosRev error").empty());
}

TEST_F(BiosRules, BuildFromSmbiosDigits) {
    PhysMemImage mem(memPath());
    const std::pair<const char*, uint16_t> cases[] = {{"3.41", 341}, {"A12", 0}, {"", 0}, {"7.0.0.1", 7001}};
    for (const auto& c : cases) {
        smbios(mem, "V1", c.first, "01/02/2010");
        EXPECT_EQ(c.second, smbiosRevDigits()) << c.first;
    }
}

TEST_F(BiosRules, BuildFromTheToken) {
    struct {
        const char* rev;
        uint16_t build;
        bool logged;
    } const cases[] = {
        {"OBJ build: 215", 215, true}, {"OBJ build:45", 5, true},        {"OBJ build: x", 0, true},
        {"OBJ 215", 0, false},         {"OBJ build: 70000", 4464, true}, {"OBJ build:", 0, true},
        {"OBJ build: ", 0, true},
    };
    // 70000 overflows the 16-bit result: 70000 - 65536 = 4464. In "build:45" the digit after the
    // colon is lost without the space, giving 5; no build token gives 0 and no log line.
    for (const auto& c : cases) {
        logs.clear();
        EXPECT_EQ(c.build, buildFromToken(c.rev, "platform/PendraxPlatformSvc")) << c.rev;
        std::vector<std::string> lines = logs.with(LOG_LVL_DEBUG, "BIOS build: ");
        if (c.logged) {
            EXPECT_EQ(std::vector<std::string>{"BIOS build: " + std::to_string(c.build)}, lines) << c.rev;
        } else {
            EXPECT_TRUE(lines.empty()) << c.rev;
        }
    }
}

// A service whose build a test sets, counting the times it is asked.
class BuildSvc : public BasePlatformSvc {
public:
    // Counts every call so a test can check how often the walk asks for the build.
    uint16_t getBiosBuild() override {
        ++asked;
        return build;
    }
    uint16_t build = 0;
    int asked = 0;
};

class BiosWalk : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the trace after the device is made leaves only the test's own accesses to
        // compare.
        cmos.reset(new CMOSDev());
        hw.sim().ports().clearTrace();
    }
    // Bank 0 answers ports 0x70/0x71 in these tests and bank 1 answers 0x72/0x73.
    Hw::SimCmosBank& bank(int i) { return *hw.sim().board().cmos[i]; }
    // The port accesses since the last look, as (out, port, value).
    std::vector<std::tuple<bool, unsigned, unsigned>> accesses() {
        std::vector<std::tuple<bool, unsigned, unsigned>> out;
        for (const Hw::PortAccess& a : hw.sim().ports().trace()) {
            out.emplace_back(a.out, a.port, a.value);
        }
        // Reading clears the trace, so each call returns only accesses since the previous one.
        hw.sim().ports().clearTrace();
        return out;
    }

    Hw::ScopedSimBackend hw;
    HalTest::LogLines logs;
    std::unique_ptr<CMOSDev> cmos;
    BuildSvc svc;
};

typedef std::tuple<bool, unsigned, unsigned> Access;

TEST_F(BiosWalk, EmptyTableAsksTheBuildOnlyOnce) {
    std::map<unsigned char, PlatformSvc::BiosCounter> none;
    svc.logBiosInfo(none, cmos, 0x70, 0x71);
    EXPECT_EQ(1, svc.asked);
    EXPECT_TRUE(accesses().empty());
    EXPECT_TRUE(logs.all().empty());
}

TEST_F(BiosWalk, CountersAreLoggedAndClearedInIndexOrder) {
    std::map<unsigned char, PlatformSvc::BiosCounter> table;
    table[0x65] = {0, "Pre-OS recovery cycles: "};
    table[0x55] = {0, "Post-OS recovery cycles: "};
    table[0x58] = {0, "Zero: "};
    bank(0).setReg(0x55, 3);
    bank(0).setReg(0x65, 255);
    svc.logBiosInfo(table, cmos, 0x70, 0x71);
    // The map orders rows by index, so 0x55, 0x58 and 0x65 are walked in that order; each row is
    // an index write, a data read and a zero written back.
    EXPECT_EQ(
        (std::vector<Access>{Access{true, 0x70, 0x55}, Access{false, 0x71, 3}, Access{true, 0x71, 0},
                             Access{true, 0x70, 0x58}, Access{false, 0x71, 0}, Access{true, 0x71, 0},
                             Access{true, 0x70, 0x65}, Access{false, 0x71, 255}, Access{true, 0x71, 0}}),
        accesses());
    // The zero row is read and cleared but gives no warning.
    EXPECT_EQ((std::vector<std::string>{"Post-OS recovery cycles: 3", "Pre-OS recovery cycles: 255"}),
              logs.with(LOG_LVL_WARNING));
    EXPECT_EQ(0, bank(0).reg(0x55));
    EXPECT_EQ(0, bank(0).reg(0x65));
    for (const auto& l : logs.all()) {
        EXPECT_TRUE(l.source.empty()) << l.text;
    }
}

TEST_F(BiosWalk, RowsAboveTheBuildAreLeftAlone) {
    std::map<unsigned char, PlatformSvc::BiosCounter> table = {{0x38, {0, "Host watchdog reset counter: "}},
                                                               {0x39, {140, "PCIe recovery counter: "}}};
    // A row is walked only when the build reaches its minimum, inclusive: at 139 row 0x39 keeps
    // its 2 after three accesses, at 140 both rows give six.
    for (uint16_t build : {0, 139, 140}) {
        bank(1).setReg(0x38, 1);
        bank(1).setReg(0x39, 2);
        svc.build = build;
        svc.logBiosInfo(table, cmos, 0x72, 0x73);
        EXPECT_EQ(0, bank(1).reg(0x38)) << build;
        EXPECT_EQ(build >= 140 ? 0 : 2, bank(1).reg(0x39)) << build;
        EXPECT_EQ(build >= 140 ? 6u : 3u, accesses().size()) << build;
    }
}

TEST_F(BiosWalk, NoPortIsTouchedWhileAnotherHoldsTheCmosLock) {
    std::map<unsigned char, PlatformSvc::BiosCounter> table = {{0x55, {0, "Post-OS recovery cycles: "}}};
    std::future<void> walk;
    {
        std::lock_guard<DevMutex> g(StaticLockable<CMOSDev>::lock_);
        walk = std::async(std::launch::async, [&] { walkBiosCounters(table, *cmos, 0x70, 0x71, 0); });
        // The walker waits for the lock, however far it has got.
        EXPECT_TRUE(accesses().empty());
    }
    // The guard is released before waiting; waiting while it is held would never end.
    walk.get();
    EXPECT_EQ(3u, accesses().size());
}

}  // namespace
