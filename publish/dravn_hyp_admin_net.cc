// The hypervisor administration network object (9947): the management
// settings a virtual guest learns from its hypervisor, published when they
// change or when the daemon did not confirm the last publication.
#include <exception>
#include <string>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/dravn_probe.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

namespace {

typedef Hal::PlatformSvc::HypervisorAdminNetwork AdminNetwork;

const dravn_tag_t kObjHypAdminNetwork = 9947;

// What was last published; empty until the first publication.
AdminNetwork last_published;

bool sameSettings(const AdminNetwork& a, const AdminNetwork& b) {
    return a.mgmtIp == b.mgmtIp && a.mgmtIpNetmask == b.mgmtIpNetmask && a.mgmtGateway == b.mgmtGateway &&
           a.enableDhcp == b.enableDhcp && a.hostname == b.hostname;
}

// True when the settings are to be published (and are now the last
// published ones).
bool settingsToPublish(AdminNetwork& now) {
    try {
        if (!HalSvcs::platformsvc().getHypervisorAdminNetwork(now)) {
            DRAVN_LOG(kDebug, "dravn_publish_hypervisor_admin_network: getHypervisorAdminNetwork fails");
            return false;
        }
        if (sameSettings(now, last_published) && hyp_admin_net_update_ok != 0) {
            DRAVN_LOG(kDebug, "dravn_publish_hypervisor_admin_network: no param change");
            return false;
        }
        last_published = now;
        return true;
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "hypervisor_admin_network not supported on this platform: %s", e.what());
    } catch (...) {
        DRAVN_LOG_THROTTLED(kInfo, 0, "HAL failed to retrieve hypervisor_admin_network: %s",
                            currentExceptionText());
    }
    return false;
}

dravn_error_t buildAdminNetwork(dravnmsg_t* m, const AdminNetwork& n) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjHypAdminNetwork));
    DRAVN_CHECK(dravnmsg_set_ip_address_item(m, 9949, dravn_ip_address_from_ascii(n.mgmtIp.c_str())));
    DRAVN_CHECK(dravnmsg_set_ip_address_item(m, 9950, dravn_ip_address_from_ascii(n.mgmtIpNetmask.c_str())));
    DRAVN_CHECK(dravnmsg_set_ip_address_item(m, 9951, dravn_ip_address_from_ascii(n.mgmtGateway.c_str())));
    dravnmsg_set_ulong_item(m, 9952, n.enableDhcp ? 1 : 0);
    dravnmsg_set_string_item(m, 9953, n.hostname.c_str());
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjHypAdminNetwork));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

}  // namespace

namespace HalDravn {

void resetHypervisorNetworkForTest() {
    last_published = AdminNetwork();
    hyp_admin_net_update_ok = 0;
}

}  // namespace HalDravn

void dravn_publish_hypervisor_admin_network(int fd) {
    AdminNetwork now;
    if (!settingsToPublish(now)) {
        return;
    }
    // Until the daemon confirms this one, the next call publishes again.
    hyp_admin_net_update_ok = 0;
    Record rec;
    if (rec.woken() != DRAVN_OK || buildAdminNetwork(rec.get(), now) != DRAVN_OK) {
        return;
    }
    // The daemon's result says whether it took the settings; the send's own
    // status adds nothing to that.
    dravnmsg_send(rec.get(), fd);
}
