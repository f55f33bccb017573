#include "svc/store/VirtStoreSvc.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/firmware/SMBios.h"
#include "svc/store/SysInfoHlprs.h"
#include "svc/store/VirtEdition.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/VirtStoreSvc";

char const kNoSerial[] = "proto";
int const kSystemInfo = 1;
// The UUID's place in the system-information structure; a structure that
// ends at or before kMinSize holds no usable one.
std::size_t const kUuidAt = 8;
std::size_t const kMinSize = 24;

void logError(const char* text, unsigned int line) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kSite, line, true) << text << std::endl;
}

}  // namespace

VirtStoreSvc::~VirtStoreSvc() = default;

ssize_t VirtStoreSvc::read(ByteStream& /*data*/, uint32_t /*address*/, ssize_t /*length*/) {
    throw NoSuchSvcErr("virtual ssize_t Hal::VirtStoreSvc::read(Hal::ByteStream&, uint32_t, ssize_t)");
}

ssize_t VirtStoreSvc::write(const ByteStream& /*data*/, uint32_t /*address*/) {
    throw NoSuchSvcErr("virtual ssize_t Hal::VirtStoreSvc::write(const Hal::ByteStream&, uint32_t)");
}

const char* VirtStoreSvc::getComponentName() {
    return "Virt Server Storage";
}

void VirtStoreSvc::xlateMarketingName(char* /*name*/) {
    if (!marketingName.empty()) {
        return;
    }
    VirtEdition::nameFromVersionFile(VirtEdition::kFamilyName, marketingName);
}

ssize_t VirtStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    std::memcpy(info.serialNumber, kNoSerial, sizeof kNoSerial - 1);
    try {
        SMBios smbios;
        ByteStream structure;
        smbios.read(kSystemInfo, structure);
        // The copy carries the structure's strings too: only its formatted
        // area, whose length its second byte gives, holds the UUID.
        std::size_t formatted =
            structure.size() >= 2 ? std::min<std::size_t>(structure[1], structure.size()) : 0;
        if (formatted <= kMinSize) {
            logError("smbios block too short, unable to publish UUID", __LINE__);
            return sizeof info;
        }
        hal_uuid_t uuid;
        std::memcpy(uuid.bytes, structure.data() + kUuidAt, sizeof uuid.bytes);
        std::string text;
        SMBios::formatUUID(uuid, text, false);
        putSysInfoText(info.serialNumber, sizeof info.serialNumber, text);
    } catch (const std::exception&) {
        logError("smbios parsing failed, unable to publish UUID", __LINE__);
    }
    return sizeof info;
}

}  // namespace Hal
