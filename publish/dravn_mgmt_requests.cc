// The daemon's cluster (4510), management interface (647) and console
// speed (3892) requests, and the management interface's media.
#include <exception>
#include <string>

#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "publish/dravn_hlprs.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "stats/MgmtIntRow.h"
#include "svc/con/ConSvc.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sw/Intfc.h"

using namespace HalDravn;

namespace {

// Tags of the cluster, interface and console-speed objects and of their fields; any field tag not
// listed here is skipped by the loops below.
const dravn_tag_t kObjCluster = 4510;
const dravn_tag_t kTagClusterPrefix = 4714;
const dravn_tag_t kTagClusterPrimary = 4515;
const dravn_tag_t kTagClusterOldPrimary = 4907;
const dravn_tag_t kTagClusterAddr = 13622;
const dravn_tag_t kObjInterface = 647;
const dravn_tag_t kTagIfEnabled = 655;
const dravn_tag_t kTagIfMedia = 4758;
const dravn_tag_t kTagIfIndex = 13702;
const dravn_tag_t kObjHwProps = 3892;
const dravn_tag_t kTagBaudRate = 3893;

// Returned by hal_mgmt_if_media_set when nothing was applied, either because the code names no
// speed or because the service threw.
const int kMediaFailed = 23;

}  // namespace

// Reads the cluster object's fields in one pass and applies each primary slot as soon as it is
// read. After the loop it adds the cluster address as a management address, but only when this
// slot is the primary and a prefix length is known.
dravn_error_t dravn_cluster_process(dravnmsg_t* msg, int) {
    static const char* const fn = "dravn_cluster_process";
    int prefixLen = -1;
    Hal::IpAddr addr;
    // The local slot is compared with each primary slot read: for example slot 2 with primary 2
    // becomes the chassis controller, while slot 2 with primary 1 does not.
    uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    Hal::IpAddr held;
    // prefixLen starts from what getMgmtIp leaves in it; a positive prefix tag in the message
    // replaces it, and a zero or missing one keeps it.
    svc.getMgmtIp(held, prefixLen);
    // Stays 0 without a primary tag, so in that case the address is added only when the local slot
    // is 0.
    unsigned primary = 0;
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, kObjCluster);
    // The loop runs only if the structure was entered; a zero tag ends it, and any error status
    // stops it at once.
    for (dravn_tag_t tag = st == DRAVN_OK ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagClusterPrefix) {
            int len = dravnmsg_get_byte_data_item_default(msg, 0);
            if (len > 0 && len != prefixLen) {
                prefixLen = len;
            }
            DRAVN_LOG(kDebug, "%s: prefix len %d", fn, prefixLen);
        } else if (tag == kTagClusterPrimary) {
            primary = dravnmsg_get_uword_data_item_default(msg, 0);
            DRAVN_LOG(kDebug, "%s: primary slot %d", fn, static_cast<int>(primary));
            Hal::PlatformSvc& platform = HalSvcs::platformsvc();
            // Primary and controller are set at once for every primary tag, so they stand even
            // when a later field fails or no address follows.
            platform.setChassisPrimary(static_cast<uint16_t>(primary));
            platform.setChassisController(primary == slot);
        } else if (tag == kTagClusterOldPrimary) {
            DRAVN_LOG(kDebug, "%s: old primary slot %d", fn,
                      static_cast<int>(dravnmsg_get_uword_data_item_default(msg, 0)));
        } else if (tag == kTagClusterAddr) {
            addr = addrOf(dravnmsg_get_ip_address_data_item_default(msg, nullptr));
            DRAVN_LOG(kDebug, "%s: cluster ip %s", fn, addr.to_string(0, 1).c_str());
            // Only route domain 0 is accepted; any other domain ends the loop with
            // kCodeBadRouteDomain.
            if (addr.routeDomain() != 0) {
                st = kCodeBadRouteDomain;
            }
        } else {
            st = dravnmsg_skip_data_item(msg);
        }
        if (st != DRAVN_OK) {
            break;
        }
    }
    if (st != DRAVN_OK) {
        // An address in another route domain is not ours to add, as with
        // the management address.
        dravnmsg_close_structure_item(msg, kObjCluster);
        return st;
    }
    // With no usable address, the primary settings already made stand and the status returned is
    // DRAVN_OK.
    if (unsetOrUnspecified(addr)) {
        return st;
    }
    // A prefix length that is still not positive, such as the starting -1 if nothing set it, means
    // no address is added even on the primary.
    if (prefixLen > 0 && primary == slot) {
        DRAVN_LOG(kDebug, "calling newMgmtIpAddr() for %s", addr.to_string(0, 0).c_str());
        // A throw from the service is logged with throttling and dropped, so the request still
        // answers DRAVN_OK.
        try {
            svc.newMgmtIpAddr(addr, prefixLen, true);
        } catch (const std::exception& e) {
            DRAVN_LOG_THROTTLED(kInfo, 0, "%s:Line:%d catch exception:(%s), ignored.", fn, __LINE__, e.what());
        }
    }
    return st;
}

