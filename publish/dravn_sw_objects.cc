// The switch model's small objects: domains, edges, bundles and their
// members, virtual trunks and their members, and a guest's VLAN list; and
// the message frame every published object goes out in.
#include <string>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/hal_pfm.h"
#include "publish/dravn_devices_internal.h"
#include "publish/dravn_hlprs.h"
#include "publish/hal_dravnif.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

namespace HalDravn {

// Every message opens with a clear, the publication structure, then the object structure. send
// closes them in reverse order and transmits only while m_st is still DRAVN_OK.
ObjectMessage::ObjectMessage(dravn_tag_t object) : m_object(object), m_st(m_rec.woken()) {
    step(dravnmsg_clear);
    step([](dravnmsg_t* m) { return dravnmsg_set_structure_item(m, kOpPublication); });
    step([object](dravnmsg_t* m) { return dravnmsg_set_structure_item(m, object); });
}

// Each typed setter returns the message itself, so the items chain.
ObjectMessage& ObjectMessage::byte(dravn_tag_t tag, uint8_t v) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_byte_item(m, tag, v); });
}

ObjectMessage& ObjectMessage::uword(dravn_tag_t tag, uint16_t v) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_uword_item(m, tag, v); });
}

ObjectMessage& ObjectMessage::ulong(dravn_tag_t tag, uint32_t v) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_ulong_item(m, tag, v); });
}

ObjectMessage& ObjectMessage::uquad(dravn_tag_t tag, uint64_t v) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_uquad_item(m, tag, v); });
}

ObjectMessage& ObjectMessage::string(dravn_tag_t tag, const std::string& v) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_string_item(m, tag, v.c_str()); });
}

ObjectMessage& ObjectMessage::mac(dravn_tag_t tag, const uint8_t v[6]) {
    return step([&](dravnmsg_t* m) { return dravnmsg_set_mac_item(m, tag, v); });
}

// The object structure must be closed before the publication structure, mirroring the
// constructor's order.
dravn_error_t ObjectMessage::send(int fd) {
    step([this](dravnmsg_t* m) { return dravnmsg_close_structure_item(m, m_object); });
    step([](dravnmsg_t* m) { return dravnmsg_close_structure_item(m, kOpPublication); });
    if (m_st == DRAVN_OK) {
        // Set only when the built message actually reaches dravnmsg_send.
        m_sending = true;
        m_st = dravnmsg_send(m_rec.get(), fd);
    }
    return m_st;
}

}  // namespace HalDravn

namespace {

const uint32_t kWideFamily = 0x8000000u;
const uint32_t kSysTypeK91 = 0x54u;

uint16_t chassisSlot() {
    return HalSvcs::platformsvc().getChassisSlotId();
}

}  // namespace

