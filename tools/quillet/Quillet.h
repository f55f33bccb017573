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
// calls (HalTools::FwmCalls::real() in the program); gives the exit status.
int quillet_main(int argc, char** argv, HalTools::FwmCalls const& fwm);

enum TrqModel { TRQ1, TRQ24 };
TrqModel trq_model();
// Reads "/PLATFORM"; a Q916 or Q852 platform carries TRQ24, whose device is
// looked up and its BAR 0 mapped. Any other box keeps TRQ1.
void trq_detect_model(HalTools::FwmCalls const& fwm);

void print_usage();
void print_write_usage();

// Holds the parallel port for `seconds` (on Hal::Time); 0, or the claim's
// failure.
int pport_claim_cmd(int seconds);

// Whole tables of the model in use.
void trq_dump_c2h();
void trq_dump_hash();
void trq_dump_dest();
void trq_dump_egxform();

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
