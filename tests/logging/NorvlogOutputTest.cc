// Acceptance, routing to the standard streams, module table and switches,
// and flood throttling on the fake clock.
#include <sys/utsname.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NorvlogTestSupport.h"

namespace {

using LogTest::bodies;
using LogTest::FdCapture;
using LogTest::say;
using LogTest::site;
using Strings = std::vector<std::string>;

class NorvlogOutput : public LogTest::Fixture {};

// Empty when uname fails, so the comparison that uses it then fails.
std::string hostName() {
    utsname u;
    return uname(&u) == 0 ? u.nodename : "";
}

// What follows the time stamp at `at`, after checking the stamp's shape.
std::string afterStamp(std::string const& line, size_t at) {
    EXPECT_TRUE(line.size() >= at && LogTest::startsWithStamp(line.substr(at))) << line;
    // The stamp "Mmm dd hh:mm:ss " is 16 characters, so the rest starts at at + 16; a line too
    // short for that yields an empty string, which fails the caller's comparison.
    return line.size() >= at + 16 ? line.substr(at + 16) : "";
}

TEST_F(NorvlogOutput, StandardErrorLineFormat) {
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 7);
    FdCapture err(2);
    // Level 4 is within the module's default level of 4.
    say(s, 4, "disk sda ready");
    std::string line = err.text();
    std::string pid = std::to_string(getpid());
    // Priority: LOG_LOCAL0 (0x80) plus the level.
    ASSERT_EQ(line.substr(0, 5), "<132>") << line;
    // After the stamp come the host, the identity "logtest" set by the fixture's log_reinit, the
    // pid, the code as eight hex digits (LIBHAL | 7 gives 012a0007), the level and the text.
    EXPECT_EQ(afterStamp(line, 5), hostName() + " logtest[" + pid + "]: 012a0007:4: disk sda ready\n");
}

TEST_F(NorvlogOutput, FacilityInTheLevelIsKept) {
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 8);
    FdCapture err(2);
    // LOG_LOCAL3 (0x98) plus LOG_CRIT (2) gives 154: a facility in the level replaces the module's
    // LOG_LOCAL0, while the body shows only the level, 2.
    say(s, LOG_LOCAL3 | LOG_CRIT, "hot");
    std::string line = err.text();
    EXPECT_EQ(line.substr(0, 5), "<154>") << line;
    EXPECT_EQ(bodies(line), Strings{"012a0008:2: hot"});
}

TEST_F(NorvlogOutput, StandardOutputLineFormatAndStandardErrorFirst) {
    *log_bindVar("talvo_libhal_stderrlog") = 0;
    *log_bindVar("talvo_libhal_stdoutlog") = 1;
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 9);
    {
        FdCapture out(1);
        FdCapture err(2);
        say(s, 3, "to stdout");
        EXPECT_EQ(err.text(), "");
        std::string line = out.text();
        // A standard output line has no "<pri>" prefix, so its stamp starts at offset 0.
        EXPECT_EQ(afterStamp(line, 0),
                  hostName() + " logtest[" + std::to_string(getpid()) + "]: 012a0009:3: to stdout\n");
    }
    *log_bindVar("talvo_libhal_stderrlog") = 1;
    FdCapture out(1);
    FdCapture err(2);
    say(s, 3, "to stderr only");
    // Both switches are now on, yet standard output stays empty: standard error takes precedence.
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(bodies(err.text()), Strings{"012a0009:3: to stderr only"});
}

TEST_F(NorvlogOutput, ModuleLevelDecidesAcceptance) {
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 10);
    EXPECT_TRUE(log_accept(0, &s));
    EXPECT_TRUE(log_accept(4, &s));
    // The default level of 4 accepts 0 to 4 and refuses 5.
    EXPECT_FALSE(log_accept(5, &s));
    // Facility bits are ignored when comparing, so LOG_LOCAL1 | 7 is judged as 7 and LOG_LOCAL1 |
    // 3 as 3; a null site is refused.
    EXPECT_FALSE(log_accept(LOG_LOCAL1 | 7, &s));
    EXPECT_TRUE(log_accept(LOG_LOCAL1 | 3, &s));
    EXPECT_FALSE(log_accept(3, nullptr));

    *log_bindVar("talvo_libhal_log_level") = 7;
    EXPECT_TRUE(log_accept(7, &s));

    // A refused statement never formats its text.
    *log_bindVar("talvo_libhal_log_level") = 2;
    int formatted = 0;
    auto count = [&] { return ++formatted; };
    FdCapture err(2);
    NORVLOG(3, LOG_MOD_TALVO_LIBHAL, "refused %d", count());
    // count() runs only in this accepted statement, so it prints 1; without a message number the
    // code ends in 0000.
    NORVLOG(2, LOG_MOD_TALVO_LIBHAL, "taken %d", count());
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(bodies(err.text()), Strings{"012a0000:2: taken 1"});
}

