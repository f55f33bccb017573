// The guest's VLAN manager: the record decoder over byte images, the
// statuses over a segment with faults, and the guest's one manager over the
// simulated host's segment (one process per scenario: its singletons live
// for the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "guest/MkNimboCfgMgr.h"
#include "guest/NimboSegReader.h"
#include "guest/NimboShmErr.h"
#include "guest/NimboVlanCfgMgr.h"

namespace nimbovlan {

using Hal::NimboVlanCfgMgr;
using HalTest::nimboVlanRecord;
using Infos = Hal::SwSvc::NimboVlanInfos;

// The map as "name=tag" words, in its order.
std::string vlansText(std::map<std::string, Hal::NimboVlanRec> const& vlans) {
    // Iterates in the map's key order, so names come out sorted ("blue" before "red") whatever
    // order the records had.
    std::string out;
    for (auto const& v : vlans) {
        out += (out.empty() ? "" : " ") + v.first + "=" + std::to_string(v.second.tag);
        // Marks any record whose stored name differs from its map key; none of the expected
        // strings contain such a mark.
        if (v.first != v.second.name) {
            out += "(named " + v.second.name + ")";
        }
    }
    return out;
}

// Runs the static decoder over a byte image and renders the map it fills.
std::string decoded(std::string const& bytes) {
    std::map<std::string, Hal::NimboVlanRec> vlans;
    NimboVlanCfgMgr::decodeVlans(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), vlans);
    return vlansText(vlans);
}

// Records are 40 bytes each: a 32-byte name field cut at its first NUL, a little-endian 16-bit
// tag, then six bytes the decoder ignores.
TEST(NimboVlanDecode, RecordImagesTable) {
    std::string const red = nimboVlanRecord("red", 10), blue = nimboVlanRecord("blue", 20);
    std::string const full(32, 'x');
    // A name field without a NUL, its tag 0x4142 ("BA"), then a record
    // whose name is the tag bytes were it read on.
    std::string const unended = full + "BA" + std::string(6, 'y');
    // Fewer than 40 trailing bytes are dropped, and a name seen twice keeps its first tag (red=10,
    // not 99). A 32-byte name with no NUL is taken whole and does not run into the tag.
    struct {
        char const* name;
        std::string bytes;
        std::string vlans;
    } const rows[] = {
        {"nothing", "", ""},
        {"a record short of 40 bytes", red.substr(0, 39), ""},
        {"one record", red, "red=10"},
        {"100 bytes: two records and 20 over", red + blue + std::string(20, 'z'), "blue=20 red=10"},
        {"the first of a name holds", red + nimboVlanRecord("red", 99) + blue, "blue=20 red=10"},
        {"bytes after the NUL of the name field", std::string("ab\0zzzz", 7) + red.substr(7), "ab=10"},
        {"an empty name", nimboVlanRecord("", 7), "=7"},
        {"tag little-endian, reserved bytes ignored", nimboVlanRecord("t", 0xBEEF, '\xff'), "t=48879"},
        {"a name filling its field is cut at 32", unended + red, "red=10 " + full + "=16706"},
    };
    for (auto const& row : rows) {
        EXPECT_EQ(row.vlans, decoded(row.bytes)) << row.name;
    }
}

// A VLAN segment held by the test: its data and stamp, and its faults.
class FaultyVlanSeg : public Hal::NimboSegReader {
public:
    // What a query reports as the size, and what a copy hands out.
    std::string data;
    // Starts at zero, which matches the stamp a fresh manager holds, so a segment never written
    // reads as unchanged.
    _nimbo_time_stamp_t stamp = {0, 0};
    // The number of upcoming queries (or, below, copies) that throw instead of answering; each
    // failing call counts it down by one.
    int failQueries = 0;
    int failCopies = 0;
    bool copyThrowsOther = false;   // a failing copy throws a standard error, no SvcErr
    uint32_t copyCap = UINT32_MAX;  // the host shortened the segment after the query

    // The host writes: new data, a new stamp.
    void write(std::string const& d) {
        data = d;
        // Bumping usec gives each write a stamp that differs from the one before, and a differing
        // stamp is what makes the manager read again.
        ++stamp.usec;
    }

