#ifndef HAL_SVC_CON_LOPBAUDCONSVC_H
#define HAL_SVC_CON_LOPBAUDCONSVC_H

#include <cstdint>
#include <vector>

#include "dev/lop/LopCmdDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// A front-panel console whose rate the lights-out processor keeps, as its
// object 164 (a 32-bit little-endian rate in bits per second). The host's
// own tty is set to 115200 once, on construction, and is not changed by
// setBaud. A platform class brings its own error for a reply of the wrong
// size.
class LopBaudConSvc : public HostConSvc {
public:
    ~LopBaudConSvc() override;

    // Unlike the host console's, 38400 is offered.
    void getValidBaudRate(std::vector<uint32_t>& rates) override;
    void setBaud(BAUD baud) override;
    BAUD getBaud() override;

    // A failed exchange is logged at warning level and passed on: a rate the
    // LOP did not take must not read as set. A code outside the table throws
    // BadParmSvcErr before anything is sent.
    void setLopBaud(BAUD baud);
    // A failed exchange is logged and reads as BAUD_NONE; a reply of the
    // wrong size is logged and thrown; a rate outside the table throws
    // BadParmSvcErr.
    BAUD getLopBaud();

protected:
    // `dev` is not owned and must outlive the service; `site` names the
    // platform class's source in its log lines.
    LopBaudConSvc(LopCmdDev& dev, char const* site);
    // Throws the platform's packet error with the detail "bad packet size.".
    [[noreturn]] virtual void badPacket() = 0;
    void warn(unsigned int line, char const* text, char const* detail = "");

    LopCmdDev& cmdDev;

private:
    char const* m_site;
};

}  // namespace Hal

#endif
