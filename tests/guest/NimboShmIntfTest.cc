// The guest's segment interface against the simulated host: each scenario
// in a process of its own, since the interfaces are process-wide singletons.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "LogLines.h"
#include "NetNs.h"
#include "NimboGuestKit.h"
#include "Thrown.h"
#include "base/TimeSource.h"
#include "guest/MkNimboShmIntf.h"

namespace shmintf {

using HalSim::SimNimboHost;
using Hal::LOG_LVL_INFO;
using Hal::LOG_LVL_WARNING;

// Segment 1 and segment 5 under the same version; the host writes them as segments 1 and 5 below,
// so kCfg names what the host writes as 1 and kVlan names 5.
const _nimbo_shm_seg_id_t kCfg = {1, 0xB701};
const _nimbo_shm_seg_id_t kVlan = {5, 0xB701};

// Fills up to cap bytes and trims the string to the count copyDataSeg returns. A cap below the
// data's length gives a prefix: cap 3 on "slot=3\n" gives "slo". Errors from copyDataSeg pass
// through to the caller.
std::string copied(Hal::NimboShmIntf& shm, _nimbo_shm_seg_id_t const& seg, uint32_t cap) {
    std::string out(cap, '\0');
    out.resize(shm.copyDataSeg(seg, &out[0], cap));
    return out;
}

TEST(NimboShmIntf, FreshGuestFindsTheDeviceAndReadsWhatTheHostWrote) {
    // Each scenario runs inside HAL_RUN_ISOLATED, so the singleton built here does not carry over
    // into the next test.
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        // The host writes segment 1 before the guest attaches, so the guest's first query sees 7
        // bytes and a stamp.
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 1, "slot=3\n"));
        // The log capture opens before the first instance() call, so the device discovery logged
        // by that call can be checked below.
        HalTest::LogLines log;
        Hal::NimboCfgShmIntf& shm = Hal::NimboCfgShmIntf::instance();
        HAL_NS_CHECK(log.has(LOG_LVL_INFO, "Found Norv PCI SHM device at 0:2.0 base0 :0xfe000000 size:65536\n"));
        HAL_NS_CHECK(log.has(LOG_LVL_INFO, "NimboShmIntf: shared memory devid 0xf101 handle 0x"));
        HAL_NS_CHECK(shm.initialised());
        // A second instance() call returns the same object, not a new attachment.
        HAL_NS_CHECK(&shm == &Hal::NimboCfgShmIntf::instance());

        _nimbo_time_stamp_t stamp = {0, 0};
        // querySeg returns the data's length, which is 7 for "slot=3\n", and fills the stamp when
        // given one. A nonzero stamp shows that the host's write was stamped.
        HAL_NS_CHECK_EQ(7u, shm.querySeg(kCfg, &stamp));
        HAL_NS_CHECK(stamp.sec != 0 || stamp.usec != 0);
        // A null stamp pointer is accepted, and the size comes back all the same.
        HAL_NS_CHECK_EQ(7u, shm.querySeg(kCfg, nullptr));
        HAL_NS_CHECK_EQ(std::string("slo"), copied(shm, kCfg, 3));
        HAL_NS_CHECK_EQ(std::string("slot=3\n"), copied(shm, kCfg, 64));
        // An empty segment is no error.
        HAL_NS_CHECK_EQ(0u, shm.querySeg(kVlan, nullptr));

        // The guest's write is the host's to read; a new write, a new stamp.
        HAL_NS_CHECK_EQ(0u, shm.writeDataSeg(kVlan, "red", 3));
        // The host reads back exactly the three bytes the guest wrote to segment 5.
        HAL_NS_CHECK_EQ(std::string("red"), kit.host->read(SimNimboHost::kCfgDevid, 5));
        _nimbo_time_stamp_t later = {0, 0};
        // The host rewrites segment 1 with bytes of the same length, so only the stamp can show
        // the change.
        kit.host->write(SimNimboHost::kCfgDevid, 1, "slot=4\n");
        shm.querySeg(kCfg, &later);
        HAL_NS_CHECK(later.sec != stamp.sec || later.usec != stamp.usec);
        return std::string();
    });
}

