#ifndef HAL_SVC_SYS_SYSSVC_H
#define HAL_SVC_SYS_SYSSVC_H

#include <cstdint>
#include <vector>

namespace Hal {

// System settings: the quiet-boot and network-boot flags, the management
// processor's reset, GPIO lines, small non-volatile areas and on-board
// devices.
class SysSvc {
public:
    // The non-volatile application area: offsets 0 to capacity - 1.
    struct NvAppInfo {
        uint32_t capacity = 0;
    };

    virtual ~SysSvc();
    // 1 when the reset sequence ran, 0 when it did not.
    virtual int lumoReset();
    virtual uint8_t readGpio(uint16_t gpio);
    virtual void writeGpio(uint16_t gpio, const uint8_t& value);
    virtual void setNetBoot(bool on) = 0;
    virtual bool isNetBootSet() = 0;
    virtual void setQuietBoot(bool on) = 0;
    virtual bool isQuietBootSet() = 0;
    virtual void readNvAppInfo(int offset, std::vector<uint8_t>& data, int length);
    virtual void writeNvAppInfo(int offset, std::vector<uint8_t>& data);
    virtual void getNvAppInfo(NvAppInfo& info);
    virtual void readNvSysInfo(int offset, std::vector<uint8_t>& data, int length);
    // 0 on success, -1 on failure.
    virtual int enableDisableDevice(const int& device, const bool& enable);
};

}  // namespace Hal

#endif