// A delete of the cluster object removes the cluster address it names; the
// primary slot it carries still counts.
dravn_error_t dravn_cluster_remove(dravnmsg_t* msg) {
    static const char* const fn = "dravn_cluster_process";
    uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    Hal::IpAddr addr;
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, kObjCluster);
    // Same field loop as dravn_cluster_process, minus the prefix field.
    for (dravn_tag_t tag = st == DRAVN_OK ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagClusterPrimary) {
            unsigned primary = dravnmsg_get_uword_data_item_default(msg, 0);
            DRAVN_LOG(kDebug, "%s: primary slot %d", fn, static_cast<int>(primary));
            Hal::PlatformSvc& platform = HalSvcs::platformsvc();
            platform.setChassisPrimary(static_cast<uint16_t>(primary));
            platform.setChassisController(primary == slot);
        } else if (tag == kTagClusterAddr) {
            addr = addrOf(dravnmsg_get_ip_address_data_item_default(msg, nullptr));
            DRAVN_LOG(kDebug, "%s: cluster ip %s", fn, addr.to_string(0, 1).c_str());
            if (addr.routeDomain() != 0) {
                st = kCodeBadRouteDomain;
            }
        } else {
            st = dravnmsg_skip_data_item(msg);
        }
        if (st != DRAVN_OK) {
            break;
        }
    }
    // Closed before the status check, so the request's structure is left on every path, including
    // a bad route domain.
    dravnmsg_close_structure_item(msg, kObjCluster);
    // Deletion needs a clean parse and a set, specified address; otherwise only the primary
    // settings take effect.
    if (st != DRAVN_OK || unsetOrUnspecified(addr)) {
        return st;
    }
    DRAVN_LOG(kDebug, "calling delMgmtIpAddr() for %s", addr.to_string(0, 0).c_str());
    // A service throw is logged and ignored, and the returned status stays DRAVN_OK.
    try {
        svc.delMgmtIpAddr(addr, true);
    } catch (const std::exception& e) {
        DRAVN_LOG_THROTTLED(kInfo, 0, "%s:Line:%d catch exception:(%s), ignored.", fn, __LINE__, e.what());
    }
    return st;
}

