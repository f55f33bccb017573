#ifndef HAL_SVC_STORE_STORESVC_H
#define HAL_SVC_STORE_STORESVC_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dev/disk/DiskInfo.h"
#include "svc/store/ByteStream.h"
#include "svc/store/InitialConfigSvc.h"

namespace Hal {

class UdevDevice;

// The platform's persistent store, its system-information record, the SEEPROM
// records of the chassis platforms, names, an optional initial configuration
// and, on platforms with managed disks, disk and SSD records.
class StoreSvc {
public:
    // One decoded SEEPROM record of a chassis board. A default record is all
    // zero and empty.
    struct VoltraneSeepromData {
        uint8_t valid = 0;
        uint16_t boardType = 0;
        uint16_t revision = 0;
        std::vector<uint8_t> baseMac;
        uint16_t macPoolSize = 0;
        std::map<uint16_t, std::vector<uint8_t>> fields;
        uint8_t parsed = 0;
        std::vector<uint8_t> header;
        std::vector<uint8_t> data;
    };

    // The appliance system-information record: fifteen fixed-width text
    // fields back to back, each ending at its terminator position.
    struct _appliance_sysinfo_t {
        char field1[20];
        char field2[20];
        char field3[20];
        char serialNumber[40];
        char field5[20];
        char field6[20];
        char field7[20];
        char partNumber[20];
        char memorySize[20];
        char flags[76];
        char field11[20];
        char field12[16];
        char field13[4];
        char field14[18];
        char field15[4];
    };

    StoreSvc() = default;
    StoreSvc(const StoreSvc&) = delete;
    StoreSvc& operator=(const StoreSvc&) = delete;

    virtual void getMainboardSeeprom(VoltraneSeepromData& record);
    virtual void getMezzanineSeeprom(VoltraneSeepromData& record);
    virtual void getAnnunciatorSeeprom(VoltraneSeepromData& record);
    virtual void getChassisSeeprom(VoltraneSeepromData& record);
    virtual void getFanTraySeeprom(VoltraneSeepromData& record);
    virtual void getEepromRegisterData(int index, ByteStream& data);
    // Fills `data` with `length` bytes from `address`; the number delivered.
    virtual ssize_t read(ByteStream& data, uint32_t address, ssize_t length) = 0;
    // Stores all of `data` from `address`; the number written.
    virtual ssize_t write(const ByteStream& data, uint32_t address) = 0;
    virtual const char* getComponentName() = 0;
    // The stored marketing name, or `fallback` itself while none is stored.
    virtual const std::string& getMarketingName(const std::string& fallback);
    // Looks the part number in `name` up in the marketing-name file.
    virtual void xlateMarketingName(char* name);
    virtual InitialConfigSvc* getInitialConfigSvc();
    virtual bool canLoadInitialConfigFromDevice(UdevDevice& device);
    virtual ~StoreSvc();
    // The number of bytes filled: the whole record on success, 0 for none.
    virtual ssize_t readSysInfo(_appliance_sysinfo_t& info) = 0;
    virtual void updateDiskInfo();
    virtual void getDiskInfo(std::vector<DiskInfo::Shelf>& records);
    virtual bool getDiskShelf(const char* serial, DiskInfo::Shelf& record);
    // Hours of life left; all ones when no estimate can be given.
    virtual uint64_t diskRemainingLife(uint64_t powerOnHours, uint8_t wearIndicator);
    virtual void addPhysicalDisk(const char* name, const char* device);
    virtual void delPhysicalDisk(const char* name, const char* device);
    virtual void findPhysicalDisk(const char* name, std::string& device);
    virtual void setSsdMwiMargin(uint8_t percent);
    virtual uint8_t ssdMwiMargin();
    virtual void setSsdSpaceMargin(uint8_t percent);
    virtual uint8_t ssdSpaceMargin();

    // Writes a zero byte at the terminator position of every field.
    static void nullTerminate(_appliance_sysinfo_t& info);
    // Copies the printable characters of `src` into `dst`, terminated and cut
    // to fit; 0 when at least one was copied, else -1 and `dst` untouched.
    static int cleanNonPrintables(const char* src, char* dst, int srcLen, int dstLen);

protected:
    // Replaces the initial-configuration source; the store owns it.
    void setInitialConfigSvc(InitialConfigSvc* svc);

    std::string marketingName;
    InitialConfigSvc* initialConfigSvc = nullptr;
};

static_assert(sizeof(StoreSvc::_appliance_sysinfo_t) == 338, "system-information record");

}  // namespace Hal

#endif
