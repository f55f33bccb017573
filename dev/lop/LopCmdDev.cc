/*
 * Sends LOP commands to the daemon over a client socket and checks each reply. sendLopCmd holds
 * the device lock throughout. It refuses requests too short for a LOP head, and requests for the
 * chassis controllers' nodes while zrqPresent is 0. It sends the request behind a daemon header
 * carrying the client id, then passes the reply datagram to checkReply. checkReply verifies the
 * length, the daemon status and the payload length before stripping the daemon header.
 * sendLopSimpleGetCmd builds a one-object get on top of sendLopCmd, and getSlotId caches the slot
 * that get returns.
 */
#include "dev/lop/LopCmdDev.h"

#include <mutex>
#include <sstream>

#include "core/LogDev.h"
#include "dev/lop/LopUdpDump.h"

namespace Hal {

const char* const LopCmdDev::kClientPath = "/var/run/quendry.hal.sock";

namespace {

// Sizes of the daemon header and of the LOP head that follows it.
const std::size_t kHdr = morid::TrelldHdrSize;
const std::size_t kHead = morid::LopUdp::kHeadSize;

// Decodes the LOP part of a datagram for use in messages; a datagram with nothing after the daemon
// header gives a default LopUdp.
morid::LopUdp afterHeader(const std::vector<unsigned char>& datagram) {
    if (datagram.size() <= kHdr) {
        return morid::LopUdp();
    }
    return morid::LopUdp::decode(datagram.data() + kHdr, datagram.size() - kHdr);
}

}  // namespace

LopCmdDev::LopCmdDev(unsigned short id) : InstLockable("LopCmdDev"), clientId(id) {
    std::lock_guard<DevMutex> g(lock_);
    sock.reset(new TrelldClientSock(kClientPath));
    // A socket that failed to connect shows up as a negative descriptor. The throw then frees it
    // through the unique_ptr.
    if (sock->getSockFd() < 0) {
        std::ostringstream os;
        os << "Not connected to trelld" << '\n';
        throw LopDevErr(os);
    }
}

LopCmdDev::~LopCmdDev() {
    sock.reset();
}

void LopCmdDev::checkReply(const std::vector<unsigned char>& datagram, std::vector<unsigned char>& reply) {
    std::size_t n = datagram.size();
    if (n < kHdr) {
        throw TrelldPktLenErr("LOP header length error");
    }
    morid::LopUdp pkt = afterHeader(datagram);
    if (n < kHdr + kHead) {
        std::ostringstream os;
        os << "sendLopCmd: response too short " << pkt << '\n';
        throw LopDevErr(os);
    }
    // The status is read only after both length checks. A non-zero status throws with the LOP's
    // result as the code.
    unsigned int status = morid::TrelldPktHdr::decode(datagram.data()).status;
    if (status != 0) {
        std::ostringstream os;
        os << "sendLopCmd: Trelld status: " << status << " packet: " << pkt << '\n';
        throw LopDevErr(os.str().c_str(), pkt.result);
    }
    // The length must match exactly: with a payload length of 4, the datagram must be kHdr + kHead
    // + 4 bytes.
    if (n != kHdr + kHead + pkt.len) {
        std::ostringstream os;
        os << "sendLopCmd: reply pkt payload size wrong " << pkt << '\n';
        throw LopDevErr(os);
    }
    // The reply keeps the LOP head and payload.
    reply.assign(datagram.begin() + kHdr, datagram.end());
}

void LopCmdDev::sendLopCmd(std::vector<unsigned char>& request, std::vector<unsigned char>& reply) {
    std::lock_guard<DevMutex> g(lock_);
    if (request.size() < kHead) {
        std::ostringstream os;
        os << "sendLopCmd: request shorter than the LOP header: " << request.size() << " bytes" << '\n';
        throw LopDevErr(os);
    }
    morid::TrelldPktHdr hdr(morid::TrelldPktHdr::kLopCmd, clientId);
    // Only the head is decoded, to find the target slot.
    morid::LopUdp head = morid::LopUdp::decode(request.data(), kHead);
    // Nodes 16 to 19 are refused while zrqPresent is 0; zrqRemoved is not consulted here.
    if (zrqPresent.load() == 0 && head.slot_id >= kFirstZrqNode && head.slot_id <= kLastZrqNode) {
        std::ostringstream os;
        os << "ZrQ removed - discarding obj=0x" << std::hex << head.obj_id << " request" << '\n';
        throw LopDevErr(os);
    }
    std::vector<unsigned char> datagram;
    sock->sendcmd(hdr, request, datagram);
    checkReply(datagram, reply);
}

unsigned char LopCmdDev::sendLopSimpleGetCmd(unsigned short objId, std::vector<unsigned char>& data,
                                             unsigned char slot, unsigned char subObj) {
    morid::LopUdp get;
    get.action = 1;
    get.obj_id = objId;
    get.sub_obj = subObj;
    get.slot_id = slot;
    std::vector<unsigned char> request = get.encode();
    std::vector<unsigned char> reply;
    sendLopCmd(request, reply);
    // Cleared before the checks, so an empty reply leaves `data` empty when the throw below
    // happens.
    data.clear();
    morid::LopUdp got = morid::LopUdp::decode(reply);
    if (got.len == 0) {
        std::ostringstream os;
        os << "sendLopSimpleGetCmd: no data in the lop reply " << '\n';
        throw LopDevErr(os);
    }
    // Copies exactly `len` payload bytes.
    data.assign(got.payload.begin(), got.payload.begin() + got.len);
    return got.result;
}

unsigned char LopCmdDev::getSlotId() {
    // A non-zero cached slot is returned without a command, since 0 means not yet known.
    if (slotId.load() != 0) {
        return slotId.load();
    }
    try {
        std::vector<unsigned char> data;
        unsigned char result = sendLopSimpleGetCmd(kSlotObj, data, kOwnLop, 0);
        if (data.size() == 1 && result == 0) {
            // The LOP counts slots from 0.
            slotId.store(static_cast<unsigned char>(data[0] + 1));
        } else if (data.size() == 1) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, "dev/LopCmdDev", __LINE__, true)
                << ": bad result code=0x" << std::hex << static_cast<unsigned int>(result) << std::endl;
        } else {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, "dev/LopCmdDev", __LINE__, true)
                << "getSlotId: lop data size does not match " << std::endl;
        }
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, "dev/LopCmdDev", __LINE__, true) << "getSlotId: exception " << e.what() << std::endl;
    }
    return slotId.load();
}

}  // namespace Hal
