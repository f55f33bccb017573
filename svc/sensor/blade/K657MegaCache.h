#ifndef HAL_SVC_SENSOR_K657MEGACACHE_H
#define HAL_SVC_SENSOR_K657MEGACACHE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The chassis readings of a chassis blade, as the chassis micro-controllers
// broadcast them in mega packets: every packet is checked, then merged byte
// by byte into 144 debounced entries (and, from V14, sixteen 16-bit fan
// values). A refused packet changes nothing. No lock: the owning service
// serialises every call.
class K657MegaCache {
public:
    static constexpr std::size_t kEntries = 144;
    static constexpr std::size_t kFanWords = 16;
    static constexpr std::size_t kHeader = 5;

    // The versions in the order of their `seen` flags.
    enum Version { V3, V4, V5, V6, V9, V12, V13, V14, kVersions };

    // Payload bytes `first` to `last` of a packet go to entries `entry` on.
    struct Run {
        uint8_t first;
        uint8_t last;
        uint8_t entry;
    };
    struct VersionMap {
        uint16_t number;  // as the packet carries it
        uint8_t length;   // total, header included
        Version flag;
        const Run* runs;
        std::size_t runCount;
    };
    // The accepted versions, in the order of their flags.
    static const VersionMap* versionMaps(std::size_t& count);

    // A rail's converted value in mV by its name (0 when there is none).
    typedef uint32_t (*RailValue)(const void* context, const char* name);

    K657MegaCache();

    // The version of a packet of at least kHeader bytes (little-endian).
    static unsigned versionOf(const std::vector<unsigned char>& packet);

    // Checks `packet` and merges it. Throws BadParmSvcErr, changing nothing,
    // for an unknown version, a length byte that is not the version's, or a
    // buffer too short for its header or its length byte; reads nothing past
    // the buffer's end.
    void merge(const std::vector<unsigned char>& packet);

    // Fills the columns of `values` from the cache and `rail`; leaves the
    // fields no column shows as they were.
    void statsValues(SensorSvc::MegaUdpValues& values, RailValue rail, const void* context) const;

    bool cached() const { return m_cached; }
    bool seen(Version v) const { return m_seen[v]; }
    uint8_t value(std::size_t entry) const { return m_value[entry]; }
    // A signed reading (a temperature).
    int8_t temp(std::size_t entry) const { return static_cast<int8_t>(m_value[entry]); }
    uint16_t fanWord(std::size_t fan) const { return m_fanWord[fan]; }

    // Merges one reading into entry `entry`: a 0 is taken only after three in
    // a row, a 0xFF only after six, anything else at once.
    void debounceMegaData(unsigned char reading, std::size_t entry);
    // A 16-bit fan value, low byte first; 0 keeps the previous one.
    static void combineFanMegaData(unsigned char low, unsigned char high, uint16_t* word);
    // A tachometer count in rpm; a count of 0 gives 0.
    static void setMegaUdpFanValue(unsigned char count, uint32_t* out);

private:
    void updateMegaPacket(const VersionMap& map, const unsigned char* packet);

    uint8_t m_value[kEntries];
    uint16_t m_fanWord[kFanWords];
    bool m_seen[kVersions];
    uint8_t m_holdCount[kEntries];
    bool m_cached = false;
};

}  // namespace Hal

#endif
