/*
 * Reads a blade's reset counters. get_reset_counts prefers the CAN path when its daemon is
 * present, and that path only refuses; otherwise it asks the LOP daemon. The LOP path sends one
 * get of the counters object to the chosen slot, checks the reply's status byte and length, and
 * prints five 16-bit counters. Any exception on the way is caught and reported, so every failure
 * returns -1.
 */
#include "tools/kelvor/ResetCounts.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dev/sock/LopUdp.h"
#include "dev/sock/TrelldClientSock.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/DaemonTalk.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

namespace {

const uint8_t kLopGet = 1;
const uint16_t kCountersObject = 0x65;
const uint8_t kLocalLop = 0xFF;
const std::size_t kStatusAt = 3;
// Data starts after both the daemon's header and the LOP packet header.
const std::size_t kDataAt = morid::TrelldHdrSize + morid::LopUdp::kHeadSize;

// The counters in the order of the reply, each 16 bits, least significant
// byte first.
const char* const kCounterLabels[] = {"   Total resets: ", "   Watchdog resets: ", "   Pin resets: ",
                                      "   Power-on resets: ", "   Software resets: "};
const std::size_t kCounters = sizeof(kCounterLabels) / sizeof(kCounterLabels[0]);

}  // namespace

int get_reset_counts_can(int) {
    std::fputs("not supported\n", stderr);
    return -1;
}

int get_reset_counts_lop(int blade) {
    try {
        TrelldClientSock sock(kResetSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to trelld\r\n", stderr);
            return -1;
        }
        morid::LopUdp cmd;
        cmd.action = kLopGet;
        cmd.obj_id = kCountersObject;
        // Blades count from 1 and LOP slots from 0: blade 3 asks slot 2, while 0 or a negative
        // number asks the local LOP.
        cmd.slot_id = blade > 0 ? static_cast<uint8_t>((blade - 1) & 0xff) : kLocalLop;
        if (blade > 0) {
            std::printf("Get counts for LOP on slot %d:\n", blade);
        } else {
            std::printf("Get counts for local LOP:\n");
        }
        std::vector<unsigned char> reply;
        lop_command(sock, cmd, reply);
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "unable to read reset counters for blade %d (status:%d)\n", blade,
                         reply[kStatusAt]);
            return -1;
        }
        // Counters past the bytes received are not there to print.
        if (reply.size() < kDataAt + 2 * kCounters) {
            throw TrelldPktLenErr("reset counters reply holds " + std::to_string(reply.size() - kDataAt) +
                                  " of 10 data bytes");
        }
        for (std::size_t i = 0; i < kCounters; ++i) {
            // Bytes 0x34 then 0x12 give 0x1234, printed as 4660.
            unsigned int value = reply[kDataAt + 2 * i] | (reply[kDataAt + 2 * i + 1] << 8);
            std::printf("%s%u\n", kCounterLabels[i], value);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unable to read reset counters for blade %d (err: %s}\n", blade, e.what());
        return -1;
    }
}

int get_reset_counts(int blade) {
    // Checked first, so with both daemons present the counters are refused.
    if (morid_present()) {
        return get_reset_counts_can(blade);
    }
    if (trelld_present()) {
        return get_reset_counts_lop(blade);
    }
    return -1;
}

}  // namespace Kelvor
