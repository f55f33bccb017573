/*
 * Maps each named SEEPROM item to a table row of object number, node and optional retry name, and
 * getItem picks the plain or the retrying read from that row. Reads first look in the per-object
 * text map under m_mutex, then ask the LOP with the lock released, and store the result through
 * keep, where the first stored text wins. getSeepromDataFromLop turns the LOP's result byte into
 * typed errors, keeping not-programmed apart so the retrying reader can stop on it. The MAC pool
 * size is cached in its own field once a usable exponent is read.
 */
#include "dev/lop/UlvarethSeepromDev.h"

#include <loki/Singleton.h>

#include "core/LogDev.h"
#include "dev/lop/LopSeepromReader.h"
#include "dev/lop/MkLopCmdDev.h"

namespace Hal {

struct UlvarethSeepromItem {
    unsigned short obj;
    unsigned char node;
    char const* critName;  // null for an item read once, without retries
};

namespace {

char const kSrc[] = "dev/UlvarethSeepromDev";

unsigned char const kLocal = UlvarethSeepromDev::kLocal;
unsigned char const kChassis = UlvarethSeepromDev::kChassis;

// Each row gives the object number, the node it is asked of, and the log name that makes the read
// retried.
UlvarethSeepromItem const kPlatformId = {42, kLocal, nullptr};
// The blade's PCA number and its part-400 level are one object.
UlvarethSeepromItem const kBladePca = {43, kLocal, nullptr};
UlvarethSeepromItem const kBladeASN = {44, kLocal, "TALVO Serial"};
UlvarethSeepromItem const kMezzPca = {45, kLocal, nullptr};
UlvarethSeepromItem const kMezzASN = {46, kLocal, nullptr};
UlvarethSeepromItem const kFanTrayPca = {47, kChassis, nullptr};
UlvarethSeepromItem const kFanTrayASN = {48, kChassis, nullptr};
UlvarethSeepromItem const kChassisPart400 = {104, kChassis, nullptr};
// The chassis serial number is its id too; both share one cache entry.
UlvarethSeepromItem const kChassisASN = {105, kChassis, nullptr};
UlvarethSeepromItem const kChassisId = {105, kChassis, "Chassis Id"};
UlvarethSeepromItem const kMarketingName = {107, kLocal, nullptr};
UlvarethSeepromItem const kMainboardASN = {108, kLocal, nullptr};
// The base MAC is asked of the chassis node, not of the blade, and is retried like the chassis id.
UlvarethSeepromItem const kBaseMac = {113, kChassis, "Base MAC"};
UlvarethSeepromItem const kFanTrayPart400 = {118, kChassis, nullptr};
UlvarethSeepromItem const kMainPN = {125, kLocal, nullptr};
UlvarethSeepromItem const kMezzPN = {128, kLocal, nullptr};

unsigned short const kMacPoolObj = 122;
// Sentinel meaning the pool size has not been read; real sizes stop at 32768.
unsigned short const kUnknownPool = 0xFFFF;
// Above this exponent the pool does not fit the 16-bit size.
unsigned const kMaxPoolExp = 15;

unsigned char const kResultOk = 0;
// The only failure result given its own exception type.
unsigned char const kResultNotProgrammed = 0x13;

// 2 to the power `e` in decimal, for any byte: the chassis may hold any
// value, and the warning names the size it asked for.
std::string powerOfTwo(unsigned e) {
    // Doubles a decimal string e times, one digit per char; for e = 4 the digits run 1, 2, 4, 8,
    // then "61", which reversed is "16".
    std::string digits = "1";  // least significant first
    for (unsigned i = 0; i < e; ++i) {
        int carry = 0;
        for (char& d : digits) {
            int v = (d - '0') * 2 + carry;
            d = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        // A carry out of the top digit adds a new most significant digit, as in 8 doubled to 16.
        if (carry != 0) {
            digits.push_back(static_cast<char>('0' + carry));
        }
    }
    return std::string(digits.rbegin(), digits.rend());
}

}  // namespace

UlvarethSeepromDev::UlvarethSeepromDev() : UlvarethSeepromDev(lopCmdDevInstance()) {}

UlvarethSeepromDev::UlvarethSeepromDev(LopCmdDev& lop) : lopCmdDev(&lop), macPool(kUnknownPool) {}

UlvarethSeepromDev::~UlvarethSeepromDev() = default;

// The lock covers only the lookup and copy, never a LOP exchange.
bool UlvarethSeepromDev::getCachedSeepromData(unsigned short obj, std::string& out) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = objCache.find(obj);
    if (it == objCache.end()) {
        return false;
    }
    out = it->second;
    return true;
}

int UlvarethSeepromDev::getSeepromDataFromLop(unsigned short obj, std::vector<unsigned char>& out,
                                              unsigned char node, unsigned char subObj) {
    std::vector<unsigned char> data;
    // The LOP device returns the result byte here instead of throwing for it, so each code is
    // checked in turn below.
    unsigned char result = lopCmdDev->sendLopSimpleGetCmd(obj, data, node, subObj);
    if (result == kResultNotProgrammed) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "Object 0x" << std::hex << obj << std::dec << " is not programmed in SEEPROM" << std::endl;
        // The derived type lets the retrying reader tell a never-programmed object from a passing
        // failure.
        throw UlvarethSeepromPgmErr("Seeprom object not programmed");
    }
    // A failed get still carries bytes; taken as the value they would stand
    // for the object (a serial number, the base MAC) until the process ends.
    if (result != kResultOk) {
        std::ostringstream os;
        os << "Object 0x" << std::hex << obj << " not read: LOP result 0x" << static_cast<unsigned>(result);
        throw UlvarethSeepromDevErr(os);
    }
    if (data.size() > LopSeepromReader::kMaxData) {
        throw UlvarethSeepromDevErr("seeprom data exceeds max size");
    }
    int n = static_cast<int>(data.size());
    data.push_back(0);
    // out is replaced only on success; when this throws, the caller's vector keeps what it held.
    out.swap(data);
    return n;
}

