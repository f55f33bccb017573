/*
 * Reads this board generation's SEEPROM items from the LOP by object number and turns them into
 * text. Every read goes through getSeepromDataFromLop, which maps LOP failure codes either to an
 * empty result or to a SaskelSeepromDevErr. getSeepromObj and getCritSeepromObj then keep the text
 * in a per-object map that later calls consult first. Power-supply reads skip that lookup and
 * decode a type-length prefix. The MAC pool size is kept apart, in its own field.
 */
#include "dev/lop/SaskelSeepromDev.h"

#include <loki/Singleton.h>

#include <algorithm>
#include <sstream>

#include "core/LogDev.h"
#include "dev/lop/LopSeepromReader.h"

namespace Hal {

namespace {

// Source tag passed to every log line of this device.
const char kSrc[] = "dev/SaskelSeepromDev";

// Every object of this device lives on the blade's own LOP, sub-object 0.
const unsigned char kNode = LopCmdDev::kOwnLop;
const unsigned char kSub = 0;

// LOP results that say something of the object rather than of the exchange.
const int kNotProgrammed = 0x13;
const int kAbsent = 0x2E;

// Sentinel for a pool size not yet read; a real size is at most 1 << 15 = 32768, so it can never
// equal 0xFFFF.
const unsigned short kPoolUnread = 0xFFFF;

const unsigned short kBaseMacObj = 113;
const unsigned short kPoolObj = 122;

// Power-supply objects: the first unit's, then the one every other unit reads.
struct PsuObjs {
    unsigned short unit1;
    unsigned short other;
};
const PsuObjs kPsuModel = {244, 252};
const PsuObjs kPsuSerial = {245, 253};
const PsuObjs kPsuRev = {246, 254};
const PsuObjs kPsuMfgName = {250, 259};

// Unit 1 gets its own object, and any other number, 0 included, gets the shared one: for the
// model, unit 1 reads 244 and units 2 or 3 read 252.
unsigned short psuObj(PsuObjs objs, unsigned char unit) {
    return unit == 1 ? objs.unit1 : objs.other;
}

typedef Loki::SingletonHolder<SaskelSeepromDev, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    SaskelSeepromDevHolder;

}  // namespace

SaskelSeepromDev::SaskelSeepromDev() : SaskelSeepromDev(lopCmdDevInstance()) {}

// The pool size starts unread, so the first macPoolSize call asks the LOP.
SaskelSeepromDev::SaskelSeepromDev(MkLopCmdDev<1040>& lop) : lopDev(&lop), macPoolSizeCache(kPoolUnread) {}

SaskelSeepromDev::~SaskelSeepromDev() = default;

int SaskelSeepromDev::getSeepromDataFromLop(unsigned short objId, std::vector<unsigned char>& data,
                                            unsigned char node, unsigned char subObj) {
    // Cleared first, and again on every failure, so a caller that sees an empty vector knows no
    // value was had.
    data.clear();
    try {
        lopDev->sendLopSimpleGetCmd(objId, data, node, subObj);
    } catch (LopDevErr const& e) {
        data.clear();
        // Not programmed is an error for the caller, while absent below is a normal outcome with
        // only a debug line; any other code is rethrown with the LOP error's own text.
        if (e.getCode() == kNotProgrammed) {
            std::ostringstream os;
            os << "Object 0x" << std::hex << objId << " is not programmed in SEEPROM";
            throw SaskelSeepromDevErr(os);
        }
        if (e.getCode() == kAbsent) {
            LogDev::Ostream log;
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "Seeprom obj (0x" << std::hex << objId << ") is absent" << std::endl;
            return 0;
        }
        throw SaskelSeepromDevErr(std::string(e.what()));
    }
    // Oversized values are dropped rather than cut short, so no partial text reaches the cache.
    if (data.size() > LopSeepromReader::kMaxData) {
        data.clear();
        throw SaskelSeepromDevErr(std::string("seeprom data exceeds max size"));
    }
    int len = static_cast<int>(data.size());
    // The NUL is appended after the length is taken: 12 payload bytes return 12 in a 13-byte
    // vector.
    data.push_back(0);
    return len;
}

bool SaskelSeepromDev::getCachedSeepromData(unsigned short objId, std::string& text) {
    auto it = cache.find(objId);
    if (it == cache.end()) {
        return false;
    }
    text = it->second;
    return true;
}

void SaskelSeepromDev::getSeepromObj(unsigned short objId, std::string& text, unsigned char node,
                                     unsigned char subObj, bool cached) {
    // With cached false the LOP is always asked, but a successful read still refreshes the cache
    // entry below.
    if (cached && getCachedSeepromData(objId, text)) {
        return;
    }
    std::vector<unsigned char> data;
    getSeepromDataFromLop(objId, data, node, subObj);
    // An absent object leaves text as the caller had it and is not cached, so it is asked again
    // next time.
    if (data.empty()) {
        return;
    }
    text = LopSeepromReader::textOf(data);
    cache[objId] = text;
}

void SaskelSeepromDev::getPsuSeepromObj(unsigned short objId, std::string& text) {
    std::string tmp;
    getSeepromObj(objId, tmp, kNode, kSub, false);
    // Anything but a type-1 record, including an empty or absent object, leaves text unchanged.
    if (tmp.empty() || tmp[0] != 1) {
        return;
    }
    // The length byte may be the NUL that ended the text: an empty text.
    std::size_t n = tmp.size() > 1 ? static_cast<unsigned char>(tmp[1]) : 0;
    // For "\x01\x03ABC" this yields "ABC". Capping the start at the size keeps substr from
    // throwing when only the type byte is present, and substr itself cuts n down to the bytes that
    // remain.
    text = tmp.substr(std::min<std::size_t>(2, tmp.size()), n);
}

// The object number, node and sub-object are captured by reference, so every retry repeats the
// same request and overwrites the same data vector.
int SaskelSeepromDev::getCritSeepromDataFromLop(std::string const& name, unsigned short objId,
                                                std::vector<unsigned char>& data, unsigned char node,
                                                unsigned char subObj) {
    // Every failure is retried, "not programmed" included.
    return LopSeepromReader::readCritical<LopSeepromReader::RetryAll>(
        name, kSrc, [&] { return getSeepromDataFromLop(objId, data, node, subObj); });
}

void SaskelSeepromDev::getCritSeepromObj(std::string const& name, unsigned short objId, std::string& text,
                                         unsigned char node, unsigned char subObj) {
    // Critical items are served from the cache too, so the retries happen at most until one read
    // succeeds.
    if (getCachedSeepromData(objId, text)) {
        return;
    }
    std::vector<unsigned char> data;
    getCritSeepromDataFromLop(name, objId, data, node, subObj);
    if (data.empty()) {
        return;
    }
    text = LopSeepromReader::textOf(data);
    cache[objId] = text;
}

void SaskelSeepromDev::getMezzPcaNumber(std::string& text) {
    getSeepromObj(45, text, kNode, kSub, true);
}

void SaskelSeepromDev::getMezzASN(std::string& text) {
    getSeepromObj(46, text, kNode, kSub, true);
}

void SaskelSeepromDev::getFanTrayPcaNumber(std::string& text) {
    getSeepromObj(47, text, kNode, kSub, true);
}

void SaskelSeepromDev::getFanTrayASN(std::string& text) {
    getSeepromObj(48, text, kNode, kSub, true);
}

void SaskelSeepromDev::getChassisPart400Level(std::string& text) {
    getSeepromObj(104, text, kNode, kSub, true);
}

void SaskelSeepromDev::getChassisASN(std::string& text) {
    getSeepromObj(105, text, kNode, kSub, true);
}

void SaskelSeepromDev::getChassisId(std::string& text) {
    // Uses the same object as getChassisASN, so whichever of the two reads first fills the cache
    // entry that both return.
    getCritSeepromObj("Chassis Id", 105, text, kNode, kSub);
}

void SaskelSeepromDev::getMainboardASN(std::string& text) {
    getSeepromObj(108, text, kNode, kSub, true);
}

void SaskelSeepromDev::getMainPN(std::string& text) {
    getSeepromObj(109, text, kNode, kSub, true);
}

void SaskelSeepromDev::getBaseMac(std::string& text) {
    getCritSeepromObj("Base MAC", kBaseMacObj, text, kNode, kSub);
}

void SaskelSeepromDev::getFanTrayPart400Level(std::string& text) {
    getSeepromObj(118, text, kNode, kSub, true);
}

void SaskelSeepromDev::getMainboardPart400Level(std::string& text) {
    getSeepromObj(125, text, kNode, kSub, true);
}

void SaskelSeepromDev::getMezzPN(std::string& text) {
    getSeepromObj(128, text, kNode, kSub, true);
}

void SaskelSeepromDev::getPsuModelNumber(std::string& text, unsigned char unit) {
    getPsuSeepromObj(psuObj(kPsuModel, unit), text);
}

void SaskelSeepromDev::getPsuSerialNumber(std::string& text, unsigned char unit) {
    getPsuSeepromObj(psuObj(kPsuSerial, unit), text);
}

void SaskelSeepromDev::getPsuRev(std::string& text, unsigned char unit) {
    getPsuSeepromObj(psuObj(kPsuRev, unit), text);
}

void SaskelSeepromDev::getPsuMfgName(std::string& text, unsigned char unit) {
    getPsuSeepromObj(psuObj(kPsuMfgName, unit), text);
}

void SaskelSeepromDev::getBaseMac(std::vector<unsigned char>& mac) {
    std::string text;
    getBaseMac(text);
    // Shares the text cache with getBaseMac(std::string&), so the bytes come from the first
    // successful read.
    LopSeepromReader::baseMacFromText(text, mac, kSrc);
}

// Only a good exponent is cached; every failure returns 0 and leaves the sentinel, so the next
// call asks again.
unsigned short SaskelSeepromDev::macPoolSize() {
    if (macPoolSizeCache != kPoolUnread) {
        return macPoolSizeCache;
    }
    std::vector<unsigned char> data;
    try {
        getSeepromDataFromLop(kPoolObj, data, kNode, kSub);
    } catch (SaskelSeepromDevErr const&) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "MAC address pool size unavailable" << std::endl;
        return 0;
    }
    if (data.empty()) {
        return 0;
    }
    // The exponent is stored as a number or as its ASCII digit.
    int e = data[0];
    // An ASCII digit loses 0x30: '4' is 0x34 = 52, giving 4 and a pool of 16. Bytes from 16 to 47
    // go negative and bytes above 63 stay above 15; both are rejected below.
    if (e > 15) {
        e -= 0x30;
    }
    if (e < 0 || e > 15) {
        return 0;
    }
    // With e at most 15 the shift is at most 32768, which fits and stays below the sentinel.
    macPoolSizeCache = static_cast<unsigned short>(1u << e);
    return macPoolSizeCache;
}

SaskelSeepromDev& saskelSeepromDevInstance() {
    return SaskelSeepromDevHolder::Instance();
}

}  // namespace Hal
