/*
 * Sends requests to the LOP daemon from a datagram socket bound to the client's own path, and
 * takes replies only from the daemon's server path. A request is the daemon header followed by a
 * payload. For a LOP command, sendcmd decodes the 10-byte head it sent and sockrecvLopCmdMatch
 * skips datagrams until one answers it; other requests take the first datagram within 3 s.
 * checkLengths guards every LOP reply before its head is read, and getrcvpkt decodes the command
 * from such a reply. sockrecvunssensdata keeps unsRegPending across calls and registers the object
 * ids through regunssensdata whenever it is set.
 */
#include "dev/sock/TrelldClientSock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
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
const char kServerPath[] = "/var/run/trelldsvr";

// The shortest reply checkLengths accepts: the daemon header plus the 10-byte LOP head.
const std::size_t kLopReplyMin = morid::TrelldHdrSize + morid::LopUdp::kHeadSize;
const std::size_t kMaxObjIds = 0xffff;

// Hex digits without a prefix; callers add "0x", so 255 prints as 0xff.
std::string hex(unsigned int v) {
    std::ostringstream os;
    os << std::hex << v;
    return os.str();
}

// Low byte first: 0x1234 is appended as 0x34, then 0x12.
void putLe16(std::vector<unsigned char>& out, unsigned int v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

std::string registerFailure(const std::string& path, const std::string& why) {
    return "failed to register for LOP at " + path + " : " + why;
}

}  // namespace

TrelldClientSock::TrelldClientSock(const std::string& clientPath)
    : serverAddr(Hal::rootedPath(kServerPath)), clientAddr(Hal::rootedPath(clientPath)) {
    // Only the length of the server path is checked here; errno is set by hand so that errnoerr
    // names this fault.
    if (serverAddr.size() > Hal::DaemonSock::kMaxPath) {
        errno = ENAMETOOLONG;
        throw TrelldClientSockErr(errnoerr("trelld server socket path too long"));
    }
    switch (Hal::DaemonSock::openBound(clientAddr, sockFd)) {
        case OpenFail::None:
            return;
        case OpenFail::PathTooLong:
            throw TrelldClientSockErr(errnoerr("client socket path too long"));
        case OpenFail::Delete:
            throw TrelldClientSockErr(errnoerr("unable to delete client socket"));
        case OpenFail::Create:
            throw TrelldClientSockErr(errnoerr("unable to create client socket"));
        case OpenFail::Bind:
            throw TrelldClientSockErr(errnoerr("unable to bind client socket"));
        case OpenFail::Chmod:
            throw TrelldClientSockErr(errnoerr("unable to chmod client socket file"));
    }
}

TrelldClientSock::~TrelldClientSock() {
    close();
}

void TrelldClientSock::close() {
    Hal::DaemonSock::closeBound(sockFd, clientAddr);
}

std::string TrelldClientSock::errnoerr(const std::string& text) const {
    int err = errno;
    std::ostringstream os;
    os << text << " [trelld addr:" << serverAddr << "] [client addr:" << clientAddr << "] (errno:" << err
       << ") " << std::strerror(err);
    return os.str();
}

std::size_t TrelldClientSock::socksend(const void* data, std::size_t length) {
    // sendTo reports only success or failure, so the count returned is always length.
    if (!Hal::DaemonSock::sendTo(sockFd, serverAddr, data, length)) {
        throw TrelldClientSockErr(errnoerr("send to trelld failed"));
    }
    return length;
}

std::size_t TrelldClientSock::socksend(const std::vector<unsigned char>& data) {
    return socksend(data.data(), data.size());
}

std::size_t TrelldClientSock::socksend(const std::string& data) {
    return socksend(data.data(), data.size());
}

Recv TrelldClientSock::recvOne(std::vector<unsigned char>& buffer, const Deadline& deadline) {
    Recv r = Hal::DaemonSock::receive(sockFd, serverAddr, buffer, deadline);
    if (r == Recv::WaitFailed) {
        throw TrelldClientSockErr(errnoerr("client socket select failed"));
    }
    if (r == Recv::RecvFailed) {
        throw TrelldClientSockErr(errnoerr("client socket recv failed"));
    }
    return r;
}