TEST(NimboShmIntf, MissingOrDoubledDeviceLeavesItUnattached) {
    // Listing 0 devices and listing 2 devices must both leave the interface unattached with the
    // same single warning.
    for (int listed : {0, 2}) {
        HAL_RUN_ISOLATED([listed]() -> std::string {
            HalTest::NimboGuestKit kit;
            auto areas = SimNimboHost::defaultAreas();
            for (int i = 0; i < listed; ++i) {
                HalSim::NimboAreaSpec a = areas[0];
                // The second listing is the same area moved 8 slots on, so the two entries differ
                // only in slot.
                a.slot = static_cast<uint8_t>(a.slot + 8 * i);
                kit.listDevice(a);
            }
            HAL_NS_CHECK(kit.start(areas, false));
            HalTest::LogLines log;
            Hal::NimboCfgShmIntf& shm = Hal::NimboCfgShmIntf::instance();
            HAL_NS_CHECK(!shm.initialised());
            // Comparing with a one-element vector checks that exactly one warning was logged.
            HAL_NS_CHECK_EQ(std::vector<std::string>{"No Norv PCI device found with  devid = 0xf101."},
                            log.with(LOG_LVL_WARNING));
            log.clear();
            // On an unattached interface each call throws, and querySeg also logs its status,
            // -EBADF, as one line of level and text.
            std::string what = HalTest::errorText<Hal::SvcErr>([&] { shm.querySeg(kCfg, nullptr); });
            HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Query segment error "), what);
            HAL_NS_CHECK_EQ(std::vector<std::string>{"4 NimboShmIntf::querySeg: err code " + std::to_string(-EBADF)},
                            log.levelsAndTexts());
            char buf[4];
            // Copy and write each throw their own error type, and each has its own text.
            HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Copy data segment error "),
                            HalTest::errorText<Hal::NimboShmCopyDataSegErr>([&] { shm.copyDataSeg(kCfg, buf, 4); }));
            HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Write data segment error "),
                            HalTest::errorText<Hal::NimboShmWriteDataSegErr>([&] { shm.writeDataSeg(kCfg, buf, 4); }));
            return std::string();
        });
    }
}

TEST(NimboShmIntf, FailedConstructionLeavesNoInstance) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        auto areas = SimNimboHost::defaultAreas();
        for (auto const& a : areas) {
            kit.listDevice(a);
        }
        // The device is listed, so instance() tries to read its registers and throws before any
        // instance is kept.
        kit.pci.write();  // no "/dev/mem" yet
        std::string what = HalTest::errorText<Hal::DevErr>([] { Hal::NimboCfgShmIntf::instance(); });
        HAL_NS_CHECK_EQ(std::string("MMIO Read Failure"), what);
        // Once the kit starts, the same instance() call succeeds. The failed construction left
        // nothing behind that would block this second attempt.
        HAL_NS_CHECK(kit.start(areas, false));
        HAL_NS_CHECK(Hal::NimboCfgShmIntf::instance().initialised());
        return std::string();
    });
}

TEST(NimboShmIntf, CopiesAreWholeWhileTheHostRewrites) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::NimboCfgShmIntf& shm = Hal::NimboCfgShmIntf::instance();
        // The patterns differ in length as well as content. A copy that is sized from one pattern
        // but filled from the other can match neither.
        std::string const as(4000, 'A'), bs(100, 'B');
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 1, as));
        // From here on the host keeps rewriting segment 1, alternating between the two patterns.
        HAL_NS_CHECK_EQ(0, kit.host->churn(SimNimboHost::kCfgDevid, 1, {as, bs}));
        // Until the guest has seen the host's patterns change many times;
        // a copy the host overlapped throughout its retries is refused.
        int changes = 0;
        std::string buf(8000, '\0'), last = as;
        // The loop stops after 20 changes of pattern or 5000000 attempts. A run that ends on the
        // attempt bound fails the check for exactly 20 changes.
        for (int i = 0; i < 5000000 && changes < 20; ++i) {
            try {
                // The 8000-byte buffer holds either pattern whole, so every copy that does not
                // throw must return a complete pattern.
                uint32_t n = shm.copyDataSeg(kCfg, &buf[0], static_cast<uint32_t>(buf.size()));
                std::string got = buf.substr(0, n);
                HAL_NS_CHECK(got == as || got == bs);
                changes += got != last;
                last = got;
            } catch (Hal::NimboShmCopyDataSegErr const&) {
            }
        }
        // stopChurn returns how many writes the host made. The checks need at least one write.
        long writes = kit.host->stopChurn();
        HAL_NS_CHECK(writes > 0);
        HAL_NS_CHECK_EQ(20, changes);
        return std::string();
    });
}

TEST(NimboShmIntf, UnalignedAreaIsMappedToItsLastByte) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        auto areas = SimNimboHost::defaultAreas();
        // The area now starts 16 bytes past a page boundary.
        areas[0].base = 0xfe000010;
        HAL_NS_CHECK(kit.start(areas));
        // Segment 5 ends at the area's last byte, 16 bytes into the page
        // after the area's size in pages.
        std::string tail(0x8000 - 24, 'v');
        // The last byte is marked, so a copy that stops short of the area's end fails the equality
        // check.
        tail.back() = 'Z';
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 5, tail));
        HalTest::LogLines log;
        Hal::NimboCfgShmIntf& shm = Hal::NimboCfgShmIntf::instance();
        HAL_NS_CHECK(log.has(LOG_LVL_INFO, "Found Norv PCI SHM device at 0:2.0 base0 :0xfe000010 size:65536\n"));
        HAL_NS_CHECK_EQ(tail.size(), static_cast<size_t>(shm.querySeg(kVlan, nullptr)));
        // A cap of 0x8000 is larger than the tail, so the copy returns exactly the tail.
        HAL_NS_CHECK(copied(shm, kVlan, 0x8000) == tail);
        return std::string();
    });
}

