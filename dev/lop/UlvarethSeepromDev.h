#ifndef HAL_DEV_ULVARETHSEEPROMDEV_H
#define HAL_DEV_ULVARETHSEEPROMDEV_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dev/lop/UlvarethSeepromDevErr.h"

namespace Hal {

class LopCmdDev;
// A row of the object table.
struct UlvarethSeepromItem;

// The blade, mezzanine, chassis and fan-tray SEEPROM contents of a chassis
// blade, which its lights-out processor serves as numbered objects. Texts are
// kept per object for the life of the object once read; the blade serial
// number, the chassis id and the base MAC text are tried five times, a
// second apart, unless the LOP says they were never programmed. One per
// process (ulvarethSeepromDevInstance()); safe to share between threads, the
// LOP exchanges themselves not being held under its lock.
class UlvarethSeepromDev {
public:
    // The nodes an object is asked of.
    static constexpr unsigned char kLocal = 0xFF;
    static constexpr unsigned char kChassis = 0x10;

    // Over the process's LOP command device, created if need be.
    UlvarethSeepromDev();
    // Over `lop`, which must outlive this object.
    explicit UlvarethSeepromDev(LopCmdDev& lop);
    ~UlvarethSeepromDev();
    UlvarethSeepromDev(UlvarethSeepromDev const&) = delete;
    UlvarethSeepromDev& operator=(UlvarethSeepromDev const&) = delete;

    // True, and the text in `out`, when the object was read before.
    bool getCachedSeepromData(unsigned short obj, std::string& out);
    // One LOP request: the value bytes, with a zero byte after them, in
    // `out`; returns their number. Throws UlvarethSeepromPgmErr for an object
    // never programmed, UlvarethSeepromDevErr for any other result than
    // success and for an oversized value, and the LOP device's errors.
    int getSeepromDataFromLop(unsigned short obj, std::vector<unsigned char>& out, unsigned char node,
                              unsigned char subObj);
    void getSeepromObj(unsigned short obj, std::string& out, unsigned char node, unsigned char subObj);
    // As above, tried up to five times; `name` goes into the retry lines.
    int getCritSeepromDataFromLop(std::string const& name, unsigned short obj,
                                  std::vector<unsigned char>& out, unsigned char node, unsigned char subObj);
    void getCritSeepromObj(std::string const& name, unsigned short obj, std::string& out, unsigned char node,
                           unsigned char subObj);

    void getPlatformId(std::string& out);
    void getBladePcaNumber(std::string& out);
    void getMainboardPart400Level(std::string& out);
    void getBladeASN(std::string& out);
    void getMezzPcaNumber(std::string& out);
    void getMezzASN(std::string& out);
    void getFanTrayPcaNumber(std::string& out);
    void getFanTrayASN(std::string& out);
    void getChassisPart400Level(std::string& out);
    void getChassisASN(std::string& out);
    void getChassisId(std::string& out);
    void getBladeMarketingName(std::string& out);
    void getMainboardASN(std::string& out);
    void getBaseMac(std::string& out);
    void getFanTrayPart400Level(std::string& out);
    void getMainPN(std::string& out);
    void getMezzPN(std::string& out);

    // The MAC address pool size; 0, with a warning, when the chassis does not
    // tell a usable one (asked again at the next call).
    unsigned short macPoolSize();
    // The base MAC address as six bytes; six 0xFF bytes when its text is not
    // twelve hexadecimal digits.
    void getBaseMac(std::vector<unsigned char>& mac);

private:
    void getItem(UlvarethSeepromItem const& item, std::string& out);
    // Stores the text read for `obj`, unless another caller did first, and
    // hands back the stored text.
    void keep(unsigned short obj, std::vector<unsigned char> const& data, std::string& out);

    LopCmdDev* lopCmdDev;
    std::map<unsigned short, std::string> objCache;
    unsigned short macPool;
    std::mutex m_mutex;  // over objCache and macPool
};

// The process's accessor, created on first use.
UlvarethSeepromDev& ulvarethSeepromDevInstance();

}  // namespace Hal

#endif