void TrelldClientSock::sockrecv(std::vector<unsigned char>& buffer, int seconds, int microseconds) {
    buffer.clear();
    if (seconds < 0 || microseconds < 0) {
        errno = EINVAL;
        throw TrelldClientSockErr(errnoerr("client socket select failed"));
    }
    Deadline deadline = Deadline::never();
    // Zero for both means no limit. Otherwise the deadline is fixed once, before the loop, so
    // foreign datagrams cannot stretch it: seconds 3 ends the whole wait 3 s from here.
    if (seconds != 0 || microseconds != 0) {
        deadline = Deadline::after(std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds));
    }
    // Datagrams from other senders do not end the wait.
    while (recvOne(buffer, deadline) == Recv::Foreign) {
    }
}

void TrelldClientSock::checkLengths(const std::vector<unsigned char>& datagram) {
    // The tests run in order, each with its own message: first room for the daemon header, then
    // for the LOP head, then for the payload.
    if (datagram.size() < morid::TrelldHdrSize) {
        throw TrelldPktLenErr("LOP header length error");
    }
    if (datagram.size() < kLopReplyMin) {
        throw TrelldPktLenErr("packet from trelld too short");
    }
    morid::TrelldPktHdr hdr = morid::TrelldPktHdr::decode(datagram.data());
    morid::LopUdp head =
        morid::LopUdp::decode(datagram.data() + morid::TrelldHdrSize, morid::LopUdp::kHeadSize);
    // The payload is required only when the status is 0, so a reply with another status may carry
    // the head alone; with status 0, a head whose len is 4 needs kLopReplyMin plus 4 bytes.
    if (hdr.status == 0 && datagram.size() < kLopReplyMin + head.len) {
        throw TrelldPktLenErr("packet from trelld payload too short");
    }
}

morid::LopUdp TrelldClientSock::getrcvpkt(const std::vector<unsigned char>& datagram) {
    checkLengths(datagram);
    // Decoding takes everything after the daemon header, the head and the payload together.
    return morid::LopUdp::decode(datagram.data() + morid::TrelldHdrSize,
                                 datagram.size() - morid::TrelldHdrSize);
}

unsigned int TrelldClientSock::sendcmd(morid::TrelldPktHdr& header, std::vector<unsigned char>& payload,
                                       std::vector<unsigned char>& reply) {
    bool lopCmd = header.request == morid::TrelldPktHdr::kLopCmd;
    // The head of a LOP command is decoded below to match its reply, so a payload shorter than
    // those 10 bytes is refused unsent, with errno set to EINVAL for errnoerr.
    if (lopCmd && payload.size() < morid::LopUdp::kHeadSize) {
        errno = EINVAL;
        throw TrelldClientSockErr(errnoerr("LOP command shorter than its 10-byte head"));
    }
    std::vector<unsigned char> datagram(morid::TrelldHdrSize + payload.size());
    header.encode(datagram.data());
    std::copy(payload.begin(), payload.end(), datagram.begin() + morid::TrelldHdrSize);
    socksend(datagram);
    if (lopCmd) {
        sockrecvLopCmdMatch(header, morid::LopUdp::decode(payload.data(), morid::LopUdp::kHeadSize), reply);
    } else {
        // Other requests take the first datagram from the daemon within 3 s, whatever it answers;
        // if none comes, reply stays empty and 0 is returned.
        sockrecv(reply, kReplyWaitSec, 0);
    }
    return static_cast<unsigned int>(reply.size());
}

