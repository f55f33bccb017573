#include "tools/kelvor/BladePower.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "base/TimeSource.h"
#include "dev/sock/CanUdp.h"
#include "dev/sock/LopUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "dev/sock/TrelldClientSock.h"
#include "tools/kelvor/DaemonTalk.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

const char kPowerSockPath[] = "/var/run/kelvor.power.sock";
const char kResetSockPath[] = "/var/run/kelvor.reset.sock";

namespace {

const uint8_t kCanBus = 1;
const uint16_t kPicPort = 1040;
const std::size_t kStatusAt = 3;
const std::size_t kFrameAt = morid::MoridHdrSize;
const std::size_t kDataAt = kFrameAt + morid::CanUdp::kHeadSize;
const std::size_t kCpldBits = 6;

const uint8_t kReadCpldBits = 0x42;
const uint8_t kClearCpldBits = 0x4F;
const uint8_t kPowerControl = 0x11;
const uint8_t kReset = 0x03;
// Bit 1 of the first CPLD bit byte, set before the power is switched.
const uint8_t kClearBit = 0x02;
// The second data byte of the power control command.
const uint8_t kPowerControlArg = 2;
const uint8_t kResetArg = 2;

const uint8_t kLopSet = 2;
const uint16_t kPowerObject = 0x81;
const uint16_t kResetObject = 0x72;

// A blade's first node (LEDs, CPLD bits) and second node (power, reset,
// serial console).
uint8_t firstNode(int blade) {
    return static_cast<uint8_t>(((blade - 1) * 4) & 0x7f);
}
uint8_t secondNode(int blade) {
    return static_cast<uint8_t>(((blade - 1) * 4 + 1) & 0x7f);
}

// One command to a blade's PIC and the checks of its reply.
struct CanCommand {
    const char* path;
    uint8_t code;
    uint8_t node;
    std::vector<uint8_t> data;
    // The reset reports the PIC's error byte in decimal, the others in hex.
    bool decimalError;
};

// 0, or -1 after a message; `out` (when given) gets the reply's first six
// data bytes.
int canExchange(const CanCommand& c, unsigned char* out) {
    try {
        MoridClientSock sock(c.path);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        morid::MoridPktHdr hdr(morid::MoridPktHdr::kCanCmd, kCanBus, kPicPort);
        morid::CanUdp frame;
        frame.setCode(c.code);
        frame.setDst(c.node);
        frame.setDataLen(static_cast<uint8_t>(c.data.size()));
        for (std::size_t i = 0; i < c.data.size() && i < morid::CanUdp::kMaxData; ++i) {
            frame.data[i] = c.data[i];
        }
        std::vector<unsigned char> reply;
        unsigned int len = sock.sendcmd(hdr, frame, reply);
        if (len < morid::MoridHdrSize) {
            std::fprintf(stderr, "failed: CAN reply length:%u\n", len);
            return -1;
        }
        const unsigned char* got = get_can_frame(reply);
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "failed: CAN status:%d\n", reply[kStatusAt]);
            return -1;
        }
        uint8_t dataLen = got[5] & 0x0f;
        if ((got[1] & 0x7f) != c.code || (got[4] >> 4) != 0) {
            // A reply without data has no error byte to show.
            unsigned int first = dataLen > 0 ? reply[kDataAt] : 0;
            std::fprintf(
                stderr,
                c.decimalError ? "failed: remote CAN error: %u\n" : "failed: remote CAN error: 0x%x\n",
                first);
            return -1;
        }
        if (out != nullptr) {
            // A reply with fewer bytes leaves the rest of the buffer as it was.
            for (std::size_t i = 0; i < kCpldBits && i < dataLen; ++i) {
                out[i] = reply[kDataAt + i];
            }
        }
        return 0;
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return -1;
    }
}

