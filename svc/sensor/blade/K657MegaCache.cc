/*
 * Turns versioned mega packets into a byte cache indexed by entry. Each known version has a table
 * of runs that maps a span of payload bytes onto consecutive cache entries. merge checks the
 * header, version and length, then passes every mapped byte through a debounce before storing it;
 * version 14 packets also keep sixteen 16-bit fan words. The cache marks each version merged and
 * that any packet was cached. statsValues turns the cache into the statistics record: fan rpm from
 * counts, temperatures by entry, and rails through a callback.
 */
#include "svc/sensor/blade/K657MegaCache.h"

#include <cstring>
#include <string>

#include "core/SvcErr.h"

namespace Hal {

namespace {

typedef K657MegaCache::Run Run;
// Pointer to one uint32 member of the statistics record, so that the tables below can name the
// columns they fill.
typedef uint32_t SensorSvc::MegaUdpValues::*Field;

// Each run is {first byte, last byte, first entry}; for example, this one maps bytes 5 to 7 onto
// entries 10 to 12.
const Run kV3[] = {{5, 7, 10}};
// Bytes 15 to 17 carry nothing the blades read.
const Run kV4[] = {{5, 14, 0}, {18, 38, 13}};
const Run kV5[] = {{5, 14, 0},   {15, 24, 13}, {25, 27, 34}, {28, 29, 23}, {30, 31, 28}, {32, 32, 37},
                   {33, 33, 30}, {34, 35, 38}, {36, 36, 31}, {37, 37, 33}, {38, 38, 32}, {39, 44, 40}};
const Run kV6[] = {{5, 16, 78}};
const Run kV9[] = {{5, 12, 90},  {13, 32, 122}, {33, 44, 66}, {45, 54, 13}, {55, 57, 34},
                   {58, 59, 23}, {60, 61, 28},  {62, 62, 37}, {63, 63, 30}, {64, 65, 38},
                   {66, 66, 31}, {67, 67, 33},  {68, 68, 32}, {69, 74, 40}};
const Run kV12[] = {{5, 14, 0},   {15, 17, 13}, {18, 22, 50}, {23, 23, 17}, {24, 26, 55},
                    {27, 27, 18}, {28, 28, 58}, {29, 29, 19}, {30, 31, 59}, {32, 32, 22},
                    {33, 36, 61}, {37, 37, 30}, {38, 38, 28}, {39, 39, 25}, {40, 40, 32},
                    {41, 41, 65}, {42, 42, 33}, {43, 46, 46}, {47, 48, 142}};
const Run kV13[] = {{5, 12, 90},  {13, 32, 122}, {33, 44, 66}, {45, 47, 13}, {48, 52, 50}, {53, 53, 17},
                    {54, 56, 55}, {57, 57, 18},  {58, 58, 58}, {59, 59, 19}, {60, 61, 59}, {62, 62, 22},
                    {63, 66, 61}, {67, 67, 30},  {68, 68, 28}, {69, 69, 25}, {70, 70, 32}, {71, 71, 65},
                    {72, 72, 33}, {73, 76, 46},  {77, 78, 142}};
// Bytes 5 to 36 are also the sixteen fan values.
const Run kV14[] = {{5, 36, 90},  {37, 38, 122}, {39, 54, 126}, {55, 66, 66},  {67, 69, 13}, {70, 74, 50},
                    {75, 75, 17}, {76, 78, 55},  {79, 79, 18},  {80, 80, 58},  {81, 81, 19}, {82, 83, 59},
                    {84, 84, 22}, {85, 88, 61},  {89, 89, 30},  {90, 90, 28},  {91, 91, 25}, {92, 92, 32},
                    {93, 93, 65}, {94, 94, 33},  {95, 98, 46},  {99, 100, 142}};

#define HAL_RUNS(r) r, sizeof(r) / sizeof(r[0])
// Each row is {version, length, seen flag, runs}. The length must equal packet byte 2 and is also
// the minimum buffer size; for example, V14 declares 101 and its last run reads bytes 99 and 100.
const K657MegaCache::VersionMap kMaps[] = {
    {3, 8, K657MegaCache::V3, HAL_RUNS(kV3)},     {4, 39, K657MegaCache::V4, HAL_RUNS(kV4)},
    {5, 45, K657MegaCache::V5, HAL_RUNS(kV5)},    {6, 17, K657MegaCache::V6, HAL_RUNS(kV6)},
    {9, 75, K657MegaCache::V9, HAL_RUNS(kV9)},    {12, 49, K657MegaCache::V12, HAL_RUNS(kV12)},
    {13, 79, K657MegaCache::V13, HAL_RUNS(kV13)}, {14, 101, K657MegaCache::V14, HAL_RUNS(kV14)},
};
#undef HAL_RUNS

// The first payload byte of the V14 fan values.
const std::size_t kV14Fans = 5;

// The packet byte that carries the declared length.
const std::size_t kLengthByte = 2;

// Words 0 to 7 fill the first tray's fans, and words 8 to 15 the second tray's.
const Field kFans[K657MegaCache::kFanWords] = {
    &SensorSvc::MegaUdpValues::fan1,          &SensorSvc::MegaUdpValues::fan2,
    &SensorSvc::MegaUdpValues::fan3,          &SensorSvc::MegaUdpValues::fan4,
    &SensorSvc::MegaUdpValues::fan5,          &SensorSvc::MegaUdpValues::fan6,
    &SensorSvc::MegaUdpValues::fan7,          &SensorSvc::MegaUdpValues::fan8,
    &SensorSvc::MegaUdpValues::fantray2_fan1, &SensorSvc::MegaUdpValues::fantray2_fan2,
    &SensorSvc::MegaUdpValues::fantray2_fan3, &SensorSvc::MegaUdpValues::fantray2_fan4,
    &SensorSvc::MegaUdpValues::fantray2_fan5, &SensorSvc::MegaUdpValues::fantray2_fan6,
    &SensorSvc::MegaUdpValues::fantray2_fan7, &SensorSvc::MegaUdpValues::fantray2_fan8,
};

// In a V5 packet, bytes 39 to 44 land at entries 40 to 45, so this entry holds byte 44.
const std::size_t kMezzFanEntry = 45;

struct TempColumn {
    uint8_t entry;
    Field field;
};
const TempColumn kTemps[] = {
    {8, &SensorSvc::MegaUdpValues::fantemp2},        {10, &SensorSvc::MegaUdpValues::annuntemp1},
    {13, &SensorSvc::MegaUdpValues::hosttemp1},      {14, &SensorSvc::MegaUdpValues::hosttemp2},
    {15, &SensorSvc::MegaUdpValues::hosttempint},    {20, &SensorSvc::MegaUdpValues::mezztemp1},
    {21, &SensorSvc::MegaUdpValues::mezztemp2},      {22, &SensorSvc::MegaUdpValues::mezztempint},
    {34, &SensorSvc::MegaUdpValues::mezzinlettemp1}, {35, &SensorSvc::MegaUdpValues::mezzoutlettemp2},
    {36, &SensorSvc::MegaUdpValues::mezztemp2int},
};

struct RailColumn {
    const char* rail;
    Field field;
};
const RailColumn kRails[] = {
    {"fan5VSB", &SensorSvc::MegaUdpValues::fan5vsb},
    {"annun5VSB", &SensorSvc::MegaUdpValues::annun5vsb},
    {"annun48V", &SensorSvc::MegaUdpValues::annun48v},
    {"host5V_DUAL", &SensorSvc::MegaUdpValues::host5v_dual},
    {"host3_3VSB", &SensorSvc::MegaUdpValues::host3_3vsb},
    {"host12V", &SensorSvc::MegaUdpValues::host12v},
    {"hostRTC_BAT", &SensorSvc::MegaUdpValues::hostrtc_bat},
    {"mezz2_5VSNS", &SensorSvc::MegaUdpValues::mezz2_5vsns},
    {"mezz1_8VSNS", &SensorSvc::MegaUdpValues::mezz1_8vsns},
    {"mezz2_5V", &SensorSvc::MegaUdpValues::mezz2_5v},
    {"mezzVTT_2", &SensorSvc::MegaUdpValues::mezzvtt_2},
    {"mezz1_8V", &SensorSvc::MegaUdpValues::mezz1_8v},
    {"mezz1_5V", &SensorSvc::MegaUdpValues::mezz1_5v},
    {"mezz1_25V", &SensorSvc::MegaUdpValues::mezz1_25v},
    {"mezz1_2V", &SensorSvc::MegaUdpValues::mezz1_2v},
    {"mezz12V", &SensorSvc::MegaUdpValues::mezz12v},
    {"mezz3_3V", &SensorSvc::MegaUdpValues::mezz3_3v},
    {"mezz5_0V", &SensorSvc::MegaUdpValues::mezz5_0v},
    {"mezz1_25VA", &SensorSvc::MegaUdpValues::mezz1_25va},
    {"mezz1_0V", &SensorSvc::MegaUdpValues::mezz1_0v},
    {"mezz1_0VA", &SensorSvc::MegaUdpValues::mezz1_0va},
    {"mezzQbrx1_2V", &SensorSvc::MegaUdpValues::mezzqbrx1_2v},
    {"mezzQbrx1_0V", &SensorSvc::MegaUdpValues::mezzqbrx1_0v},
    {"mezzTrq1_2V", &SensorSvc::MegaUdpValues::mezztrq1_2v},
    {"mezzTrq1_0V", &SensorSvc::MegaUdpValues::mezztrq1_0v},
    {"mezzTrq3_0V", &SensorSvc::MegaUdpValues::mezztrq3_0v},
};

}  // namespace

// Returns the version table, with its row count in `count`.
const K657MegaCache::VersionMap* K657MegaCache::versionMaps(std::size_t& count) {
    count = sizeof(kMaps) / sizeof(kMaps[0]);
    return kMaps;
}

// Every entry, fan word, hold count and seen flag starts at 0.
K657MegaCache::K657MegaCache() {
    std::memset(m_value, 0, sizeof(m_value));
    std::memset(m_fanWord, 0, sizeof(m_fanWord));
    std::memset(m_seen, 0, sizeof(m_seen));
    std::memset(m_holdCount, 0, sizeof(m_holdCount));
}

unsigned K657MegaCache::versionOf(const std::vector<unsigned char>& packet) {
    // Little-endian in bytes 3 and 4; for example, bytes 0x0E and 0x00 give 14. The packet must
    // hold at least five bytes; merge and cacheMegaPacket check the header length first.
    return static_cast<unsigned>(packet[3] | (packet[4] << 8));
}

// Every check throws before any entry changes, so a refused packet leaves the cache as it was.
void K657MegaCache::merge(const std::vector<unsigned char>& packet) {
    if (packet.size() < kHeader) {
        throw BadParmSvcErr("K657 Sensor: MegaUdpPacket shorter than its header");
    }
    unsigned version = versionOf(packet);
    const VersionMap* map = nullptr;
    for (const VersionMap& m : kMaps) {
        if (m.number == version) {
            map = &m;
        }
    }
    if (map == nullptr) {
        throw BadParmSvcErr("K657 Sensor: Unknown MegaUdpPacket version");
    }
    // A buffer cut short is refused like a wrong length byte: its readings
    // would come from beyond its end.
    if (packet[kLengthByte] != map->length || packet.size() < map->length) {
        throw BadParmSvcErr("K657 Sensor: Unexpected MegaUdpPacketV" + std::to_string(version) + " length");
    }
    updateMegaPacket(*map, packet.data());
    m_cached = true;
}

void K657MegaCache::updateMegaPacket(const VersionMap& map, const unsigned char* packet) {
    for (std::size_t r = 0; r < map.runCount; ++r) {
        const Run& run = map.runs[r];
        for (unsigned b = run.first; b <= run.last; ++b) {
            // Byte b lands at entry run.entry + (b - run.first); for example, in V4 run {18, 38,
            // 13}, byte 20 lands at entry 15.
            debounceMegaData(packet[b], run.entry + (b - run.first));
        }
    }
    if (map.flag == V14) {
        for (std::size_t k = 0; k < kFanWords; ++k) {
            // Fan word k is bytes 5 + 2k (low) and 6 + 2k (high), so bytes 5 to 36 cover all
            // sixteen words.
            combineFanMegaData(packet[kV14Fans + 2 * k], packet[kV14Fans + 2 * k + 1], &m_fanWord[k]);
        }
    }
    m_seen[map.flag] = true;
}

// A reading other than 0 or 0xFF is stored at once and sets the hold count to 0xFA. After such a
// reading, 0 must arrive three times in a row to be stored (the count goes 1, then 0, then the
// value is stored), and 0xFF six times (the count climbs 0xFB to 0xFF, then the value is stored).
// Once 0xFF is stored, the count stays at 0xFF, so further 0xFF readings store at once.
void K657MegaCache::debounceMegaData(unsigned char reading, std::size_t entry) {
    uint8_t& v = m_value[entry];
    uint8_t& c = m_holdCount[entry];
    if (reading == 0) {
        if (c == 0) {
            v = 0;
        } else if (c == 1) {
            c = 0;
        } else {
            c = 1;
        }
    } else if (reading == 0xFF) {
        if (c == 0xFF) {
            v = 0xFF;
        } else if (c <= 0xF9) {
            c = 0xFA;
        } else {
            ++c;
        }
    } else {
        v = reading;
        c = 0xFA;
    }
}

void K657MegaCache::combineFanMegaData(unsigned char low, unsigned char high, uint16_t* word) {
    uint16_t w = static_cast<uint16_t>(low | (high << 8));
    // An all-zero word leaves the previous fan value in place.
    if (w != 0) {
        *word = w;
    }
}

void K657MegaCache::setMegaUdpFanValue(unsigned char count, uint32_t* out) {
    *out = count > 0 ? 168750u / count : 0u;
}

void K657MegaCache::statsValues(SensorSvc::MegaUdpValues& values, RailValue rail, const void* context) const {
    // The statistics readers take the low byte of a V14 fan value as a
    // tachometer count; stored rows depend on it staying so.
    for (std::size_t k = 0; k < kFanWords; ++k) {
        setMegaUdpFanValue(static_cast<unsigned char>(m_fanWord[k] & 0xFF), &(values.*kFans[k]));
    }
    setMegaUdpFanValue(m_value[kMezzFanEntry], &values.mezzfan);
    for (const TempColumn& t : kTemps) {
        // Goes through int32 first, so a negative reading arrives as its 32-bit two's complement;
        // for example, -5 becomes 0xFFFFFFFB.
        values.*t.field = static_cast<uint32_t>(static_cast<int32_t>(temp(t.entry)));
    }
    for (const RailColumn& r : kRails) {
        // Each rail column gets whatever the callback returns for that name, with `context` passed
        // through unchanged.
        values.*r.field = rail(context, r.rail);
    }
}

}  // namespace Hal
