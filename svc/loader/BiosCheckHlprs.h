#ifndef HAL_SVC_LOADER_BIOSCHECKHLPRS_H
#define HAL_SVC_LOADER_BIOSCHECKHLPRS_H

#include <exception>
#include <string>

#include "core/DevErr.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

// The pattern the BIOS routines of the loaders share: read the revision
// text the BIOS carries, find a version token in it, take what follows,
// accept it only in a fixed shape, build the installed image name and hand
// it to the firmware manager's BIOS check. Each routine differs in the
// reader, the token, the shape and how it reports; these are the steps.
class BiosCheckHlprs {
public:
    enum Occurrence { kFirst, kLast };
    // How a routine's reboot flag follows the check.
    enum FlagRule {
        kFlagIsFlash,  // set to "a new BIOS was flashed" on every path, cleared when nothing was checked
        kFlagOnlySet,  // set when a BIOS was flashed, never cleared
    };

    static char const kDigits[];
    static char const kDottedDigits[];

    // Sets `rest` to the text after the first or last `token` in `text`;
    // false (rest untouched) for an empty or absent token.
    static bool textAfter(std::string const& text, std::string const& token, Occurrence which,
                          std::string& rest);
    // `rest` without its leading blanks and tabs, cut at its first
    // character not in `keep`.
    static std::string leadingRun(std::string const& rest, char const* keep);
    // The two above in one: empty for an empty or absent token.
    static std::string versionAfter(std::string const& text, std::string const& token, Occurrence which,
                                    char const* keep);
    // Whether `text` is 1 to 5 digits (what the digits-only routines accept).
    static bool shortNumber(std::string const& text);

    // Runs `read`, which builds the installed image name; a device error or
    // another standard exception is logged for `source` and leaves the name
    // as far as it got.
    template <class Read>
    static void guardedRead(char const* source, Read read) {
        try {
            read();
        } catch (const DevIOErr& e) {
            LoaderStepHlprs::logError(source, __LINE__, std::string("Bios device error: ") + e.what());
        } catch (const std::exception& e) {
            LoaderStepHlprs::logError(source, __LINE__, std::string("Unknown HAL error: ") + e.what());
        }
    }

    // An empty `installed` name: "Currently installed BIOS version
    // unavailable. Skipping update." and success. Otherwise the firmware
    // manager's check of `installed` with `layoutFile`, successful when it
    // returned exactly 1 (`exactlyOne`) or anything but 0.
    static bool checkInstalled(char const* source, std::string const& installed,
                               std::string const& layoutFile, bool& rebootFlag, bool exactlyOne,
                               FlagRule rule);
};

}  // namespace Hal

#endif
