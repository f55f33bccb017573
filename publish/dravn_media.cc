// Interface media polling: the management-interface service's media and
// link state of each interface, sent to the daemon as a modify of the
// interface object when it changed.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/dravn_devices_internal.h"
#include "publish/hal_dravnif.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

// Maps a NIC device name to the interface name on the management switch. publishedName fills it
// through getNic2NameMap only while it is empty, so a map that stays empty is refilled on every
// lookup, and entries are only ever added here.
std::map<std::string, std::string> nic_name_map;

namespace {

const media_type_t kMediaNone = 0x200;
const media_type_t kMediaAutoneg = 0x100;
const interface_state_t kStateUp = 0;
const interface_state_t kStateDown = 1;
// Longest interface name kept before the slot prefix is added; kPublishedNameMax limits the whole
// prefixed name.
const std::size_t kIfNameMax = 9;
const std::size_t kPublishedNameMax = 29;

// The media code of a speed, by duplex; the text of the debug line.
struct PollMediaRow {
    Hal::SPEED speed;
    const char* text;
    media_type_t half;
    media_type_t full;
};
// Rows are matched by speed in pollMedia; a speed not listed here gets kPollMediaOther's codes and
// text.
const PollMediaRow kPollMedia[] = {
    {Hal::SPEED_10, "MEDIA_10_T_", 0x12, 0x11},
    {Hal::SPEED_100, "MEDIA_100_TX_", 0x10022, 0x10021},
    {Hal::SPEED_1000, "MEDIA_1000_T_", 0x32, 0x31},
};
const PollMediaRow kPollMediaOther = {Hal::SPEED_UNKNOWN, "MEDIA_NONE", 0x202, 0x201};

// Linear scan for the first row with this speed. It returns a reference to static data, so the
// row's text pointer stays valid after the call.
const PollMediaRow& pollMedia(Hal::SPEED speed) {
    for (const PollMediaRow& r : kPollMedia) {
        if (r.speed == speed) {
            return r;
        }
    }
    return kPollMediaOther;
}

// Picks the row's column by duplex, for example SPEED_1000 with DUPLEX_FULL gives 0x31. Any other
// duplex gives kMediaNone, even when the speed has a row.
media_type_t mediaCode(const Hal::MgmtIfSvc::MediaStatus& s) {
    const PollMediaRow& r = pollMedia(s.speed);
    switch (s.duplex) {
        case Hal::DUPLEX_HALF:
            return r.half;
        case Hal::DUPLEX_FULL:
            return r.full;
        default:
            return kMediaNone;
    }
}

// Builds the debug text, for example "nic0: negotiated MEDIA_1000_T_FDX link ok". An unknown
// duplex adds no suffix, so the text ends with the row's trailing underscore.
std::string describe(const Hal::MgmtIfSvc::MediaStatus& s) {
    std::string d = s.ifname + ":";
    d += s.autoneg != 0 ? " negotiated " : " no autonegotiation, ";
    d += pollMedia(s.speed).text;
    if (s.duplex == Hal::DUPLEX_HALF) {
        d += "HDX";
    } else if (s.duplex == Hal::DUPLEX_FULL) {
        d += "FDX";
    }
    d += s.link != 0 ? " link ok" : " no link";
    return d;
}

// The name the daemon knows the NIC's interface by, slot-prefixed on a
// blade.
std::string publishedName(const std::string& nic) {
    if (nic_name_map.empty()) {
        getNic2NameMap();
    }
    auto it = nic_name_map.find(nic);
    // A NIC that is not in the map keeps its own name. With slot 3 and the name "mgmt", the result
    // is "3/mgmt"; slot 0 adds no prefix.
    std::string name = (it != nic_name_map.end() ? it->second : nic).substr(0, kIfNameMax);
    uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
    if (slot != 0) {
        name = std::to_string(slot) + "/" + name;
    }
    return name.substr(0, kPublishedNameMax);
}

}  // namespace