TEST_F(NorvlogOutput, BindVarReachesTheModuleFields) {
    log_globals* libhal = log_findGlobalsForErrno(LOG_MOD_TALVO_LIBHAL);
    log_globals* tessl = log_findGlobalsForErrno(LOG_MOD_TALVO_TESSL);
    log_globals* dravn = log_findGlobalsForErrno(LOG_MOD_TALVO_DRAVN);
    ASSERT_NE(libhal, nullptr);
    struct Case {
        const char* name;
        uint32_t* field;
    };
    const Case cases[] = {
        {"talvo_libhal_log_level", &libhal->log_level},
        {"talvo_libhal_log_level_default", &libhal->log_level_default},
        {"TALVO_Tessl_log_level", &tessl->log_level},
        {"talvo_tessl_stderrlog", &tessl->stderrlog},
        {"talvo_tessl_stdoutlog", &tessl->stdoutlog},
        {"talvo_dravn_no_throttle", &dravn->no_throttle},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(log_bindVar(c.name), c.field) << c.name;
    }

    const char* unknown[] = {"talvo_nosuch_log_level", "talvo_libhal_verbosity", "_log_level",
                             "talvo_libhal_log_level_x", "talvo_libhal"};
    FdCapture err(2);
    // The first unknown name yields a scratch cell, and every later unknown name returns that same
    // cell; each call logs one complaint, 1 + 5 = 6 lines.
    uint32_t* scratch = log_bindVar(unknown[0]);
    for (const char* name : unknown) {
        EXPECT_EQ(log_bindVar(name), scratch) << name;
    }
    log_globals* table = nullptr;
    int rows = 0;
    log_getCodeTable(&table, &rows);
    // The scratch cell lies outside the table, so writing to it changes no module.
    EXPECT_TRUE(scratch < &table[0].code || scratch > &table[rows - 1].reserved[1]);
    *scratch = 99;  // harmless
    Strings lines = bodies(err.text());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "00020002:1: Access attempt against unrecognised logging variable 'talvo_nosuch_log_level'!");
}

TEST_F(NorvlogOutput, ModuleTableKeepsEveryRowAtItsProductAndSubset) {
    log_globals* table = nullptr;
    int rows = 0;
    log_getCodeTable(&table, &rows);
    // The table has 116 rows, each named and coded only once.
    ASSERT_EQ(rows, 116);
    std::set<std::string> names;
    for (int i = 0; i < rows; ++i) {
        log_globals& row = table[i];
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(row.code & 0xffff, 0u) << row.name;
        // Found by any message code of its module, and by its name.
        EXPECT_EQ(log_findGlobalsForErrno(row.code | 0x1234), &row) << row.name;
        EXPECT_EQ(log_getGlobalsForProdSubStr(row.name), &row) << row.name;
        std::string name = std::string(log_getProductName(row.code)) + "_" + log_getSubsetName(row.code);
        EXPECT_EQ(name, row.name);
        // Facilities range from LOG_LOCAL0 (0x80) to LOG_LOCAL6 (0xb0).
        EXPECT_GE(row.facility, 0x80u);
        EXPECT_LE(row.facility, 0xb0u);
    }
    struct Named {
        const char* name;
        uint32_t code;
        int index;
        uint32_t level;
    };
    const Named named[] = {
        {"COMMON_COMMON", 0x00000000, 0, 4},         {"COMMON_NORVLOGGING", 0x00020000, 2, 7},
        {"TALVO_COMMON", 0x01000000, 14, 4},         {"TALVO_DRAVN", 0x01020000, 16, 4},
        {"TALVO_TESSL", LOG_MOD_TALVO_TESSL, 55, 4}, {"TALVO_LIBHAL", LOG_MOD_TALVO_LIBHAL, 56, 4},
    };
    // Checks known rows at fixed indexes; their current level must equal their default.
    for (auto const& n : named) {
        EXPECT_STREQ(table[n.index].name, n.name);
        EXPECT_EQ(table[n.index].code, n.code);
        EXPECT_EQ(table[n.index].log_level, n.level);
        EXPECT_EQ(table[n.index].log_level_default, n.level);
        EXPECT_EQ(table[n.index].facility, 0x80u);
    }
    // Product 1 goes in the top byte and subset 0x2a in the next one.
    EXPECT_EQ(log_mkCode(1, 0x2a), LOG_MOD_TALVO_LIBHAL);
    EXPECT_STREQ(log_getProductName(0x01000000), "TALVO");
    // Product 5 has no name, so neither part can be named.
    EXPECT_EQ(log_getProductName(0x05000000), nullptr);
    EXPECT_EQ(log_getSubsetName(0x05000000), nullptr);
    EXPECT_STREQ(log_getSubsetName(LOG_MOD_TALVO_LIBHAL | 3), "LIBHAL");
    // The TALVO product exists but subset 0x70 has no row.
    EXPECT_EQ(log_findGlobalsForErrno(0x01700000), nullptr);

    const char text[] = "[talvo_tessl]";
    // The range is half open: text + 1 to text + 12 covers the 11 letters of "talvo_tessl" and
    // finds row 55, while one character less matches no row.
    EXPECT_EQ(log_findGlobalsForString(text + 1, text + 12), &table[55]);
    EXPECT_EQ(log_findGlobalsForString(text + 1, text + 11), nullptr);
    // Nothing has been throttled in this test.
    EXPECT_EQ(any_events_throttled(), 0);

    log_globals* def = log_getDefaultGlobals();
    EXPECT_STREQ(def->name, "UNKNOWN_UNKNOWN");
    EXPECT_EQ(def->code, 0xffffffffu);
    EXPECT_EQ(def->log_level, 7u);
    FdCapture err(2);
    // An unknown name returns the default row and logs a complaint through the norvlogging module,
    // which the fixture sends to standard error.
    EXPECT_EQ(log_getGlobalsForProdSubStr("talvo_nothing"), def);
    EXPECT_EQ(bodies(err.text()), Strings{"00020001:3: Unable to find defaults for talvo_nothing!"});
}