// Handles an interface object only when it names this slot's management interface; any other
// interface is closed and answered DRAVN_OK without its fields being read.
dravn_error_t dravn_interface_process(dravnmsg_t* msg) {
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    char* raw = nullptr;
    dravn_error_t st = dravnmsg_get_interface(msg, &raw);
    Text name(raw);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error processing interface msg: %x", st);
        dravnmsg_close_structure_item(msg, kObjInterface);
        return st;
    }
    // A null name becomes the empty string before the comparison.
    std::string ifname = name.get() != nullptr ? name.get() : "";
    if (ifname != HalSvcsUtil::addslot("mgmt")) {
        DRAVN_LOG(kDebug, "dravn_interface_process ignored: %s, local mgmt interface", ifname.c_str());
        dravnmsg_close_structure_item(msg, kObjInterface);
        return DRAVN_OK;
    }
    // Each handled field is read with a default and no field status is checked here, so a matching
    // interface is always answered DRAVN_OK.
    for (dravn_tag_t tag = dravnmsg_next_tag(msg); tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagIfEnabled) {
            // Only a value of exactly 1, which is also the default when the item is absent,
            // enables; 0, 2 or any other value disables.
            int enable = dravnmsg_get_ulong_data_item_default(msg, 1) == 1 ? 1 : 0;
            svc.enableIf(ifname, enable);
            DRAVN_LOG(kDebug, "dravn_interface_process: state change to (%d) ", enable);
        } else if (tag == kTagIfMedia) {
            // 512 is 0x200, whose speed bits are zero, so a missing value forces nothing; the
            // media call's result is ignored and the object still answers DRAVN_OK.
            hal_mgmt_if_media_set(dravnmsg_get_ulong_data_item_default(msg, 512));
        } else if (tag == kTagIfIndex) {
            uint32_t index = dravnmsg_get_ulong_data_item_default(msg, 0);
            Hal::Intfc copy;
            // Works on a copy of the interface record and pushes the new index only when the
            // interface exists and its index differs, so a repeated index makes no call.
            if (HalSvcsUtil::findIntfc(ifname, copy) && copy.ifIndex != index) {
                copy.ifIndex = index;
                velk_set_if_index(ifname, &copy, index);
            }
        } else {
            dravnmsg_skip_data_item(msg);
        }
    }
    dravnmsg_close_structure_item(msg, kObjInterface);
    return DRAVN_OK;
}

// Applies a media code to the management port: 0x100 asks for autonegotiation; otherwise bits 4-7
// pick the speed and bits 0-3 the duplex. Returns 0 on success and kMediaFailed otherwise.
int hal_mgmt_if_media_set(unsigned int media) {
    try {
        Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
        bool autoneg = false;
        bool link = false;
        Hal::SPEED speed = Hal::SPEED_UNKNOWN;
        Hal::DUPLEX duplex = Hal::DUPLEX_UNKNOWN;
        // The current media is read first so that autonegotiation is requested only when it is not
        // already on; the other values read are not used.
        svc.getmedia("mgmt", autoneg, speed, duplex, link);
        if (media == 0x100) {
            if (autoneg) {
                DRAVN_LOG(kDebug, "already auto neg set");
            } else {
                svc.autoneg("mgmt");
                DRAVN_LOG(kDebug, "set auto neg ok");
            }
            return 0;
        }
        // Worked example: 0x21 gives speed bits 2 and low bits 1, so 100 full duplex; 0x30 gives
        // speed bits 3 and low bits 0, so 1000 half duplex.
        unsigned speedBits = (media >> 4) & 0xfu;
        if (speedBits == 0) {
            // A code without a speed (0x200, 0x800) names no media to force.
            DRAVN_LOG(kErr, "hal_mgmt_if_media_set: media 0x%x names no speed, nothing forced", media);
            return kMediaFailed;
        }
        // Any speed value above 2, from 3 to 15, is treated as 1000.
        Hal::SPEED forced = speedBits == 1 ? Hal::SPEED_10 : speedBits == 2 ? Hal::SPEED_100 : Hal::SPEED_1000;
        // Only a low nibble of exactly 1 means full duplex; every other value forces half duplex.
        Hal::DUPLEX forcedDuplex = (media & 0xfu) == 1 ? Hal::DUPLEX_FULL : Hal::DUPLEX_HALF;
        svc.forcemedia("mgmt", forced, forcedDuplex);
        DRAVN_LOG(kDebug, "mgmt force media ok");
        return 0;
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL unexpected failure : %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "%s: unknown error: ", "hal_mgmt_if_media_set");
    }
    return kMediaFailed;
}

