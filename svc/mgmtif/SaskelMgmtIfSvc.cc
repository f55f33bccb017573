/*
 * Serves media settings and traffic counters for management interfaces that are either host NICs
 * or ports of a switch reached only through the LOP. Each public operation takes the class-wide
 * lock_, strips any slot prefix from the name, and resolves it through m_index into m_ifs and
 * m_media. It then branches on localNic: 1 goes to the interface's MgmtIfMedia object or the
 * kernel's counters, and any other value goes to the register paths getLopMedia, setLopMedia and
 * getLopStats. Those paths send one LOP get or set command per register through readReg and
 * writeReg. addInterface must fill the maps before any lookup can succeed.
 */
#include "svc/mgmtif/SaskelMgmtIfSvc.h"

#include <exception>
#include <mutex>
#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/lop/LopDevErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/net/ProcNetDev.h"
#include "dev/sock/LopUdp.h"

namespace Hal {

// Shared by every instance, so operations on different service objects serialize with each other.
DevMutex SaskelMgmtIfSvc::lock_("SaskelMgmtIfSvc");

namespace {

char const kSite[] = "mgmtif/SaskelMgmtIfSvc";

typedef std::lock_guard<DevMutex> Guard;

uint8_t const kGet = 1;
uint8_t const kSet = 2;
std::size_t const kParamSize = 3;
// Offset of the first value byte in a get reply: the LopUdp header, then the three parameter bytes
// that the reply's length also counts.
std::size_t const kValueAt = morid::LopUdp::kHeadSize + kParamSize;
std::size_t const kMediaCache = 11;
// A static string, so the reference that getKernelMgmtDeviceName returns stays valid.
std::string const kKernelMgmtDevice = "mgmt";

// Status page: link, speed and duplex summaries.
uint8_t const kStatusPage = 0x01;
uint8_t const kLinkReg = 0x00;
uint8_t const kSpeedReg = 0x04;
uint8_t const kDuplexReg = 0x08;
// PHY registers, at twice their MII number.
uint8_t const kCtrlReg = 0x00;
uint8_t const kAdvReg = 0x08;
uint8_t const kGigReg = 0x12;
uint8_t const kAuxReg = 0x30;
// The PHY page of port 5, read but never set.
uint8_t const kReadOnlyPhy = 0x15;

uint16_t const kCtrlReset = 0x8000;
uint16_t const kCtrlSpeedLow = 0x2000;
uint16_t const kCtrlAutoneg = 0x1000;
uint16_t const kCtrlPowerDown = 0x0800;
uint16_t const kCtrlFullDuplex = 0x0100;

// Starts a log record at the given level, tagged with this file's site and the caller's line, and
// returns the same stream for chaining.
LogDev::Ostream& at(LogDev::Ostream& os, LogLevel level, unsigned int line) {
    os(level, kSite, line, true);
    return os;
}

// The register line of a failed media or counter access.
void regFailure(const char* what, int rc, uint8_t page, uint8_t reg, unsigned int line) {
    LogDev::Ostream os;
    // The status is printed as unsigned hex, so an rc of -1 appears as ffffffff.
    at(os, LOG_LVL_ERR, line) << what << " failure (status=0x" << std::hex << static_cast<uint32_t>(rc)
                              << ") page=0x%" << static_cast<unsigned>(page) << " reg=0x"
                              << static_cast<unsigned>(reg) << std::dec << std::endl;
}

// For example, word 0x0A gives true for n 1 and false for n 2.
bool bit(uint64_t word, unsigned n) {
    return ((word >> n) & 1u) != 0;
}

// The MIB counters of a switch port, in reading order.
struct MibRow {
    uint8_t reg;
    uint8_t width;
    // Several rows may name the same counter and getLopStats adds each row into it, so errors_in
    // is the sum of five registers.
    uint64_t _mgmt_if_counter_stat::*counter;
};
// The width selects a 64-bit or a 32-bit read in getLopStats; the first read that fails ends the
// pass.
const MibRow kMibRows[] = {
    {0x50, 8, &_mgmt_if_counter_stat::bytes_in},   {0x00, 8, &_mgmt_if_counter_stat::bytes_out},
    {0x80, 4, &_mgmt_if_counter_stat::errors_in},  {0x84, 4, &_mgmt_if_counter_stat::errors_in},
    {0xA4, 4, &_mgmt_if_counter_stat::errors_in},  {0xA8, 4, &_mgmt_if_counter_stat::errors_in},
    {0x7C, 4, &_mgmt_if_counter_stat::errors_in},  {0x30, 4, &_mgmt_if_counter_stat::errors_out},
    {0x2C, 4, &_mgmt_if_counter_stat::errors_out}, {0x98, 4, &_mgmt_if_counter_stat::mcast_in},
    {0x14, 4, &_mgmt_if_counter_stat::mcast_out},  {0x94, 4, &_mgmt_if_counter_stat::pkts_in},
    {0x9C, 4, &_mgmt_if_counter_stat::pkts_in},    {0x18, 4, &_mgmt_if_counter_stat::pkts_out},
    {0x10, 4, &_mgmt_if_counter_stat::pkts_out},   {0x90, 4, &_mgmt_if_counter_stat::drops_in},
    {0x08, 4, &_mgmt_if_counter_stat::drops_out},  {0x1C, 4, &_mgmt_if_counter_stat::collisions},
};

}  // namespace

SaskelMgmtIfSvc::SaskelMgmtIfSvc() : SaskelMgmtIfSvc(lopCmdDevInstance()) {}

// m_baselines gets kMaxIfs slots, matching the range that statsIndex accepts.
SaskelMgmtIfSvc::SaskelMgmtIfSvc(LopCmdDev& lop)
    : m_lop(lop), m_procNetDev(&ProcNetDevSingleton::Instance()), m_baselines(kMaxIfs), m_poll(kMediaCache) {}

SaskelMgmtIfSvc::~SaskelMgmtIfSvc() = default;

// The record is appended before its media object is built. If the MgmtIfMedia constructor throws,
// the name's map slot keeps a null pointer and no index is recorded, so find rejects the name.
void SaskelMgmtIfSvc::addInterface(const _UlvIfcs_t& rec, int index) {
    m_ifs.push_back(rec);
    std::unique_ptr<MgmtIfMedia>& media = m_media[rec.name];
    media.reset();
    media.reset(new MgmtIfMedia(rec.dev));
    // A repeated name points at the newest index, while the older record stays in m_ifs.
    m_index[rec.name] = index;
    // Indexes outside 0 to kMaxIfs-1 still enter m_index but are not written to the admin arrays.
    if (index >= 0 && static_cast<std::size_t>(index) < kMaxIfs) {
        adminIfNames_[index] = rec.name;
        adminPorts_[index] = rec.dev;
    }
}

// For example, "1/mgmt" gives "mgmt" and "a/b/c" gives "b/c": only the first slash counts.
std::string SaskelMgmtIfSvc::removeSlot(const std::string& name) {
    std::string::size_type slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The maps are searched by the stripped name, but the error text carries the name as given. The
// index must also fall inside m_ifs, so an index without a matching record is rejected.
const _UlvIfcs_t& SaskelMgmtIfSvc::find(const char* op, const std::string& name, MgmtIfMedia*& media) const {
    std::string n = removeSlot(name);
    auto m = m_media.find(n);
    auto i = m_index.find(n);
    if (m == m_media.end() || !m->second || i == m_index.end() || i->second < 0 ||
        static_cast<std::size_t>(i->second) >= m_ifs.size()) {
        throw BadParmSvcErr(std::string(op) + ": unknown interface: " + name);
    }
    media = m->second.get();
    return m_ifs[static_cast<std::size_t>(i->second)];
}

// Unlike find, only m_index is consulted and the bound is kMaxIfs. A miss is logged rather than
// thrown, so getstats and resetstats return quietly for an unknown name.
bool SaskelMgmtIfSvc::statsIndex(const char* op, const std::string& name, std::size_t& index) const {
    auto i = m_index.find(removeSlot(name));
    if (i == m_index.end() || i->second < 0 || static_cast<std::size_t>(i->second) >= kMaxIfs) {
        LogDev::Ostream os;
        at(os, LOG_LVL_ERR, __LINE__) << op << ": interface " << name << " not found" << std::endl;
        return false;
    }
    index = static_cast<std::size_t>(i->second);
    return true;
}

void SaskelMgmtIfSvc::autoneg(const std::string& name) {
    Guard g(lock_);
    MgmtIfMedia* media = nullptr;
    const _UlvIfcs_t& rec = find("autoneg", name, media);
    if (rec.localNic == 1) {
        media->autoneg();
        return;
    }
    // With autoneg and enable both true, power-down is cleared; speed and duplex are not used on
    // this path.
    setLopMedia(rec.port, rec.phyPage, true, SPEED_UNKNOWN, DUPLEX_UNKNOWN, true);
}

void SaskelMgmtIfSvc::forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) {
    Guard g(lock_);
    MgmtIfMedia* media = nullptr;
    const _UlvIfcs_t& rec = find("forcemedia", name, media);
    if (rec.localNic == 1) {
        media->forcemedia(speed, duplex);
        return;
    }
    // Forcing media also powers the port up, because enable is passed as true.
    setLopMedia(rec.port, rec.phyPage, false, speed, duplex, true);
}

void SaskelMgmtIfSvc::getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                               bool& link) {
    Guard g(lock_);
    MgmtIfMedia* media = nullptr;
    const _UlvIfcs_t& rec = find("getmedia", name, media);
    if (rec.localNic == 1) {
        media->getmedia(autoneg, speed, duplex, link);
        return;
    }
    // A port with phyPage 0 reports 1000 Mb/s, full duplex, link up and autoneg off without
    // reading any register.
    getLopMedia(rec.port, rec.phyPage, autoneg, speed, duplex, link);
}