    uint32_t querySeg(_nimbo_shm_seg_id_t const& seg, _nimbo_time_stamp_t* st) override {
        // The manager must name segment 5 in every query.
        EXPECT_EQ(5, seg.id);
        if (failQueries > 0) {
            --failQueries;
            throw Hal::NimboShmQuerySegErr();
        }
        if (st != nullptr) {
            *st = stamp;
        }
        // Returns the size at query time; copyCap can make the copy that follows shorter than
        // this.
        return static_cast<uint32_t>(data.size());
    }
    uint32_t copyDataSeg(_nimbo_shm_seg_id_t const&, void* buffer, uint32_t length) override {
        if (failCopies > 0) {
            --failCopies;
            if (copyThrowsOther) {
                throw std::runtime_error("copy broke");
            }
            throw Hal::NimboShmCopyDataSegErr();
        }
        // Copies no more than the caller's buffer, the data or copyCap allows; with copyCap at 40,
        // only one record arrives.
        uint32_t const n = std::min({length, static_cast<uint32_t>(data.size()), copyCap});
        std::memcpy(buffer, data.data(), n);
        return n;
    }
};

// Each request starts from the caller's preset record: version 0x1234 and
// one VLAN "keep", which every status but 1 leaves as it is.
TEST(NimboVlanCfgMgr, StatusesOverASegmentWithFaults) {
    // Statuses seen: 1 means the segment was read and its VLANs replace the preset, 2 means
    // unchanged, 3 means a segment error, 4 means any other exception. Only status 1 changes vlans
    // and version.
    std::string const red = nimboVlanRecord("red", 10), blue = nimboVlanRecord("blue", 20);
    struct Step {
        char const* name;
        std::function<void(FaultyVlanSeg&)> host;
        bool force;
        uint32_t status;
        std::string vlans;
        std::vector<std::string> warnings;
    };
    // The steps run in order against one manager, so each result depends on the stamp kept from
    // the step before. A failed copy keeps the old stamp, so the next plain call reads again. A
    // failed query leaves the last good stamp, so the next call reports no change.
    std::vector<Step> const steps = {
        {"never written: the zero stamp is the one held", nullptr, false, 2, "keep=1", {}},
        {"forced", nullptr, true, 1, "", {}},
        {"written", [&](FaultyVlanSeg& s) { s.write(red + blue); }, false, 1, "blue=20 red=10", {}},
        {"unchanged", nullptr, false, 2, "keep=1", {}},
        {"forced while unchanged", nullptr, true, 1, "blue=20 red=10", {}},
        {"rewritten, the copy fails",
         [&](FaultyVlanSeg& s) {
             s.write(red);
             s.failCopies = 1;
         },
         false,
         3,
         "keep=1",
         {"getHostVlanConfigs nimboShmIntf: Copy data segment error "}},
        {"host unchanged: read again", nullptr, false, 1, "red=10", {}},
        {"the query fails",
         [](FaultyVlanSeg& s) { s.failQueries = 1; },
         false,
         3,
         "keep=1",
         {"getHostVlanConfigs nimboShmIntf: Query segment error "}},
        {"unchanged since the last good read", nullptr, false, 2, "keep=1", {}},
        {"rewritten, the copy throws another error",
         [&](FaultyVlanSeg& s) {
             s.write(blue);
             s.failCopies = 1;
             s.copyThrowsOther = true;
         },
         false,
         4,
         "keep=1",
         {"NimboVlanCfgSvc exception:copy broke"}},
        {"host unchanged: read again after it", nullptr, false, 1, "blue=20", {}},
        {"shortened after the query: only the copied record",
         [&](FaultyVlanSeg& s) {
             s.write(red + blue);
             s.copyCap = 40;
         },
         false,
         1,
         "red=10",
         {}},
        {"rewritten empty", [](FaultyVlanSeg& s) { s.write(""); }, false, 1, "", {}},
    };

    FaultyVlanSeg seg;
    // 0xB701 is the version the manager writes into infos whenever it reads the segment.
    NimboVlanCfgMgr mgr(seg, 0xB701);
    HalTest::LogLines log;
    for (Step const& step : steps) {
        if (step.host) {
            step.host(seg);
        }
        // A fresh preset on every step, so that any status other than 1 can be seen leaving it
        // untouched.
        Infos infos;
        infos.version = 0x1234;
        infos.vlans["keep"] = Hal::NimboVlanRec{"keep", 1};
        log.clear();
        mgr.getHostVlanConfigs(infos, step.force);
        EXPECT_EQ(step.status, infos.status) << step.name;
        EXPECT_EQ(step.status == 1 ? 0xB701 : 0x1234, infos.version) << step.name;
        EXPECT_EQ(step.vlans, vlansText(infos.vlans)) << step.name;
        EXPECT_EQ(step.warnings, log.with(Hal::LOG_LVL_WARNING)) << step.name;
    }
}

