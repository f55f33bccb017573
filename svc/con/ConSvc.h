#ifndef HAL_SVC_CON_CONSVC_H
#define HAL_SVC_CON_CONSVC_H

#include <cstdint>
#include <vector>

#include "svc/con/BAUD.h"

namespace Hal {

// The speed of the appliance's serial console.
class ConSvc {
public:
    virtual ~ConSvc();
    // The rates a user may choose; 38400 is not offered.
    virtual void getValidBaudRate(std::vector<uint32_t>& rates);
    virtual void setBaud(BAUD baud) = 0;
    virtual BAUD getBaud() = 0;
    virtual void logBuffer();

    // Code to rate and back; BadParmSvcErr for anything outside the table.
    int uncnvrtBaud(BAUD baud);
    BAUD cnvrtBaud(int rate);
};

}  // namespace Hal

#endif
