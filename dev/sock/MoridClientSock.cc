/*
 * Sends requests to the CAN daemon from a datagram socket bound to the client's own path, and
 * takes replies only from the daemon's server path. A request is the 8-byte MoridPktHdr followed
 * by a CAN frame or a raw payload; exchange sends it and waits up to 5 s for one reply, which
 * gethdr decodes. Failures throw MoridClientSockErr with text from errnoerr, which reads errno, so
 * code that refuses input sets errno itself before throwing. sockrecvuns keeps unsRegPending
 * across calls and registers through regunsdata whenever it is set.
 */
#include "dev/sock/MoridClientSock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "logging/norvlog.h"

using Hal::DaemonSock::Deadline;
using Hal::DaemonSock::OpenFail;
using Hal::DaemonSock::Recv;

namespace {

// Where the daemon listens, before rooting.
const char kServerPath[] = "/var/run/moridsvr";

std::string registerFailure(int bus, int port, const std::string& why) {
    return "failed to register for CAN " + std::to_string(bus) + "." + std::to_string(port) + " : " + why;
}

}  // namespace

MoridClientSock::MoridClientSock(const std::string& clientPath)
    : serverAddr(Hal::rootedPath(kServerPath)), clientAddr(Hal::rootedPath(clientPath)) {
    // Only the length of the server path is checked here; errno is set by hand so that errnoerr
    // names this fault.
    if (serverAddr.size() > Hal::DaemonSock::kMaxPath) {
        errno = ENAMETOOLONG;
        throw MoridClientSockErr(errnoerr("server socket path too long"));
    }
    // Each failed step of openBound maps to its own message, and errnoerr adds the current errno.
    switch (Hal::DaemonSock::openBound(clientAddr, sockFd)) {
        case OpenFail::None:
            return;
        case OpenFail::PathTooLong:
            throw MoridClientSockErr(errnoerr("client socket path too long"));
        case OpenFail::Delete:
            throw MoridClientSockErr(errnoerr("unable to delete client socket"));
        case OpenFail::Create:
            throw MoridClientSockErr(errnoerr("unable to create client socket"));
        case OpenFail::Bind:
            throw MoridClientSockErr(errnoerr("unable to bind client socket"));
        case OpenFail::Chmod:
            throw MoridClientSockErr(errnoerr("unable to chmod client socket file"));
    }
}

MoridClientSock::~MoridClientSock() {
    close();
}

void MoridClientSock::close() {
    Hal::DaemonSock::closeBound(sockFd, clientAddr);
}

std::string MoridClientSock::errnoerr(const std::string& text) const {
    // Read once, before any stream call, so the number and the strerror text describe the same
    // error.
    int err = errno;
    std::ostringstream os;
    os << text << " [server addr:" << serverAddr << "] [client addr:" << clientAddr << "] (errno:" << err
       << ") " << std::strerror(err);
    return os.str();
}

std::size_t MoridClientSock::socksend(const void* buf, std::size_t len) {
    // sendTo reports only success or failure, so the count returned is always len.
    if (!Hal::DaemonSock::sendTo(sockFd, serverAddr, buf, len)) {
        throw MoridClientSockErr(errnoerr("send to server failed"));
    }
    return len;
}

std::size_t MoridClientSock::socksend(const std::vector<unsigned char>& buf) {
    return socksend(buf.data(), buf.size());
}

std::size_t MoridClientSock::socksend(const std::string& buf) {
    return socksend(buf.data(), buf.size());
}

Recv MoridClientSock::recvOne(std::vector<unsigned char>& buf, const Deadline& deadline) {
    Recv r = Hal::DaemonSock::receive(sockFd, serverAddr, buf, deadline);
    if (r == Recv::WaitFailed) {
        throw MoridClientSockErr(errnoerr("client socket select failed"));
    }
    if (r == Recv::RecvFailed) {
        throw MoridClientSockErr(errnoerr("client socket recvfrom failed"));
    }
    return r;
}

void MoridClientSock::sockrecv(std::vector<unsigned char>& buf, int sec, int usec) {
    buf.clear();
    if (sec < 0 || usec < 0) {
        errno = EINVAL;
        throw MoridClientSockErr(errnoerr("client socket select failed"));
    }
    Deadline deadline = Deadline::never();
    // Zero for both means no limit. Otherwise the deadline is fixed once, before the loop, so
    // datagrams from foreign senders cannot stretch it: sec 1 and usec 500000 end the whole wait
    // 1.5 s from here.
    if (sec != 0 || usec != 0) {
        deadline = Deadline::after(std::chrono::seconds(sec) + std::chrono::microseconds(usec));
    }
    // Datagrams from other senders do not end the wait.
    while (recvOne(buf, deadline) == Recv::Foreign) {
    }
}