// The singleton over the simulated host: nothing written gives status 2, and a write gives status
// 1. A preset is kept while the data is unchanged and replaced when forced, and an empty write
// clears the map.
TEST(NimboVlanCfgMgr, TheGuestsManagerReadsTheHostsSegment) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::MkNimboCfgMgr& mgr = Hal::MkNimboCfgMgr::instance();
        HAL_NS_CHECK(&mgr == &Hal::MkNimboCfgMgr::instance());
        HAL_NS_CHECK_EQ(0xB701, mgr.segId().version);

        Infos infos;
        mgr.getHostVlanConfigs(infos, false);
        HAL_NS_CHECK_EQ(2u, infos.status);

        // The 20 bytes of 0x7f after the two records are fewer than a record, so they are dropped.
        HAL_NS_CHECK_EQ(0, kit.writeVlans(nimboVlanRecord("red", 10) + nimboVlanRecord("blue", 20) +
                                          std::string(20, '\x7f')));
        mgr.getHostVlanConfigs(infos, false);
        HAL_NS_CHECK_EQ(1u, infos.status);
        HAL_NS_CHECK_EQ(0xB701, infos.version);
        HAL_NS_CHECK_EQ(std::string("blue=20 red=10"), vlansText(infos.vlans));

        Infos preset;
        preset.version = 7;
        preset.vlans["mine"] = Hal::NimboVlanRec{"mine", 3};
        // The host data is the same as at the last read, so without force the preset survives,
        // version 7 included.
        mgr.getHostVlanConfigs(preset, false);
        HAL_NS_CHECK_EQ(2u, preset.status);
        HAL_NS_CHECK_EQ(7, preset.version);
        HAL_NS_CHECK_EQ(std::string("mine=3"), vlansText(preset.vlans));
        mgr.getHostVlanConfigs(preset, true);
        HAL_NS_CHECK_EQ(1u, preset.status);
        HAL_NS_CHECK_EQ(std::string("blue=20 red=10"), vlansText(preset.vlans));

        // An empty segment still counts as a change: status 1 with no VLANs.
        HAL_NS_CHECK_EQ(0, kit.writeVlans(""));
        mgr.getHostVlanConfigs(infos, false);
        HAL_NS_CHECK_EQ(1u, infos.status);
        HAL_NS_CHECK(infos.vlans.empty());
        return std::string();
    });
}

TEST(NimboVlanCfgMgr, NoVlanSegmentIsAServiceError) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        // Removes the VLAN segment from every area so the host has none; a forced read then fails
        // its query and gives status 3.
        std::vector<HalSim::NimboAreaSpec> areas = HalSim::SimNimboHost::defaultAreas();
        for (HalSim::NimboAreaSpec& a : areas) {
            a.segments.erase(std::remove_if(a.segments.begin(), a.segments.end(),
                                            [](HalSim::NimboSegSpec const& s) {
                                                return s.id == HalSim::SimNimboHost::kVlanSeg;
                                            }),
                             a.segments.end());
        }
        HAL_NS_CHECK(kit.start(areas));
        HalTest::LogLines log;
        Infos infos;
        Hal::MkNimboCfgMgr::instance().getHostVlanConfigs(infos, true);
        HAL_NS_CHECK_EQ(3u, infos.status);
        HAL_NS_CHECK_EQ(std::vector<std::string>{"getHostVlanConfigs nimboShmIntf: Query segment error "},
                        log.with(Hal::LOG_LVL_WARNING, "getHostVlanConfigs"));
        return std::string();
    });
}

}  // namespace nimbovlan