void SaskelMgmtIfSvc::getall(std::vector<MediaStatus>& out) {
    Guard g(lock_);
    // When the poll is not due, out is left untouched and nothing is read.
    if (!m_poll.due()) {
        return;
    }
    // Walks m_media, so statuses come out in name order; entries without a media object or a valid
    // index are skipped.
    for (const auto& entry : m_media) {
        auto i = m_index.find(entry.first);
        if (i == m_index.end() || !entry.second || i->second < 0 ||
            static_cast<std::size_t>(i->second) >= m_ifs.size()) {
            continue;
        }
        const _UlvIfcs_t& rec = m_ifs[static_cast<std::size_t>(i->second)];
        MediaStatus st;
        st.ifname = entry.first;
        bool autoneg = false;
        bool link = false;
        if (rec.localNic == 1) {
            entry.second->getmedia(autoneg, st.speed, st.duplex, link);
        } else {
            getLopMedia(rec.port, rec.phyPage, autoneg, st.speed, st.duplex, link);
        }
        st.autoneg = autoneg ? 1 : 0;
        st.link = link ? 1 : 0;
        m_poll.report(static_cast<std::size_t>(i->second), st, *this);
        out.push_back(st);
    }
}

void SaskelMgmtIfSvc::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    Guard g(lock_);
    std::size_t index = 0;
    if (statsIndex("getstats", name, index)) {
        m_baselines.since(*this, name, index, stats);
    }
}

