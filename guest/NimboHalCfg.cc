/*
 * Reads the guest's configuration from a shared-memory segment of the host's 0xF101 device and
 * serves it by key. readCfgInfo asks for the segment's size, copies the segment into a buffer, and
 * findKeyVals parses its lines into a fresh map that replaces m_cfg whole. The constructor does
 * this once, and refresh() does it again on request. Each named getter pairs one key with one type
 * and goes through getVal, which looks the key up under m_mutex, throws NimboHalCfgNoSuchKeyErr
 * when it is absent, and converts the text with readNum or takes its first word. getVTrunkInfo and
 * getQbrxInfo build records from several keys.
 */
#include "guest/NimboHalCfg.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <ostream>

#include "core/LogDev.h"
#include "core/NumText.h"
#include "guest/MkNimboShmIntf.h"

namespace Hal {

// These are the first two template arguments of the BasicErr type behind NimboHalCfgNoSuchKeyErr,
// exported so the header's typedef can use them.
char const nimboHalCfg[] = "Nimbo Config";
char const nimboHalCfgNoSuchKey[] = "key not found";

namespace {

// Serves both as the log site of each line this file logs and as the name given to the device
// mutex of NimboHalCfg.
char const kSite[] = "NimboHalCfg";

// The keys, in the order the host's documentation lists them; the last
// five are the suffixes of the bridge keys.
char const kSeparator[] = "=";
char const kCfgVersion[] = "hal_cfg_version";
char const kChassisId[] = "chassis_id";
char const kSystemSerialId[] = "system_serial_id";
char const kMacPoolSize[] = "mac_pool_size";
char const kMacsaPoolBase[] = "macsa_pool_base";
char const kMacsaPoolSize[] = "macsa_pool_size";
char const kBaseMac[] = "base_mac";
char const kSlot[] = "slot";
char const kActiveSlotMask[] = "active_slot_mask";
char const kDisabledSlotMask[] = "disabled_slot_mask";
char const kChassisSize[] = "chassis_size";
char const kVmName[] = "vm_name";
char const kNimboId[] = "nimbo_id";
char const kMgmtIpAddr[] = "mgmt_ip_addr";
char const kMgmtIpNetmask[] = "mgmt_ip_netmask";
char const kMgmtGateway[] = "mgmt_gateway";
char const kEnableDhcp[] = "enable_dhcp";
char const kHostname[] = "hostname";
char const kBasePmxPU[] = "base_pmx_pu";
char const kFenkState[] = "fenk_state";
char const kUnitKey[] = "unit_key";
char const kHasZivo[] = "has_zivo";
char const kZivoVersion[] = "zivo_version";
char const kModid[] = "modid";
char const kXnlCount[] = "xnl_count";
char const kQ[] = "q";
char const kIfnum[] = "ifnum";
char const kMaster[] = "master";

// Compared with a value's first word, so only this exact lowercase word counts as true.
char const kTrue[] = "true";
// The most MAC groups getBaseMac accepts from readMacGroups.
const std::size_t kMacBytes = 6;

// What the "found" line shows in place of the unit key: the key is a
// secret, and log lines travel further than the configuration does.
char const kWithheld[] = "(withheld)";

void logLine(LogLevel level, unsigned line, std::string const& text) {
    LogDev::Ostream os;
    os(level, kSite, line, true) << text << std::endl;
}

// The stream's notion of a word: white space skipped, then up to the next.
std::string firstWord(std::string const& value) {
    std::istringstream in(value);
    std::string word;
    in >> word;
    return word;
}

// For example, n=2 with the suffix "modid" gives "qbrx2_modid".
void bridgeKey(std::ostringstream& key, int n, char const* suffix) {
    key << "qbrx" << n << "_" << suffix;
}

// For example, n=2, i=0 and the suffix "q" give "qbrx2_xnl0_q".
void xnlKey(std::ostringstream& key, int n, int i, char const* suffix) {
    key << "qbrx" << n << "_xnl" << i << "_" << suffix;
}

}  // namespace

bool nonascii(uint8_t b) {
    // Bytes below 0x21 wrap to large values after the subtraction, so one unsigned compare covers
    // both ends: 0x20 gives 255 and 0x7F gives 94, both above 93, while 0x7E gives 93 and is kept.
    return static_cast<uint8_t>(b - 0x21) > 93;
}

void trimws(std::string& s) {
    std::string::size_type first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    std::string::size_type last = s.find_last_not_of(" \t");
    // For example, "  ab \t" gives first 2 and last 3, so substr(2, 2) leaves "ab".
    s = s.substr(first, last - first + 1);
}

template <class Map>
void findKeyVals(std::vector<uint8_t>& buf, Map& map) {
    auto pos = buf.begin();
    while (pos != buf.end()) {
        // Each pass handles one line, from pos up to its line feed.
        auto lf = std::find(pos, buf.end(), static_cast<uint8_t>('\n'));
        if (lf == buf.end()) {
            break;  // an unfinished line counts for nothing
        }
        // Tabs, carriage returns and high bytes become blanks before the split, so trimws also
        // removes a trailing carriage return.
        std::replace_if(pos, lf, nonascii, static_cast<uint8_t>(' '));
        std::string line(pos, lf);
        pos = lf + 1;
        // The line splits at its first "=", so "a = b=c" gives key "a" and value "b=c".
        std::string::size_type eq = line.find(kSeparator);
        std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        trimws(key);
        trimws(value);
        if (key.empty() || value.empty()) {
            logLine(LOG_LVL_DEBUG, __LINE__, "nimbo cfg: line invalid [" + line + "]");
            continue;
        }
        // std::map::insert leaves an existing key untouched, which is why the first occurrence
        // wins.
        map.insert(typename Map::value_type(key, value));
        logLine(
            LOG_LVL_DEBUG, __LINE__,
            "nimbo cfg: found [" + key + "]=[" + (key == kUnitKey ? std::string(kWithheld) : value) + "]");
    }
}

// Explicit instantiation for NimboHalCfg's map type, because the template's body exists only in
// this file.
template void findKeyVals<NimboHalCfg::Map>(std::vector<uint8_t>&, NimboHalCfg::Map&);

NimboHalCfg::NimboHalCfg() : m_mutex(kSite), m_shm(&NimboCfgShmIntf::instance()) {
    readCfgInfo();
}

NimboHalCfg::~NimboHalCfg() = default;

bool NimboHalCfg::refresh() {
    // readCfgInfo takes the same lock again on this thread, which works because the mutex is
    // recursive.
    std::lock_guard<DevMutex> g(m_mutex);
    return readCfgInfo();
}

bool NimboHalCfg::readCfgInfo() {
    std::lock_guard<DevMutex> g(m_mutex);
    // Parsed aside and swapped in whole: a failed read must not cost the
    // guest the configuration it already has.
    Map fresh;
    try {
        // Called with no buffer to learn how many bytes to allocate.
        uint32_t size = m_shm->querySeg(m_segId, nullptr);
        // A size of 0 is not an error: fresh stays empty but is still swapped in, so the
        // configuration becomes empty and the call returns true.
        if (size == 0) {
            logLine(LOG_LVL_WARNING, __LINE__, "NimboHalCfg::readCfgInfo: no data in halcfg ");
        } else {
            std::vector<uint8_t> buf(size, 0);
            m_shm->copyDataSeg(m_segId, buf.data(), size);
            Hal::findKeyVals(buf, fresh);
        }
    } catch (SvcErr const& e) {
        // Both failure paths return before the swap, so m_cfg keeps what it held.
        logLine(LOG_LVL_WARNING, __LINE__, std::string("NimboHalCfg::readCfgInfo ") + e.what());
        return false;
    } catch (std::exception const& e) {
        logLine(LOG_LVL_ERR, __LINE__, std::string("NimboHalCfg::readCfgInfo std exception:") + e.what());
        return false;
    }
    m_cfg.swap(fresh);
    return true;
}

void NimboHalCfg::findKeyVals(std::vector<uint8_t>& buf) {
    // Writes straight into m_cfg without m_mutex, and keys already held keep their values.
    Hal::findKeyVals(buf, m_cfg);
}

template <class T>
void NimboHalCfg::getVal(std::string const& key, T& out, bool hex) {
    std::lock_guard<DevMutex> g(m_mutex);
    // The lookup and the conversion both run under the lock, so a concurrent refresh cannot swap
    // the map out from under the iterator.
    Map::const_iterator it = m_cfg.find(key);
    if (it == m_cfg.end()) {
        std::ostringstream detail;
        detail << "[" << key << "]";
        // The detail holds the key in brackets, for example "[slot]".
        throw NimboHalCfgNoSuchKeyErr(detail);
    }
    readNum(it->second, out, hex);
}

template <>
void NimboHalCfg::getVal<std::string>(std::string const& key, std::string& out, bool) {
    std::lock_guard<DevMutex> g(m_mutex);
    Map::const_iterator it = m_cfg.find(key);
    if (it == m_cfg.end()) {
        std::ostringstream detail;
        detail << "[" << key << "]";
        throw NimboHalCfgNoSuchKeyErr(detail);
    }
    // Values stored by the parser are trimmed and non-empty, so their first word is never empty;
    // the check keeps `out` unchanged for any other value.
    std::string word = firstWord(it->second);
    if (!word.empty()) {
        out = word;
    }
}

// These match the extern template declarations in the header, so other files link against these
// copies.
template void NimboHalCfg::getVal<int>(std::string const&, int&, bool);
template void NimboHalCfg::getVal<unsigned int>(std::string const&, unsigned int&, bool);
template void NimboHalCfg::getVal<unsigned short>(std::string const&, unsigned short&, bool);

bool NimboHalCfg::getOptVal(std::string const& key, int& out) {
    // Only the missing-key error is caught; any other error from getVal passes out.
    try {
        getVal(key, out);
        return true;
    } catch (NimboHalCfgNoSuchKeyErr const&) {
        return false;
    }
}

std::string NimboHalCfg::getVal(std::string const& key) {
    std::string word;
    getVal(key, word, false);
    return word;
}

int32_t NimboHalCfg::getHexVal(std::string const& key) {
    // Starting at 0 is what makes text without a number read as 0, because readNum then leaves
    // `out` unchanged.
    int value = 0;
    getVal(key, value, true);
    return value;
}

namespace {

template <class T>
T numberOf(NimboHalCfg& cfg, char const* key) {
    T value = 0;
    cfg.getVal(key, value);
    return value;
}

}  // namespace

uint16_t NimboHalCfg::getCfgVersion() {
    return numberOf<unsigned short>(*this, kCfgVersion);
}

std::string NimboHalCfg::getChassisId() {
    return getVal(kChassisId);
}

std::string NimboHalCfg::getSystemSerialId() {
    return getVal(kSystemSerialId);
}

uint16_t NimboHalCfg::macPoolSize() {
    return numberOf<unsigned short>(*this, kMacPoolSize);
}

uint16_t NimboHalCfg::macsaPoolBase() {
    return numberOf<unsigned short>(*this, kMacsaPoolBase);
}

uint16_t NimboHalCfg::macsaPoolLimit() {
    return numberOf<unsigned short>(*this, kMacsaPoolSize);
}

std::vector<uint8_t> NimboHalCfg::getBaseMac() {
    std::vector<uint8_t> mac;
    // A missing key throws from getVal with the key in its detail; a failed readMacGroups throws
    // the same error type with no detail.
    if (!readMacGroups(getVal(kBaseMac), mac, kMacBytes)) {
        throw NimboHalCfgNoSuchKeyErr();
    }
    return mac;
}

uint16_t NimboHalCfg::getMySlot() {
    return numberOf<unsigned short>(*this, kSlot);
}

int32_t NimboHalCfg::getActiveSlotMask() {
    return getHexVal(kActiveSlotMask);
}

int32_t NimboHalCfg::getDisabledSlotMask() {
    return getHexVal(kDisabledSlotMask);
}

uint16_t NimboHalCfg::getChassisSize() {
    return numberOf<unsigned short>(*this, kChassisSize);
}

uint16_t NimboHalCfg::getVirtualId() {
    return numberOf<unsigned short>(*this, kNimboId);
}

std::string NimboHalCfg::getMgmtIp() {
    return getVal(kMgmtIpAddr);
}

std::string NimboHalCfg::getMgmtIpNetmask() {
    return getVal(kMgmtIpNetmask);
}

std::string NimboHalCfg::getMgmtGateway() {
    return getVal(kMgmtGateway);
}

bool NimboHalCfg::getEnableDhcp() {
    // Any non-zero number counts as enabled; text such as "true" holds no number, reads as 0 and
    // so counts as disabled.
    return numberOf<unsigned short>(*this, kEnableDhcp) != 0;
}

std::string NimboHalCfg::getHostname() {
    return getVal(kHostname);
}

uint16_t NimboHalCfg::getBasePmxPU() {
    return numberOf<unsigned short>(*this, kBasePmxPU);
}

bool NimboHalCfg::getFenkState() {
    // Read as unsigned int, so 65536 counts as set here, while as an unsigned short it would not
    // fit and would read as 0.
    return numberOf<unsigned int>(*this, kFenkState) != 0;
}

std::string NimboHalCfg::getUnitKeyStr() {
    return getVal(kUnitKey);
}

void NimboHalCfg::getZivoInfo(bool& present, std::string& version) {
    version = getVal(kZivoVersion);
    // Only the first word is compared, so "true extra" counts as present and "True" does not.
    present = getVal(kHasZivo) == kTrue;
}

void NimboHalCfg::getVTrunkInfo(VTrunk& out) {
    // These two keys sit outside the try, so their absence throws to the caller.
    getVal(kNimboId, out.id);
    getVal(kVmName, out.name);
    try {
        getVal(kMacsaPoolBase, out.macsaPoolBase);
        getVal(kMacsaPoolSize, out.macsaPoolSize);
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        logLine(
            LOG_LVL_NOTICE, __LINE__,
            std::string("No MACSA info published from hypervisor  (default to zero, ignored): ") + e.what());
        // Both values are reset even when the base was read and only the size key was missing.
        out.macsaPoolBase = 0;
        out.macsaPoolSize = 0;
    }
}

void NimboHalCfg::getQbrxInfo(Qbrx& out, int n) {
    std::ostringstream modid;
    bridgeKey(modid, n, kModid);
    getVal(modid, out.modid);
    std::ostringstream countKey;
    bridgeKey(countKey, n, kXnlCount);
    int count = 0;
    // Text without a number reads as 0, and a negative count runs the loop no times; in either
    // case no engines are added.
    getVal(countKey, count);
    for (int i = 0; i < count; ++i) {
        Xnl x;
        std::ostringstream q, ifnum, master;
        xnlKey(q, n, i, kQ);
        xnlKey(ifnum, n, i, kIfnum);
        xnlKey(master, n, i, kMaster);
        getVal(q, x.q);
        // For example, q=7 with no ifnum key gives ifnum 8.
        if (!getOptVal(ifnum, x.ifnum)) {
            // Wraps rather than overflows for the largest q.
            x.ifnum = static_cast<int>(static_cast<unsigned>(x.q) + 1u);
        }
        // Unlike ifnum, the master key is required: if it is missing, the call throws after the
        // earlier engines have already been appended.
        x.master = getVal(master.str()) == kTrue;
        out.xnls.push_back(x);
    }
}

}  // namespace Hal
