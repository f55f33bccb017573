#ifndef HAL_TOOLS_QUILLET_QUILLET_H
#define HAL_TOOLS_QUILLET_QUILLET_H

// quillet: dumps, reads and writes the tables and registers of the
// traffic-distribution FPGA in its two models, TRQ1 behind the parallel port
// and TRQ24 on PCI, chosen by the platform line of "/PLATFORM".

#include <cstdint>

#include "fwm/fwm.h"
#include "tools/common/FwmCalls.h"

namespace Quillet {

// The program: the arguments as main has them and the firmware manager it
// calls (HalTools::FwmCalls::real() in the program). Gives the exit status:
// 0 after the usage or a completed command; 1 for a refused command line
// (found before the port or the window is opened, and said on standard
// error) or a command whose transfers failed; 255 when the port or the
// window cannot be opened (standard error says what is missing) or the
// port cannot be claimed.
int quillet_main(int argc, char** argv, HalTools::FwmCalls const& fwm);

enum TrqModel { TRQ1, TRQ24 };
TrqModel trq_model();

// What "/PLATFORM" says of the box: a Q916 or Q852 platform carries TRQ24,
// any other box TRQ1. For TRQ24 the device is looked up (its "found" line
// printed) and `found` tells whether it was, with its record in `dev`.
struct TrqBox {
    TrqModel model = TRQ1;
    bool found = false;
    FWM_PCI_DEV_T dev = {};
};
TrqBox trq_read_platform(HalTools::FwmCalls const& fwm);
// Selects the model as "/PLATFORM" says and maps the TRQ24's BAR 0 when its
// device is found.
void trq_detect_model(HalTools::FwmCalls const& fwm);

void print_usage();
void print_write_usage();

// Holds the parallel port for `seconds` (on Hal::Time); 0, or the claim's
// failure.
int pport_claim_cmd(int seconds);

// Whole tables of the model in use; -1 when a TRQ1 piece could not be read
// (the transfer layer has said why), and nothing printed of that table.
int trq_dump_c2h();
int trq_dump_hash();
int trq_dump_dest();
int trq_dump_egxform();

// A TRQ1 table extract: the table by its register id, the first entry's
// index, the number of entries and the words.
void print_table(uint32_t id, uint32_t offset, uint32_t length, uint32_t const* words);
void print_table_entry(uint32_t id, uint32_t word);

// Puts the process-wide state (model, port, southbridge base, window) back
// as a fresh process has it; for tests that run several commands in one
// process.
void quillet_forget();

}  // namespace Quillet

#endif
