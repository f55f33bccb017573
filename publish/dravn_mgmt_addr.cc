// The daemon's requests on the management address (2091) and the
// management routes (405), carried out by the management-interface service.
#include <exception>

#include "core/HalSvcs.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/mgmtif/MgmtIfSvc.h"

using namespace HalDravn;

namespace {

const dravn_tag_t kObjAdminIp = 2091;
const dravn_tag_t kTagAdminAddr = 2092;
const dravn_tag_t kTagAdminMask = 2093;
const dravn_tag_t kTagAdminDhcp = 18070;
const dravn_tag_t kObjRoute = 405;
const dravn_tag_t kTagRouteDest = 406;
const dravn_tag_t kTagRouteMask = 407;
const dravn_tag_t kTagRouteType = 408;
const dravn_tag_t kTagRouteGateway = 409;
const dravn_tag_t kTagRouteMtu = 410;

// Reads an address item; the route domain must be 0.
dravn_error_t readAddr(dravnmsg_t* msg, Hal::IpAddr& out) {
    out = addrOf(dravnmsg_get_ip_address_data_item_default(msg, nullptr));
    return out.routeDomain() != 0 ? kCodeBadRouteDomain : DRAVN_OK;
}

}  // namespace

namespace HalDravn {

// Copies the record's address bits as IPv6, then its route domain and prefix length.
Hal::IpAddr addrOf(const dravn_ip_address_t& rec) {
    Hal::IpAddr out;
    out.setV6(rec.addr);
    out.setRouteDomain(rec.route_domain);
    out.setPrefixLen(rec.prefix_len);
    return out;
}

// True for a default-constructed address, an unspecified one, or IPv4 0.0.0.0.
bool unsetOrUnspecified(const Hal::IpAddr& a) {
    return a == Hal::IpAddr() || a.isUnspecified() || (a.isV4() && a.v4() == 0);
}

}  // namespace HalDravn

// The steps run in this order: a read error returns that error, DHCP on changes nothing, a missing
// mask takes the held length, an unset address is ignored, and an unchanged address and length are
// ignored. Anything else goes to newMgmtIpAddr. Its failures and exceptions are only logged, and
// DRAVN_OK is returned.
dravn_error_t dravn_admin_ip_process(dravnmsg_t* msg) {
    static const char* const fn = "dravn_admin_ip_process";
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    Hal::IpAddr held;
    // Starting value in case getMgmtIp does not set it. When got is nonzero, the unchanged check
    // below cannot match, so the request is always applied.
    int heldLen = 24;
    int newLen = -1;
    int got = svc.getMgmtIp(held, heldLen);
    Hal::IpAddr addr;
    uint32_t dhcp = 0;
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, kObjAdminIp);
    // The loop runs until tag 0 or the first error. If entering the structure failed, it never
    // runs and st keeps that error.
    for (dravn_tag_t tag = st == DRAVN_OK ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagAdminMask) {
            Hal::IpAddr mask;
            st = readAddr(msg, mask);
            newLen = mask.netmask_len();
        } else if (tag == kTagAdminDhcp) {
            dhcp = dravnmsg_get_ulong_data_item_default(msg, 0);
        } else if (tag == kTagAdminAddr) {
            st = readAddr(msg, addr);
        } else {
            st = dravnmsg_skip_data_item(msg);
        }
        if (st != DRAVN_OK) {
            break;
        }
    }
    // The structure is closed before any return, including after a read error.
    dravnmsg_close_structure_item(msg, kObjAdminIp);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kNotice, "%s request ignored: failed to read IP addr and netmask from DRAVN message", fn);
        return st;
    }
    // Only the value 1 counts as DHCP on; any other value lets the address be set.
    if (dhcp == 1) {
        DRAVN_LOG(kDebug, "%s: DHCP is enabled for the interface so gruskd is not configuring the ip-address.", fn);
        return DRAVN_OK;
    }
    // A negative length from the mask, or no mask item at all, falls back to the held length.
    if (newLen < 0) {
        DRAVN_LOG(kDebug, "%s: netmask not provided or invalid, use cached one: %d < 0", fn, newLen);
        newLen = heldLen;
    }
    DRAVN_LOG(kDebug, "%s: about to check and change mgmt addr", fn);
    if (unsetOrUnspecified(addr)) {
        DRAVN_LOG_THROTTLED(kInfo, 0, "%s: request ignored, new IP not supplied from DRAVN.", fn);
        return DRAVN_OK;
    }
    if (got == 0 && addr == held && newLen == heldLen) {
        DRAVN_LOG(kDebug, "%s: No change to admin IP, ignored.", fn);
        return DRAVN_OK;
    }
    DRAVN_LOG(kDebug, "%s: original IP/Mask %s/%d", fn, held.to_string(0, 0).c_str(), heldLen);
    DRAVN_LOG(kDebug, "%s: new IP/Mask %s/%d", fn, addr.to_string(0, 0).c_str(), newLen);
    DRAVN_LOG(kDebug, "calling newMgmtIpAddr() for %s", addr.to_string(0, 0).c_str());
    try {
        if (svc.newMgmtIpAddr(addr, newLen, false) != 0) {
            DRAVN_LOG(kDebug, "%s Line: %d, abnormal return for newMgmtIpAddr(), possible already existed.", fn,
                      __LINE__);
        }
    } catch (const std::exception& e) {
        DRAVN_LOG_THROTTLED(kInfo, 0, "%s:Line:%d catch exception:(%s), possible already existed.", fn, __LINE__,
                            e.what());
    }
    return DRAVN_OK;
}

