#ifndef HAL_DEV_UEVENT_H
#define HAL_DEV_UEVENT_H

#include <map>
#include <string>

namespace Hal {

// One kernel uevent: its variables by name (among them "ACTION" and
// "DEVPATH"). A plain record: each initialisation starts by clearing it.
class Uevent {
public:
    Uevent() = default;
    ~Uevent() = default;

    void clear();
    // Reads a message as the kernel sends it: a header ("add@/devpath") and
    // then name=value strings, each ended by a NUL; only the first `len`
    // bytes are read, so a last string without its NUL ends there. Strings
    // without "=" are skipped; a repeated name keeps the later value. True.
    bool initializeWithMessage(char const* msg, int len);

    // An absent name yields "" and stays in the event with that empty value.
    std::string getEventVar(std::string const& name) { return eventVars_[name]; }
    void getEventVarTable(std::map<std::string, std::string>& vars) const { vars = eventVars_; }

private:
    std::map<std::string, std::string> eventVars_;
};

}  // namespace Hal

#endif
