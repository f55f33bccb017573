#ifndef HAL_GUEST_NIMBOHALCFG_H
#define HAL_GUEST_NIMBOHALCFG_H

#include <loki/Singleton.h>
#include <loki/Threads.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/DevMutex.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "nimbo/nimbo_shm.h"

namespace Hal {

class NimboShmIntf;

extern char const nimboHalCfg[];           // "Nimbo Config"
extern char const nimboHalCfgNoSuchKey[];  // "key not found"

// A key the host did not supply (the key between "[" and "]" follows the
// text), or a base MAC of more than six groups (nothing follows).
typedef BasicErr<nimboHalCfg, nimboHalCfgNoSuchKey, SvcErr, ErrFormatter> NimboHalCfgNoSuchKeyErr;

// Parses the lines of `buf` into `map`. Only lines ended by a line feed
// count. Every byte of a line outside 0x21..0x7E becomes a blank, in `buf`
// itself; the line splits at its first "=" into key and value, each
// stripped of blanks and tabs; a line without "=", or with an empty key or
// value, is logged as invalid and skipped. The first occurrence of a key
// holds. The unit key's value never reaches the log.
template <class Map>
void findKeyVals(std::vector<uint8_t>& buf, Map& map);
// True for the bytes a configuration line cannot hold as they are.
bool nonascii(uint8_t b);
// Strips leading and trailing blanks and tabs, in place.
void trimws(std::string& s);

// A virtual guest's configuration: the key=value text the host writes into
// segment 1 of its device 0xF101, read at construction and on refresh(),
// handed out through one getter per value. Every getter throws
// NimboHalCfgNoSuchKeyErr when the host did not supply its key; a value that
// is no number (or lies outside the type's range) reads as 0, or as the
// stated preset.
//
// One per process (instance()). The recursive device mutex "NimboHalCfg"
// serialises each key's lookup with a re-reading; a getter that reads
// several keys takes it once per key.
class NimboHalCfg {
public:
    typedef std::map<std::string, std::string> Map;
    typedef Loki::SingletonHolder<NimboHalCfg, Loki::CreateUsingNew, Loki::DefaultLifetime,
                                  Loki::SingleThreaded, Loki::Mutex>
        Holder;

    // One XNL engine of a bridge.
    struct Xnl {
        int q = -1;  // its low 8 bits: the engine's port on its bridge
        int ifnum = -1;
        bool master = false;
    };
    // A high-speed bridge: its module id and its engines in entry order.
    struct Qbrx {
        int modid = 0;
        std::vector<Xnl> xnls;
    };
    // The guest's virtual trunk.
    struct VTrunk {
        std::string name;
        int id = 0;
        int macsaPoolBase = 0;
        int macsaPoolSize = 0;
    };

    // Created on first use (not synchronised: the first use must not race
    // another); the errors of the 0xF101 interface's creation pass out.
    static NimboHalCfg& instance() { return Holder::Instance(); }

    // Takes the 0xF101 interface (creating it on first use; its errors pass
    // out) and reads the segment; a failed read leaves the configuration
    // empty, logged, and throws nothing.
    NimboHalCfg();
    ~NimboHalCfg();
    NimboHalCfg(NimboHalCfg const&) = delete;
    NimboHalCfg& operator=(NimboHalCfg const&) = delete;

    // Reads the segment again: true when it was read (the configuration is
    // then exactly the segment's, empty for a segment without data); false
    // after a shared-memory or other error, which keeps the configuration
    // as it was.
    bool refresh();
    bool readCfgInfo();
    // Adds the keys of `buf` that are not held yet; no lock.
    void findKeyVals(std::vector<uint8_t>& buf);

    // The value of `key` read into `out` (T: std::string, int, unsigned int,
    // unsigned short): a string takes the first word; a number is read by
    // readNum (core/NumText.h), in hexadecimal when `hex`, and leaves `out`
    // as it was when the text holds none that fits.
    template <class T>
    void getVal(std::string const& key, T& out, bool hex = false);
    template <class T>
    void getVal(std::ostringstream const& key, T& out) {
        getVal(key.str(), out);
    }
    // getVal<int> in decimal; false, with `out` unchanged, when the key is
    // absent.
    bool getOptVal(std::string const& key, int& out);
    bool getOptVal(std::ostringstream const& key, int& out) { return getOptVal(key.str(), out); }
    // The first word of the value.
    std::string getVal(std::string const& key);
    // The value read in hexadecimal; 0 when it is none.
    int32_t getHexVal(std::string const& key);

    uint16_t getCfgVersion();
    std::string getChassisId();
    std::string getSystemSerialId();
    uint16_t macPoolSize();
    uint16_t macsaPoolBase();
    uint16_t macsaPoolLimit();
    // At most six bytes, fewer when the host gave fewer groups; more than
    // six throw NimboHalCfgNoSuchKeyErr with nothing after its text.
    std::vector<uint8_t> getBaseMac();
    uint16_t getMySlot();
    int32_t getActiveSlotMask();
    int32_t getDisabledSlotMask();
    uint16_t getChassisSize();
    uint16_t getVirtualId();
    std::string getMgmtIp();
    std::string getMgmtIpNetmask();
    std::string getMgmtGateway();
    bool getEnableDhcp();
    std::string getHostname();
    uint16_t getBasePmxPU();
    bool getFenkState();
    std::string getUnitKeyStr();
    // The version first: without "zivo_version" nothing changes; without
    // "has_zivo" only the version does. Present only for exactly "true".
    void getZivoInfo(bool& present, std::string& version);
    // The id and name (a missing key throws); the MACSA pool, both 0 with a
    // notice when either of its keys is missing.
    void getVTrunkInfo(VTrunk& out);
    // Bridge `n`: its module id (left as the caller set it when no number)
    // and its engines, appended to `out.xnls` (not emptied first). An
    // engine without an ifnum key gets its q + 1. A missing key throws,
    // leaving the engines appended so far.
    void getQbrxInfo(Qbrx& out, int n);

private:
    Map m_cfg;
    DevMutex m_mutex;
    NimboShmIntf* m_shm;
    _nimbo_shm_seg_id_t m_segId = {1, 0xB701};
};

template <>
void NimboHalCfg::getVal<std::string>(std::string const& key, std::string& out, bool hex);
extern template void NimboHalCfg::getVal<int>(std::string const&, int&, bool);
extern template void NimboHalCfg::getVal<unsigned int>(std::string const&, unsigned int&, bool);
extern template void NimboHalCfg::getVal<unsigned short>(std::string const&, unsigned short&, bool);

}  // namespace Hal

#endif