// textOf runs before the lock is taken. emplace keeps an existing entry, so when two threads race,
// both get the text stored first.
void UlvarethSeepromDev::keep(unsigned short obj, std::vector<unsigned char> const& data, std::string& out) {
    std::string text = LopSeepromReader::textOf(data);
    std::lock_guard<std::mutex> g(m_mutex);
    out = objCache.emplace(obj, text).first->second;
}

void UlvarethSeepromDev::getSeepromObj(unsigned short obj, std::string& out, unsigned char node,
                                       unsigned char subObj) {
    // The LOP request below runs without the lock, so two threads missing the cache at once may
    // both ask the LOP; keep settles which text stays.
    if (getCachedSeepromData(obj, out)) {
        return;
    }
    std::vector<unsigned char> data;
    getSeepromDataFromLop(obj, data, node, subObj);
    keep(obj, data, out);
}

int UlvarethSeepromDev::getCritSeepromDataFromLop(std::string const& name, unsigned short obj,
                                                  std::vector<unsigned char>& out, unsigned char node,
                                                  unsigned char subObj) {
    // Not-programmed failures end the retries; any other failure is tried again, up to five times.
    return LopSeepromReader::readCritical<UlvarethSeepromPgmErr>(
        name, kSrc, [&] { return getSeepromDataFromLop(obj, out, node, subObj); });
}

void UlvarethSeepromDev::getCritSeepromObj(std::string const& name, unsigned short obj, std::string& out,
                                           unsigned char node, unsigned char subObj) {
    if (getCachedSeepromData(obj, out)) {
        return;
    }
    std::vector<unsigned char> data;
    getCritSeepromDataFromLop(name, obj, data, node, subObj);
    keep(obj, data, out);
}