TEST(NimboShmIntf, HostileTableFailsWithoutAReadOutsideTheArea) {
    HAL_RUN_ISOLATED([]() -> std::string {
        HalTest::NimboGuestKit kit;
        HAL_NS_CHECK(kit.start());
        Hal::NimboCfgShmIntf& shm = Hal::NimboCfgShmIntf::instance();
        HalTest::LogLines log;
        Hal::Time::ScopedFakeSource clock;  // the retries take no real time

        // A host that leaves a write half done: the copy gives up rather
        // than hand out half of it; the next whole write mends it.
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 1, "slot=3\n"));
        // The host leaves the segment mid-write. The copy retries, gives up, and logs -EAGAIN
        // instead of returning part of the data.
        HAL_NS_CHECK_EQ(0, kit.host->tornWrite(SimNimboHost::kCfgDevid, 1, "slot=4\nslot=5\n"));
        char buf[16];
        HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Copy data segment error "),
                        HalTest::errorText<Hal::SvcErr>([&] { shm.copyDataSeg(kCfg, buf, 16); }));
        HAL_NS_CHECK(log.has(LOG_LVL_WARNING, "NimboShmIntf::copyDataSeg: err code " + std::to_string(-EAGAIN)));
        // A complete write by the host makes the segment readable again.
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 1, "slot=4\n"));
        HAL_NS_CHECK_EQ(std::string("slot=4\n"), copied(shm, kCfg, 16));

        // Segment 1's entry reaching past the area's end by a byte; a
        // duplicate of segment 5 after the real one.
        HAL_NS_CHECK_EQ(0, kit.host->putEntry(SimNimboHost::kCfgDevid, 0, {1, 1, 0xB701, 0x10000 - 0x100 - 23, 0x100}));
        // Entry 2 is a second entry for segment 5, raising the count to 3 so that the table walk
        // reaches it.
        HAL_NS_CHECK_EQ(0, kit.host->putEntry(SimNimboHost::kCfgDevid, 2, {1, 5, 0xB701, 8, 0x100}));
        HAL_NS_CHECK_EQ(0, kit.host->setCount(SimNimboHost::kCfgDevid, 3));
        HAL_NS_CHECK_EQ(0, kit.host->write(SimNimboHost::kCfgDevid, 5, "vlan"));
        log.clear();
        HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Query segment error "),
                        HalTest::errorText<Hal::SvcErr>([&] { shm.querySeg(kCfg, nullptr); }));
        // The oversized entry is refused with -EFAULT instead of being read.
        HAL_NS_CHECK(log.has(LOG_LVL_WARNING, "NimboShmIntf::querySeg: err code " + std::to_string(-EFAULT)));
        // Segment 5 reads from its real entry. That entry comes first in table order, so the
        // duplicate at entry 2 is never used.
        HAL_NS_CHECK_EQ(std::string("vlan"), copied(shm, kVlan, 16));
        // Entry 2 is cleared and the count set back to 2. Segment 1's oversized entry stays, and
        // segment 1 is not read again.
        HAL_NS_CHECK_EQ(0, kit.host->putEntry(SimNimboHost::kCfgDevid, 2, {0, 0, 0, 0, 0}));
        HAL_NS_CHECK_EQ(0, kit.host->setCount(SimNimboHost::kCfgDevid, 2));

        // A segment moved to another version, or dropped, is gone.
        HAL_NS_CHECK_EQ(0, kit.host->setVersion(SimNimboHost::kCfgDevid, 5, 0xB702));
        HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Query segment error "),
                        HalTest::errorText<Hal::SvcErr>([&] { shm.querySeg(kVlan, nullptr); }));
        _nimbo_shm_seg_id_t const moved = {5, 0xB702};
        // Under its new version the segment is found, holding the 4 bytes of "vlan".
        HAL_NS_CHECK_EQ(4u, shm.querySeg(moved, nullptr));
        HAL_NS_CHECK_EQ(0, kit.host->drop(SimNimboHost::kCfgDevid, 5, 0xB702));
        HAL_NS_CHECK_EQ(std::string("nimboShmIntf: Query segment error "),
                        HalTest::errorText<Hal::SvcErr>([&] { shm.querySeg(moved, nullptr); }));
        return std::string();
    });
}

}  // namespace shmintf
