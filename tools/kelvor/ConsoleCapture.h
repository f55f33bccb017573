// A blade's serial console on the user's terminal: typed keys go to the
// blade's serial-console PIC one CAN frame each, its output comes back as
// unsolicited CAN data.
#ifndef HAL_TOOLS_KELVOR_CONSOLECAPTURE_H
#define HAL_TOOLS_KELVOR_CONSOLECAPTURE_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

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

// The datagrams of console output are read into a buffer of this size.
const std::size_t kConsoleDatagramMax = 105;

// The console output in the first `n` bytes of an unsolicited datagram (at
// most kConsoleDatagramMax are looked at): the data of the output frames
// from the blade's serial-console node `spr` to this host's node `host`,
// each taken only when it lies wholly inside those bytes. The first frame
// follows the daemon header; each next one follows at five bytes plus the
// data of the one before.
std::string console_output(const unsigned char* datagram, std::size_t n, uint8_t host, uint8_t spr);

// Whether `c` completes ESC "(" typed within the same or the next second.
bool is_exit_key(unsigned char c);

}  // namespace Kelvor

#endif