void SaskelMgmtIfSvc::resetstats(std::string& name) {
    Guard g(lock_);
    std::size_t index = 0;
    if (statsIndex("resetstats", name, index)) {
        m_baselines.reset(*this, name, index);
    }
}

int SaskelMgmtIfSvc::requestStats(std::string& name, _mgmt_if_counter_stat& stats) {
    Guard g(lock_);
    MgmtIfMedia* media = nullptr;
    const _UlvIfcs_t& rec = find("requestStats", name, media);
    if (rec.localNic == 1) {
        // Host NICs read the kernel's counters for rec.dev and always return 0.
        m_procNetDev->getDevStats(rec.dev, &stats);
        return 0;
    }
    return getLopStats(rec.mibPage, stats);
}

const std::string& SaskelMgmtIfSvc::getKernelMgmtDeviceName() const {
    return kKernelMgmtDevice;
}

// Sends one get command carrying page, register and byte width. A header length that does not
// match only warns; success depends on whether the raw reply holds kValueAt + width bytes.
int SaskelMgmtIfSvc::readReg(uint8_t page, uint8_t reg, uint8_t obj, std::size_t width, uint64_t& value) {
    morid::LopUdp cmd;
    cmd.action = kGet;
    cmd.obj_id = obj;
    cmd.sub_obj = 0;
    cmd.slot_id = LopCmdDev::kOwnLop;
    cmd.len = kParamSize;
    cmd.payload = {page, reg, static_cast<uint8_t>(width)};
    try {
        std::vector<unsigned char> request = cmd.encode();
        std::vector<unsigned char> reply;
        m_lop.sendLopCmd(request, reply);
        morid::LopUdp got = morid::LopUdp::decode(reply);
        if (got.len != kParamSize + width) {
            LogDev::Ostream os;
            at(os, LOG_LVL_WARNING, __LINE__)
                << "getLopReg: lop data size does not match, u16DataLen=0x" << std::hex << got.len
                << " expected=0x" << kParamSize + width << std::dec << std::endl;
        }
        // A reply without the whole value has none: its missing bytes would
        // be read from beyond it.
        if (reply.size() < kValueAt + width) {
            return -1;
        }
        uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // The value is little-endian: bytes 0x34 then 0x12 at kValueAt with width 2 give
            // 0x1234.
            v |= static_cast<uint64_t>(reply[kValueAt + i]) << (8 * i);
        }
        value = v;
        return 0;
    } catch (const LopDevErr& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__) << "getLopReg Dev error: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__) << "getLopReg exception: " << e.what() << std::endl;
    }
    return -1;
}

