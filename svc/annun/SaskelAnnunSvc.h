#ifndef HAL_SVC_ANNUN_SASKELANNUNSVC_H
#define HAL_SVC_ANNUN_SASKELANNUNSVC_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/annun/AnnunSvc.h"

namespace Hal {

class HdController;

extern char const saskelAnnunSvc[];
extern char const saskelAnnunSvcBadReplyPkt[];

// A LED reply of the lights-out processor that cannot be taken.
typedef BasicErr<saskelAnnunSvc, saskelAnnunSvcBadReplyPkt, SvcErr, ErrFormatter> SaskelAnnunReplyErr;

// The annunciator of the boards whose status and alarm LEDs belong to the
// lights-out processor (objects "Status LED" and "Alarm LED"), with up to two
// disk bays whose LEDs go through SGPIO. No LCD.
class SaskelAnnunSvc : public AnnunSvc {
public:
    static constexpr uint16_t kStatusLedObj = 314;
    static constexpr uint16_t kAlarmLedObj = 315;

    // `hdCount` bays (0 to 2), numbered from the other end when
    // `hdReversed`.
    SaskelAnnunSvc(int hdCount, bool hdReversed, LopCmdDev& lop = lopCmdDevInstance());
    // Stops and releases the disk LEDs that were used.
    ~SaskelAnnunSvc() override;

    void ledInit() override;
    // LED 0 or 2; throws BadParmSvcErr for another LED or colour before
    // anything is sent. A failed exchange is logged, not thrown.
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    // Answers in `color` and `blink` as far as the reply could be decoded; a
    // failed exchange or bad reply is logged, not thrown.
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
    void hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink) override;

    // Takes a get reply (head and payload) for object `objId` into `color`
    // and `blink`; throws SaskelAnnunReplyErr, after writing what it decoded
    // before the fault.
    static void decodeLedReply(const std::vector<uint8_t>& reply, uint16_t objId, LedColor& color,
                               uint32_t& blink);

private:
    LopCmdDev* lop;
    int hdCount;
    bool hdReversed;
    std::unique_ptr<HdController> hd[2];
};

// The R549 and R385 appliances: no disk LEDs.
class GalmuthAnnunSvc : public SaskelAnnunSvc {
public:
    explicit GalmuthAnnunSvc(LopCmdDev& lop = lopCmdDevInstance());
    ~GalmuthAnnunSvc() override;
};

// The K665 and K385 appliances: two bays numbered from the other end.
class OstravinAnnunSvc : public SaskelAnnunSvc {
public:
    explicit OstravinAnnunSvc(LopCmdDev& lop = lopCmdDevInstance());
    ~OstravinAnnunSvc() override;
};

}  // namespace Hal

#endif
