#ifndef HAL_TESTS_SIM_COMPONENTPROCESS_H
#define HAL_TESTS_SIM_COMPONENTPROCESS_H

// A component in a child process of its own: it opens a terminal under its
// name from a name directory file, tells the parent when it is open, and
// then receives messages (forwarding and answering pings on the way) and
// hands each one to a handler until it is killed or the parent goes away.
// Torn down hard: SIGKILL and a wait, whatever state it is in.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "logging/norvlog.h"
#include "msg/TesslTerminal_.h"

namespace HalSim {

class ComponentProcess {
public:
    // Runs in the child for each message addressed to the component.
    typedef std::function<void(TesslTerminal_&, SP_HalMessage_ const&)> Handler;

    // logPath: when not empty, the child's message library lines go to this
    // file, unthrottled.
    ComponentProcess(std::string const& name, std::string const& directoryPath, Handler handler = Handler(),
                     std::string const& logPath = std::string()) {
        int p[2];
        if (::pipe(p) != 0) {
            return;
        }
        pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(p[0]);
            runChild(parent, p[1], name, directoryPath, handler, logPath);
        }
        ::close(p[1]);
        m_readyFd = m_pid > 0 ? p[0] : -1;
        if (m_pid < 0) {
            ::close(p[0]);
        }
    }
    ~ComponentProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_readyFd >= 0) {
            ::close(m_readyFd);
        }
    }
    ComponentProcess(ComponentProcess const&) = delete;
    ComponentProcess& operator=(ComponentProcess const&) = delete;

    // True once the child's terminal is open; false when it failed to open
    // or did not answer within `ms`.
    bool waitReady(int ms = 5000) {
        if (m_ready) {
            return true;
        }
        if (m_readyFd < 0) {
            return false;
        }
        pollfd p{m_readyFd, POLLIN, 0};
        char c = 0;
        m_ready = ::poll(&p, 1, ms) == 1 && ::read(m_readyFd, &c, 1) == 1 && c == 'R';
        return m_ready;
    }
    pid_t pid() const { return m_pid; }

private:
    [[noreturn]] static void runChild(pid_t parent, int readyFd, std::string const& name,
                                      std::string const& directoryPath, Handler const& handler,
                                      std::string const& logPath) {
        if (!logPath.empty() && std::freopen(logPath.c_str(), "a", stderr) != nullptr) {
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            *log_bindVar("talvo_tessl_stderrlog") = 1;
            *log_bindVar("talvo_tessl_no_throttle") = 1;
        }
        TesslTerminal_ terminal;
        char const status = terminal.open(name.c_str(), directoryPath.c_str()) ? 'R' : 'F';
        if (::write(readyFd, &status, 1) != 1 || status != 'R') {
            ::_exit(1);
        }
        while (::getppid() == parent) {
            if (terminal.waitForMessage(100) != TesslTerminal_::WAIT_MESSAGE_READY) {
                continue;
            }
            SP_HalMessage_ m;
            if (terminal.receiveMessage(m) && !m.isNull() && handler) {
                handler(terminal, m);
            }
        }
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_readyFd = -1;
    bool m_ready = false;
};

}  // namespace HalSim

#endif
