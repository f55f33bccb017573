#ifndef HAL_SVC_CON_LOPCONSVC_H
#define HAL_SVC_CON_LOPCONSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "dev/lop/LopCmdDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

extern char const lopConSvc[];
extern char const lopConSvcBadPkt[];

// A console-rate reply of the wrong size.
typedef BasicErr<lopConSvc, lopConSvcBadPkt, SvcErr, ErrFormatter> LopConSvcPktErr;

// The front-panel console owned by the lights-out processor: the rate is the
// LOP's, and the LOP keeps what the host wrote to the console while it was
// down. The host's own tty is set to 115200 once, on construction.
class LopConSvc : public HostConSvc {
public:
    // The process's shared LOP command device.
    LopConSvc();
    // `dev` is not owned and must outlive the service.
    explicit LopConSvc(LopCmdDev& dev);
    ~LopConSvc() override;

    // Unlike the host console's, 38400 is offered.
    void getValidBaudRate(std::vector<uint32_t>& rates) override;
    void setBaud(BAUD baud) override;
    BAUD getBaud() override;
    // Fetches the LOP's console capture and logs it line by line.
    void logBuffer() override;

    void setLopBaud(BAUD baud);
    BAUD getLopBaud();

    // The lines of a capture as logBuffer logs them: printable bytes and
    // white space kept, other bytes dropped; a CR or LF ends a line longer
    // than 2 characters and starts the next; a short line is carried into the
    // next; an unended tail is dropped.
    static std::vector<std::string> captureLines(std::vector<uint8_t> const& capture);

private:
    LopCmdDev& cmdDev;
};

}  // namespace Hal

#endif
