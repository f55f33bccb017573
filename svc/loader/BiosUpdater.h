#ifndef HAL_SVC_LOADER_BIOSUPDATER_H
#define HAL_SVC_LOADER_BIOSUPDATER_H

#include <string>
#include <utility>

namespace Hal {

// Checks the BIOS against the newest image of a platform's line: the
// installed version comes from the SMBIOS revision text ("Build: 1.02.003"
// gives `imagePrefix` + "102003"), the check and the flash are the firmware
// manager's. The caller sets its own prompt before update().
class BiosUpdater {
public:
    BiosUpdater(std::string imagePrefix, std::string layoutFile)
        : imagePrefix(std::move(imagePrefix)), layoutFile(std::move(layoutFile)) {}

    // True when the newest image is installed or was flashed, or when the
    // installed version cannot be made out (nothing checked); `rebootFlag`
    // then tells whether a new BIOS waits for the next reboot. Throws when
    // the SMBIOS table cannot be read at all.
    bool update(bool& rebootFlag);

    // A dotted version of the two accepted shapes without its dots:
    // "1.02.003" gives "102003", "1.02.0030" and "1.2.3" give "".
    static std::string cnvrtVer(const std::string& version);

    // What the installed version follows in the revision text (the last one).
    static constexpr char const* kVersionToken = "Build: ";

    std::string imagePrefix;  // ends in "-"
    std::string layoutFile;   // the flash tool's ROM layout; empty when the platform needs none
};

}  // namespace Hal

#endif
