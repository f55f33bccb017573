/*
 * Core of the stored-rate consoles. setBaud and getBaud translate through the platform's table and
 * call the prepare, stored and store hooks in a fixed order.
 */
#include "svc/con/StoredBaudConSvc.h"

#include <mutex>

#include "core/SvcErr.h"

namespace Hal {

StoredBaudConSvc::StoredBaudConSvc(char const* cls, CmosBaud::Row const* rows, std::size_t count)
    : m_rows(rows),
      m_count(count),
      m_setText(std::string("virtual void Hal::") + cls + "::setBaud(Hal::BAUD)"),
      m_getText(std::string("virtual Hal::BAUD Hal::") + cls + "::getBaud()"),
      baudLock(cls) {}

StoredBaudConSvc::~StoredBaudConSvc() = default;

void StoredBaudConSvc::prepare() {}

void StoredBaudConSvc::setBaud(BAUD baud) {
    std::lock_guard<DevMutex> lock(baudLock);
    uint8_t code = 0;
    if (!CmosBaud::valueOf(m_rows, m_count, baud, code)) {
        throw BadParmSvcErr(m_setText);
    }
    // A prepare that throws leaves both the tty and the firmware untouched.
    prepare();
    HostConSvc::setBaud(baud);
    store(code);
}

BAUD StoredBaudConSvc::getBaud() {
    prepare();
    BAUD baud = BAUD_NONE;
    // A stored byte that is not in the table throws, even while the tty runs at a valid rate.
    if (!CmosBaud::baudOf(m_rows, m_count, stored(), baud)) {
        throw BadParmSvcErr(m_getText);
    }
    return baud;
}

}  // namespace Hal
