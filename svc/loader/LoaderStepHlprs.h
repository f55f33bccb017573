#ifndef HAL_SVC_LOADER_LOADERSTEPHLPRS_H
#define HAL_SVC_LOADER_LOADERSTEPHLPRS_H

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

#include "dev/sys/HwVerInfo.h"
#include "fwm/fwm.h"

namespace Hal {

// One FPGA check of a loader's pass: its prompt and the arguments of the
// firmware manager's FPGA image check.
struct FpgaStep {
    char const* prompt;
    FWM_FPGA_T kind;
    PIC_LOCALE_T position;
    PCI_LOCALE_T instance;
    FWM_TRANSPORT_T transport;
    std::string imageDir;
    FWM_ARM_BOARD_T board;
};

// The steps the loaders' passes are made of: set the step's prompt, run one
// firmware-manager check with the loaders' log function.
class LoaderStepHlprs {
public:
    // The check's result (non-zero success); `reboot` its out-flag.
    static int fpga(FpgaStep const& step, uint32_t& reboot);
    static int pic(char const* prompt, PIC_LOCALE_T locale, uint32_t& reboot);
    static int armLoader(char const* prompt, FWM_ARM_BOARD_T board, uint32_t& reboot);

    // Runs a version query; a standard exception from it is logged for
    // `source` as `head` ("Unknown HAL error: " unless given) and its text,
    // and the caller goes on with what it has.
    template <class Query>
    static void guardedQuery(char const* source, unsigned line, Query query,
                             char const* head = "Unknown HAL error: ") {
        try {
            query();
        } catch (const std::exception& e) {
            logError(source, line, std::string(head) + e.what());
        }
    }

    // A version record.
    static HwVerInfo::Device record(char const* name, unsigned kind, char const* description,
                                    std::initializer_list<std::pair<char const*, std::string>> versions);

    static void logError(char const* source, unsigned line, std::string const& text);
    // The debug line of a processor's versions: "getHwVerInfo: LOP
    // firmware_ver=1.05 bootloader_ver=1.20" for `what` "LOP".
    static void logVersions(char const* source, unsigned line, char const* what, std::string const& firmware,
                            std::string const& bootLoader);
};

}  // namespace Hal

#endif
