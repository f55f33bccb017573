#ifndef HAL_DEV_SASKELSEEPROMDEV_H
#define HAL_DEV_SASKELSEEPROMDEV_H

#include <map>
#include <string>
#include <vector>

#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDevErr.h"

namespace Hal {

// The board, fan-tray, mezzanine, chassis and power-supply SEEPROM items that
// this generation's LOP serves as numbered objects, read as text. Items read
// for the cache are asked of the LOP once per object; the items the box
// cannot do without (chassis id, base MAC) are retried for a few seconds.
// No lock of its own: each exchange is serialised by the LOP device, but the
// caches are not, so one thread at a time.
class SaskelSeepromDev {
public:
    // Uses the process's LOP device.
    SaskelSeepromDev();
    // Uses `lop` (not owned), which must outlive the object.
    explicit SaskelSeepromDev(MkLopCmdDev<1040>& lop);
    ~SaskelSeepromDev();
    SaskelSeepromDev(SaskelSeepromDev const&) = delete;
    SaskelSeepromDev& operator=(SaskelSeepromDev const&) = delete;

    // One object's payload followed by a NUL in `data`; returns the payload
    // length, or 0 with `data` empty when the object is absent. Throws
    // SaskelSeepromDevErr for every LOP failure; the daemon socket's own
    // errors pass unchanged.
    int getSeepromDataFromLop(unsigned short objId, std::vector<unsigned char>& data, unsigned char node,
                              unsigned char subObj);
    // The cached text of `objId` in `text`; false (text unchanged) when the
    // object was never read.
    bool getCachedSeepromData(unsigned short objId, std::string& text);
    // The object's text, up to its first NUL; an absent object leaves `text`
    // unchanged. With `cached`, an object read before is not asked again.
    void getSeepromObj(unsigned short objId, std::string& text, unsigned char node, unsigned char subObj,
                       bool cached);
    // A power-supply object (type 1, length, text) decoded; any other type,
    // or an absent object, leaves `text` unchanged.
    void getPsuSeepromObj(unsigned short objId, std::string& text);
    // getSeepromDataFromLop tried up to five times, a second apart; `name`
    // says in the log what is being read.
    int getCritSeepromDataFromLop(std::string const& name, unsigned short objId, std::vector<unsigned char>& data,
                                  unsigned char node, unsigned char subObj);
    // The object's text, from the cache when there, else read with retries.
    void getCritSeepromObj(std::string const& name, unsigned short objId, std::string& text, unsigned char node,
                           unsigned char subObj);

    void getMezzPcaNumber(std::string& text);
    void getMezzASN(std::string& text);
    void getFanTrayPcaNumber(std::string& text);
    void getFanTrayASN(std::string& text);
    void getChassisPart400Level(std::string& text);
    void getChassisASN(std::string& text);
    void getChassisId(std::string& text);
    void getMainboardASN(std::string& text);
    void getMainPN(std::string& text);
    void getBaseMac(std::string& text);
    void getFanTrayPart400Level(std::string& text);
    void getMainboardPart400Level(std::string& text);
    void getMezzPN(std::string& text);
    // Power-supply items, read afresh at every call: unit 1 has its own
    // objects, every other unit shares the second supply's.
    void getPsuModelNumber(std::string& text, unsigned char unit);
    void getPsuSerialNumber(std::string& text, unsigned char unit);
    void getPsuRev(std::string& text, unsigned char unit);
    void getPsuMfgName(std::string& text, unsigned char unit);

    // The base MAC address as six bytes; six 0xFF bytes (and a log line)
    // when the stored text is not twelve hexadecimal digits.
    void getBaseMac(std::vector<unsigned char>& mac);
    // The MAC address pool size, 0 when it cannot be read; once read, it is
    // not asked again.
    unsigned short macPoolSize();

private:
    MkLopCmdDev<1040>* lopDev;
    std::map<unsigned short, std::string> cache;
    unsigned short macPoolSizeCache;
};

// The process's instance, created on first use and destroyed at exit.
SaskelSeepromDev& saskelSeepromDevInstance();

}  // namespace Hal

#endif
