#ifndef HAL_TESTS_MSG_TERMINALTESTKIT_H
#define HAL_TESTS_MSG_TERMINALTESTKIT_H

// Small pieces shared by the terminal tests: name directory files in a
// temporary directory, message building, and waiting with a deadline.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include "LogCapture.h"
#include "TestFiles.h"
#include "msg/TesslTerminalImpl_.h"
#include "msg/TesslTerminal_.h"

namespace TerminalKit {

// "local://<dir>/<name>.sock", a listening path inside the test's directory.
inline std::string localAddress(HalTest::TempDir const& dir, std::string const& name) {
    return "local://" + dir.file(name + ".sock");
}

// A directory file "names" listing two components on Unix paths, and both
// terminals opened from it.
inline bool openPair(HalTest::TempDir const& dir, TesslTerminal_& x, char const* xName, TesslTerminal_& y,
                     char const* yName) {
    dir.write("names",
              localAddress(dir, xName) + " " + xName + "\n" + localAddress(dir, yName) + " " + yName + "\n");
    return x.open(xName, dir.file("names").c_str()) && y.open(yName, dir.file("names").c_str());
}

// A loopback TCP port that was free a moment ago.
inline unsigned freeTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A message for `destination` with one complex element holding uint values.
inline SP_HalMessage_ newMessage(TesslTerminal_& t, char const* destination, char const* schema = "",
                                 std::initializer_list<std::pair<unsigned, unsigned>> values = {{40, 7}}) {
    SP_HalMessage_ m;
    t.createMessage(m);
    m->setDestination(destination);
    m->setPayloadSchema(schema, HalMessage_::SCHEMA_TYPE_LITERAL);
    SP_TesslElement_ e = m->createElement(19);
    for (auto const& v : values) {
        e->setSubElementValue(v.first, v.second);
    }
    m->setPayload(e);
    return m;
}

// Drives every terminal until `done` holds or `ms` of real time pass.
inline bool pumpUntil(std::initializer_list<TesslTerminal_*> terminals, std::function<bool()> const& done,
                      int ms = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        TesslTerminal_::pollFd(nullptr, 0, 5, terminals);
    }
    return true;
}

// The next message for `t`, driving the other terminals meanwhile (their
// messages stay for them); empty
// when none arrives within `ms`.
inline SP_HalMessage_ receiveWithin(TesslTerminal_& t, int ms = 3000,
                                    std::initializer_list<TesslTerminal_*> others = {}) {
    SP_HalMessage_ m;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        for (TesslTerminal_* o : others) {
            bool ready = false;
            TesslTerminal_::getImplementation(o)->processPollEvents(ready);
        }
        if (t.waitForMessage(5) == TesslTerminal_::WAIT_MESSAGE_READY && t.receiveMessage(m) && !m.isNull()) {
            return m;
        }
    }
    return SP_HalMessage_();
}


inline unsigned subValue(SP_HalMessage_ const& m, unsigned tag) {
    unsigned v = 0;
    SP_TesslElement_ e = m->getPayload();
    if (!e.isNull()) {
        e->getSubElementValue(tag, v);
    }
    return v;
}

}  // namespace TerminalKit

#endif