// When two interfaces share a device, the later one in the switch map overwrites the earlier.
// After an exception the map keeps whatever was added before it.
void getNic2NameMap() {
    try {
        for (const auto& s : HalSvcs::swsvc().swmap()) {
            if (s.second.name != Hal::SW_MGMT) {
                continue;
            }
            for (const auto& i : s.second.intfcs) {
                nic_name_map[i.second.device] = i.second.name;
            }
        }
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL SwSvc exception - getNic2Name: %s", e.what());
    }
}

// With all set to 0 only changed entries are handled; with publish set to 0 they are only logged.
// It returns 0 on success or on a DevErr, and -1 on a failed send, a SvcErr or any other
// exception. The first failed send ends the loop, so later entries are not sent.
int hal_if_media_poll(int all, int publish) {
    try {
        std::vector<Hal::MgmtIfSvc::MediaStatus> media;
        HalSvcs::mgmtifsvc().getall(media);
        for (const Hal::MgmtIfSvc::MediaStatus& s : media) {
            std::string description = describe(s);
            if (all == 0 && s.changed == 0) {
                continue;
            }
            media_type_t code = kMediaNone;
            media_type_t code2 = kMediaNone;
            interface_state_t state = kStateDown;
            // Without link, both codes stay kMediaNone and the state stays down. With link and
            // autonegotiation, code2 becomes kMediaAutoneg, but the sender below does not write
            // media2.
            if (s.link != 0) {
                code = mediaCode(s);
                code2 = s.autoneg != 0 ? kMediaAutoneg : code;
                state = kStateUp;
            }
            DRAVN_LOG(kDebug, "publish changes Nic:%s link:%d, media:%d", description.c_str(),
                      static_cast<int>(state), static_cast<int>(code));
            if (publish == 0) {
                continue;
            }
            std::string name = publishedName(s.ifname);
            DRAVN_LOG(kNotice, "Interface: %s is %s", name.c_str(), state == kStateDown ? "DOWN" : "UP");
            // &name[0] hands over the string's own buffer; name lives until the call returns.
            if (dravn_set_interface_status(&name[0], code, code2, state) != DRAVN_OK) {
                DRAVN_LOG(kErr, "%s: dravn publish failed.", "hal_if_media_poll");
                return -1;
            }
        }
        return 0;
    } catch (const Hal::DevErr& e) {
        DRAVN_LOG(kWarning, "%s: media DEV exception:%s", "hal_if_media_poll", e.what());
        return 0;
    } catch (const Hal::SvcErr& e) {
        DRAVN_LOG(kWarning, "%s: media SVC exception: %s", "hal_if_media_poll", e.what());
    } catch (...) {
        DRAVN_LOG(kWarning, "%s: media on all failed", "hal_if_media_poll");
    }
    return -1;
}

// Sends a modify op holding object 647 with the name, media and state items. A null name goes as
// an empty string. Each step runs only while the status is OK, and a build failure returns before
// the send without a log line.
dravn_error_t dravn_set_interface_status(char* name, media_type_t media, media_type_t /*media2*/,
                                         interface_state_t state) {
    const char* text = name != nullptr ? name : "";
    DRAVN_LOG(kDebug, "Set interface status: %s, media=0x%x, active=0x%x", text, media, state);
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK)
        st = dravnmsg_set_structure_item(m, kOpModify);
    if (st == DRAVN_OK)
        st = dravnmsg_set_structure_item(m, 647);
    if (st == DRAVN_OK)
        st = dravnmsg_set_string_item(m, 648, text);
    if (st == DRAVN_OK)
        st = dravnmsg_set_ulong_item(m, 651, media);
    if (st == DRAVN_OK)
        st = dravnmsg_set_ulong_item(m, 671, state);
    if (st == DRAVN_OK)
        st = dravnmsg_close_structure_item(m, 647);
    if (st == DRAVN_OK)
        st = dravnmsg_close_structure_item(m, kOpModify);
    if (st != DRAVN_OK) {
        return st;
    }
    st = dravnmsg_send(m, sockFd());
    if (st != DRAVN_OK) {
        DRAVN_LOG(kWarning, "error sending interface status = %x", st);
    } else {
        DRAVN_LOG(kDebug, "sending interface status response OK");
    }
    return st;
}
