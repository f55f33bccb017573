#ifndef HAL_DEV_UDEVDEVICE_H
#define HAL_DEV_UDEVDEVICE_H

#include <map>
#include <string>
#include <vector>

namespace Hal {

// The udev database's record of one device, filled by running the udev query
// tool (through the command runner) on a device node or a sysfs path. A plain
// record: each initialisation starts by clearing it.
class UdevDevice {
public:
    UdevDevice() = default;
    ~UdevDevice() = default;

    void clear();
    // For a device node such as /dev/sdb1, or a sysfs path such as
    // /block/sdb/sdb1. Both come from outside (the mount table, a uevent) and
    // reach a shell, so anything but the characters device and sysfs names
    // use returns false with an empty record, and nothing is run.
    bool initializeFromDevPath(std::string const& devNode);
    bool initializeFromSysFsPath(std::string const& sysFsPath);
    // Runs `cmd` and reads its output; false, with an empty record, when the
    // command fails. Lines that do not fit the tool's format are skipped.
    bool initializeFromUdevInfoCmd(std::string const& cmd);

    std::string getDevNodeName() const { return devNodeName_; }
    std::string getSysFsPath() const { return sysFsPath_; }
    void getSymLinkList(std::vector<std::string>& links) const { links = symLinks_; }
    void getEnvVarTable(std::map<std::string, std::string>& vars) const { vars = envVars_; }
    // An absent name yields "" and stays in the record with that empty value.
    std::string getEnvVar(std::string const& name) { return envVars_[name]; }

private:
    std::string sysFsPath_;
    std::string devNodeName_;
    std::vector<std::string> symLinks_;
    std::map<std::string, std::string> envVars_;
};

}  // namespace Hal

#endif
