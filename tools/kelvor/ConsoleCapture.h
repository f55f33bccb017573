// A blade's serial console on the user's terminal: typed keys go to the
// blade's serial-console PIC one CAN frame each, its output comes back as
// unsolicited CAN data.
#ifndef HAL_TOOLS_KELVOR_CONSOLECAPTURE_H
#define HAL_TOOLS_KELVOR_CONSOLECAPTURE_H

#include <csignal>

namespace Kelvor {

extern const char kSprCmdSockPath[];
extern const char kSprUnsSockPath[];

// The capture; a failure of the CAN daemon's client is reported as
// "capture failed: ..." and gives -1.
int capture_console(int blade);
// 0 when the user typed the exit sequence, the blade ended the capture or
// standard input ended; -1 on a failure.
int capture_console_can(int blade);

// The SIGALRM handler and the one-shot timer behind the poll frames. A timer
// that cannot be set ends the run with status 1.
extern volatile std::sig_atomic_t alarm_pending;
void on_alarm(int sig);
void arm_alarm(long usec);

// Whether `c` completes ESC "(" typed within the same or the next second.
bool is_exit_key(unsigned char c);

}  // namespace Kelvor

#endif
