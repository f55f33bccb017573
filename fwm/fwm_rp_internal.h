// The firmware manager's requests to the remote processors (the blades'
// lights-out processors and the chassis controller) through the LOP daemon,
// the serial download to the own LOP, and the pieces that the remote
// processor and CPLD checks share. C++: these take the daemon's client
// socket.
#ifndef HAL_FWM_FWM_RP_INTERNAL_H
#define HAL_FWM_FWM_RP_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "dev/sock/TrelldClientSock.h"
#include "fwm/fwm_lib.h"

namespace Hal {
namespace Fwm {

// The firmware manager's own device errors, apart from the device layer's:
// they carry nothing but their kind.
class DevErr : public std::exception {};
class DevOpenErr : public DevErr {};

namespace Rp {

// Client socket paths, one per use, so that a version read never takes a
// reply meant for an update in progress.
extern char const kVersionSock[];
extern char const kUpdateSock[];
extern char const kCpldSock[];
// The line the own LOP's boot loader listens on.
extern char const kSerialLine[];

// Objects of the requests.
const uint16_t kObjVersions = 1;
const uint16_t kObjConnect = 3;
const uint16_t kObjProgramLine = 4;
const uint16_t kObjBootLoader = 6;
const uint16_t kObjCpld = 14;
const uint16_t kObjOwnSlot = 102;
const uint8_t kRead = 1;
const uint8_t kWrite = 2;
const uint8_t kOwnNode = 0xFF;

// Answers of the boot-loader connect.
const uint8_t kConnected = 0;
const uint8_t kNotInBootLoader = 1;
const uint8_t kUnreachable = 2;
const uint8_t kOtherSlotConnected = 31;

// The slot byte of version and boot-loader requests: 0xFF the own LOP, 16
// the chassis controller, one less than the slot for a blade.
uint8_t slotByte(RP_LOCALE_T rp);
// The slot byte of connect and program-space requests: always one less.
uint8_t bootLoaderSlotByte(RP_LOCALE_T rp);

// A whole request datagram: daemon header, LOP command, payload.
std::vector<unsigned char> request(uint8_t action, uint16_t objId, uint8_t slot,
                                   std::vector<unsigned char> const& payload = {});
// Sends `datagram` and receives its matching reply, traced with `label`;
// throws the socket's errors and TrelldPktLenErr for a reply under 8 bytes.
void exchange(TrelldClientSock& sock, std::vector<unsigned char> const& datagram,
              std::vector<unsigned char>& reply, std::string const& label);
// The reply's daemon status.
uint8_t daemonStatus(std::vector<unsigned char> const& reply);
// The reply's LOP command; its payload at least `need` bytes long, else
// TrelldPktLenErr "LOP packet data len mismatch".
morid::LopUdp replyCommand(std::vector<unsigned char> const& reply, std::size_t need);

void dump_lop_packet(unsigned char const* first, unsigned char const* last, std::string const& label);
bool is_line_end(unsigned char c);

// The own blade's chassis slot, from 1.
int get_blade_slot_id(TrelldClientSock& sock);
void set_bootloader_mode(TrelldClientSock& sock, RP_LOCALE_T rp);
// true when the processor's boot loader is now connected to `ownSlot`.
bool connect_bootloader(TrelldClientSock& sock, RP_LOCALE_T rp, int ownSlot, bool quiet);
// true when every line of the image was taken.
bool remote_write_program_space(TrelldClientSock& sock, RP_LOCALE_T rp, std::string const& path);
// The image over the serial line to the own LOP's boot loader; true when
// every line was acknowledged.
bool uart_program_rp(std::string const& path);

}  // namespace Rp

// The CPLD update program on the image and its GPIO companion; true when it
// exited with 0.
bool run_cpld_update(std::string const& image, std::string const& gpio);

}  // namespace Fwm
}  // namespace Hal

#endif
