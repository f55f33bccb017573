/*
 * Builds a simulated chassis around a CAN daemon, with its own PIC, the PICs of blades by slot and
 * further PICs created on first use, all attached to the daemon under (bus, CAN id). SEEPROM
 * images are attached by 8-bit device address to a PIC's I2C bus, and they count reads and record
 * page writes. Besides the faults it sets on PICs and on the daemon, it names the PIC a datagram
 * goes to for logs and builds SEEPROM segments with valid CRCs. The destructor detaches every PIC
 * from the daemon and every image from its bus.
 */
#include "SimChassisCan.h"

#include "norv/CrcCalculator.h"

namespace HalSim {

namespace {

// Segment header size; the CRC-32 covers the bytes from here up to the CRC record.
const unsigned kHeader = 64;
// Header byte where the little-endian 16-bit offset of the CRC record is stored.
const unsigned kCrcOffsetAt = 14;
const unsigned kCrcRecord = 8;
// The CPLD version of the own PIC's image, and its size bits for 4 slots.
const uint8_t kCpldVersion = 0x24;
const uint8_t kSize4Slots = 0x08;
// CPLD commands that setCpldUnreadable makes time out.
const uint8_t kCpldCodes[] = {0x40, 0x41, 0x42};
// The host id of this blade in the daemon's default ids.
const uint8_t kHostId = 13;
// More lock attempts than any transfer makes.
const unsigned kAlways = 100000;

// The chassis' own PICs at fixed ids.
struct ChassisPic {
    uint8_t bus;
    uint8_t id;
    const char* name;
};
const ChassisPic kChassisPics[] = {
    {1, 0x40, "fan tray 1 PIC"},
    {1, 0x44, "fan tray 2 PIC"},
    {1, 0x54, "annunciator 1 PIC"},
    {2, 0x50, "annunciator 2 PIC"},
};
// Bytes before the CAN frame in a daemon datagram, and the frame's own header.
const std::size_t kDaemonHead = 8;
const std::size_t kFrameHead = 6;

// 16 bytes with the CPLD version at index 8 and the size bits at index 9.
std::vector<uint8_t> cpldImage(uint8_t size) {
    return {1, 2, 3, 4, 5, 6, 7, 8, kCpldVersion, size, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
}

// Little-endian: v = 0x1234 stores 0x34 at `at` and 0x12 at `at + 1`.
void put16(std::vector<uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

SimChassisSeeprom::SimChassisSeeprom() : SimI2cEeprom(kSize) {}

int SimChassisSeeprom::write(Hal::Hw::SimI2cMsg const& msg) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Two bytes carry only the memory offset, which is how a read is set up, so the read is
        // counted; longer messages are page writes.
        if (msg.data.size() == 2) {
            ++m_reads;
        } else if (msg.data.size() > 2) {
            // Big-endian offset folded into the image: {0x01, 0x20, 0xAA} records one byte at
            // 0x120.
            std::size_t offset = ((std::size_t(msg.data[0]) << 8) | msg.data[1]) % kSize;
            m_writes.push_back({offset, std::vector<uint8_t>(msg.data.begin() + 2, msg.data.end())});
        }
    }
    return SimI2cEeprom::write(msg);
}

unsigned SimChassisSeeprom::reads() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_reads;
}

std::vector<SimChassisSeeprom::PageWrite> SimChassisSeeprom::writes() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_writes;
}

void SimChassisSeeprom::clearCounts() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_reads = 0;
    m_writes.clear();
}

std::vector<uint8_t> SimChassisSeeprom::bytes(std::size_t offset, std::size_t n) const {
    std::vector<uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = at(offset + i);
    }
    return out;
}

// Slot 3 gets CAN ids 8 and 9; slot 1 gets 0 and 1.
SimChassisBlade::SimChassisBlade(int slot)
    : pic(static_cast<uint8_t>((slot - 1) * 4)), spr(static_cast<uint8_t>((slot - 1) * 4 + 1)) {
    // A CPLD with block 2: the CPLD bit bytes, zero until set.
    pic.setCpld({0, 0, 0, 0, 0, 0, 0, 0, kCpldVersion, 0});
}

