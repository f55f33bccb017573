#ifndef HAL_SVC_CON_TKVCONSVC_H
#define HAL_SVC_CON_TKVCONSVC_H

#include <cstdint>
#include <map>

#include "core/DevMutex.h"
#include "core/ThreadedAction.h"
#include "dev/port/CMOSDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// The console of boards with an always-on management processor: the host
// tty, a field of one CMOS byte read by the BIOS and the management
// processor's own console must agree. setBaud changes the host side at once
// and leaves the management processor to a background task, which puts the
// host side back when the remote change fails.
class TKVConSvc : public HostConSvc {
public:
    // Where a platform keeps the field, and its value for each rate.
    struct Layout {
        uint8_t cmosIndex;
        unsigned indexPort;
        unsigned dataPort;
        uint8_t fieldMask;
        struct {
            BAUD baud;
            uint8_t field;
        } rates[4];
    };

    TKVConSvc(uint8_t cmosIndex, unsigned indexPort, unsigned dataPort, uint8_t fieldMask);
    ~TKVConSvc() override;

    void setBaud(BAUD baud) override;
    // From the CMOS; the tty is made to follow it.
    BAUD getBaud() override;

    uint8_t cmosVal(BAUD baud);
    BAUD baudVal(uint8_t value);
    // The host side back to what it was before the last setBaud.
    void restoreBaud();
    // The management processor's side of a change; runs in the task's thread.
    void doLumoBaud(BAUD baud);

protected:
    explicit TKVConSvc(Layout const& layout);

private:
    uint8_t readField();
    // Writes the field into the byte as it is now; returns the field read back.
    uint8_t writeField(uint8_t field);

    uint8_t cmosIndex;
    unsigned indexPort;
    unsigned dataPort;
    uint8_t fieldMask;
    std::map<BAUD, uint8_t> cmosByBaud;
    std::map<uint8_t, BAUD> baudByCmos;
    CMOSDev cmos;
    DevMutex baudLock;
    BAUD prevBaud = BAUD_NONE;
    uint8_t prevField = 0;
};

// The remote half of one TKVConSvc::setBaud. The service outlives it (it
// lives until the process ends).
class DoLumoAction : public ThreadedAction::Task {
public:
    DoLumoAction(BAUD baud, TKVConSvc* svc) : baud(baud), svc(svc) {}
    ~DoLumoAction() override;
    void run() override;

private:
    BAUD baud;
    TKVConSvc* svc;
};

class PendraxConSvc : public TKVConSvc {
public:
    PendraxConSvc();
};

class CaldrixConSvc : public TKVConSvc {
public:
    CaldrixConSvc();
};

class M637ConSvc : public TKVConSvc {
public:
    M637ConSvc();
};

}  // namespace Hal

#endif
