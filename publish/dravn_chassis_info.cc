// The chassis object (4597): the chassis identifier and the MAC pool's base;
// and the chassis identifier into the system information.
#include <exception>
#include <string>

#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "publish/hal_dravnif.h"
#include "publish/hal_dravnif_internal.h"
#include "svc/platform/ChassisCpldInfo.h"
#include "svc/platform/PlatformSvc.h"

using namespace HalDravn;

namespace {

const dravn_tag_t kObjChassis = 4597;
const dravn_tag_t kTagSerial = 2934;

// Runs one gathering call; a throw is logged by its kind and leaves the
// call's values as they were.
template <class F>
void gather(F f) {
    try {
        f();
    } catch (const Hal::NoSuchSvcErr& e) {
        DRAVN_LOG(kDebug, "HAL No such Service Error - continue: %s", e.what());
    } catch (const Hal::SvcErr& e) {
        DRAVN_LOG(kErr, "HAL Service Error - continue: %s", e.what());
    } catch (const Hal::DevErr& e) {
        DRAVN_LOG(kErr, "HAL Device Error - continue: %s", e.what());
    } catch (const std::exception& e) {
        DRAVN_LOG(kErr, "HAL General Exception - continue: %s", e.what());
    } catch (...) {
        DRAVN_LOG(kErr, "HAL Unknown Exception - continue");
    }
}

dravn_error_t buildChassis(dravnmsg_t* m, const Hal::PlatformSvc::MacInfo& mac, const std::string& id) {
    DRAVN_CHECK(dravnmsg_clear(m));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kOpPublication));
    DRAVN_CHECK(dravnmsg_set_structure_item(m, kObjChassis));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 4599, ""));
    DRAVN_CHECK(dravnmsg_set_string_item(m, 4600, id.c_str()));
    std::array<uint8_t, 6> base = baseMacOf(mac.baseMac);
    DRAVN_CHECK(dravnmsg_set_mac_item(m, 4603, base.data()));
    DRAVN_CHECK(dravnmsg_set_ulong_item(m, 4604, mac.firstPoolIndex));
    DRAVN_CHECK(dravnmsg_close_structure_item(m, kObjChassis));
    return dravnmsg_close_structure_item(m, kOpPublication);
}

}  // namespace

void dravn_publish_chassis_information(int fd) {
    Hal::PlatformSvc::MacInfo mac;
    std::string id;
    Hal::PlatformSvc* platform = nullptr;
    gather([&] { platform = &HalSvcs::platformsvc(); });
    if (platform != nullptr) {
        // Each value on its own: a chassis without a MAC pool still has its
        // identifier published.
        gather([&] {
            Hal::PlatformSvc::MacInfo got;
            platform->getMacInfo(got);
            mac = got;
        });
        gather([&] {
            std::string got;
            platform->getChassisId(got);
            id = got;
        });
        gather([&] {
            Hal::ChassisCpldInfo cpld;
            platform->getChassisCpldInfo(cpld);
        });
    }
    {
        Record rec;
        dravnmsg_t* m = rec.get();
        dravn_error_t st = buildChassis(m, mac, id);
        if (st == DRAVN_OK) {
            st = dravnmsg_send(m, fd);
            if (st != DRAVN_OK) {
                DRAVN_LOG(kErr, "Error sending chassis_info_create = %x", st);
            }
        }
    }
    if (!id.empty()) {
        // The daemon keeps the chassis identifier where the system
        // information published the serial number.
        dravn_error_t st = modifySystemInformation(kTagSerial, id);
        if (st != DRAVN_OK) {
            DRAVN_LOG(kErr, "dravn_publish_chassis_information: error modifying system_information (%x)", st);
        }
    }
}
