// Fuzz target of kelvor's command texts of -X and -N: every input goes
// through both parsers, and what they accept must be a frame that can be
// sent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/kelvor/CanCommands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Kelvor::CanCmdText cmd;
    if (Kelvor::parse_can_cmd(text, cmd) && (cmd.len > Kelvor::CanCmdText::kMaxData || text.size() < 16)) {
        std::abort();
    }
    Kelvor::UnsDataText uns;
    if (Kelvor::parse_uns_data(text, uns) && (text.size() < 8 || uns.values.size() > text.size() / 2)) {
        std::abort();
    }
    return 0;
}
