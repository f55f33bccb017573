/*
 * Checks the detection sequence of PfmDtctHlprs through ScriptDtct, a subclass whose probes follow
 * a per-test script and append their names to `calls`, so a case can compare the exact order of
 * probes, cache reads and recovery. Table-driven cases cover how the /BOARD cache is parsed, and
 * how the four constructor switches, the cache contents and the probe outcomes decide the
 * identifier, dtctDone, the cache left behind and the error lines logged. Further tests show that
 * an unfinished sequence reruns on the next call and that a throwing recovery escapes doDtctHlpr.
 * They also show that a read-only cache directory still yields an identifier, with a notice, and
 * that the base mezz and recovery bodies abort.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "pfm/PfmDtctHlprs.h"

namespace {

using BoardTest::BoardFixture;

// A detector whose probes follow a script and record their calls. Its cache
// reading accepts any "type" next to a non-empty "board".
class ScriptDtct : public PfmDtctHlprs {
public:
    using PfmDtctHlprs::PfmDtctHlprs;

    // Board probes in turn: true makes that probe throw.
    std::vector<bool> probeFails;
    // The values each successful board probe puts into pfmFullName and board.
    std::string probeId = "X100";
    std::string probeBoard = "P3";
    bool mezzFails = false;
    bool recoveryFails = false;
    // Appended in call order; callList joins them with commas, so {"file","board"} becomes
    // "file,board", the form the Sequence cases compare.
    std::vector<std::string> calls;

    std::string callList() const {
        std::string out;
        for (auto const& c : calls) {
            out += (out.empty() ? "" : ",") + c;
        }
        return out;
    }

    // Earlier "board" entries are counted before appending, so n is this probe's zero-based index.
    // With probeFails {true}, the first probe throws "probe 1 failed" and every later probe
    // succeeds, since an index past the vector never fails.
    void pfmDtctBoard() override {
        size_t n = 0;
        for (auto const& c : calls) {
            n += c == "board";
        }
        calls.push_back("board");
        if (n < probeFails.size() && probeFails[n]) {
            throw std::runtime_error("probe " + std::to_string(n + 1) + " failed");
        }
        pfmFullName = probeId;
        board = probeBoard;
    }
    // The board key is copied before type is checked, so a cache without a type line still sets
    // board but returns false, and pfmFullName is left as it was.
    bool pfmHwFileRead() override {
        calls.push_back("file");
        std::map<std::string, std::string> keys;
        if (!rdHwFileHlpr(keys)) {
            return false;
        }
        board = keys["board"];
        auto type = keys.find("type");
        if (type == keys.end()) {
            return false;
        }
        pfmFullName = type->second;
        return true;
    }
    // A successful mezz probe sets "M1", which the Sequence cases expect to find cached as
    // "mezz=M1".
    void pfmDtctMezz() override {
        calls.push_back("mezz");
        if (mezzFails) {
            throw std::runtime_error("mezz probe failed");
        }
        mezz = "M1";
    }
    // Throws only when recoveryFails is set; FailedRecoveryLeavesTheSequence relies on the throw
    // escaping.
    void pfmFwRecovery() override {
        calls.push_back("recovery");
        if (recoveryFails) {
            throw std::runtime_error("recovery failed");
        }
    }
};

using Framework = BoardFixture;

TEST_F(Framework, CacheReading) {
    struct Case {
        char const* what;
        char const* file;  // null: no /BOARD
        bool ok;
        std::map<std::string, std::string> keys;
    };
    // clang-format off
    Case const cases[] = {
        {"no file", nullptr, false, {}},
        {"empty file", "", false, {}},
        {"one token a line", "type=K1\nboard=P2\n", true, {{"type", "K1"}, {"board", "P2"}}},
        {"tokens on one line, tabs and blank lines", "\ttype=K1 board=P2\n\n", true,
         {{"type", "K1"}, {"board", "P2"}}},
        {"empty board value", "type=K1\nboard=\n", false, {{"type", "K1"}, {"board", ""}}},
        {"no board token", "type=K1\n", false, {{"type", "K1"}}},
        {"the first board counts", "board=P1 board=P9", true, {{"board", "P1"}}},
        {"a value keeps further '='", "mezz=A=B board=P1", true, {{"mezz", "A=B"}, {"board", "P1"}}},
        {"a lone token is key and value", "lone board=P1", true, {{"lone", "lone"}, {"board", "P1"}}},
    };
    // clang-format on
    for (Case const& c : cases) {
        // Each case gets its own FixtureRoot, so it starts from its own /BOARD or from none.
        HalTest::FixtureRoot fixture;
        if (c.file != nullptr) {
            fixture.write("/BOARD", c.file);
        }
        ScriptDtct det(false, false, false, true);
        // The map already holds type=kept, and the expectation forces it back. So every case, even
        // one whose file says type=K1, checks that rdHwFileHlpr never overwrites a key already
        // present. The same rule makes the first of two board tokens win.
        std::map<std::string, std::string> keys = {{"type", "kept"}};
        std::map<std::string, std::string> want = c.keys;
        want["type"] = "kept";
        // The keys are expected to be filled even when the result is false, as in the empty-board
        // case, where ok depends only on a non-empty board.
        EXPECT_EQ(c.ok, det.rdHwFileHlpr(keys)) << c.what;
        EXPECT_EQ(want, keys) << c.what;
    }
}

// The sequence per switches, cache and probe outcomes: what it calls, what
// it returns, what the cache holds afterwards and what it logs as errors.
TEST_F(Framework, Sequence) {
    struct Case {
        char const* what;
        bool boardFirst, fwRecovery, mezz, cacheType;
        char const* cache;  // null: no /BOARD
        std::vector<bool> fails;
        bool mezzFails;
        char const* probeBoard;
        char const* calls;
        bool done;
        char const* id;     // null: no identifier
        char const* after;  // null: no /BOARD
        std::vector<std::string> errors;
    };
    // The exact line logged when the first probe fails and recovery is switched on; it ends with
    // the thrown exception's text.
    char const* const recovery = "PfmDtctHlprs: board detect failed: attempting recovery. probe 1 failed";
    // clang-format off
    Case const cases[] = {
        {"no cache: probe, then cache type and board", false, false, false, true, nullptr, {}, false, "P3",
         "file,board", true, "X100", "type=X100\nboard=P3\n", {}},
        {"a cache that names the platform: no probe, no rewrite", false, false, false, true, "board=P7 type=K1",
         {}, false, "P3", "file", true, "K1", "board=P7 type=K1", {}},
        {"an empty board value reads as no cache", false, false, false, true, "type=K1\nboard=\n", {}, false,
         "P3", "file,board", true, "X100", "type=X100\nboard=P3\n", {}},
        {"no board token reads as no cache", false, false, false, true, "type=K1\n", {}, false, "P3",
         "file,board", true, "X100", "type=X100\nboard=P3\n", {}},
        {"mezz line without a type line", false, false, true, false, nullptr, {}, false, "P3",
         "file,board,mezz", true, "X100", "mezz=M1\nboard=P3\n", {}},
        {"board line only", false, false, false, false, nullptr, {}, false, "P3", "file,board", true, "X100",
         "board=P3\n", {}},
        {"an empty board leaves the cache alone", false, false, false, true, nullptr, {}, false, "", "file,board",
         true, "X100", nullptr, {}},
        {"board first, then a valid cache supplies the values", true, true, false, false, "type=K1 board=P7", {},
         false, "P3", "board,file", true, "K1", "type=K1 board=P7", {}},
        {"failed first probe: recovery and one retry", true, true, false, false, nullptr, {true}, false, "P3",
         "board,recovery,board,file", true, "X100", "board=P3\n", {recovery}},
        {"without recovery the retry is silent", true, false, false, false, nullptr, {true}, false, "P3",
         "board,board,file", true, "X100", "board=P3\n", {}},
        {"the retry fails too", true, true, true, false, nullptr, {true, true}, false, "P3",
         "board,recovery,board", false, nullptr, nullptr,
         {recovery, "PfmDtctHlprs: board detect failed: probe 2 failed"}},
        {"a later failure keeps the identifier and writes nothing", false, false, true, true, nullptr, {}, true,
         "P3", "file,board,mezz", false, "X100", nullptr, {"PfmDtctHlprs: board detect failed: mezz probe failed"}},
    };
    // clang-format on
    for (Case const& c : cases) {
        HalTest::FixtureRoot fixture;
        HalTest::LogLines lines;
        if (c.cache != nullptr) {
            fixture.write("/BOARD", c.cache);
        }
        // The switches are passed in the order of the Case fields: boardFirst, fwRecovery, mezz,
        // cacheType.
        ScriptDtct det(c.boardFirst, c.fwRecovery, c.mezz, c.cacheType);
        det.probeFails = c.fails;
        det.mezzFails = c.mezzFails;
        // An empty probeBoard exercises the case where the sequence succeeds but must leave /BOARD
        // unwritten.
        det.probeBoard = c.probeBoard;
        std::string id;
        // The result is true exactly when the case names an identifier, and id must stay empty
        // otherwise.
        EXPECT_EQ(c.id != nullptr, det.getPfmFullNameHlpr(id)) << c.what;
        EXPECT_EQ(c.id != nullptr ? c.id : "", id) << c.what;
        EXPECT_EQ(c.calls, det.callList()) << c.what;
        EXPECT_EQ(c.done, det.dtctDone) << c.what;
        bool exists = std::ifstream(fixture.file("/BOARD")).is_open();
        EXPECT_EQ(c.after != nullptr, exists) << c.what;
        if (c.after != nullptr && exists) {
            EXPECT_EQ(c.after, HalTest::readFile(fixture.file("/BOARD"))) << c.what;
        }
        for (auto const& e : c.errors) {
            EXPECT_TRUE(lines.has(Hal::LOG_LVL_ERR, e + "\n")) << c.what << ": " << e;
        }
        // And no other: neither a recovery line nor a failure line unasked.
        bool recoveryLine = false, failureLine = false;
        // The listed errors split into the recovery line and failure lines. The two checks below
        // then require a line of each kind to appear exactly when the case lists one, so an
        // unexpected recovery or failure line fails the case.
        for (auto const& e : c.errors) {
            recoveryLine = recoveryLine || e == recovery;
            failureLine = failureLine || e != recovery;
        }
        EXPECT_EQ(recoveryLine, lines.has(Hal::LOG_LVL_ERR, "attempting recovery")) << c.what;
        EXPECT_EQ(failureLine, lines.has(Hal::LOG_LVL_ERR, "detect failed: probe") ||
                                   lines.has(Hal::LOG_LVL_ERR, "detect failed: mezz"))
            << c.what;
        // Every cache write here succeeds, so no PfmDtctHlprs notice may appear.
        EXPECT_FALSE(lines.has(Hal::LOG_LVL_NOTICE, "PfmDtctHlprs: ")) << c.what;
    }
}

// The first call stores "Q9" as pfmBaseId; both of its probes fail, so it returns false with id
// cleared. The second call runs again, and its third probe succeeds with no recovery needed. The
// third call leaves calls unchanged, which gives "board,recovery,board,board,file".
TEST_F(Framework, SequenceRunsUntilItCompletes) {
    ScriptDtct det(true, true, false, false);
    det.probeFails = {true, true};
    std::string id = "old";
    EXPECT_FALSE(det.getPfmFullNameHlpr("Q9", id));
    EXPECT_EQ("Q9", det.pfmBaseId);
    EXPECT_EQ("", id);
    // Not completed: the next call runs it again, and then no more.
    EXPECT_TRUE(det.getPfmFullNameHlpr(id));
    EXPECT_EQ("X100", id);
    EXPECT_TRUE(det.getPfmFullNameHlpr(id));
    EXPECT_EQ("board,recovery,board,board,file", det.callList());
    EXPECT_EQ("board=P3\n", board());
}

// The recovery's exception propagates out of doDtctHlpr, so the sequence stops before the retry
// and nothing is cached.
TEST_F(Framework, FailedRecoveryLeavesTheSequence) {
    ScriptDtct det(true, true, false, false);
    det.probeFails = {true};
    det.recoveryFails = true;
    EXPECT_THROW(det.doDtctHlpr(), std::runtime_error);
    EXPECT_EQ("board,recovery", det.callList());
    EXPECT_FALSE(boardExists());
}

// Runs `body` in a child with `dir` bound read-only over itself in a private
// mount namespace. "" is success, "SKIP: ..." a refused namespace.
std::string inReadOnlyDir(std::string const& dir, std::function<std::string()> const& body) {
    // The pipe carries the child's result string back to the parent, because the mount namespace
    // and its effects stay in the child.
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    pid_t pid = fork();
    if (pid < 0) {
        return "fork failed";
    }
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        // Making / recursively private keeps the bind from propagating outside the new namespace.
        // A bind mount becomes read-only only through the separate remount with MS_RDONLY.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            // Any failing step becomes a "SKIP: " result rather than a failure, naming errno.
            out = std::string("SKIP: read-only bind mount refused: ") + std::strerror(errno);
        } else {
            out = body();
        }
        ssize_t n = write(fds[1], out.data(), out.size());
        (void)n;
        // _exit ends the child without running atexit handlers or flushing stdio buffers inherited
        // from the test process.
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    // Reads until end of file, retrying on EINTR. End of file comes once the child's write end
    // closes at exit, which needs the parent's own copy closed first.
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashes or exits non-zero is reported with whatever output it managed to send.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed: " + out;
    }
    return out;
}

TEST_F(Framework, ReadOnlyCacheStillIdentifies) {
    // Inside the child the fixture root is read-only, so the probe must supply X100 and the cache
    // write must fail with a notice and leave no /BOARD.
    std::string result = inReadOnlyDir(root.path(), [this]() -> std::string {
        ScriptDtct det(false, false, false, true);
        std::string id;
        if (!det.getPfmFullNameHlpr(id) || id != "X100") {
            return "no identifier: '" + id + "'";
        }
        if (!logged(Hal::LOG_LVL_NOTICE, "PfmDtctHlprs: failed to write to /BOARD cache file")) {
            return "no notice";
        }
        return boardExists() ? "cache written" : "";
    });
    // rfind with position 0 tests only for the prefix.
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << result;
    }
    EXPECT_EQ("", result);
}

// The base bodies stop the process in every build, naming the operation.
TEST(FrameworkDeath, BaseMezzAndRecoveryAbort) {
    ScriptDtct det(false, false, false, true);
    // The qualified calls bypass ScriptDtct's overrides to reach the base bodies, and each death
    // message must contain the operation's name.
    EXPECT_DEATH(det.PfmDtctHlprs::pfmDtctMezz(), "pfmDtctMezz");
    EXPECT_DEATH(det.PfmDtctHlprs::pfmFwRecovery(), "pfmFwRecovery");
}

}  // namespace