// A set of one data byte on object `obj` of the blade's LOP. `what` names
// the action in the messages ("power on blade 2"); the reset's error form
// keeps its own spacing and closing brace.
int lopSet(const char* path, uint16_t obj, int blade, uint8_t value, const std::string& what,
           const char* errOpen, const char* errClose) {
    try {
        TrelldClientSock sock(path);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to trelld\r\n", stderr);
            return -1;
        }
        morid::LopUdp cmd;
        cmd.action = kLopSet;
        cmd.obj_id = obj;
        cmd.slot_id = static_cast<uint8_t>((blade - 1) & 0xff);
        cmd.len = 1;
        cmd.payload = {value};
        std::vector<unsigned char> reply;
        lop_command(sock, cmd, reply);
        // The socket has refused replies too short for the header.
        if (reply[kStatusAt] != 0) {
            std::fprintf(stderr, "unable to %s (status:%d)\n", what.c_str(), reply[kStatusAt]);
            return -1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unable to %s%s%s%s\n", what.c_str(), errOpen, e.what(), errClose);
        return -1;
    }
}

std::string powerWhat(int blade, unsigned char on) {
    return std::string("power ") + (on != 0 ? "on" : "off") + " blade " + std::to_string(blade);
}

}  // namespace

const unsigned char* get_can_frame(const std::vector<unsigned char>& reply) {
    if (reply.size() < kDataAt) {
        throw PktLenErr("CAN packet frame error");
    }
    if (reply.size() < kDataAt + (reply[kFrameAt + 5] & 0x0f)) {
        throw PktLenErr("CAN packet length error");
    }
    return reply.data() + kFrameAt;
}

int get_cpld_bits(int blade, unsigned char* bits) {
    return canExchange(
        {kPowerSockPath, kReadCpldBits, firstNode(blade), std::vector<uint8_t>(kCpldBits, 0), false}, bits);
}

int clear_cpld_bits(int blade, unsigned char* bits) {
    bits[0] = static_cast<unsigned char>(bits[0] | kClearBit);
    return canExchange({kPowerSockPath, kClearCpldBits, firstNode(blade),
                        std::vector<uint8_t>(bits, bits + kCpldBits), false},
                       nullptr);
}

int can_power_control(int blade, unsigned char on) {
    return canExchange({kPowerSockPath, kPowerControl, secondNode(blade), {on, kPowerControlArg}, false},
                       nullptr);
}

int power_blade_can(int blade, unsigned char on) {
    unsigned char bits[kCpldBits] = {};
    int r = get_cpld_bits(blade, bits);
    if (r < 0) {
        std::fputs("failed: Unable to get CPLD bits 127-80\r\n", stderr);
        return r;
    }
    r = clear_cpld_bits(blade, bits);
    if (r < 0) {
        std::fputs("failed: Unable to clear CPLD bits\r\n", stderr);
        return r;
    }
    Hal::Time::sleepFor(std::chrono::seconds(1));
    r = can_power_control(blade, on);
    if (r < 0) {
        std::fputs("failed: Unable to control the power of the blade\r\n", stderr);
        return r;
    }
    return 0;
}

int reset_blade_can(int blade) {
    return canExchange({kResetSockPath, kReset, secondNode(blade), {kResetArg}, true}, nullptr);
}

int power_blade_lop(int blade, unsigned char on) {
    return lopSet(kPowerSockPath, kPowerObject, blade, on, powerWhat(blade, on), " (err:", ")");
}

int reset_blade_lop(int blade) {
    return lopSet(kResetSockPath, kResetObject, blade, 1, "reset blade " + std::to_string(blade),
                  " (err: ", "}");
}

int power_blade(int blade, unsigned char on) {
    if (morid_present()) {
        return power_blade_can(blade, on);
    }
    if (trelld_present()) {
        return power_blade_lop(blade, on);
    }
    return -1;
}

int reset_blade(int blade) {
    if (morid_present()) {
        return reset_blade_can(blade);
    }
    if (trelld_present()) {
        return reset_blade_lop(blade);
    }
    return -1;
}

}  // namespace Kelvor
