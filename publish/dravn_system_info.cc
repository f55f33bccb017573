// The system information object (2929): the identification texts of the
// store's system-information record, the packet ASIC's memory size, the
// product and the module-presence bits; and the modify messages with which
// the platform and chassis publications replace two of its items.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "client/HalSync.h"
#include "client/hal.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "core/hal_pfm.h"
#include "publish/dravn_hlprs.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/sfp/SfpSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/zivo/ZivoSvc.h"

using namespace HalDravn;

namespace {

// Record read whole from the store service; its text fields are published after cleaning.
typedef Hal::StoreSvc::_appliance_sysinfo_t SysInfo;

const dravn_tag_t kObjSystemInformation = 2929;
const dravn_tag_t kTagSerial = 2934;
const dravn_tag_t kTagPartNumber = 2938;
const dravn_tag_t kTagMemorySize = 2939;
const dravn_tag_t kTagFlags = 2940;
const dravn_tag_t kTagProduct = 2941;
const dravn_tag_t kTagOpenReply34 = 2942;
const dravn_tag_t kTagOpenReply35 = 2943;
const dravn_tag_t kTagOpenReply36 = 2944;
const dravn_tag_t kTagModules = 2945;

// The host whose system information carries the six further texts.
const char kSwitchCardHost[] = "sccp";
// 2^30 MB is the largest size a signed 32-bit count of megabytes holds.
const int kLargestSizeExponent = 30;

// A field of the record as published: its printable characters up to its
// width or its first NUL, cut to the work buffer.
std::string cleaned(const char* field, std::size_t width) {
    // Cleaned text is limited to this 64-byte buffer. Presetting the first byte keeps the result
    // empty if hal_clean_name writes nothing.
    char buf[64];
    buf[0] = '\0';
    hal_clean_name(field, buf, static_cast<unsigned int>(width), sizeof buf);
    return buf;
}

dravn_error_t addText(dravnmsg_t* m, dravn_tag_t tag, const std::string& text) {
    // Empty texts are left out rather than sent as empty strings.
    return text.empty() ? DRAVN_OK : dravnmsg_set_string_item(m, tag, text.c_str());
}

// The packet ASIC's memory in megabytes from its SDRAM geometry; 0 without
// the ASIC or when it cannot tell.
int zivoMemoryMb() {
    uint8_t rowBits = 0;
    uint8_t colBits = 0;
    uint8_t ranks = 0;
    uint8_t width = 0;
    uint8_t banks = 0;
    uint8_t density = 0;
    try {
        HalSvcs::zivosvc().getSdramData(rowBits, colBits, ranks, width, banks, density);
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "No Zivo on this platform: %s", e.what());
        return 0;
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception getting zivo SDRAM info: %s", e.what());
        return 0;
    }
    // Example: 15 row bits, 10 column bits, 1 rank and 3 banks give 29 - 20 = 9, so 1 << 9 = 512
    // MB.
    int exponent = rowBits + colBits + ranks + banks - 20;
    if (exponent < 0 || exponent > kLargestSizeExponent) {
        // A shift by that much is no size at all; a garbled serial-presence
        // EEPROM gives such values.
        DRAVN_LOG(kWarning,
                  "Zivo SDRAM geometry gives no memory size (rows %u, columns %u, ranks %u, banks %u)",
                  rowBits, colBits, ranks, banks);
        return 0;
    }
    return 1 << exponent;
}

uint8_t modulesPresent() {
    try {
        // Only the low eight detection bits fit the byte item. A missing service or any standard
        // exception yields 0.
        return static_cast<uint8_t>(HalSvcs::sfpsvc().modDetect() & 0xffu);
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kDebug, "HAL SfpSvc not supported on this platform. reporting mod detect=0");
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception getting SFP info: %s", e.what());
    }
    return 0;
}

