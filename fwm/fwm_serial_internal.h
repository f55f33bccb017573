// The serial line's seams and the reader of a tty's sysfs link, apart from
// the routines of "fwm/fwm_lib.h" so that tests and the fuzz target reach
// them without a loader or a sysfs tree.
#ifndef HAL_FWM_FWM_SERIAL_INTERNAL_H
#define HAL_FWM_FWM_SERIAL_INTERNAL_H

#include <cstddef>

namespace Hal {
namespace Fwm {

// The serial line's descriptor (0 while closed). serialAdopt puts `fd` in its
// place without closing the old one, which it returns: the readers can then
// be driven over any stream (the fuzz target uses a socket pair).
int serialDescriptor();
int serialAdopt(int fd);
// Bytes read from the line since the process started: a test moves its
// clock on only once the host has taken what a device sent, so that a wait
// can never run out on bytes still under way.
unsigned long serialBytesIn();

// What the target of a tty's "device" link (`length` bytes, not terminated)
// says for one row of the node table: the USB host controller's PCI function
// is the `depth`-th of its '/'-separated components (empty ones left out),
// the bus and the device ("<bus>-<port>") follow it.
enum class TtyLink {
    Skip,       // another device, or a link too short to tell
    Match,      // the row's controller and port
    EndSearch,  // the controller's component is the last but one: no USB bus
};
TtyLink ttyLinkMatch(char const* target, std::size_t length, int depth, char const* controller, int port);

}  // namespace Fwm
}  // namespace Hal

#endif
