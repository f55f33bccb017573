/*
 * Checks that a scratch root made by HalFuzz::makeScratchRoot goes away once its process ends,
 * however it ends. rootOfAProcessThat forks a child that makes the root, sends its path back over
 * one pipe and then blocks on a second one. The parent checks that the root exists while the child
 * lives, releases the child and reaps it. The test repeats this for a normal exit, an abort,
 * SIGKILL and _exit, and waits each time for the path to disappear.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Eventually.h"
#include "ScratchRoot.h"

namespace {

// A fuzzing process that makes its scratch root, holds it until told to go
// on, then ends the way given. Returns the root's path.
std::string rootOfAProcessThat(void (*end)()) {
    int toParent[2], toChild[2];
    EXPECT_EQ(0, pipe(toParent));
    EXPECT_EQ(0, pipe(toChild));
    pid_t pid = fork();
    if (pid == 0) {
        close(toParent[0]);
        close(toChild[1]);
        std::string root = HalFuzz::makeScratchRoot("scratchtest");
        std::filesystem::create_directories(root + "/proc/bus/pci");
        ssize_t w = write(toParent[1], root.data(), root.size());
        close(toParent[1]);
        char go;
        ssize_t r = read(toChild[0], &go, 1);
        (void)w;
        (void)r;
        end();
        _exit(0);
    }
    // The parent closes the pipe ends it does not use, so the read loop below sees end of file as
    // soon as the child closes its own write end.
    close(toParent[1]);
    close(toChild[0]);
    std::string root;
    char buf[256];
    for (ssize_t n; (n = read(toParent[0], buf, sizeof buf)) > 0;) {
        root.append(buf, static_cast<size_t>(n));
    }
    close(toParent[0]);
    // Alive: the root is there, with what the process put in it.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/proc/bus/pci")) << root;
    EXPECT_EQ(1, write(toChild[1], "x", 1));
    close(toChild[1]);
    int status = 0;
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    return root;
}

TEST(ScratchRoot, GoesWithTheProcessHoweverItEnds) {
    struct {
        const char* what;
        void (*end)();
    } const cases[] = {
        {"normal exit", [] { std::exit(0); }},
        {"abort, as a failed check or an uncaught exception", [] { std::abort(); }},
        {"killed", [] { raise(SIGKILL); }},
        {"immediate exit, as libFuzzer's crash and time-out paths", [] { _exit(1); }},
    };
    for (auto const& c : cases) {
        std::string root = rootOfAProcessThat(c.end);
        ASSERT_FALSE(root.empty()) << c.what;
        // The check polls through eventually, since the root need not be gone at the moment the
        // child is reaped; remove_all afterwards keeps a failed case from leaving the root behind.
        EXPECT_TRUE(HalTest::eventually([&] { return !std::filesystem::exists(root); })) << c.what << ": " << root;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
}

}  // namespace