// Sends a width of 2 and then the value, low byte first. The reply is received but not examined,
// so 0 means only that no exception was thrown.
int SaskelMgmtIfSvc::writeReg(uint8_t page, uint8_t reg, uint8_t obj, uint16_t value) {
    morid::LopUdp cmd;
    cmd.action = kSet;
    cmd.obj_id = obj;
    cmd.sub_obj = 0;
    cmd.slot_id = LopCmdDev::kOwnLop;
    cmd.len = kParamSize + 2;
    cmd.payload = {page, reg, 2, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    try {
        std::vector<unsigned char> request = cmd.encode();
        std::vector<unsigned char> reply;
        m_lop.sendLopCmd(request, reply);
        return 0;
    } catch (const LopDevErr& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__) << "setLopReg Dev error: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        LogDev::Ostream os;
        at(os, LOG_LVL_WARNING, __LINE__) << "setLopReg exception: " << e.what() << std::endl;
    }
    return -1;
}

void SaskelMgmtIfSvc::getLopMedia(uint8_t port, uint8_t phyPage, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                                  bool& link) {
    // These defaults are what the caller sees if a later read fails: each failure logs and returns
    // with only the fields set so far.
    autoneg = false;
    speed = SPEED_1000;
    duplex = DUPLEX_FULL;
    link = true;
    if (phyPage == 0) {
        return;
    }
    xBCM53115_PARAM_OBJ* none = nullptr;
    uint16_t links = 0;
    uint32_t speeds = 0;
    uint16_t duplexes = 0;
    uint16_t ctrl = 0;
    uint16_t adv = 0;
    uint16_t gig = 0;
    int rc = getLopReg(kStatusPage, kLinkReg, kReadObj, none, &links);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, kStatusPage, kLinkReg, __LINE__);
        return;
    }
    // The link register holds one bit per port; port 3 reads bit 3.
    link = bit(links, port);
    rc = getLopReg(kStatusPage, kSpeedReg, kReadObj, none, &speeds);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, kStatusPage, kSpeedReg, __LINE__);
        return;
    }
    // The switch's codes 0, 1, 2 are 10, 100, 1000 Mb/s; 3 is none of them.
    speed = static_cast<SPEED>(((speeds >> (2 * port)) + 1) & 3);
    rc = getLopReg(kStatusPage, kDuplexReg, kReadObj, none, &duplexes);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, kStatusPage, kDuplexReg, __LINE__);
        return;
    }
    // A set duplex bit gives 2 and a clear one gives 1.
    duplex = static_cast<DUPLEX>((bit(duplexes, port) ? 1 : 0) + 1);
    rc = getLopReg(phyPage, kCtrlReg, kReadObj, none, &ctrl);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, phyPage, kCtrlReg, __LINE__);
        return;
    }
    // When the control register shows autoneg off, the status-page values stand and autoneg stays
    // false.
    if ((ctrl & kCtrlAutoneg) == 0) {
        return;
    }
    // For kReadOnlyPhy, autoneg is reported from the control bit alone.
    if (phyPage == kReadOnlyPhy) {
        autoneg = true;
        return;
    }
    rc = getLopReg(phyPage, kAdvReg, kReadObj, none, &adv);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, phyPage, kAdvReg, __LINE__);
        return;
    }
    rc = getLopReg(phyPage, kGigReg, kReadObj, none, &gig);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, phyPage, kGigReg, __LINE__);
        return;
    }
    // autoneg becomes true only after both the advertisement and gigabit registers have been read.
    autoneg = true;
}

