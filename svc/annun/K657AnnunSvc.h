#ifndef HAL_SVC_ANNUN_K657ANNUNSVC_H
#define HAL_SVC_ANNUN_K657ANNUNSVC_H

#include <cstdint>
#include <string>

#include "dev/sock/CanUdp.h"
#include "svc/annun/AnnunSvc.h"

namespace Hal {

class CanPicCmdDev;

// Blink rate code of the CAN LED commands: the frequency is 2 to its power.
enum _VoltraneLedRate_t : uint32_t {
    LED_RATE_STEADY = 0,
    LED_RATE_2HZ = 1,
    LED_RATE_4HZ = 2,
    LED_RATE_8HZ = 3
};

// The annunciator of the chassis blades: the chassis's and the blades' LEDs
// through the CAN PICs, and the chassis LCD, which the blade that owns it
// serves with a local LCD daemon after asking the chassis controller for
// its events.
class K657AnnunSvc : public AnnunSvc {
public:
    // The CAN devices of bus 1 and bus 2; null takes the process-wide one
    // (bus 2 at each use). Kills an LCD daemon left from an earlier run.
    explicit K657AnnunSvc(CanPicCmdDev* bus1 = nullptr, CanPicCmdDev* bus2 = nullptr);
    ~K657AnnunSvc() override;

    void ledInit() override;
    // Slot 0 is the chassis controller on bus 2, slot n the blade's PIC on
    // bus 1. CAN errors pass on.
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    bool lcdIsActive() override;
    // Restarts the local daemon with the LCD's events sent to `slot`'s
    // blade (0: every blade). Throws BadParmSvcErr for a slot above 8, after
    // the daemon was stopped.
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
    void lcdToBroadcast() override;
    bool lcdGetUserDisabled() const override;
    void lcdSetUserDisabled(bool disabled) override;
    void fwSetUpdating(bool updating) override;
    bool fwGetUpdating() const override;

    // The answer of an LED get: colour and frequency.
    static void decodeLedResponse(const morid::CanUdp& rsp, LedColor& color, uint32_t& blink);
    static void ledFreq2Rate(unsigned& blink, _VoltraneLedRate_t& rate);

private:
    void lcdStart();
    void lcdStop(const std::string& command);
    void lcdRegisterTo(uint16_t slot);
    void ledCmd(unsigned& led, unsigned& color, _VoltraneLedRate_t& rate, unsigned& slot, unsigned& timeout,
                bool set, morid::CanUdp& rsp);
    CanPicCmdDev& bus2();

    bool lcdActive = false;
    bool lcdUserDisabled = false;
    bool fwUpdating = false;
    CanPicCmdDev* can;
    CanPicCmdDev* can2;
};

}  // namespace Hal

#endif
