// The LEDs of a blade, driven by its PIC through the CAN daemon: their
// states printed, and the blink mode that helps find the blade in a chassis.
#ifndef HAL_TOOLS_KELVOR_BLADELEDS_H
#define HAL_TOOLS_KELVOR_BLADELEDS_H

#include <csignal>
#include <cstdint>

class MoridClientSock;

namespace Kelvor {

extern const char kLedSockPath[];

// One LED's state, sent and received as these four bytes.
struct LedState {
    uint8_t id = 0;  // 1 Status, 2 Alarm, 3 Primary, 4 Secondary
    uint8_t on = 0;
    uint8_t colour = 0;  // 0 off, 1 red, 2 green, 3 amber
    uint8_t flashing = 0;
};

// The command codes: read an LED's state, set it.
const uint8_t kLedRead = 0x53;
const uint8_t kLedSet = 0x52;

// Set by the blink handler; the blink loop looks at it before each LED.
extern volatile std::sig_atomic_t blink_stop;

// One LED command on `sock`: a read replaces `state` with the reply's data, a
// set must get `state` back. Throws the socket's errors (a PktLenErr for a
// cut reply); ends the run with status 1 on a missing reply, a daemon
// status, a set answered with other data or a remote error.
void can_led_cmd(MoridClientSock& sock, int blade, uint8_t code, LedState& state);

// "blade 3: Status LED is flashing green"
void print_led_states(int blade, const LedState& state);

// -l: prints the Status, Primary and Secondary LEDs, blinks them amber in
// turn until signal 2 or 15, then puts them back. 0, or -1 on a failure.
int blink_leds(int blade, bool debug);

void blink_signal_handler(int sig);
void install_blink_handler(int sig);

}  // namespace Kelvor

#endif
