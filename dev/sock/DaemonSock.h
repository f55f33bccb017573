#ifndef HAL_DEV_SOCK_DAEMONSOCK_H
#define HAL_DEV_SOCK_DAEMONSOCK_H

// What the clients of the local datagram daemons share: binding a Unix-domain
// datagram socket to a client path, sending to the daemon's server path, and
// waiting for a datagram on the project's clock while taking only the ones
// the daemon sent. Each client socket class turns the failures reported here
// into its own errors and texts; errno holds the system's reason.

#include <sys/un.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/TimeSource.h"

namespace Hal {
namespace DaemonSock {

// Longest path a Unix socket address holds with its terminator.
const std::size_t kMaxPath = sizeof(sockaddr_un{}.sun_path) - 1;
// Longest datagram taken; longer ones are cut.
const std::size_t kMaxDatagram = 4096;

// Fills `addr` (zeroed, AF_UNIX, the path and its terminator); false, with
// errno ENAMETOOLONG, when the path does not fit.
bool unixAddr(const std::string& path, sockaddr_un& addr);

// Where binding a client socket stopped.
enum class OpenFail { None, PathTooLong, Delete, Create, Bind, Chmod };

// Removes whatever is at `clientPath`, creates a datagram socket (close on
// exec), binds it there and makes the file mode 0700. On success `fd` holds
// the socket; on failure `fd` is -1, nothing is left bound and errno tells
// why.
OpenFail openBound(const std::string& clientPath, int& fd);

// Closes `fd` when open, sets it to -1 and removes the file at `clientPath`.
void closeBound(int& fd, const std::string& clientPath);

// Sends one datagram to `serverPath`; false, with errno, unless every byte
// went.
bool sendTo(int fd, const std::string& serverPath, const void* data, std::size_t length);

// The end of a wait on the project's clock, or no end.
struct Deadline {
    bool unlimited = true;
    Time::Duration at{0};

    static Deadline never() { return Deadline(); }
    static Deadline after(Time::Duration limit) {
        Deadline d;
        d.unlimited = false;
        d.at = Time::now() + limit;
        return d;
    }
};

enum class Recv {
    Datagram,    // `buf` holds a datagram from the server path
    TimedOut,    // nothing before the deadline; `buf` empty
    Foreign,     // a datagram from another sender, empty or not, was dropped; `buf` empty
    WaitFailed,  // the wait failed (errno)
    RecvFailed,  // the receive failed, or the server sent no bytes (errno)
};

// Waits until a datagram arrives or the deadline passes, then takes one
// datagram of at most kMaxDatagram bytes. A datagram whose sender is not
// `serverPath` is dropped with a debug line; the caller decides whether to
// keep waiting.
Recv receive(int fd, const std::string& serverPath, std::vector<unsigned char>& buf,
             const Deadline& deadline);

}  // namespace DaemonSock
}  // namespace Hal

#endif