SimChassisBlade& SimChassisCan::blade(int slot) {
    auto it = m_blades.find(slot);
    if (it == m_blades.end()) {
        it = m_blades.emplace(slot, std::unique_ptr<SimChassisBlade>(new SimChassisBlade(slot))).first;
        for (SimCanPic* p :
             {static_cast<SimCanPic*>(&it->second->pic), static_cast<SimCanPic*>(&it->second->spr)}) {
            // Not owned by the map: the blade keeps both PICs alive.
            m_pics[{1, p->canId()}] = PicSlot{nullptr, p};
            m_daemon.attachPic(1, p);
        }
    }
    return *it->second;
}

SimChassisCan::SimChassisCan(SimCanDaemon& daemon) : m_daemon(daemon) {
    m_own.setCpld(cpldImage(0));
    m_pics[{1, kOwnPic}] = PicSlot{nullptr, &m_own};
    m_daemon.attachPic(1, &m_own);
}

// The images were attached to the PICs' buses, so each is detached before the unique_ptrs in
// m_images free them.
SimChassisCan::~SimChassisCan() {
    for (auto& p : m_pics) {
        m_daemon.detachPic(p.first.first, p.first.second);
    }
    for (auto& i : m_images) {
        slot(std::get<0>(i.first), std::get<1>(i.first))
            .pic->i2c()
            .attach(std::get<2>(i.first) >> 1, nullptr);
    }
}

// Finds the PIC at (bus, id); an unknown one is created, owned by the slot and attached to the
// daemon, so every later lookup returns the same PIC.
SimChassisCan::PicSlot& SimChassisCan::slot(uint8_t bus, uint8_t id) {
    auto it = m_pics.find({bus, id});
    if (it == m_pics.end()) {
        PicSlot s;
        s.owned.reset(new SimCanPic(id));
        s.pic = s.owned.get();
        m_daemon.attachPic(bus, s.pic);
        it = m_pics.emplace(std::make_pair(bus, id), std::move(s)).first;
    }
    return it->second;
}

SimCanPic& SimChassisCan::pic(uint8_t bus, uint8_t id) {
    return *slot(bus, id).pic;
}

SimChassisSeeprom& SimChassisCan::image(uint8_t bus, uint8_t id, uint8_t device) {
    ImageKey key{bus, id, device};
    auto it = m_images.find(key);
    if (it == m_images.end()) {
        it = m_images.emplace(key, std::unique_ptr<SimChassisSeeprom>(new SimChassisSeeprom)).first;
        // The I2C bus takes 7-bit addresses: device 0xA0 is attached at 0x50.
        pic(bus, id).i2c().attach(device >> 1, it->second.get());
    }
    return *it->second;
}

std::string SimChassisCan::describe(const SimCanDatagram& d) {
    const std::vector<uint8_t>& in = d.bytes;
    // Datagrams that are not CAN commands, or too short to hold a frame, get the daemon's plain
    // description.
    if (in.size() < kDaemonHead + kFrameHead || in[2] != SimCanDaemon::kCanCmd) {
        return SimCanDaemon::describe(d);
    }
    uint8_t bus = in[5];
    std::vector<uint8_t> frame(in.begin() + kDaemonHead, in.end());
    // The low 7 bits of frame byte 2 are the destination node.
    uint8_t node = frame[2] & 0x7f;
    auto it = m_pics.find({bus, node});
    if (it == m_pics.end()) {
        return SimCanDaemon::describe(d) + ", where no PIC answers";
    }
    std::string name;
    if (bus == 1 && node == kOwnPic) {
        name = "this blade's PIC";
    }
    // A later match overrides an earlier one, so the fixed chassis names win over the blade and
    // own-PIC names.
    for (const auto& b : m_blades) {
        if (bus == 1 && node == b.second->pic.canId()) {
            name = "blade " + std::to_string(b.first) + " PIC";
        } else if (bus == 1 && node == b.second->spr.canId()) {
            name = "blade " + std::to_string(b.first) + " console PIC";
        }
    }
    for (const ChassisPic& c : kChassisPics) {
        if (bus == c.bus && node == c.id) {
            name = c.name;
        }
    }
    if (name.empty()) {
        name = "PIC";
    }
    return name + " (bus " + std::to_string(bus) + ", node " + std::to_string(node) +
           "): " + it->second.pic->describe(frame);
}

// The PIC and its state stay in the map; only the daemon stops routing to it.
void SimChassisCan::setAbsent(uint8_t bus, uint8_t id, bool absent) {
    SimCanPic& p = pic(bus, id);
    if (absent) {
        m_daemon.detachPic(bus, id);
    } else {
        m_daemon.attachPic(bus, &p);
    }
}

