/*
 * Drives platform identification through HalSvcs::readSystemId, which reads key=value tokens from
 * a /PLATFORM file under a test fixture root, maps the platform id to a system type, product
 * string and probe bits, and stores them for the pfmGet* accessors. SetUp and TearDown reset all
 * stored state, and LogRecorder captures the log lines. A stored platform id is returned by later
 * calls without reading the file again. A missing field or a failed detection stores nothing, and
 * every error leaves the system type zero and the product empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "RegistryFakes.h"
#include "TestFiles.h"
#include "core/HalSvcs.h"
#include "core/HalSvcsErr.h"
#include "core/hal_pfm.h"
#include "pfm/PfmDtctTbl.h"

// Declared with C linkage; the test only checks its value before identification.
extern "C" int halPfmFromC(void);

namespace {

class PlatformId : public ::testing::Test {
protected:
    // Resetting on both sides keeps one test's stored identity from reaching the next.
    void SetUp() override { RegTest::resetAll(); }
    void TearDown() override { RegTest::resetAll(); }
    HalTest::FixtureRoot root;
    RegTest::LogRecorder log;
};

// Includes the trailing space that the error text carries.
char const kNotFound[] = "HalSvcs: platform name not found in HAL system types ";

// What identification stores, or the error it raises, per /PLATFORM file.
TEST_F(PlatformId, FixtureTable) {
    // The fields after error default to zero or null, so error rows stop there and are checked
    // only for a zero type and an empty product.
    struct Case {
        char const* what;
        char const* file;  // null: no /PLATFORM at all
        bool detect;
        char const* error;  // what() of the error, or null
        char const* pfmId = nullptr;
        char const* sysId = nullptr;
        uint32_t type = 0;
        char const* product = nullptr;
        uint32_t bits = 0;
        char const* host = nullptr;
        uint32_t family = 0;
    };
    // family is read as hex, and when the type has no probe-bits row the bits are family|type:
    // "R612" with family=10 gives 0x10|0x64 = 0x74. For "K55", systype (also hex) picks the row:
    // with host S2721 the id becomes "K55S2721", on host "sccp" it stays "K55", and 60 or 65
    // become the "K637". A family needing a detector fails with "Hal Services Not Initialized"
    // when detection is asked for and nothing answers.
    Case const cases[] = {
        {"all keys on one line; the table's bits replace family|type", "platform=K88 host=S2707 family=3",
         true, nullptr, "K88", "K88", 0x34, "K88 appliance", 0x0100000E, "S2707", 3},
        {"no probe-bits row: family|type", "platform=R612\nhost=h\nfamily=10\n", true, nullptr, "R612",
         "R612", 0x64, "R612 appliance", 0x74, "h", 0x10},
        {"a zero probe-bits row still counts", "platform=M612 host=h family=ff", true, nullptr, "M612",
         "M612", 0x5F, "M612 appliance", 0, "h", 0xff},
        {"family with 0x and other keys ignored", "other=1 platform=K67\thost=a family=0x1F extra", true,
         nullptr, "K67", "K67", 0x33, "K67 appliance", 0x01000008, "a", 0x1f},
        {"K55 with a host board: prefix row", "platform=K55 host=S2721 family=1 systype=50", true, nullptr,
         "K55S2721", "K55S2721", 0x50, "K55 appliance with host board", 0x51, "S2721", 1},
        {"K55 on the sccp host: exact row", "platform=K55 host=sccp family=1 systype=0x50", false, nullptr,
         "K55", "K55", 0x50, "K55 appliance", 0x51, "sccp", 1},
        {"K55 type 65 is the K637", "platform=K55 host=x family=0 systype=65", true, nullptr, "K637", "K637",
         0x65, "K637 appliance", 0x65, "x", 0},
        {"K55 type 60 is the K637", "platform=K55 host=x family=0 systype=60", true, nullptr, "K637", "K637",
         0x65, "K637 appliance", 0x65, "x", 0},
        {"blade family without detection", "platform=Q612 host=h family=2", false, nullptr, "Q612", "Q612",
         0x61, "Q612 blade", 0x10000001, "h", 2},
        {"appliance line without detection", "platform=Caldrix host=h family=0", false, nullptr, "Caldrix",
         "Caldrix", 0x6C, "Caldrix appliance", 0x20000006, "h", 0},
        {"duplicate keys: the first wins", "platform=K88 host=a family=3\nplatform=K67 host=b family=4", true,
         nullptr, "K88", "K88", 0x34, "K88 appliance", 0x0100000E, "a", 3},
        {"value holding '=' keeps it all", "platform=K88=x host=h family=3", true, kNotFound},
        {"lone token: key and value are the token", "platform host=h family=3", true, kNotFound},
        {"identifier in no row", "platform=K999 host=h family=3", true, kNotFound},
        {"no /PLATFORM", nullptr, true, "HalSvcs: 'platform' field not found in /PLATFORM "},
        {"empty /PLATFORM", "", true, "HalSvcs: 'platform' field not found in /PLATFORM "},
        {"'platform=' is not 'platform'", "Platform=K88 host=h family=3", true,
         "HalSvcs: 'platform' field not found in /PLATFORM "},
        {"host and family missing: host reported", "platform=K88", true,
         "HalSvcs: 'host' field not found in /PLATFORM "},
        {"family missing", "platform=K88 host=h", true, "HalSvcs: 'family' field not found in /PLATFOM "},
        {"K55 without systype", "platform=K55 host=h family=0", false,
         "HalSvcs: 'systype' field not found in /PLATFORM "},
        {"K55 with an unknown type", "platform=K55 host=h family=0 systype=51", true,
         "Hal Services Not Initialized"},
        {"blade family needing a detector", "platform=Q665 host=h family=0", true,
         "Hal Services Not Initialized"},
        {"appliance line needing a detector", "platform=Galmuth host=h family=0", true,
         "Hal Services Not Initialized"},
    };
    // Each case resets and writes its own fixture, so the identity stored by the previous case is
    // not returned instead.
    for (Case const& c : cases) {
        RegTest::resetAll();
        HalTest::FixtureRoot fixture;
        // A null file leaves /PLATFORM absent, which fails on the 'platform' field just like an
        // empty file.
        if (c.file != nullptr) {
            fixture.write("/PLATFORM", c.file);
        }
        if (c.error != nullptr) {
            try {
                HalSvcs::readSystemId(c.detect);
                ADD_FAILURE() << c.what << ": no error";
            } catch (std::exception const& e) {
                EXPECT_STREQ(c.error, e.what()) << c.what;
            }
            // No failing case leaves a system type or product behind.
            EXPECT_EQ(0u, pfmGetSysType()) << c.what;
            EXPECT_STREQ("", pfmGetProductStr()) << c.what;
            continue;
        }
        // The returned id and HalSvcs::pfmId agree, while pfmGetSysId can differ from them for
        // detected blades.
        EXPECT_EQ(c.pfmId, HalSvcs::readSystemId(c.detect)) << c.what;
        EXPECT_EQ(c.pfmId, HalSvcs::pfmId) << c.what;
        EXPECT_STREQ(c.sysId, pfmGetSysId()) << c.what;
        EXPECT_EQ(c.type, pfmGetSysType()) << c.what;
        EXPECT_STREQ(c.product, pfmGetProductStr()) << c.what;
        EXPECT_EQ(c.bits, pfmGetProbeBits()) << c.what;
        EXPECT_STREQ(c.host, pfmGetHostId()) << c.what;
        EXPECT_EQ(c.family, pfmGetFamily()) << c.what;
    }
}

TEST_F(PlatformId, IdentityFunctionsBeforeIdentification) {
    EXPECT_EQ(0u, pfmGetSysType());
    EXPECT_EQ(0u, pfmGetFamily());
    EXPECT_EQ(0u, pfmGetProbeBits());
    EXPECT_STREQ("", pfmGetSysId());
    EXPECT_STREQ("", pfmGetProductStr());
    EXPECT_STREQ("", pfmGetHostId());
    // halPfmFromC gives 1 while nothing is identified.
    EXPECT_EQ(1, halPfmFromC());
}

TEST_F(PlatformId, LogsWhatItFound) {
    root.write("/PLATFORM", "platform=K88 host=S2707 family=3");
    // Six info lines are expected, with numbers in lower-case hex without padding, so probe bits
    // 0x0100000E are logged as "0x100000e".
    HalSvcs::readSystemId(true);
    std::vector<std::string> texts;
    for (auto const& l : log.lines) {
        EXPECT_EQ(Hal::LOG_LVL_INFO, l.level) << l.text;
        texts.push_back(l.text);
    }
    std::vector<std::string> want = {
        "Found platform 'K88' in /PLATFORM", "systype      = 0x34", "family       = 0x3",
        "probeBits    = 0x100000e",          "platform     = K88",  "host         = S2707",
    };
    EXPECT_EQ(want, texts);
}

TEST_F(PlatformId, ReadOncePerProcess) {
    root.write("/PLATFORM", "platform=K88 host=h family=3");
    EXPECT_EQ("K88", HalSvcs::readSystemId(true));
    root.write("/PLATFORM", "platform=K67 host=h family=3");
    log.lines.clear();
    // The stored id is returned whatever the file now says and whatever detect asks, and nothing
    // is logged.
    EXPECT_EQ("K88", HalSvcs::readSystemId(false));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlatformId, MissingFieldStoresNothingAndIsReadAgain) {
    root.write("/PLATFORM", "platform=K88 family=3");
    EXPECT_THROW(HalSvcs::readSystemId(true), Hal::HalSvcsHostIdNotFoundErr);
    // A missing host stops before anything is stored, so the next call reads the file anew.
    EXPECT_EQ("", HalSvcs::pfmId);
    root.write("/PLATFORM", "platform=K88 host=h family=3");
    EXPECT_EQ("K88", HalSvcs::readSystemId(true));
}

TEST_F(PlatformId, UnmappedIdentifierIsKeptWithoutTheRest) {
    root.write("/PLATFORM", "platform=K999 host=h family=3");
    EXPECT_THROW(HalSvcs::readSystemId(true), Hal::HalSvcsSysMapNotFoundErr);
    // Unlike a missing field, a failed mapping keeps the identifier and system id but leaves type,
    // host and family unset.
    EXPECT_EQ("K999", HalSvcs::pfmId);
    EXPECT_STREQ("K999", pfmGetSysId());
    EXPECT_EQ(0u, pfmGetSysType());
    EXPECT_STREQ("", pfmGetHostId());
    EXPECT_EQ(0u, pfmGetFamily());
    // The identifier is now fixed: the next call returns it without reading.
    EXPECT_EQ("K999", HalSvcs::readSystemId(true));
}

TEST_F(PlatformId, K55UnknownTypeIsLogged) {
    root.write("/PLATFORM", "platform=K55 host=h family=0 systype=51");
    // systype=51 is read as hex, so the log shows 0x51; the error leaves pfmId empty.
    EXPECT_THROW(HalSvcs::readSystemId(true), NotInitialized);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "K55/637: unknown systype:0x51"));
    EXPECT_EQ("", HalSvcs::pfmId);
}

TEST_F(PlatformId, UndetectedBoardIsLogged) {
    // No CAN daemon answers the board probe, and the recovery through the
    // "Q612Host" loader cannot reach the PIC either.
    root.write("/PLATFORM", "platform=Q612 host=h family=0");
    EXPECT_THROW(HalSvcs::readSystemId(true), NotInitialized);
    // Each line goes on with the error's own text.
    auto starts = [this](char const* prefix) {
        for (auto const& l : log.lines) {
            // rfind from position 0 compares only at the start, which makes this a starts-with
            // test.
            if (l.level == Hal::LOG_LVL_ERR && l.text.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(starts("PfmDtctHlprs: board detect failed: attempting recovery. "));
    EXPECT_TRUE(starts("Platform detection failed: "));
    EXPECT_EQ("", HalSvcs::pfmId);
}

TEST_F(PlatformId, DetectedBoards) {
    // The stub answers "Q612ch4Za1" for family "Q612". The detected id is returned and picks the
    // type, 0x5D from the "Q612ch*" row, while pfmGetSysId keeps the family.
    Hal::setPfmDetectorForTest(
        [](std::string const& family) -> std::string { return family == "Q612" ? "Q612ch4Za1" : "K586"; });
    // A blade reports its family as system identifier.
    root.write("/PLATFORM", "platform=Q612 host=h family=0");
    EXPECT_EQ("Q612ch4Za1", HalSvcs::readSystemId(true));
    EXPECT_STREQ("Q612", pfmGetSysId());
    EXPECT_EQ(0x5Du, pfmGetSysType());
    EXPECT_EQ(0x10000001u, pfmGetProbeBits());

    // An appliance line reports the detected identifier.
    RegTest::resetAll();
    // After the reset the second file is read afresh; here the appliance's detected "K586" becomes
    // the system id and gives type 0x69.
    Hal::setPfmDetectorForTest([](std::string const&) -> std::string { return "K586"; });
    root.write("/PLATFORM", "platform=Caldrix host=h family=0");
    EXPECT_EQ("K586", HalSvcs::readSystemId(true));
    EXPECT_STREQ("K586", pfmGetSysId());
    EXPECT_EQ(0x69u, pfmGetSysType());
}

}  // namespace
