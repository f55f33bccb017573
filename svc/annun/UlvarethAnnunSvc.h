#ifndef HAL_SVC_ANNUN_ULVARETHANNUNSVC_H
#define HAL_SVC_ANNUN_ULVARETHANNUNSVC_H

#include <time.h>

#include <cstdint>

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/annun/AnnunSvc.h"

namespace Hal {

extern char const ulvarethAnnunSvc[];
extern char const ulvarethAnnunSvcBadReplyPkt[];

// A LED reply of the lights-out processor that cannot be taken.
typedef BasicErr<ulvarethAnnunSvc, ulvarethAnnunSvcBadReplyPkt, SvcErr, ErrFormatter> UlvarethAnnunReplyErr;

// The Q665 blades' annunciator: the front-panel LEDs of each blade belong to
// the lights-out processor (objects 59 status, 60 alarm, 57 primary, 58
// secondary, on the node of the blade's slot), and a USB LCD module, seen as
// the link "/dev/usb-lcd", is run by the lcdproc daemon, which this service
// starts and stops through the command runner. The LCD operations keep their
// flags without a lock, and a restart of the daemon blocks for a second.
class UlvarethAnnunSvc : public AnnunSvc {
public:
    // `lop` is not owned and must outlive the service.
    explicit UlvarethAnnunSvc(LopCmdDev& lop = lopCmdDevInstance());
    // Leaves the daemon running.
    ~UlvarethAnnunSvc() override;

    void ledInit() override;
    // LED 0 to 4 of the blade in `slot` (from 1); slot 0 sends nothing. A
    // bad LED or colour throws BadParmSvcErr before anything is sent; a
    // failed exchange is logged, not thrown. `timeout` is not used.
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    // Answers in `color` and `blink` as far as the reply could be decoded; a
    // failed exchange or bad reply is logged, not thrown. A bad LED throws
    // BadParmSvcErr; slot 0 touches nothing.
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;

    // The daemon runs and the module is there.
    bool lcdIsActive() override;
    // Starts the daemon when the module is there and it does not run; stops
    // it when the module is gone.
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
    // Stops the daemon at the user's request (when the module is there).
    void lcdToBroadcast() override;
    bool lcdGetUserDisabled() const override;
    void lcdSetUserDisabled(bool disabled) override;
    void fwSetUpdating(bool updating) override;
    bool fwGetUpdating() const override;
    // Looks at the module's link and keeps the daemon in step: gone, the
    // daemon is stopped; re-plugged (a new link) while the daemon runs, it
    // is restarted.
    bool lcdAvailable() override;

    void lcdStart();
    // Only when this service started the daemon; a failed stop leaves it
    // counted as running, so that the next stop tries again.
    void lcdStop();

private:
    // Stop, a second's pause, start.
    void lcdRestart();

    bool lcdRunning = false;
    bool userDisabled = false;
    bool lcdPresent = false;
    // The link's status-change time at the last look, to the nanosecond:
    // a module re-plugged within the same second is a new link all the same.
    timespec lcdChangeTime{};
    bool fwUpdating = false;
    LopCmdDev& lop;
};

}  // namespace Hal

#endif