void SaskelMgmtIfSvc::setLopMedia(uint8_t /*port*/, uint8_t phyPage, const bool& autoneg, const SPEED& speed,
                                  const DUPLEX& duplex, const bool& enable) {
    // Ports without a PHY and the read-only PHY are left unchanged, without a log line.
    if (phyPage == 0 || phyPage == kReadOnlyPhy) {
        return;
    }
    xBCM53115_PARAM_OBJ* none = nullptr;
    uint16_t c = 0;
    uint16_t a = 0;
    uint16_t gig = 0;
    // All three registers are read before any write, so a failed read changes nothing.
    const uint8_t reads[] = {kCtrlReg, kAdvReg, kGigReg};
    uint16_t* into[] = {&c, &a, &gig};
    for (std::size_t i = 0; i < 3; ++i) {
        int rc = getLopReg(phyPage, reads[i], kReadObj, none, into[i]);
        if (rc != 0) {
            regFailure("GET_MEDIA", rc, phyPage, reads[i], __LINE__);
            return;
        }
    }
    // Powering up also sets kCtrlReset when the port was powered down. Disabling sets power-down,
    // and the remaining settings are still written.
    if (enable) {
        if ((c & kCtrlPowerDown) != 0) {
            c = static_cast<uint16_t>(c | kCtrlReset);
        }
        c = static_cast<uint16_t>(c & ~kCtrlPowerDown);
    } else {
        c = static_cast<uint16_t>(c | kCtrlPowerDown);
    }
    // Starting values: a2 drops 0x0040, g2 keeps only 0x0012 of the old register, and c2 gains
    // 0x1200, which includes kCtrlAutoneg.
    uint16_t a2 = static_cast<uint16_t>(a & ~0x0040);
    uint16_t g2 = static_cast<uint16_t>((gig & 0x0012) | 0x0C00);
    uint16_t c2 = static_cast<uint16_t>(c | 0x1200);
    bool aux = false;
    bool full = duplex == DUPLEX_FULL;
    if (autoneg) {
        c2 = static_cast<uint16_t>((c2 & ~kCtrlSpeedLow) | 0x0140);
        a2 = static_cast<uint16_t>(a2 | 0x01E0);
        g2 = static_cast<uint16_t>((gig & 0x0012) | 0x0F00);
    } else {
        c2 =
            full ? static_cast<uint16_t>(c2 | kCtrlFullDuplex) : static_cast<uint16_t>(c2 & ~kCtrlFullDuplex);
        // Masks 0xCFBF and 0xEFBF both clear kCtrlAutoneg and 0x0040. For forced 100 full from c
        // 0: 0x1200 becomes 0x1300, then 0x3300, then 0x2300 after the mask.
        if (speed == SPEED_10) {
            c2 = static_cast<uint16_t>(c2 & 0xCFBF);
            a2 = static_cast<uint16_t>(a2 | (full ? 0x0040 : 0x0020));
            aux = true;
        } else if (speed == SPEED_100) {
            c2 = static_cast<uint16_t>((c2 | kCtrlSpeedLow) & 0xEFBF);
            a2 = static_cast<uint16_t>(a2 | (full ? 0x0100 : 0x0080));
            aux = true;
        } else {
            c2 = static_cast<uint16_t>((c2 & ~kCtrlSpeedLow) | 0x0040);
            g2 = static_cast<uint16_t>((gig & 0x0012) | (full ? 0x0E00 : 0x0D00));
        }
    }
    // Only the forced 10 and 100 modes touch kAuxReg: they write 0x7007, read the register back,
    // then write the read value with 0x8207 set.
    if (aux) {
        int rc = setLopReg(phyPage, kAuxReg, kWriteObj, none, 0x7007);
        if (rc != 0) {
            regFailure("SET_MEDIA", rc, phyPage, kAuxReg, __LINE__);
            return;
        }
        uint16_t v = 0;
        rc = getLopReg(phyPage, kAuxReg, kReadObj, none, &v);
        if (rc != 0) {
            regFailure("GET_MEDIA", rc, phyPage, kAuxReg, __LINE__);
            return;
        }
        rc = setLopReg(phyPage, kAuxReg, kWriteObj, none, static_cast<uint16_t>(v | 0x8207));
        if (rc != 0) {
            regFailure("SET_MEDIA", rc, phyPage, kAuxReg, __LINE__);
            return;
        }
    }
    // Written in the order control, advertisement, gigabit. A failure stops there and leaves the
    // earlier writes in place.
    const uint8_t writes[] = {kCtrlReg, kAdvReg, kGigReg};
    const uint16_t values[] = {c2, a2, g2};
    for (std::size_t i = 0; i < 3; ++i) {
        int rc = setLopReg(phyPage, writes[i], kWriteObj, none, values[i]);
        if (rc != 0) {
            regFailure("SET_MEDIA", rc, phyPage, writes[i], __LINE__);
            return;
        }
    }
}

