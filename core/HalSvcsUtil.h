#ifndef HAL_CORE_HALSVCSUTIL_H
#define HAL_CORE_HALSVCSUTIL_H

#include <string>

namespace Hal {
class PlatformSvc;
class SwSvc;
struct VTrunk;
struct VTrunkMbr;
struct IfBundle;
struct Intfc;
}  // namespace Hal

// Recurring questions about the registry's services. Results are copied out;
// nothing keeps a reference into a service's maps.
class HalSvcsUtil {
public:
    HalSvcsUtil() = delete;

    // Platform attributes: absent is false; present is true unless the
    // value is exactly "false".
    static bool hasLop();
    static bool hasSccp();
    static bool hasLumo();

    // Sum of the cores listed by every processor die.
    static int countCores(Hal::PlatformSvc& pfm);

    // Exact lookups by key; `out` is untouched when nothing is found.
    static bool findVTrunk(Hal::SwSvc& sw, std::string const& name, Hal::VTrunk& out);
    static bool findIfBundle(Hal::SwSvc& sw, std::string const& name, Hal::IfBundle& out);
    // The first trunk member of that name, trunks in key order. A switch
    // model that cannot be read is logged and reported as not found.
    static bool findVTrunkMbr(Hal::SwSvc& sw, std::string const& name, Hal::VTrunkMbr& out);
    // The interface whose slot-qualified name is `name`. Any failure to read
    // the switch model is logged and reported as not found.
    static bool findIntfc(std::string const& name, Hal::Intfc& out);

    // On a blade (slot > 0): "4/mgmt" for "mgmt", "nic4/0.3" for "nic0.3".
    // On a single box the name is returned unchanged.
    static std::string addslot(std::string const& name);
    static std::string addnicslot(std::string const& name);
    // The interface part of a NIC name: "0.3" for "nic4/0.3" or "nic0.3",
    // empty for a name that is not a NIC name.
    static std::string getIfnamefromNicname(std::string const& name);
};

#endif