// Applies each baud-rate field of a hardware-properties object to the console and skips the other
// fields; only a skip failure ends the loop early or changes the returned status.
dravn_error_t dravn_hardware_properties_process(dravnmsg_t* msg) {
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, kObjHwProps);
    for (dravn_tag_t tag = st == DRAVN_OK ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag != kTagBaudRate) {
            st = dravnmsg_skip_data_item(msg);
            if (st != DRAVN_OK) {
                break;
            }
            continue;
        }
        // An absent value reads as 0 and, like any other value, goes through cnvrtBaud before
        // setBaud.
        int rate = static_cast<int>(dravnmsg_get_ulong_data_item_default(msg, 0));
        DRAVN_LOG(kDebug, "dravn_hardware_properties_process: baud rate = %d", rate);
        // Console errors are logged but neither stop the loop nor change the returned status.
        try {
            Hal::ConSvc& con = HalSvcs::consvc();
            con.setBaud(con.cnvrtBaud(rate));
        } catch (const std::exception& e) {
            DRAVN_LOG(kErr, "HAL error setting baud rate: %s", e.what());
        } catch (...) {
            DRAVN_LOG(kErr, "HAL unknown exception setting baud rate");
        }
    }
    dravnmsg_close_structure_item(msg, kObjHwProps);
    return st;
}

// Answers a hardware-properties query. The reply holds the console baud rate when the query's
// object is empty or lists the baud-rate tag; otherwise it is an empty object.
dravn_error_t dravn_get_hardware_properties(dravnmsg_t* msg) {
    Record reply;
    reply.answer(msg);
    dravnmsg_t* m = reply.get();
    // The reply is opened even if reading the query later fails; each further reply step runs only
    // while its status is still DRAVN_OK.
    dravn_error_t st = dravnmsg_set_structure_item(m, kOpQueryReply);
    if (st == DRAVN_OK) {
        st = dravnmsg_set_structure_item(m, kObjHwProps);
    }
    bool wanted = false;
    dravn_error_t entered = dravnmsg_get_structure_data_item(msg, kObjHwProps);
    if (entered == DRAVN_OK) {
        dravn_tag_t tag = dravnmsg_next_tag(msg);
        // An object with no fields asks for everything this reply can hold.
        if (tag == 0) {
            wanted = true;
        } else if (st == DRAVN_OK) {
            // Fields are scanned only when the reply opened cleanly; each one is skipped after its
            // tag is noted, and a skip failure stops the scan with what was seen so far.
            for (; tag != 0; tag = dravnmsg_next_tag(msg)) {
                wanted = wanted || tag == kTagBaudRate;
                if (dravnmsg_skip_data_item(msg) != DRAVN_OK) {
                    break;
                }
            }
        }
    }
    if (wanted) {
        uint32_t rate = 0;
        try {
            Hal::ConSvc& con = HalSvcs::consvc();
            // A console-service failure is logged and reported as rate 0 rather than failing the
            // reply.
            rate = static_cast<uint32_t>(con.uncnvrtBaud(con.getBaud()));
        } catch (const std::exception& e) {
            DRAVN_LOG(kErr, "HAL error getting baud rate: %s", e.what());
            rate = 0;
        } catch (...) {
            DRAVN_LOG(kErr, "HAL unknown exception getting baud rate");
            rate = 0;
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_set_ulong_item(m, kTagBaudRate, rate);
        }
    }
    if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kObjHwProps);
    if (st == DRAVN_OK) st = dravnmsg_close_structure_item(m, kOpQueryReply);
    // Sent on sockFd() only after both reply structures closed cleanly.
    if (st == DRAVN_OK) st = dravnmsg_send(m, sockFd());
    if (st != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending hardware_properties = %x", st);
    }
    // The query's structure is closed whether or not the reply went out.
    dravnmsg_close_structure_item(msg, kObjHwProps);
    return st;
}
