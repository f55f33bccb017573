/*
 * Sends LED get and set requests for the status and alarm LEDs to the lights-out processor through
 * a LOP command device, with LopLed building the set data and checking the reply. Disk-bay LEDs
 * are driven through per-bay HdController objects created on first use. Bad arguments throw
 * BadParmSvcErr before anything is sent, while exchange failures are only logged. The two derived
 * classes differ only in bay count and numbering.
 */
#include "svc/annun/SaskelAnnunSvc.h"

#include <exception>

#include "core/LogDev.h"
#include "dev/disk/HdController.h"
#include "dev/lop/LopDevErr.h"
#include "dev/sock/LopUdp.h"
#include "svc/annun/LopLed.h"

namespace Hal {

char const saskelAnnunSvc[] = "SaskelAnnunciator Service";
char const saskelAnnunSvcBadReplyPkt[] = "SaskelAnnunciator Reply Pkt Error: ";

namespace {

const char kSrc[] = "annun/SaskelAnnunSvc";

const uint8_t kGet = 1;
const uint8_t kSet = 2;
const uint8_t kLedSlot = 1;

// The LED's object, or 0 for an LED the processor does not have.
uint16_t objectOf(unsigned led) {
    // LED_STATUS_ALT and the two other front-panel LEDs map to 0 here, so they are refused.
    return led == LED_STATUS  ? SaskelAnnunSvc::kStatusLedObj
           : led == LED_ALARM ? SaskelAnnunSvc::kAlarmLedObj
                              : 0;
}

// Never returns, so the code after a failed check is not reached.
[[noreturn]] void refuse(const char* text) {
    throw BadParmSvcErr(text);
}

}  // namespace

SaskelAnnunSvc::SaskelAnnunSvc(int count, bool reversed, LopCmdDev& dev)
    : lop(&dev), hdCount(count), hdReversed(reversed) {}

SaskelAnnunSvc::~SaskelAnnunSvc() = default;

void SaskelAnnunSvc::ledInit() {}

void SaskelAnnunSvc::lcdRegister(uint16_t) {}

void SaskelAnnunSvc::lcdUnregister() {}

void SaskelAnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot, uint32_t&) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "SaskelAnnunSvc::ledSet: lednum " << led << " color " << color
                                            << " blink " << blink << " blade " << slot << std::endl;
    morid::LopUdp req;
    req.action = kSet;
    req.obj_id = objectOf(led);
    req.slot_id = kLedSlot;
    req.len = 3;
    if (req.obj_id == 0) {
        refuse("ledSet: unrecognized led object id");
    }
    if (!LopLed::setData(color, blink, req.payload)) {
        refuse("ledSet: unrecognized led color");
    }
    // The reply is not examined; a set counts as done once sendLopCmd returns.
    std::vector<unsigned char> request = req.encode();
    std::vector<unsigned char> reply;
    try {
        lop->sendLopCmd(request, reply);
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "ledSet done! " << std::endl;
    } catch (LopDevErr& e) {
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "ledSet error: " << e.what() << std::endl;
    } catch (std::exception& e) {
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "ledSet exception: " << e.what() << std::endl;
    }
}

void SaskelAnnunSvc::decodeLedReply(const std::vector<uint8_t>& reply, uint16_t objId, LedColor& color,
                                    uint32_t& blink) {
    // The node is always kLedSlot, so a reply that names another slot is rejected as wrong slot.
    char const* fault = LopLed::decodeReply(reply, kLedSlot, objId, color, blink);
    if (fault != nullptr) {
        throw SaskelAnnunReplyErr(fault);
    }
}

void SaskelAnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot, uint32_t&) {
    morid::LopUdp req;
    req.action = kGet;
    req.obj_id = objectOf(led);
    req.slot_id = kLedSlot;
    // The object check comes before the try, so a bad LED throws to the caller instead of being
    // logged.
    if (req.obj_id == 0) {
        refuse("ledGet: unrecognized led object id");
    }
    LogDev::Ostream os;
    try {
        std::vector<unsigned char> request = req.encode();
        std::vector<unsigned char> reply;
        lop->sendLopCmd(request, reply);
        decodeLedReply(reply, req.obj_id, color, blink);
        // Logged only when both the exchange and the decode succeeded.
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "SaskelAnnunSvc::ledGet: lednum " << led << " color " << color << " blink " << blink
            << " blade " << slot << std::endl;
    } catch (LopDevErr& e) {
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "ledGet error: " << e.what() << std::endl;
    } catch (std::exception& e) {
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "ledGet exception: " << e.what() << std::endl;
    }
}

void SaskelAnnunSvc::hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Saskel hdLedSet with hdnum: " << hdnum << " led: " << led
                                            << " on: " << on << " blink: " << blink << std::endl;
    // With no bays, every call returns here before any check, so even an out-of-range disk number
    // is accepted silently.
    if (hdCount == 0) {
        return;
    }
    if (hdnum < 0 || hdnum >= hdCount) {
        refuse("hdLedSet() - incorrect hdnum.");
    }
    // The cast turns negative values into large ones above HD_LED_FAULT, so they are refused too.
    if (static_cast<unsigned>(led) > HD_LED_FAULT) {
        refuse("hdLedSet() - incorrect led num.");
    }
    // The disk controller drives the activity LED itself.
    if (led == HD_LED_ACTIVITY) {
        return;
    }
    // Disk numbers run from 0; with two reversed bays, disk 0 uses bay 1 and disk 1 uses bay 0.
    int index = hdReversed ? hdCount - hdnum - 1 : hdnum;
    if (!hd[index]) {
        hd[index].reset(new HdController(index));
    }
    LedController& c = hd[index]->led(static_cast<int>(led));
    // A blinking LED is stopped before its flags change, then started again with the new on and
    // blink values.
    if (c.blink_) {
        c.stop();
    }
    c.blink_ = blink;
    c.on_ = on;
    c.start();
}

// Zero bays, so hdLedSet never touches a controller.
GalmuthAnnunSvc::GalmuthAnnunSvc(LopCmdDev& lop) : SaskelAnnunSvc(0, false, lop) {}

GalmuthAnnunSvc::~GalmuthAnnunSvc() = default;

OstravinAnnunSvc::OstravinAnnunSvc(LopCmdDev& lop) : SaskelAnnunSvc(2, true, lop) {}

OstravinAnnunSvc::~OstravinAnnunSvc() = default;

}  // namespace Hal
