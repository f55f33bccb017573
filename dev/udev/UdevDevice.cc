/*
 * Fills a UdevDevice by running the udev query tool on a checked device node or sysfs path and
 * parsing its output lines. Both named entry points screen the name with plainName and build the
 * command line. initializeFromUdevInfoCmd then clears the record, runs the command through
 * SysExeCmd, and sorts each line by its leading letter into the node name, sysfs path, link list
 * or variable table.
 */
#include "dev/udev/UdevDevice.h"

#include "norv/StringUtil.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

// The trailing space separates "all" from the "-n" or "-p" flag appended later.
std::string const udevInfoCmd("/usr/bin/udevinfo -q all ");

// Letters, digits and the punctuation of device and sysfs names; nothing the
// shell would read as more than one plain word.
bool plainName(std::string const& s) {
    // An empty name would leave the flag without its argument, so it is refused.
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                  c == '.' || c == '_' || c == '-' || c == ':' || c == '+' || c == '!';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

void UdevDevice::clear() {
    sysFsPath_.clear();
    devNodeName_.clear();
    symLinks_.clear();
    envVars_.clear();
}

bool UdevDevice::initializeFromDevPath(std::string const& devNode) {
    if (!plainName(devNode)) {
        clear();
        return false;
    }
    // For "sdb1" this runs "/usr/bin/udevinfo -q all -n sdb1".
    return initializeFromUdevInfoCmd(udevInfoCmd + "-n " + devNode);
}

bool UdevDevice::initializeFromSysFsPath(std::string const& sysFsPath) {
    if (!plainName(sysFsPath)) {
        clear();
        return false;
    }
    return initializeFromUdevInfoCmd(udevInfoCmd + "-p " + sysFsPath);
}

bool UdevDevice::initializeFromUdevInfoCmd(std::string const& cmd) {
    clear();
    std::string output;
    // A non-zero result leaves the record cleared and unparsed.
    if (norvcpp::SysExeCmd().forkCmd(cmd, output) != 0) {
        return false;
    }
    // "T: value": a type letter, two characters skipped, the value.
    for (std::string const& line : norvutil::StringUtil::split(output, '\n', 0)) {
        // A line of three characters or fewer has nothing after its prefix.
        if (line.size() <= 3) {
            continue;
        }
        std::string value = line.substr(3);
        switch (line[0]) {
            case 'N':
                devNodeName_ = value;
                break;
            case 'P':
                sysFsPath_ = value;
                break;
            case 'S':
                // Links are kept in output order, duplicates included.
                symLinks_.push_back(value);
                break;
            case 'E': {
                std::string::size_type eq = value.find('=');
                if (eq != std::string::npos) {
                    // For "E: ID_BUS=scsi" this sets ID_BUS to "scsi"; a later line with the same
                    // name overwrites it, and an E line without "=" is ignored.
                    envVars_[value.substr(0, eq)] = value.substr(eq + 1);
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace Hal