// The mask is read only for the log line; removal goes by the address alone. It returns the read
// status, and service failures are only logged.
dravn_error_t dravn_admin_ip_remove(dravnmsg_t* msg) {
    static const char* const fn = "dravn_admin_ip_remove";
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    Hal::IpAddr held;
    int heldLen = -1;
    // The result is not checked; held and heldLen are used only in the log below.
    svc.getMgmtIp(held, heldLen);
    Hal::IpAddr addr;
    int newLen = -1;
    dravn_error_t st = dravnmsg_get_structure_data_item(msg, kObjAdminIp);
    for (dravn_tag_t tag = st == DRAVN_OK ? dravnmsg_next_tag(msg) : 0; tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagAdminMask) {
            Hal::IpAddr mask;
            st = readAddr(msg, mask);
            newLen = mask.netmask_len();
        } else if (tag == kTagAdminAddr) {
            st = readAddr(msg, addr);
        } else {
            st = dravnmsg_skip_data_item(msg);
        }
        if (st != DRAVN_OK) {
            break;
        }
    }
    DRAVN_LOG(kDebug, "%s: cached IP/Mask %s/%d", fn, held.to_string(0, 0).c_str(), heldLen);
    DRAVN_LOG(kDebug, "%s: DRAVN message has IP/Mask %s/%d", fn, addr.to_string(0, 0).c_str(),
              newLen < 0 ? heldLen : newLen);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kDebug, "%s request ignored: reading dravn message failure.", fn);
    } else {
        // Without an address item the unset address goes to the service,
        // which holds no such address and so removes nothing.
        DRAVN_LOG(kDebug, "calling delMgmtIpAddr() in %s:%d", fn, __LINE__);
        try {
            if (svc.delMgmtIpAddr(addr, false) != 0) {
                DRAVN_LOG_THROTTLED(kInfo, 0, "%s: delMgmtAddr() not succeed, possibly nonexistent.", fn);
            }
        } catch (const std::exception& e) {
            DRAVN_LOG(kWarning, "%s, delMgmtAddr() catch exception: %s, possibly nonexistent.", fn, e.what());
        }
    }
    dravnmsg_close_structure_item(msg, kObjAdminIp);
    return st;
}

