#ifndef HAL_SVC_PLATFORM_PENDRAXPLATFORMSVC_H
#define HAL_SVC_PLATFORM_PENDRAXPLATFORMSVC_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dev/port/CMOSDev.h"
#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/I2cCpldPlatformSvc.h"

namespace Hal {

// The platform service of the R363 and R728 appliances. Their start-up log
// dumps the whole CPLD status block before the causes, and gates the
// system-error causes on there being a real warning.
class PendraxPlatformSvc : public I2cCpldPlatformSvc {
public:
    explicit PendraxPlatformSvc(ClusterDev& chassis = clusterDevInstance(),
                                NetLnkSock& net = NetLnkSock::instance());
    ~PendraxPlatformSvc() override;

    // Read, dump and log the block, walk the BIOS counters, then clear
    // what was logged. A block that could not be read whole is not written
    // back.
    void logStartupInfo() override;
    // The number after "build:" in the BIOS revision; 0 without one.
    uint16_t getBiosBuild() override;
    // Raw register access; the accessor's errors pass on.
    int readCpld(std::vector<uint8_t>& out, uint32_t address, int count) override;
    int writeCpld(const std::vector<uint8_t>& data, uint32_t address) override;

    // Reads the family's block from register 0 into `block`. False, after an
    // error line, when the read failed; `block` then holds what the accessor
    // left (registers not reached as 0, or nothing).
    virtual bool readCpldBits(std::vector<uint8_t>& block);
    // Writes the clear image of `block` from register 0; a failure is logged
    // and the causes stay latched.
    virtual void clearCpldBits(const std::vector<uint8_t>& block);

    // Dumps every register of `block` (debug), then the table's lines.
    void logCpldBits(const std::vector<uint8_t>& block);
    // False only when every bit of the real-warning set reads 1; a bit the
    // block does not hold counts as 0.
    bool realWarning(const std::vector<uint8_t>& block) const;

protected:
    PendraxPlatformSvc(const CpldFamily& family, ClusterDev& chassis, NetLnkSock& net);

    // The BIOS's counters in the second CMOS bank.
    std::map<unsigned char, BiosCounter> biosCounters;
    std::unique_ptr<CMOSDev> cmosDev;
};

}  // namespace Hal

#endif
