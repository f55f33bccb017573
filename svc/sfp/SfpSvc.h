#ifndef HAL_SVC_SFP_SFPSVC_H
#define HAL_SVC_SFP_SFPSVC_H

#include <cstdint>
#include <vector>

#include "svc/mgmtif/DUPLEX.h"
#include "svc/mgmtif/SPEED.h"

namespace Hal {

// Pluggable modules: presence, link, speeds and duplexes, and the bytes of a
// module's identification EEPROM. Bit n of a mask is the board's port n.
class SfpSvc {
public:
    virtual ~SfpSvc();
    virtual uint32_t modDetect() = 0;
    virtual uint32_t linkStatus() = 0;
    virtual void getAllSpeeds(std::vector<SPEED>& speeds) = 0;
    virtual void getAllDuplexes(std::vector<DUPLEX>& duplexes) = 0;
    virtual void sfpInfo(std::vector<unsigned char>& data, uint32_t port, uint32_t offset,
                         uint32_t length) = 0;
};

}  // namespace Hal

#endif