TEST_F(NorvlogOutput, CodeWithoutRowFallsBackToTheDefaultRow) {
    // The default row's lines must reach standard error to be captured.
    log_getDefaultGlobals()->stderrlog = 1;
    struct Case {
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {0x7f000005, "Unable to find defaults for 7f000005 with product=(unknown) and subset=(unknown)."},
        {0x01700001, "Unable to find defaults for 01700001 with product=TALVO and subset=(unknown)."},
        {0x04010002, "Unable to find defaults for 04010002 with product=PROD4 and subset=(unknown)."},
    };
    for (auto const& c : cases) {
        // A fresh site per code; its first statement binds s.module to the row it finds.
        log_site s = site(c.code);
        FdCapture err(2);
        // The default row accepts every level and never throttles.
        for (int i = 0; i < 8; ++i) {
            say(s, 7, "debug");
        }
        EXPECT_EQ(s.module, log_getDefaultGlobals());
        Strings lines = bodies(err.text());
        // Nine lines: one complaint plus eight debug lines, more than the five a throttled site
        // prints before holding.
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0], std::string("00020001:3: ") + c.message);
        char prefix[16];
        // Eight hex digits and ":7: " take 12 bytes, which fits with the terminator.
        std::snprintf(prefix, sizeof(prefix), "%08x:7: ", c.code);
        EXPECT_EQ(lines[8], std::string(prefix) + "debug");
    }
}

TEST_F(NorvlogOutput, FloodFromOneSiteIsThrottledAndResumes) {
    // Throttled records join a process-wide list: they must live as long.
    static log_site s = site(LOG_MOD_TALVO_TESSL | 0x101);
    FdCapture err(2);
    for (int i = 0; i < 8; ++i) {
        say(s, 4, ("line " + std::to_string(i)).c_str());
    }
    advance(std::chrono::seconds(1));
    say(s, 4, "still held");  // a suppressed line extends the quiet period
    advance(std::chrono::seconds(1));
    say(s, 4, "held too");
    advance(std::chrono::seconds(2));
    // Two seconds after the last held line, logging resumes and reports 5 held: three from the
    // loop plus the two later lines.
    say(s, 4, "after the quiet period");
    say(s, 4, "and counting again");
    Strings expected = {"01290101:4: line 0",
                        "01290101:4: line 1",
                        "01290101:4: line 2",
                        "01290101:4: line 3",
                        "01290101:4: line 4",
                        "01290101:6: Per-invocation log rate exceeded; throttling.",
                        "01290101:6: Resuming log processing at this invocation; held 5 messages.",
                        "01290101:4: after the quiet period",
                        "01290101:4: and counting again"};
    EXPECT_EQ(bodies(err.text()), expected);
}

TEST_F(NorvlogOutput, EventsAreThrottledButStillCounted) {
    static log_site s = site(LOG_MOD_TALVO_TESSL | 0x102, "event $fmt");
    FdCapture err(2);
    for (int i = 0; i < 6; ++i) {
        // Every call returns 1, including the sixth, which is held.
        EXPECT_EQ(log_event(3, &s, 1, 1, "fmt", lfmt("%d", i), (const char*)0, (const char*)0), 1);
    }
    // The error text is recorded even when the line is held or not wanted.
    EXPECT_STREQ(get_norvstrerror(), "01290102:3: event 5");
    // Level 5 is above the module's level of 4: the call returns 0 yet still records the text.
    EXPECT_EQ(log_event(5, &s, 1, 1, "fmt", "quiet", (const char*)0, (const char*)0), 0);
    EXPECT_STREQ(get_norvstrerror(), "01290102:5: event quiet");
    Strings lines = bodies(err.text());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "01290102:3: event 0");
    // Five lines and the notice; the sixth event is held.
    EXPECT_EQ(lines[5], "01290102:6: Per-invocation log rate exceeded; throttling.");
}

