#ifndef HAL_SVC_CON_LOPCONSVC_H
#define HAL_SVC_CON_LOPCONSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "dev/lop/LopCmdDev.h"
#include "svc/con/LopBaudConSvc.h"

namespace Hal {

extern char const lopConSvc[];
extern char const lopConSvcBadPkt[];

// A console-rate reply of the wrong size.
typedef BasicErr<lopConSvc, lopConSvcBadPkt, SvcErr, ErrFormatter> LopConSvcPktErr;

// The front-panel console of the R549, R385, K665 and K385 appliances,
// owned by the lights-out processor: the rate is the LOP's, and the LOP
// keeps what the host wrote to the console while it was down.
class LopConSvc : public LopBaudConSvc {
public:
    // The process's shared LOP command device.
    LopConSvc();
    // `dev` is not owned and must outlive the service.
    explicit LopConSvc(LopCmdDev& dev);
    ~LopConSvc() override;

    // Fetches the LOP's console capture and logs it line by line.
    void logBuffer() override;

    // The lines of a capture as logBuffer logs them: printable bytes and
    // white space kept, other bytes dropped; a CR or LF ends a line longer
    // than 2 characters and starts the next; a short line is carried into the
    // next; an unended tail is dropped.
    static std::vector<std::string> captureLines(std::vector<uint8_t> const& capture);

protected:
    [[noreturn]] void badPacket() override;
};

}  // namespace Hal

#endif
