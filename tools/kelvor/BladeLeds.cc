/*
 * Blinks a blade's Status, Primary and Secondary LEDs amber in turn over a CAN bus reached through
 * a local socket, then puts them back as they were. blink_leds reads the three LEDs' states,
 * prints them and installs a SIGINT/SIGTERM handler that only sets blink_stop. It then lights and
 * darkens one LED after another until blink_stop is set, and finally writes the saved states back.
 * Every read and write goes through can_led_cmd, which sends one CAN frame, checks the reply and
 * throws ProgramExit on any failure.
 */
#include "tools/kelvor/BladeLeds.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/TimeSource.h"
#include "dev/sock/CanUdp.h"
#include "dev/sock/MoridClientSock.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/KelvorEntry.h"

namespace Kelvor {

const char kLedSockPath[] = "/var/run/morid.led.sock";

// Written only by the handler and read at the top of each blink round, so a stop lets the current
// LED go dark before the restore.
volatile std::sig_atomic_t blink_stop = 0;

namespace {

const uint8_t kCanBus = 1;
const uint16_t kPicPort = 1040;
const std::size_t kStatusAt = 3;
// The reply's LED data starts after the socket header and the CAN frame header.
const std::size_t kDataAt = morid::MoridHdrSize + morid::CanUdp::kHeadSize;
const uint8_t kStateSize = 4;

const uint8_t kStatusLed = 1;
const uint8_t kPrimaryLed = 3;
const uint8_t kSecondaryLed = 4;
const uint8_t kAmber = 3;
const auto kBlinkHalfPeriod = std::chrono::microseconds(500000);

// The stop signals held back while output is written: the handler has no
// restart, and a write to the terminal that one interrupts loses what stdio
// had buffered, so the user would see fewer dots than LEDs lit. A signal
// held here arrives as the scope ends.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigprocmask(SIG_BLOCK, &stop, &m_before);
    }
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

// Status, Primary, Secondary, Status ...; the Alarm LED is left alone.
uint8_t nextLed(uint8_t id) {
    // Any other id, including the 0 the loop starts from, leads back to Status.
    if (id == kStatusLed) {
        return kPrimaryLed;
    }
    if (id == kPrimaryLed) {
        return kSecondaryLed;
    }
    return kStatusLed;
}

const char* ledName(uint8_t id) {
    static const char* const kNames[] = {"Status", "Alarm", "Primary", "Secondary"};
    // Ids 1 to 4 index the names, so Alarm is 2; anything else prints "?".
    return id >= 1 && id <= 4 ? kNames[id - 1] : "?";
}

const char* colourWord(const LedState& s) {
    static const char* const kColours[] = {"OFF", "red", "green", "amber"};
    // An LED that is off reads OFF whatever colour it holds.
    if (s.on == 0) {
        return "OFF";
    }
    return s.colour < 4 ? kColours[s.colour] : "?";
}

}  // namespace

