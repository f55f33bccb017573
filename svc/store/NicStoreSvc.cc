/*
 * Builds the system-information record from two 16-bit-style words in the management NIC's EEPROM,
 * formatted as text. The raw store is not offered, so read and write always throw. A word that
 * cannot be read is logged at debug level and taken as 0, so readSysInfo always returns a whole
 * record.
 */
#include "svc/store/NicStoreSvc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/net/MiiNicDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/store/NicStoreSvc";
char const kNic[] = "eth0";

// EEPROM byte offsets of the two words.
unsigned const kSerialWordAt = 12;
unsigned const kPartWordAt = 16;

// The word at `offset`, or 0 (with `failure` logged) when it cannot be read.
unsigned eepromWord(MiiNicDev& nic, unsigned offset, const char* failure) {
    // The word is set back to 0 on failure, whatever the failed call left in it.
    unsigned word = 0;
    try {
        nic.getEepromData(offset, word);
    } catch (const std::exception&) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << failure << std::endl;
        word = 0;
    }
    return word;
}

}  // namespace

NicStoreSvc::NicStoreSvc() : NicStoreSvc(std::unique_ptr<MiiNicDev>(new MiiNicDev(kNic))) {}

NicStoreSvc::NicStoreSvc(std::unique_ptr<MiiNicDev> nic) : m_nic(std::move(nic)) {}

NicStoreSvc::~NicStoreSvc() = default;

ssize_t NicStoreSvc::read(ByteStream& /*data*/, uint32_t /*address*/, ssize_t /*length*/) {
    // The message is the full signature of the refused method.
    throw NoSuchSvcErr("virtual ssize_t Hal::NicStoreSvc::read(Hal::ByteStream&, uint32_t, ssize_t)");
}

ssize_t NicStoreSvc::write(const ByteStream& /*data*/, uint32_t /*address*/) {
    throw NoSuchSvcErr("virtual ssize_t Hal::NicStoreSvc::write(const Hal::ByteStream&, uint32_t)");
}

const char* NicStoreSvc::getComponentName() {
    return "NIC Server Storage";
}

ssize_t NicStoreSvc::readSysInfo(_appliance_sysinfo_t& info) {
    // Zeroing first leaves every byte past both texts zero in the returned record.
    std::memset(&info, 0, sizeof info);

    // Example: a word of 1234 becomes "qvt001234s"; an unreadable word gives "qvt000000s".
    unsigned serial = eepromWord(*m_nic, kSerialWordAt, "unable to read talvo serial#");
    // At most 38 characters, then the zero byte.
    std::snprintf(info.serialNumber, sizeof info.serialNumber - 1, "qvt%06ds", static_cast<int32_t>(serial));
    info.serialNumber[sizeof info.serialNumber - 1] = '\0';
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "serial:" << info.serialNumber << std::endl;
    }

    // The high byte and the low byte are printed separately. For example, 0x0A05 becomes
    // "200-0010-05", and an unreadable word becomes "200-0000-00".
    unsigned part = eepromWord(*m_nic, kPartWordAt, "unable to read 200 level part#");
    // At most 18 characters, then the zero byte.
    std::snprintf(info.partNumber, sizeof info.partNumber - 1, "200-%04d-%02d", static_cast<int>(part >> 8),
                  static_cast<int>(part & 0xFF));
    info.partNumber[sizeof info.partNumber - 1] = '\0';
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "200 level part num:" << info.partNumber << std::endl;
    return sizeof info;
}

}  // namespace Hal
