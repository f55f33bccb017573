#ifndef HAL_TOOLS_BRANNOCK_BRANNOCK_H
#define HAL_TOOLS_BRANNOCK_BRANNOCK_H

// brannock: prints the firmware state of the programmable devices of one
// board type (its FPGAs' flash slots, disk images and version registers, its
// FPGA PICs and ARM FPGA loaders) through the firmware manager.

#include <cstdint>

#include "fwm/fwm.h"
#include "tools/common/FwmCalls.h"

namespace Brannock {

// The program: the arguments as main has them and the firmware manager it
// calls (HalTools::FwmCalls::real() in the program). Gives the exit status:
// 0 after the usage asked for or every device shown; 1 for a refused
// command line (said on standard error, before any device is reached); 255
// when a device could not be reached or did not answer (standard error
// says what is missing or silent).
int brannock_main(int argc, char** argv, HalTools::FwmCalls const& fwm);

// One row of the board table; the row of kind 0 ends it.
struct BoardRow {
    uint32_t systemType;
    uint32_t kind;
    char const* id;
};
extern BoardRow const board_table[];

// One call of a board kind's sequence.
struct StateCall {
    FWM_FPGA_T fpga;
    PIC_LOCALE_T locale;
    PCI_LOCALE_T index;
    FWM_TRANSPORT_T transport;
    char const* imageDir;
    FWM_ARM_BOARD_T armBoard;
};

// The board list, each line led by `indent` tabs.
void print_board_types(int indent);
void print_usage();
// Runs the sequence of board kind `kind` (nothing for kind 0 or a kind
// without one): 0, or 255 when a device could not be reached or did not
// answer, once standard error said why. A device that did not answer is
// not asked again in the run, nor are the devices behind it.
int print_board_state(uint32_t kind, HalTools::FwmCalls const& fwm);

}  // namespace Brannock

#endif
