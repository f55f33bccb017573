#ifndef HAL_SVC_CON_STOREDBAUDCONSVC_H
#define HAL_SVC_CON_STOREDBAUDCONSVC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "svc/con/CmosBaud.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// The host console of a board whose firmware also keeps the rate, as a code
// from a small table, where it reads it at boot (a CMOS byte, a board port,
// the BIOS's SMI mailbox). setBaud looks the code up first and refuses a rate
// without one before the tty moves, so that tty and firmware never disagree;
// then it changes the tty and stores the code, all under the service's own
// lock. getBaud answers from the firmware alone. A platform class says where
// the code lives; the refusals name it ("virtual void Hal::<class>::setBaud(
// Hal::BAUD)", "virtual Hal::BAUD Hal::<class>::getBaud()").
class StoredBaudConSvc : public HostConSvc {
public:
    ~StoredBaudConSvc() override;
    void setBaud(BAUD baud) override;
    BAUD getBaud() override;

protected:
    // `cls` is the platform class's name, for the texts and the lock;
    // `rows` outlive the service. Throws CMOSIoErr when the ports are refused.
    StoredBaudConSvc(char const* cls, CmosBaud::Row const* rows, std::size_t count);

    // Runs before setBaud changes anything and before getBaud reads; a
    // platform that needs more than the CMOS device's ports gets them here.
    virtual void prepare();
    // The code as stored, and storing one; each takes what locks its storage
    // needs.
    virtual uint8_t stored() = 0;
    virtual void store(uint8_t code) = 0;

    CMOSDev cmos;

private:
    CmosBaud::Row const* m_rows;
    std::size_t m_count;
    std::string m_setText;
    std::string m_getText;
    DevMutex baudLock;
};

}  // namespace Hal

#endif
