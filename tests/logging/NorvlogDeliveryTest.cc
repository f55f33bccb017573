// Delivery beyond the process: to syslog through /dev/log, and from a library
// loaded at run time through the program's own copy of the logging functions.
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "NorvlogTestSupport.h"

namespace {

using LogTest::bodies;
using LogTest::FdCapture;
using LogTest::say;
using LogTest::site;

class NorvlogDelivery : public LogTest::Fixture {};

const int kRefused = 77;

void writeAll(int fd, std::string const& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = write(fd, s.data() + off, s.size() - off);
        if (n <= 0) {
            return;
        }
        off += static_cast<size_t>(n);
    }
}

// Runs in a forked child: a private mount namespace with an empty /dev in
// which our datagram socket is /dev/log. Writes the received record (or why
// there is none) to `out`.
int receiveSyslogRecord(int out) {
    auto refused = [out](const char* what) {
        writeAll(out, std::string(what) + ": " + std::strerror(errno));
        return kRefused;
    };
    if (unshare(CLONE_NEWNS) != 0) {
        return refused("unshare(CLONE_NEWNS)");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return refused("making / private");
    }
    if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
        return refused("mounting a tmpfs on /dev");
    }
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        writeAll(out, std::string("binding /dev/log: ") + std::strerror(errno));
        return 1;
    }
    // Connects syslog to the socket of this namespace.
    log_reinit("logsys");
    *log_bindVar("talvo_libhal_stderrlog") = 0;
    log_site s = site(LOG_MOD_TALVO_LIBHAL | 0x11);
    say(s, 3, "to syslog");

    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
        writeAll(out, "no record within 10 s");
        return 1;
    }
    char buf[2048];
    ssize_t n = recv(sock, buf, sizeof(buf), 0);
    if (n <= 0) {
        writeAll(out, std::string("recv: ") + std::strerror(errno));
        return 1;
    }
    writeAll(out, std::string(buf, static_cast<size_t>(n)));
    return 0;
}

TEST_F(NorvlogDelivery, SyslogReceivesTheRecord) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        int rc = receiveSyslogRecord(fds[1]);
        close(fds[1]);
        _exit(rc);
    }
    close(fds[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) {
        got.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << got;
    if (WEXITSTATUS(status) == kRefused) {
        GTEST_SKIP() << "no private mount namespace here (" << got << "); syslog delivery not checked";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << got;
    // LOG_LOCAL0 error; the system's syslog adds the stamp, identity and pid.
    ASSERT_EQ(got.substr(0, 5), "<131>") << got;
    EXPECT_TRUE(LogTest::startsWithStamp(got.substr(5))) << got;
    std::string rest = got.substr(std::min<size_t>(got.size(), 21));
    if (!rest.empty() && rest.back() == '\n') {
        rest.pop_back();
    }
    EXPECT_EQ(rest, "logsys[" + std::to_string(child) + "]: 012a0011:3: to syslog");
}

TEST_F(NorvlogDelivery, LoadedLibraryLogsThroughTheProgram) {
    void* lib = dlopen(LOG_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto pluginLog = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "plugin_log"));
    auto pluginSwitch = reinterpret_cast<uint32_t* (*)()>(dlsym(lib, "plugin_stderr_switch"));
    ASSERT_NE(pluginLog, nullptr);
    ASSERT_NE(pluginSwitch, nullptr);
    // One module table for the program and what it loads.
    EXPECT_EQ(pluginSwitch(), log_bindVar("talvo_tessl_stderrlog"));

    FdCapture err(2);
    pluginLog("from the plugin");
    *log_bindVar("talvo_tessl_log_level") = 2;
    pluginLog("refused by the program's level");
    std::string text = err.text();
    dlclose(lib);
    EXPECT_EQ(bodies(text), std::vector<std::string>{"01290000:3: from the plugin"});
    EXPECT_NE(text.find(" logtest[" + std::to_string(getpid()) + "]: "), std::string::npos) << text;
}

}  // namespace
