// Fuzz target of kelvor's command texts of -X and -N: every input goes
// through both parsers, what they accept must be a frame that can be sent,
// and what they refuse must be said why.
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
    std::string why;
    if (Kelvor::parse_can_cmd(text, cmd, &why)) {
        if (cmd.len > Kelvor::CanCmdText::kMaxData || text.size() < 16) {
            std::abort();
        }
    } else if (why.empty()) {
        std::abort();
    }
    Kelvor::UnsDataText uns;
    why.clear();
    if (Kelvor::parse_uns_data(text, uns, &why)) {
        if (text.size() < 8 || uns.values.empty() || uns.values.size() > text.size() / 2) {
            std::abort();
        }
    } else if (why.empty()) {
        std::abort();
    }
    return 0;
}