TEST_F(NorvlogOutput, UnthrottledModulesNeverHoldLines) {
    const char* switches[] = {"talvo_tessl_log_level", "talvo_tessl_no_throttle"};
    for (const char* sw : switches) {
        log_site s = site(LOG_MOD_TALVO_TESSL | 0x103);
        *log_bindVar(sw) = sw == switches[0] ? 7 : 1;
        FdCapture err(2);
        for (int i = 0; i < 30; ++i) {
            say(s, 3, "flood");
        }
        EXPECT_EQ(bodies(err.text()), Strings(30, "01290103:3: flood")) << sw;
        *log_bindVar("talvo_tessl_log_level") = 4;
        *log_bindVar("talvo_tessl_no_throttle") = 0;
        // Restores both switches and moves the clock on 10 s, so the next round starts outside any
        // window this one opened.
        advance(std::chrono::seconds(10));
    }
}

TEST_F(NorvlogOutput, ProcessWideFloodIsThrottled) {
    std::vector<log_site> sites;
    // 25 sites with one line each never reach the per-site limit, only the process-wide one.
    for (uint32_t i = 0; i < 25; ++i) {
        sites.push_back(site(LOG_MOD_TALVO_TESSL | (0x200 + i)));
    }
    FdCapture err(2);
    for (auto& s : sites) {
        say(s, 4, "many");
    }
    advance(std::chrono::seconds(3));
    say(sites[0], 4, "again");
    Strings lines = bodies(err.text());
    // 23 lines: 20 printed, the last of them from site 0x213 (0x200 + 19), then the notice, the
    // resume line reporting the other 5 as held, and "again".
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[19], "01290213:4: many");
    EXPECT_EQ(lines[20], "00020000:6: Cumulative log rate exceeded!  Throttling all non-debug logs.");
    EXPECT_EQ(lines[21], "00020000:6: Re-enabling general logging; held 5 messages.");
    EXPECT_EQ(lines[22], "01290200:4: again");
}

TEST_F(NorvlogOutput, ThreadsShareOneSitesAllowance) {
    // Static because throttled records join a process-wide list.
    static log_site s = site(LOG_MOD_TALVO_TESSL | 0x104);
    FdCapture err(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 20; ++i) {
                say(s, 4, "busy");
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    Strings lines = bodies(err.text());
    std::multiset<std::string> got(lines.begin(), lines.end());
    std::multiset<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.insert("01290104:4: busy");
    }
    expected.insert("01290104:6: Per-invocation log rate exceeded; throttling.");
    EXPECT_EQ(got, expected);
    // 8 threads × 20 calls gives 160 calls: 5 are printed and the other 155 are counted on this
    // one site.
    EXPECT_EQ(s.held, 155u);
}

TEST_F(NorvlogOutput, ForkedChildLogsItsOwnPid) {
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 0x40);
    {
        FdCapture err(2);
        // The parent logs before the fork, so the library is already in use when the child starts;
        // the child's line must still carry the child's pid.
        say(s, 3, "parent");
    }
    HalTest::TempDir dir;
    std::string path = dir.file("child");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard error goes to a file that the parent reads after waiting for the
        // child.
        FILE* f = std::freopen(path.c_str(), "w", stderr);
        say(s, 3, "child");
        _exit(f != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string line = HalTest::readFile(path);
    EXPECT_NE(line.find(" logtest[" + std::to_string(child) + "]: 012a0040:3: child\n"), std::string::npos)
        << line;
}

}  // namespace

namespace {

TEST_F(NorvlogOutput, HeldLinesAreReportedAtExit) {
    // Static because held records join a process-wide list.
    static log_site s = site(LOG_MOD_TALVO_LIBHAL | 0x41);
    HalTest::TempDir dir;
    std::string path = dir.file("child");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen(path.c_str(), "w", stderr) == nullptr) {
            _exit(1);
        }
        for (int i = 0; i < 8; ++i) {
            // Five lines are printed, then the notice, and three are held.
            say(s, 3, "flood");
        }
        // std::exit runs exit handlers, which report the held count; _exit would skip them.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Strings lines = bodies(HalTest::readFile(path));
    // Seven lines: five printed, the throttle notice, and the resume line written at exit.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "012a0041:6: Per-invocation log rate exceeded; throttling.");
    EXPECT_EQ(lines[6], "012a0041:6: Resuming log processing at this invocation; held 3 messages.");
}

}  // namespace