// Every item is read with sub-object 0; the row's node picks blade or chassis.
void UlvarethSeepromDev::getItem(UlvarethSeepromItem const& item, std::string& out) {
    if (item.critName != nullptr) {
        getCritSeepromObj(item.critName, item.obj, out, item.node, 0);
    } else {
        getSeepromObj(item.obj, out, item.node, 0);
    }
}

void UlvarethSeepromDev::getPlatformId(std::string& out) {
    getItem(kPlatformId, out);
}

void UlvarethSeepromDev::getBladePcaNumber(std::string& out) {
    getItem(kBladePca, out);
}

// Reads the same row as getBladePcaNumber, so both calls return the one cached text.
void UlvarethSeepromDev::getMainboardPart400Level(std::string& out) {
    getItem(kBladePca, out);
}

void UlvarethSeepromDev::getBladeASN(std::string& out) {
    getItem(kBladeASN, out);
}

void UlvarethSeepromDev::getMezzPcaNumber(std::string& out) {
    getItem(kMezzPca, out);
}

void UlvarethSeepromDev::getMezzASN(std::string& out) {
    getItem(kMezzASN, out);
}

void UlvarethSeepromDev::getFanTrayPcaNumber(std::string& out) {
    getItem(kFanTrayPca, out);
}

void UlvarethSeepromDev::getFanTrayASN(std::string& out) {
    getItem(kFanTrayASN, out);
}

void UlvarethSeepromDev::getChassisPart400Level(std::string& out) {
    getItem(kChassisPart400, out);
}

void UlvarethSeepromDev::getChassisASN(std::string& out) {
    getItem(kChassisASN, out);
}

void UlvarethSeepromDev::getChassisId(std::string& out) {
    getItem(kChassisId, out);
}

void UlvarethSeepromDev::getBladeMarketingName(std::string& out) {
    getItem(kMarketingName, out);
}

void UlvarethSeepromDev::getMainboardASN(std::string& out) {
    getItem(kMainboardASN, out);
}

void UlvarethSeepromDev::getBaseMac(std::string& out) {
    getItem(kBaseMac, out);
}

void UlvarethSeepromDev::getFanTrayPart400Level(std::string& out) {
    getItem(kFanTrayPart400, out);
}

void UlvarethSeepromDev::getMainPN(std::string& out) {
    getItem(kMainPN, out);
}

void UlvarethSeepromDev::getMezzPN(std::string& out) {
    getItem(kMezzPN, out);
}

unsigned short UlvarethSeepromDev::macPoolSize() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (macPool != kUnknownPool) {
            return macPool;
        }
    }
    std::vector<unsigned char> data;
    try {
        getSeepromDataFromLop(kMacPoolObj, data, kChassis, 0);
    } catch (UlvarethSeepromDevErr const&) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "MAC address pool size unavailable" << std::endl;
        return 0;
    }
    // A successful read always has at least the appended zero, so an empty value reads as exponent
    // 0 and a pool of 1.
    unsigned e = data[0];
    // Any byte up to 255 may arrive; 20, for example, is refused with a warning naming 1048576.
    if (e > kMaxPoolExp) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "MAC address pool size is too big (" << powerOfTwo(e) << ")" << std::endl;
        return 0;
    }
    std::lock_guard<std::mutex> g(m_mutex);
    // Two callers that both missed the cache store the same value, so the race is harmless.
    macPool = static_cast<unsigned short>(1u << e);
    return macPool;
}

void UlvarethSeepromDev::getBaseMac(std::vector<unsigned char>& mac) {
    std::string text;
    getBaseMac(text);
    LopSeepromReader::baseMacFromText(text, mac, kSrc);
}

namespace {
typedef Loki::SingletonHolder<UlvarethSeepromDev, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded>
    UlvarethSeepromDevHolder;
}

UlvarethSeepromDev& ulvarethSeepromDevInstance() {
    return UlvarethSeepromDevHolder::Instance();
}

}  // namespace Hal