void dravn_switch_domain_create(int conn, Hal::SwitchName name, uint16_t modid, int suppressPoll) {
    {
        // The wide family publishes 32 and 4094 where other families publish 6 and 63.
        bool wide = pfmGetFamily() == kWideFamily;
        ObjectMessage msg(711);
        msg.ulong(712, name).ulong(713, wide ? 32 : 6).ulong(714, wide ? 4094 : 63).uword(3465, modid);
        // A message that failed while being built is not logged here, only one that failed in the
        // send itself.
        if (msg.send(conn) != DRAVN_OK && msg.failedInSend()) {
            DRAVN_LOG(kCrit, "Error sending switch_domain_create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

void dravn_switch_edge_create(int conn, Hal::SwitchName remoteSw, const Hal::SwEdge& edge, int suppressPoll) {
    {
        // On the K91 the ports 4.3 and 4.4 lead to switch 3 whatever the
        // model says.
        bool k91Port = pfmGetSysType() == kSysTypeK91 && (edge.localIf == "4.3" || edge.localIf == "4.4");
        ObjectMessage msg(721);
        msg.ulong(722, edge.localSw)
            .string(724, edge.localIf)
            .ulong(723, k91Port ? 3u : static_cast<uint32_t>(remoteSw))
            .uword(4553, edge.localSlot)
            .uword(4554, edge.remoteSlot)
            .string(4549, edge.remoteIf)
            .ulong(4548, edge.type);
        // The shadow byte is sent only for shadow edges; a zero shadow omits the item.
        if (edge.shadow != 0) {
            msg.byte(4395, edge.shadow);
        }
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error sending switch_edge_create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

void dravn_ifbundle_create(int conn, const std::string& name, const Hal::IfBundle& bundle, int suppressPoll) {
    DRAVN_LOG(kDebug, "dravn_ifbundle_create: %s %d mbrs (bundled:%d)", name.c_str(),
              static_cast<int>(bundle.members.size()), static_cast<int>(bundle.type));
    {
        ObjectMessage msg(14701);
        // A nonzero bundle type publishes 1, and zero publishes 2.
        msg.string(14702, name)
            .ulong(14705, bundle.type != 0 ? 1 : 2)
            .ulong(14703, 0)
            .uword(14704, chassisSlot());
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error creating interface_bundle = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

void dravn_ifbundle_mbr_create(int conn, const std::string& bundle, const std::string& member,
                               int suppressPoll) {
    DRAVN_LOG(kDebug, "dravn_interface_bundle_mbr_create: %s (%s)", member.c_str(), bundle.c_str());
    {
        ObjectMessage msg(14709);
        // Bundle and member names arrive already slot-prefixed; the slot is also sent as its own
        // item.
        msg.string(14711, bundle).string(14710, member).uword(14712, chassisSlot());
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error sending interface_bundle_mbr create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

void dravn_vtrunk_create(int conn, const Hal::VTrunk& trunk, int suppressPoll) {
    DRAVN_LOG(kDebug, "dravn_vtrunk_create: %s %d", trunk.name.c_str(), static_cast<int>(trunk.vlan));
    {
        ObjectMessage msg(9159);
        msg.string(9160, trunk.name)
            .uword(9166, trunk.vlan)
            .ulong(9165, trunk.mode == 1 ? 2 : 1)
            .uword(9164, trunk.id)
            .ulong(9163, 1)
            .uword(13373, trunk.param2)
            .uword(13374, trunk.param3);
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error sending trunk_virtual create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

void dravn_vtrunk_mbr_create(int conn, const std::string& trunk, const std::string& member, bool master,
                             int suppressPoll) {
    DRAVN_LOG(kDebug, "dravn_vtrunk_mbr_create: %s (%s) (mstr:%d)", member.c_str(), trunk.c_str(),
              master ? 1 : 0);
    {
        ObjectMessage msg(9168);
        msg.string(9171, trunk).string(9169, member).uword(9172, chassisSlot()).ulong(9173, master ? 1 : 0);
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kCrit, "Error sending trunk_virtual_mbr create = %x", msg.status());
        }
    }
    dravn_interface_result_poll(suppressPoll);
}

// Each trunk is published before its members. Trunk names go out unprefixed while member names get
// the blade's slot. Returns 0 in every case.
int dravn_push_trunk_virtuals(int conn, int suppressPoll) {
    const std::map<std::string, Hal::VTrunk>& trunks = HalSvcs::swsvc().vtrunkmap();
    for (auto it = trunks.begin(); it != trunks.end(); ++it) {
        const Hal::VTrunk& trunk = it->second;
        dravn_vtrunk_create(conn, trunk, suppressPoll);
        for (const Hal::VTrunkMbr& m : trunk.members) {
            // Members live on this blade's ports; the trunk is the chassis'.
            dravn_vtrunk_mbr_create(conn, trunk.name, HalSvcsUtil::addslot(m.name), m.master != 0,
                                    suppressPoll);
        }
    }
    return 0;
}

void dravn_publish_vlans_configs(int conn, bool force) {
    Hal::SwSvc::NimboVlanInfos infos;
    // Status and version are preset before the request. vlanInfos may change both, and only a
    // REFRESHED status publishes anything.
    infos.status = Hal::SwSvc::NimboVlanInfos::STATUS_NONE;
    infos.version = 0xB701;
    HalSvcs::swsvc().vlanInfos(infos, force);
    if (infos.status != Hal::SwSvc::NimboVlanInfos::STATUS_REFRESHED) {
        return;
    }
    DRAVN_LOG(kDebug, "Vlan Configs Version: 0x%x, entries:%d ", static_cast<unsigned>(infos.version),
              static_cast<int>(infos.vlans.size()));
    ObjectMessage msg(11011);
    // Array 11013 holds one structure 9149 per VLAN. dravnmsg_add_vlan_allowed_vlans opens each
    // entry, and the close below must stay paired with it.
    msg.step([](dravnmsg_t* m) { return dravnmsg_set_array_item(m, 11013, 9149); });
    for (const auto& v : infos.vlans) {
        DRAVN_LOG(kDebug, "publishing Vlan name: %s, tag: %d", v.first.c_str(),
                  static_cast<int>(v.second.tag));
        msg.step(dravnmsg_add_vlan_allowed_vlans);
        msg.string(9150, v.first).uword(9151, v.second.tag);
        msg.step([](dravnmsg_t* m) { return dravnmsg_close_structure_item(m, 9149); });
    }
    // With no VLANs, the array is still sent, empty.
    msg.step([](dravnmsg_t* m) { return dravnmsg_close_array_item(m, 11013); });
    if (msg.send(conn) != DRAVN_OK) {
        DRAVN_LOG(kErr, "dravn_publish_vlan_allowed error publishing vlan_allow_info (%x)", msg.status());
    }
}