// Pause is set only through the advertisement register. Bits 0x0C00 are cleared; then 1 sets
// 0x0400, 2 or 3 set both bits, and any other value leaves them clear. Unlike setLopMedia, there
// is no phyPage guard.
void SaskelMgmtIfSvc::setPause(uint8_t /*port*/, uint8_t phyPage, IfPause pause) {
    xBCM53115_PARAM_OBJ* none = nullptr;
    uint16_t a = 0;
    int rc = getLopReg(phyPage, kAdvReg, kReadObj, none, &a);
    if (rc != 0) {
        regFailure("GET_MEDIA", rc, phyPage, kAdvReg, __LINE__);
        return;
    }
    a = static_cast<uint16_t>(a & ~0x0C00);
    if (pause == 1) {
        a = static_cast<uint16_t>(a | 0x0400);
    } else if (pause == 2 || pause == 3) {
        a = static_cast<uint16_t>(a | 0x0C00);
    }
    rc = setLopReg(phyPage, kAdvReg, kWriteObj, none, a);
    if (rc != 0) {
        regFailure("SET_MEDIA", rc, phyPage, kAdvReg, __LINE__);
    }
}

int SaskelMgmtIfSvc::getLopStats(uint8_t mibPage, _mgmt_if_counter_stat& out) {
    // Only spare survives from the caller's record; every other field restarts at zero. After a
    // failure the record holds the counters read so far and zeros elsewhere.
    uint16_t spare = out.spare;
    out = _mgmt_if_counter_stat();
    out.spare = spare;
    xBCM53115_PARAM_OBJ* none = nullptr;
    for (const MibRow& r : kMibRows) {
        int rc;
        uint64_t value = 0;
        // Rows of width 8 are read straight into value; other rows go through a 32-bit read.
        if (r.width == 8) {
            rc = getLopReg(mibPage, r.reg, kReadObj, none, &value);
        } else {
            uint32_t v32 = 0;
            rc = getLopReg(mibPage, r.reg, kReadObj, none, &v32);
            value = v32;
        }
        if (rc != 0) {
            regFailure("GET_STAT", rc, mibPage, r.reg, __LINE__);
            return -1;
        }
        out.*r.counter += value;
    }
    return 0;
}

}  // namespace Hal
