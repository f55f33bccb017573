// The data-path FPGAs: one qbrx object per high-speed bridge FPGA, and the
// traffic-distribution FPGA's trq_info.
#include <exception>
#include <map>
#include <string>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/dravn_devices_internal.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

// Sends one object 4643 per entry of the software service's bridge map, in the map's key order.
// Each bridge gets a message of its own, so a failed send is logged and the walk goes on to the
// next bridge.
void dravn_publish_qbrx_information(int conn) {
    Hal::SwSvc& sw = HalSvcs::swsvc();
    const std::map<std::string, Hal::QBRX>& bridges = sw.qbrxmap();
    // The slot is read once for all bridges; 13331 carries the module id after the service adjusts
    // it for this slot, not the stored value.
    uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
    for (const auto& b : bridges) {
        const Hal::QBRX& q = b.second;
        ObjectMessage msg(4643);
        // The chain stops adding items at the first failure, so status() in the log line below
        // reports whichever item or the send failed first.
        msg.string(4645, q.name)
            .uword(13331, sw.adjustModid(slot, q.modid))
            .byte(13332, static_cast<uint8_t>(q.bus))
            .uword(13333, q.xnlCount)
            .uword(18592, q.devid)
            .ulong(18593, q.bar0);
        if (msg.send(conn) != DRAVN_OK) {
            DRAVN_LOG(kErr, "Error sending qbrx_create = %x", msg.status());
        }
    }
}

void dravn_publish_trq_information(int conn) {
    Hal::PlatformAttrSvc& attrs = HalSvcs::platformattrsvc();
    // Without the "hasTrq" attribute nothing is published.
    if (!attrs.isAttrSet(attrs.attrList(), "hasTrq")) {
        return;
    }
    uint32_t address = 0;
    try {
        address = HalSvcs::platformsvc().get8111Addr();
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "TRQ not supported on this platform: %s", e.what());
        return;
    } catch (const std::exception& e) {
        // Any other failure is logged as critical, and the object is still sent with address 0.
        DRAVN_LOG(kCrit, "HAL failed to retrieve TRQ info: %s", e.what());
    }
    ObjectMessage msg(4638);
    msg.string(4640, "TRQ").string(4641, "/dev/parport0").ulong(4692, address);
    if (msg.send(conn) != DRAVN_OK) {
        DRAVN_LOG(kErr, "Error sending trq_info_create = %x", msg.status());
    }
}
