#ifndef HAL_GUEST_NIMBOZIVOSVC_H
#define HAL_GUEST_NIMBOZIVOSVC_H

#include <cstdint>
#include <string>

#include "svc/zivo/ZivoSvc.h"

namespace Hal {

class NimboHalCfg;

// A virtual guest's packet-acceleration ASIC (Y637): the host drives it;
// the guest only reports the version the host configured. Every other
// operation throws NoSuchSvcErr.
class NimboZivoSvc : public ZivoSvc {
public:
    // Takes the configuration, creating it on first use; its errors pass out.
    NimboZivoSvc();
    ~NimboZivoSvc() override;

    void resetChip(bool hold) override;
    void resetCam(bool hold) override;
    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density) override;
    // The configured version when "has_zivo" is exactly "true" and
    // "zivo_version" is present, else "0"; read afresh at every call, valid
    // until the next.
    const char* getVersion() const override;

private:
    NimboHalCfg* m_cfg;
    mutable std::string m_version;
};

}  // namespace Hal

#endif