dravn_error_t buildSystemInformation(dravnmsg_t* m, const SysInfo& info, const std::string& partNumber) {
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_system_information(m, pfmGetSysId()));
    // The six extra texts go out only when the host id equals the switch-card host.
    if (std::strcmp(pfmGetHostId(), kSwitchCardHost) == 0) {
        const struct {
            dravn_tag_t tag;
            const char* field;
        } texts[] = {{2931, info.field1}, {2935, info.field5}, {2932, info.field2},
                     {2936, info.field6}, {2933, info.field3}, {2937, info.field7}};
        for (const auto& t : texts) {
            DRAVN_CHECK(addText(m, t.tag, cleaned(t.field, sizeof info.field1)));
        }
    }
    DRAVN_CHECK(addText(m, kTagSerial, cleaned(info.serialNumber, sizeof info.serialNumber)));
    DRAVN_CHECK(addText(m, kTagPartNumber, partNumber));
    std::string memory = cleaned(info.memorySize, sizeof info.memorySize);
    // The record's own size text wins. Only when it is empty is the ASIC size used, so a platform
    // without the ASIC publishes "0MB".
    if (memory.empty()) {
        char mb[16];
        std::snprintf(mb, sizeof mb, "%dMB", zivoMemoryMb());
        memory = mb;
    }
    DRAVN_CHECK(dravnmsg_set_string_item(m, kTagMemorySize, memory.c_str()));
    // Any nonzero byte among the first four flag bytes publishes 1.
    bool flagged = info.flags[0] != 0 || info.flags[1] != 0 || info.flags[2] != 0 || info.flags[3] != 0;
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, kTagFlags, flagged ? 1 : 0));
    DRAVN_CHECK(dravnmsg_set_string_item(m, kTagProduct, pfmGetProductStr()));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, kTagOpenReply34, static_cast<uint8_t>(HalSync::info_.value34)));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, kTagOpenReply35, static_cast<uint8_t>(HalSync::info_.value35)));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, kTagOpenReply36, static_cast<uint8_t>(HalSync::info_.value36)));
    DRAVN_CHECK(dravnmsg_set_byte_item(m, kTagModules, modulesPresent()));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjSystemInformation));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

void publishSystemInformation(int fd) {
    SysInfo info;
    std::memset(&info, 0, sizeof info);
    Hal::StoreSvc* store = nullptr;
    try {
        store = &HalSvcs::storesvc();
        // A short or failed read abandons the publication; nullTerminate runs only on a full
        // record.
        if (store->readSysInfo(info) != static_cast<ssize_t>(sizeof info)) {
            DRAVN_LOG(kErr, "HAL critical failure reading system info");
            return;
        }
        Hal::StoreSvc::nullTerminate(info);
    } catch (const Hal::NoSuchSvcErr&) {
        DRAVN_LOG(kNotice, "HAL storage services not supported. Unable to publish system information ");
        return;
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL exception reading system info: %s", e.what());
        return;
    }
    // The store keeps the name for the platform publication.
    char partNumber[64];
    partNumber[0] = '\0';
    hal_clean_name(info.partNumber, partNumber, sizeof info.partNumber, sizeof partNumber);
    // A failed translation abandons the publication rather than sending the untranslated part
    // number.
    try {
        store->xlateMarketingName(partNumber);
    } catch (...) {
        DRAVN_LOG(kErr, "HAL exception translating the marketing name: %s", currentExceptionText());
        return;
    }
    {
        // The record's block ends before the result poll, which runs even when building or sending
        // failed.
        Record rec;
        dravnmsg_t* m = rec.get();
        dravnmsg_clear(m);
        dravn_error_t st = buildSystemInformation(m, info, partNumber);
        if (st == DRAVN_OK) {
            st = dravnmsg_send(m, fd);
        }
        if (st != DRAVN_OK) {
            DRAVN_LOG(kErr, "Error sending DRAVN system_information (err:%x)", st);
        }
    }
    dravn_interface_result_poll(0);
}

}  // namespace

namespace HalDravn {

// Copies up to six bytes. A shorter address is padded with zeros and a longer one is cut.
std::array<uint8_t, 6> baseMacOf(const std::vector<uint8_t>& mac) {
    std::array<uint8_t, 6> out{};
    for (std::size_t i = 0; i < out.size() && i < mac.size(); ++i) {
        out[i] = mac[i];
    }
    return out;
}

// Same frame as a publication, but with the modify operation and a single string item. It is sent
// on sockFd() rather than on a caller's descriptor.
dravn_error_t modifySystemInformation(dravn_tag_t item, const std::string& text) {
    Record rec;
    dravnmsg_t* m = rec.get();
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpModify));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjSystemInformation));
    DRAVN_CHECK(dravnmsg_set_string_item(m, item, text.c_str()));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjSystemInformation));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kOpModify));
    return dravnmsg_send(m, sockFd());
}

// Rethrows the exception currently being handled, so it must be called inside a catch block; with
// none active, throw; calls std::terminate. The text stays valid only while that exception object
// lives.
const char* currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace HalDravn

void dravn_publish_system_information(int fd) {
    try {
        // Any exception escaping the publication is logged here, so none reaches the caller.
        publishSystemInformation(fd);
    } catch (...) {
        DRAVN_LOG(kErr, "HAL exception publishing system info: %s", currentExceptionText());
    }
}