// act 0 deletes, 1 creates and 2 updates the route. Any other act changes nothing but still
// returns DRAVN_OK once the checks pass. Service failures and exceptions are only logged.
dravn_error_t dravn_route_mgmt_entry_process(dravnmsg_t* msg, int act) {
    static const char* const fn = "dravn_route_mgmt_entry_process";
    // Built once; it is used when a mask item is present but cannot be read.
    static const dravn_ip_address_t fallbackMask = dravn_ip_address_from_bit_count(128, 1);
    Hal::MgmtIfSvc& svc = HalSvcs::mgmtifsvc();
    dravn_ip_address_t destRec;
    dravn_ip_address_t mask;
    dravn_ip_address_clear(&destRec);
    dravn_ip_address_clear(&mask);
    // 1500 stays the MTU when no MTU item is sent.
    uint16_t mtu = 1500;
    bool gatewayReceived = false;
    bool maskReceived = false;
    dravn_ip_address_t gatewayRec;
    dravn_ip_address_clear(&gatewayRec);
    dravn_error_t entered = dravnmsg_get_structure_data_item(msg, kObjRoute);
    if (entered != DRAVN_OK) {
        DRAVN_LOG(kWarning, "%s: encounter error while reading dravn_route_mgmt_entry", fn);
        dravnmsg_close_structure_item(msg, kObjRoute);
        return entered;
    }
    for (dravn_tag_t tag = dravnmsg_next_tag(msg); tag != 0; tag = dravnmsg_next_tag(msg)) {
        if (tag == kTagRouteDest) {
            destRec = dravnmsg_get_ip_address_data_item_default(msg, nullptr);
        } else if (tag == kTagRouteMask) {
            maskReceived = true;
            if (dravnmsg_get_ip_address_data_item(msg, &mask) != DRAVN_OK) {
                mask = fallbackMask;
            }
        } else if (tag == kTagRouteType) {
            // The type value is read only to move past it; it is not used.
            dravnmsg_get_ulong_data_item_default(msg, 0);
            DRAVN_LOG(kDebug, "%s: type tag", fn);
        } else if (tag == kTagRouteGateway) {
            DRAVN_LOG(kDebug, "%s: GW tag", fn);
            gatewayRec = dravnmsg_get_ip_address_data_item_default(msg, nullptr);
            gatewayReceived = true;
        } else if (tag == kTagRouteMtu) {
            mtu = dravnmsg_get_uword_data_item_default(msg, 1500);
        } else {
            // Unknown tags are skipped. A failed skip closes the structure and returns that error.
            dravn_error_t st = dravnmsg_skip_data_item(msg);
            if (st != DRAVN_OK) {
                DRAVN_LOG(kWarning, "%s: encounter error while reading dravn_route_mgmt_entry", fn);
                dravnmsg_close_structure_item(msg, kObjRoute);
                return st;
            }
        }
    }
    Hal::IpAddr dest = addrOf(destRec);
    Hal::IpAddr gateway;
    // Without a gateway item the route goes via 0.0.0.0.
    gateway.from_string("0.0.0.0", nullptr);
    if (gatewayReceived) {
        gateway = addrOf(gatewayRec);
    }
    int prefixLen = dravn_ip_address_bit_count(&mask);
    // A negative prefix length is refused with the same code as a foreign route domain.
    if (prefixLen < 0) {
        DRAVN_LOG(kWarning, "%s request ignored: received (netmask) prefix_length = %d < 0", fn, prefixLen);
        dravnmsg_close_structure_item(msg, kObjRoute);
        return kCodeBadRouteDomain;
    }
    bool defaultRoute = dravn_ip_address_is_v4(&destRec)
                            ? dravn_ip_address_is_zero_v4(&destRec) && dravn_ip_address_is_zero_v4(&mask)
                            : dravn_ip_address_is_zero(&destRec) && dravn_ip_address_is_zero(&mask);
    // A route in another route domain is not ours to change, and a
    // destination sent without a netmask would otherwise become a route for
    // every address.
    if (dest.routeDomain() != 0 || gateway.routeDomain() != 0 || (!maskReceived && !unsetOrUnspecified(dest))) {
        // The refused route is logged with its prefix length and gateway, and the structure is
        // closed before returning.
        DRAVN_LOG(kWarning, "%s request ignored: route %s/%d via %s refused", fn, dest.to_string(0, 1).c_str(),
                  prefixLen, gateway.to_string(0, 1).c_str());
        dravnmsg_close_structure_item(msg, kObjRoute);
        return kCodeBadRouteDomain;
    }
    DRAVN_LOG(kDebug, "%s ", fn);
    DRAVN_LOG(kDebug, "route_mgmt_entry IP address    = %s", dest.to_string(0, 0).c_str());
    DRAVN_LOG(kDebug, "route_mgmt_entry gateway       = %s", gateway.to_string(0, 0).c_str());
    DRAVN_LOG(kDebug, "route_mgmt_entry mtu           = %d", static_cast<int>(mtu));
    DRAVN_LOG(kDebug, "route_mgmt_entry netmask       = %d", prefixLen);
    try {
        if (act == 0) {
            if (defaultRoute) {
                // The held default route's gateway wins over the one sent.
                svc.getMgmtGateway(gateway);
            }
            DRAVN_LOG(kDebug, "calling delMgmtRoute() ");
            // A nonzero result is only logged; the caller still gets DRAVN_OK.
            if (svc.delMgmtRoute(dest, prefixLen, gateway, nullptr, 0, 0) != 0) {
                DRAVN_LOG(kWarning, "%s, abnormal deletion return, probably nonexistent.", fn);
            }
        } else if (act == 1) {
            DRAVN_LOG(kDebug, "%s: calling newMgmtRoute() ", fn);
            if (svc.newMgmtRoute(dest, prefixLen, gateway, nullptr, mtu, 0) != 0) {
                DRAVN_LOG(kWarning, "%s creation return abnormally, probably already existed", fn);
            }
        } else if (act == 2) {
            DRAVN_LOG(kDebug, "%s: calling updMgmtRoute() ", fn);
            if (svc.updMgmtRoute(dest, prefixLen, gateway, nullptr, mtu, 0) != 0) {
                DRAVN_LOG(kWarning, "%s: modification return abnormally.", fn);
            }
        }
    } catch (const std::exception& e) {
        // An exception from a delete is logged as a missing route, and any other as an existing
        // one.
        if (act == 0) {
            DRAVN_LOG(kWarning, "%s, delMgmtRoute exception:%s, probably nonexistent.", fn, e.what());
        } else {
            DRAVN_LOG(kWarning, "%s act:%d, exception caught:%s, probably already existed.", fn, act, e.what());
        }
    }
    // This close is reached on every path that got past the checks above.
    dravnmsg_close_structure_item(msg, kObjRoute);
    return DRAVN_OK;
}