void can_led_cmd(MoridClientSock& sock, int blade, uint8_t code, LedState& state) {
    morid::MoridPktHdr hdr(morid::MoridPktHdr::kCanCmd, kCanBus, kPicPort);
    morid::CanUdp frame;
    frame.setCode(code);
    // Each blade's PIC sits four addresses apart: blade 1 is 0, blade 3 is 8.
    frame.setDst(static_cast<uint8_t>((blade - 1) * 4));
    frame.setDataLen(kStateSize);
    const uint8_t sent[kStateSize] = {state.id, state.on, state.colour, state.flashing};
    std::memcpy(frame.data, sent, kStateSize);
    std::vector<unsigned char> reply;
    unsigned int len = sock.sendcmd(hdr, frame, reply);
    if (len < morid::MoridHdrSize) {
        std::fprintf(stderr, "failed: CAN reply length:%u", len);
        throw ProgramExit{1};
    }
    const unsigned char* got = get_can_frame(reply);
    // A nonzero status byte in the socket header means the bus refused the command.
    if (reply[kStatusAt] != 0) {
        std::fprintf(stderr, "failed: CAN status:%d\n", reply[kStatusAt]);
        throw ProgramExit{1};
    }
    // The reply counts only when it echoes the command code in its low seven bits, carries four
    // data bytes and has a zero high nibble in byte 4.
    if ((got[1] & 0x7f) == code && (got[5] & 0x0f) == kStateSize && (got[4] >> 4) == 0) {
        const unsigned char* data = reply.data() + kDataAt;
        // A read fills `state` with the device's four bytes, so the caller's id is replaced by the
        // one the device reports.
        if (code == kLedRead) {
            state.id = data[0];
            state.on = data[1];
            state.colour = data[2];
            state.flashing = data[3];
            return;
        }
        // A set succeeds only when the device echoes back exactly the four bytes sent.
        if (std::memcmp(data, sent, kStateSize) == 0) {
            return;
        }
        std::fputs("unable to set LEDs on this blade. (reply mismatched)\n", stderr);
        throw ProgramExit{1};
    }
    std::fprintf(stderr, "blade %d: remote error on led command.\n", blade);
    throw ProgramExit{1};
}

void print_led_states(int blade, const LedState& state) {
    // Flashing is mentioned only for a lit LED.
    const char* flashing = state.flashing != 0 && state.on != 0 ? "flashing " : "";
    std::printf("blade %d: %s LED is %s%s\n", blade, ledName(state.id), flashing, colourWord(state));
}

void blink_signal_handler(int sig) {
    if (sig == SIGINT || sig == SIGTERM) {
        blink_stop = 1;
    }
}

void install_blink_handler(int sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = blink_signal_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

int blink_leds(int blade, bool debug) {
    try {
        // A negative descriptor means the socket could not be connected.
        MoridClientSock sock(kLedSockPath);
        if (sock.getSockFd() < 0) {
            std::fputs("failed: Unable to connect to the CAN bus\r\n", stderr);
            return -1;
        }
        // These states are read before any change, so the loop's end can write them back.
        LedState saved[3];
        const uint8_t ids[3] = {kStatusLed, kPrimaryLed, kSecondaryLed};
        for (int i = 0; i < 3; ++i) {
            saved[i].id = ids[i];
            can_led_cmd(sock, blade, kLedRead, saved[i]);
        }
        std::printf("Initial LED states:\n");
        for (const LedState& s : saved) {
            print_led_states(blade, s);
        }
        install_blink_handler(SIGINT);
        install_blink_handler(SIGTERM);
        std::printf("\nblade%d: blinking each LED amber (on/off) -- hit <CTRL>-C to exit\n", blade);
        std::fflush(stdout);
        LedState work;
        // Starting from 0 makes the first round light Status.
        work.id = 0;
        work.on = 1;
        work.colour = kAmber;
        work.flashing = 0;
        while (blink_stop == 0) {
            work.id = nextLed(work.id);
            work.on = 1;
            can_led_cmd(sock, blade, kLedSet, work);
            if (debug) {
                // In debug mode the LED is read back, so the printed line shows what the device
                // reports rather than what was sent.
                can_led_cmd(sock, blade, kLedRead, work);
            }
            {
                StopSignalsHeld held;
                if (debug) {
                    print_led_states(blade, work);
                } else {
                    std::printf(".");
                }
                std::fflush(stdout);
            }
            // Each LED stays lit for half a second; the off command is followed straight away by
            // the next LED's on.
            Hal::Time::sleepFor(kBlinkHalfPeriod);
            work.on = 0;
            can_led_cmd(sock, blade, kLedSet, work);
        }
        std::printf("restoring LEDs\n");
        for (LedState& s : saved) {
            can_led_cmd(sock, blade, kLedSet, s);
        }
        return 0;
    } catch (const MoridClientSockErr& e) {
        std::fprintf(stderr, "led command failed: %s", e.what());
        return -1;
    }
}

}  // namespace Kelvor
