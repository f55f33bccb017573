/*
 * Finds the slot number of the local blade with one request to whichever daemon is installed: the
 * CAN daemon when morid_present() holds, else the LOP daemon when trelld_present() holds. The
 * query_slot_* functions send the request and throw on any failure. The get_slot_* wrappers turn
 * every std::exception into -1 after an optional message. localSlot keeps the first answer that is
 * not -1 in local_slot_cache for the rest of the process. With neither daemon present nothing is
 * asked, and -1 is given on each call.
 */
#include "tools/kelvor/LocalSlot.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "dev/sock/LopUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "dev/sock/TrelldClientSock.h"
#include "tools/kelvor/DaemonTalk.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

const char kSlotSockPath[] = "/var/run/quendry.getslot.sock";

namespace {

// -1 means not yet known. A failed query writes -1 back, so the next call asks again, while 0 or a
// slot stays.
int local_slot_cache = -1;

const uint16_t kPicPort = 1040;
const uint8_t kCanBus = 1;
const uint8_t kLopGet = 1;
const uint16_t kSlotObject = 0x66;
const uint8_t kLocalLop = 0xFF;
// Where the reply's fields are.
const std::size_t kStatusAt = 3;
const std::size_t kCanAddrAt = 8;
const std::size_t kLopResultAt = morid::TrelldHdrSize + morid::LopUdp::kResultAt;
const std::size_t kLopDataAt = morid::TrelldHdrSize + morid::LopUdp::kHeadSize;

}  // namespace

int query_slot_can(bool report) {
    // The connect is checked through the descriptor: a negative one ends the query with
    // MoridClientSockErr.
    MoridClientSock sock(kSlotSockPath);
    if (sock.getSockFd() < 0) {
        if (report) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
        }
        throw MoridClientSockErr("Unable to connect to the CAN bus");
    }
    morid::MoridPktHdr hdr(morid::MoridPktHdr::kGetCanIds, kCanBus, kPicPort);
    std::vector<unsigned char> payload;
    std::vector<unsigned char> reply;
    unsigned int len = can_query(sock, hdr, payload, reply);
    // With report set, each failure is printed here and again by get_slot_can's prefixed line, so
    // one failure gives two lines.
    if (len < morid::MoridHdrSize) {
        if (report) {
            std::fprintf(stderr, "unable to obtain slot (len:%u)\n", len);
        }
        // Nothing at all came: the daemon is named, not the length.
        throw MoridClientSockErr(len == 0 ? no_answer(kCanDaemonName, sock.getServerAddr())
                                          : "Unable to obtain slot");
    }
    if (reply[kStatusAt] != 0) {
        if (report) {
            std::fprintf(stderr, "unable to obtain slot (CAN status:%d)\n", reply[kStatusAt]);
        }
        throw MoridClientSockErr("Unable obtain slot - reply status error");
    }
    // A good status with the header alone carries no address.
    if (len <= kCanAddrAt) {
        if (report) {
            std::fprintf(stderr, "unable to obtain slot (len:%u)\n", len);
        }
        throw PktLenErr("Unable to obtain slot");
    }
    // The slot is the address byte without its low two bits, plus one: an address byte of 0x0C
    // gives (12 >> 2) + 1 = 4.
    return (reply[kCanAddrAt] >> 2) + 1;
}

int query_slot_lop(bool report) {
    TrelldClientSock sock(kSlotSockPath);
    if (sock.getSockFd() < 0) {
        if (report) {
            std::fputs("failed: Unable to connect to trelld\r\n", stderr);
        }
        throw TrelldClientSockErr("Unable to connect to trelld");
    }
    morid::LopUdp cmd;
    cmd.action = kLopGet;
    cmd.obj_id = kSlotObject;
    cmd.slot_id = kLocalLop;
    std::vector<unsigned char> reply;
    lop_command(sock, cmd, reply);
    // The socket has refused replies shorter than the header and command.
    int status = reply[kStatusAt];
    int result = reply[kLopResultAt];
    if (status == 0) {
        // A good reply without its data byte carries no slot.
        if (reply.size() <= kLopDataAt) {
            throw TrelldPktLenErr("packet from trelld payload too short");
        }
        // The data byte counts from zero: 0 gives slot 1, 5 gives slot 6.
        return reply[kLopDataAt] + 1;
    }
    // Status 1 with result 1 is the one refusal taken as an answer. It gives 0, which the cache
    // keeps like any slot.
    if (status == 1 && result == 1) {
        return 0;
    }
    if (report) {
        std::fprintf(stderr, "unable to obtain slot (status:%d)\n", status);
    }
    throw TrelldClientSockErr("Unable obtain slot - reply status error");
}

int get_slot_can(bool report) {
    try {
        return query_slot_can(report);
    } catch (const std::exception& e) {
        if (report) {
            std::fprintf(stderr, "error: unable to obtain slot over CAN : %s\n", e.what());
        }
        return -1;
    }
}

int get_slot_lop(bool report) {
    try {
        return query_slot_lop(report);
    } catch (const std::exception& e) {
        if (report) {
            std::fprintf(stderr, "error: unable to obtain slot from LOP : %s\n", e.what());
        }
        return -1;
    }
}

namespace {

// CAN is tried before LOP, so with both daemons installed only morid is asked. The presence checks
// run again on each call while the cache is still -1.
int localSlot(bool report) {
    if (local_slot_cache == -1) {
        if (morid_present()) {
            local_slot_cache = get_slot_can(report);
        } else if (trelld_present()) {
            local_slot_cache = get_slot_lop(report);
        }
    }
    return local_slot_cache;
}

}  // namespace

int get_local_slot() {
    return localSlot(true);
}

int get_local_slot_quietly() {
    return localSlot(false);
}

}  // namespace Kelvor