void TrelldClientSock::sockrecvLopCmdMatch(morid::TrelldPktHdr&, const morid::LopUdp& request,
                                           std::vector<unsigned char>& reply) {
    for (int tries = 0; tries < kMatchTries; ++tries) {
        // Each try has its own 3 s deadline, and foreign datagrams use up tries as well. At most
        // 11 datagrams are looked at, so the whole wait can reach about 11 × 3 = 33 s, and the
        // first wait that ends empty stops the search.
        Recv r = recvOne(reply, Deadline::after(std::chrono::seconds(kReplyWaitSec)));
        if (r == Recv::TimedOut) {
            break;
        }
        if (r == Recv::Foreign) {
            continue;
        }
        // A datagram too short for its header, head or payload throws TrelldPktLenErr and ends the
        // search; a well-formed answer to some other request is skipped.
        checkLengths(reply);
        if (morid::LopUdp::decode(reply.data() + morid::TrelldHdrSize, morid::LopUdp::kHeadSize)
                .answers(request)) {
            return;
        }
    }
    // reply is emptied so that a datagram that did not match is not taken for the answer.
    reply.clear();
    throw TrelldClientSockErr("No LopCmd reply match found for action=0x" + hex(request.action) +
                              " obj_id=0x" + hex(request.obj_id) + " subobj=0x" + hex(request.sub_obj) +
                              " slot=0x" + hex(request.slot_id));
}

bool TrelldClientSock::regunssensdata(const std::string& path, std::vector<unsigned short>& objIds) {
    // Checked before anything is sent: the count is 16 bits wide, and the
    // daemon can only deliver to a path that fits a socket address.
    if (objIds.size() > kMaxObjIds) {
        throw TrelldClientSockErr(
            registerFailure(path, "too many object ids:" + std::to_string(objIds.size())));
    }
    if (path.size() > Hal::DaemonSock::kMaxPath) {
        throw TrelldClientSockErr(registerFailure(
            path, "path longer than " + std::to_string(Hal::DaemonSock::kMaxPath) + " bytes"));
    }
    morid::TrelldPktHdr hdr(morid::TrelldPktHdr::kRegisterUns, 0);
    std::vector<unsigned char> payload;
    // The payload is the id count, then each id, both little-endian, then the path bytes with no
    // terminator: ids {0x0102} with path "/x" give 01 00 02 01 '/' 'x'.
    payload.reserve(2 + 2 * objIds.size() + path.size());
    putLe16(payload, static_cast<unsigned int>(objIds.size()));
    for (unsigned short id : objIds) {
        putLe16(payload, id);
    }
    payload.insert(payload.end(), path.begin(), path.end());
    std::vector<unsigned char> reply;
    // A registration is not a LOP command, so sendcmd returns the first datagram within 3 s; an
    // empty reply fails the length test below.
    sendcmd(hdr, payload, reply);
    if (reply.size() < morid::TrelldHdrSize) {
        throw TrelldClientSockErr(
            registerFailure(path, "trelld header reply length:" + std::to_string(reply.size())));
    }
    morid::TrelldPktHdr got = morid::TrelldPktHdr::decode(reply.data());
    if (got.status != 0) {
        throw TrelldClientSockErr(registerFailure(
            path, "trelld header status:" + std::to_string(static_cast<unsigned int>(got.status))));
    }
    return true;
}

bool TrelldClientSock::regunssensdata(std::vector<unsigned short>& objIds) {
    return regunssensdata(clientAddr, objIds);
}

void TrelldClientSock::sockrecvunssensdata(std::vector<unsigned char>& buffer,
                                           std::vector<unsigned short>& objIds) {
    // Retrying could never help a list the registration cannot carry.
    if (objIds.size() > kMaxObjIds) {
        throw TrelldClientSockErr(
            registerFailure(clientAddr, "too many object ids:" + std::to_string(objIds.size())));
    }
    for (;;) {
        try {
            // unsRegPending lives in the object, so a later call does not register again unless
            // silence or a failure has set it.
            if (unsRegPending) {
                regunssensdata(objIds);
                unsRegPending = false;
            }
            sockrecv(buffer, kUnsSilenceSec, 0);
            if (!buffer.empty()) {
                return;
            }
            unsRegPending = true;
        } catch (const std::exception& e) {
            NORVLOG(7, LOG_MOD_TALVO_LIBHAL, "unsolicited LOP data at %s: %s; again in %d s",
                    clientAddr.c_str(), e.what(), kUnsRetrySec);
            // Any std::exception, including a refused registration or a short reply, leads to a
            // fresh registration after a 2 s pause; the loop ends only when data arrives.
            unsRegPending = true;
            Hal::Time::sleepFor(std::chrono::seconds(kUnsRetrySec));
        }
    }
}