// With nth = 3, two attempts get status 0 with this blade's host id, and from the third on every
// attempt is busy.
void SimChassisCan::refuseLock(uint8_t bus, uint8_t id, unsigned nth) {
    SimCanPic& p = pic(bus, id);
    if (nth > 1) {
        p.scriptLock(0, kHostId, nth - 1);
    }
    p.scriptLock(1, 0, kAlways);
}

void SimChassisCan::setSlots(unsigned slots) {
    // Only 8 slots clears the size bits; any other count sets the 4-slot bits.
    m_own.setCpld(cpldImage(slots == 8 ? 0 : kSize4Slots));
}

void SimChassisCan::setCpldUnreadable(bool unreadable) {
    // With `unreadable` false the faults stay default-constructed, so no status is set for the
    // CPLD codes.
    SimCanFaults f;
    if (unreadable) {
        for (uint8_t code : kCpldCodes) {
            f.statusFor[code] = SimCanDaemon::kCanTimeout;
        }
    }
    m_daemon.setFaults(f);
}

std::size_t SimChassisCan::exchanges() {
    std::size_t n = 0;
    for (auto& p : m_pics) {
        n += p.second.pic->commands().size();
    }
    return n;
}

std::size_t SimChassisCan::count(SimCanPic& pic, uint8_t code) {
    std::size_t n = 0;
    for (const auto& f : pic.commands()) {
        // Byte 1's low 7 bits are the command code; frames shorter than 2 bytes do not count.
        n += f.size() > 1 && (f[1] & 0x7f) == code ? 1 : 0;
    }
    return n;
}

std::vector<uint8_t> SimChassisCan::segment(const SimSegmentHeader& h,
                                            const std::vector<SimSeepromField>& fields,
                                            const std::vector<uint8_t>& extra, int crcOffset) {
    // One field of 3 bytes and no extra give 71 bytes; the default CRC offset is then 71, the
    // segment grows to 79, and the CRC-32 lands in bytes 75 to 78.
    std::vector<uint8_t> seg(kHeader, 0);
    seg[0] = h.segSizeExp;
    seg[1] = h.hdrSizeExp;
    put16(seg, 2, h.boardType);
    put16(seg, 4, h.revision);
    for (std::size_t i = 0; i < 6 && i < h.baseMac.size(); ++i) {
        seg[6 + i] = h.baseMac[i];
    }
    seg[12] = h.poolExp;
    for (const SimSeepromField& f : fields) {
        std::size_t at = seg.size();
        seg.resize(at + 4);
        // Each field is length then tag, both little-endian 16-bit, followed by the value.
        put16(seg, at, static_cast<unsigned>(f.value.size()));
        put16(seg, at + 2, f.tag);
        seg.insert(seg.end(), f.value.begin(), f.value.end());
    }
    seg.insert(seg.end(), extra.begin(), extra.end());
    unsigned offset = crcOffset >= 0 ? static_cast<unsigned>(crcOffset) : static_cast<unsigned>(seg.size());
    put16(seg, kCrcOffsetAt, offset);
    // Makes room for the 8-byte CRC record at `offset`, which may lie past the data when
    // `crcOffset` is given.
    seg.resize(std::max<std::size_t>(seg.size(), offset + kCrcRecord), 0);
    fixCrcs(seg);
    return seg;
}

void SimChassisCan::fixCrcs(std::vector<uint8_t>& seg) {
    norvcpp::CrcCalculator crc;
    unsigned offset = seg[kCrcOffsetAt] | (seg[kCrcOffsetAt + 1] << 8);
    // An offset inside the header or a record past the end leaves the CRC-32 unwritten, while the
    // header's CRC-8 below is still set.
    if (offset >= kHeader && offset + kCrcRecord <= seg.size()) {
        crc.initCRC32();
        uint32_t c = crc.computeCRC32(seg.data() + kHeader, offset - kHeader);
        for (unsigned i = 0; i < 4; ++i) {
            seg[offset + 4 + i] = static_cast<uint8_t>(c >> (8 * i));
        }
    }
    // The CRC-8 of header bytes 0 to 62 goes last, after byte 14's offset and everything else in
    // the header is final.
    seg[63] = crc.computeCRC8(seg.data(), 63);
}

}  // namespace HalSim
