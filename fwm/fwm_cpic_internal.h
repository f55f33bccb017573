// The steps of the CAN PIC update through the CAN-bus daemon: the PIC's
// identity on the bus, the daemon's modes and boot-loader requests, and the
// two ways an image reaches a PIC (the blade's own host PIC through the
// daemon's UART programming mode, every other PIC through CAN boot-loader
// commands). C++: these take the daemon's client socket.
#ifndef HAL_FWM_FWM_CPIC_INTERNAL_H
#define HAL_FWM_FWM_CPIC_INTERNAL_H

#include <cstdint>
#include <string>

#include "dev/sock/MoridClientSock.h"
#include "fwm/fwm_lib.h"

namespace Hal {
namespace Fwm {
namespace Can {

// The port of the firmware manager's CAN requests.
const uint16_t kPort = 1040;

// CAN commands.
const uint8_t kCmdVersion = 0x02;
const uint8_t kCmdBootLoader = 0x04;
const uint8_t kCmdControl = 0x70;  // PRG_PUT_CONTROL
const uint8_t kCmdData = 0x71;
// The data byte of kCmdBootLoader: the boot loader on the host's UART (the
// blade's own host PIC) or on CAN.
const uint8_t kBootLoaderUart = 0xAA;
const uint8_t kBootLoaderCan = 0x55;

// Who a PIC is on its bus.
struct PicIdentity {
    uint8_t address = 0;  // 7-bit CAN address
    uint8_t bus = 0;      // 1 or 2
    uint8_t local = 0;    // 1 for the blade's own host PIC
    uint32_t locale = 0;
    uint32_t slot = 0;  // the blade asked for, 0 this one
};

// The identity of the locale's PIC on the blade in `slot`, through the
// daemon's identifier query; true when complete.
bool get_can_info(PIC_LOCALE_T locale, uint32_t slot, MoridClientSock& sock, PicIdentity& id);
// What is known without the identifier query: the bus, whether the slot
// names this blade's host PIC, and the address of a PIC that sits at a fixed
// one. true when that is enough to program it.
bool identity_without_ids(PIC_LOCALE_T locale, uint32_t slot, PicIdentity& id);

// true when the daemon's reply status is 0; else one error line of `label`
// and the status's text.
bool check_daemon_status(morid::MoridPktHdr const& hdr, std::string const& label);
// A debug line of `label`, the count and every byte in hexadecimal.
void dump_can_packet(unsigned char const* begin, unsigned char const* end, std::string const& label);

bool set_boot_loader_mode(MoridClientSock& sock, PicIdentity const& id);
bool set_uart_program_mode(MoridClientSock& sock, uint8_t bus, bool enter);
// The blade's own host PIC through the daemon's UART programming mode. Every
// way out after the mode was entered restarts the PIC and leaves the mode
// again.
bool uart_program_local_pic(MoridClientSock& sock, PicIdentity const& id, char const* path);
bool uart_erase_program_space(MoridClientSock& sock, PicIdentity const& id);
bool uart_write_program_space(MoridClientSock& sock, PicIdentity const& id, char const* path);
// Any other PIC through its CAN boot loader; true when every record was
// taken.
bool remote_write_program_space(MoridClientSock& sock, PicIdentity const& id, char const* path);

}  // namespace Can
}  // namespace Fwm
}  // namespace Hal

#endif