bool MoridClientSock::takeWaiting(std::vector<unsigned char>& buf) {
    // A deadline already reached polls once without blocking, on any clock.
    Recv r;
    while ((r = recvOne(buf, Deadline::after(Hal::Time::Duration(0)))) == Recv::Foreign) {
    }
    return r == Recv::Datagram;
}

unsigned int MoridClientSock::exchange(const std::vector<unsigned char>& datagram,
                                       std::vector<unsigned char>& reply) {
    // A failed send throws before any wait. If no reply comes within kReplyWaitSec (5 s), reply is
    // left empty and 0 is returned instead of an exception.
    socksend(datagram);
    sockrecv(reply, kReplyWaitSec, 0);
    return static_cast<unsigned int>(reply.size());
}

unsigned int MoridClientSock::sendcmd(morid::MoridPktHdr& hdr, morid::CanUdp frame,
                                      std::vector<unsigned char>& reply) {
    // The record holds 8 data bytes; a length beyond them would send bytes
    // that are not part of the frame.
    if (frame.dataLen() > morid::CanUdp::kMaxData) {
        errno = EINVAL;
        throw MoridClientSockErr(
            errnoerr("CAN frame length " + std::to_string(frame.dataLen()) + " above 8"));
    }
    // The header fills the first 8 bytes and the frame's wire form follows it, so the datagram is
    // 8 plus wireSize bytes.
    std::vector<unsigned char> datagram(morid::MoridHdrSize + frame.wireSize());
    hdr.encode(datagram.data());
    frame.encode(datagram.data() + morid::MoridHdrSize, frame.wireSize());
    return exchange(datagram, reply);
}

unsigned int MoridClientSock::sendcmd(morid::MoridPktHdr& hdr, std::vector<unsigned char>& data,
                                      std::vector<unsigned char>& reply) {
    std::vector<unsigned char> datagram(morid::MoridHdrSize + data.size());
    hdr.encode(datagram.data());
    std::copy(data.begin(), data.end(), datagram.begin() + morid::MoridHdrSize);
    return exchange(datagram, reply);
}

bool MoridClientSock::regunsdata(const std::string& path, int bus, int port) {
    // Only the low byte of bus and 16 bits of port reach the header: bus 257 goes as 1, and port
    // 70000 goes as 4464.
    morid::MoridPktHdr hdr(morid::MoridPktHdr::kRegisterUns, static_cast<uint8_t>(bus & 0xff),
                           static_cast<uint16_t>(port));
    std::vector<unsigned char> payload(path.begin(), path.end());
    std::vector<unsigned char> reply;
    sendcmd(hdr, payload, reply);
    // No reply within 5 s comes back as size 0 and counts as a failure, like any reply too short
    // to hold a header.
    if (reply.size() < morid::MoridHdrSize) {
        throw MoridClientSockErr(
            registerFailure(bus, port, "morid header reply length:" + std::to_string(reply.size())));
    }
    unsigned int status = gethdr(reply).status;
    if (status != 0) {
        throw MoridClientSockErr(registerFailure(bus, port, "morid header status:" + std::to_string(status)));
    }
    return true;
}

bool MoridClientSock::regunsdata(int bus, int port) {
    return regunsdata(clientAddr, bus, port);
}

void MoridClientSock::sockrecvuns(std::vector<unsigned char>& buf, int bus, int port) {
    for (;;) {
        try {
            // unsRegPending lives in the object, so a later call does not register again unless
            // silence or a failure has set it.
            if (unsRegPending) {
                regunsdata(bus, port);
                unsRegPending = false;
            }
            sockrecv(buf, kUnsSilenceSec, 0);
            if (!buf.empty()) {
                return;
            }
            unsRegPending = true;
        } catch (const std::exception& e) {
            NORVLOG(7, LOG_MOD_TALVO_LIBHAL, "unsolicited CAN data at %s: %s; again in %d s",
                    clientAddr.c_str(), e.what(), kUnsRetrySec);
            // Any std::exception, including a refused registration, leads to a fresh registration
            // after a 2 s pause; the loop ends only when data arrives.
            unsRegPending = true;
            Hal::Time::sleepFor(std::chrono::seconds(kUnsRetrySec));
        }
    }
}

morid::MoridPktHdr MoridClientSock::gethdr(const std::vector<unsigned char>& pkt) {
    // A datagram shorter than 8 bytes cannot hold the header, and decode reads 8 bytes without
    // checking.
    if (pkt.size() < morid::MoridHdrSize) {
        throw PktLenErr("CAN header length error");
    }
    return morid::MoridPktHdr::decode(pkt.data());
}
