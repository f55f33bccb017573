#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Inventory.h"
#include "PciFixture.h"
#include "Thrown.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/nic/SrIovHelper.h"

namespace {

// Counts the opens of one configuration file while it lives; every
// configuration read opens the file once. Opens and closes alternate in
// the queue, so the kernel never merges two opens into one event.
class SrIovConfigOpens {
public:
    explicit SrIovConfigOpens(std::string const& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_wd(m_fd < 0 ? -1 : inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE)) {}
    ~SrIovConfigOpens() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SrIovConfigOpens(SrIovConfigOpens const&) = delete;
    SrIovConfigOpens& operator=(SrIovConfigOpens const&) = delete;

    bool watching() const { return m_wd >= 0; }

    // The opens since the last call.
    int take() {
        int opens = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            ssize_t const n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                return opens;
            }
            for (ssize_t at = 0; at < n;) {
                auto const* ev = reinterpret_cast<inotify_event const*>(buf + at);
                opens += (ev->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

private:
    int m_fd;
    int m_wd;
};

Hal::PciLoc sriovLoc(uint32_t bus, uint32_t device, uint32_t function) {
    Hal::PciLoc loc;
    loc.bus = bus;
    loc.device = device;
    loc.function = function;
    return loc;
}

// A chain of `length` headers from 0x100, 4 bytes apart, whose last is the
// SR-IOV capability.
void sriovLast(HalTest::PciFunction& f, unsigned length) {
    f.extended();
    for (unsigned i = 0; i < length; ++i) {
        uint32_t const at = 0x100 + 4 * i;
        uint32_t const next = i + 1 < length ? at + 4 : 0;
        uint32_t const id = i + 1 < length ? 0x000B : 0x0010;
        f.set32(at, next << 20 | 1u << 16 | id);
    }
}

// Where the list puts the SR-IOV capability and how many headers it takes
// to find out.
TEST(SrIovHelper, CapabilityChainsByOffsetAndReads) {
    struct {
        char const* name;
        std::function<void(HalTest::PciFunction&)> list;
        uint16_t offset;
        int reads;
    } const cases[] = {
        {"third in the chain",
         [](HalTest::PciFunction& f) {
             f.extCaps({{0x100, 0x0001, 1}, {0x148, 0x0003, 1}, {0x200, 0x0010, 1}});
         },
         0x200, 3},
        {"version 2 is not SR-IOV",
         [](HalTest::PciFunction& f) {
             f.extCaps({{0x100, 0x0001, 1}, {0x150, 0x0010, 2}});
         },
         0, 2},
        {"first in the chain",
         [](HalTest::PciFunction& f) {
             f.extCaps({{0x100, 0x0010, 1}});
         },
         0x100, 1},
        {"no extended capability", [](HalTest::PciFunction& f) { f.extended(); }, 0, 1},
        {"next pointer followed unaligned",
         [](HalTest::PciFunction& f) {
             f.extCaps({{0x100, 0x0001, 1}, {0x151, 0x0010, 1}});
         },
         0x151, 2},
        {"a loop",
         [](HalTest::PciFunction& f) {
             f.extended()
                 .set32(0x100, 0x104u << 20 | 1u << 16 | 0x0001)
                 .set32(0x104, 0x100u << 20 | 1u << 16 | 0x0002);
         },
         0, 240},
        {"240th header", [](HalTest::PciFunction& f) { sriovLast(f, 240); }, 0x100 + 4 * 239, 240},
        {"241st header", [](HalTest::PciFunction& f) { sriovLast(f, 241); }, 0, 240},
    };
    HalTest::Inventory inv;
    uint8_t slot = 0;
    for (auto const& c : cases) {
        c.list(inv.fx.add(4, slot++, 0, 0x8086, 0x1521, 0x0200));
    }
    Hal::SrIovHelper const helper(inv.build());
    slot = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SrIovConfigOpens opens(inv.root.file(Hal::PciDev::fmtDevPath(4, slot, 0)));
        ASSERT_TRUE(opens.watching());
        EXPECT_EQ(c.offset, helper.offsetOfExtCap(sriovLoc(4, slot, 0), 0x0010, 1));
        EXPECT_EQ(c.reads, opens.take());
        ++slot;
    }
}

// A header that cannot be read whole, or a function without a
// configuration file, fails the probe with the inventory's error.
TEST(SrIovHelper, UnreadableHeadersFailTheProbe) {
    HalTest::Inventory inv;
    uint16_t const nexts[] = {0xFFD, 0xFFE, 0xFFF};
    uint8_t slot = 0;
    for (uint16_t next : nexts) {
        inv.fx.add(4, slot++, 0, 0x8086, 0x1521, 0x0200)
            .extended()
            .set32(0x100, uint32_t{next} << 20 | 0x10001);
    }
    inv.fx.add(4, slot, 0, 0x8086, 0x1521, 0x0200);  // 256 bytes: no extended space
    Hal::SrIovHelper helper(inv.build());
    for (uint8_t s = 0; s <= slot; ++s) {
        SCOPED_TRACE(int(s));
        EXPECT_NE(std::string::npos, HalTest::thrownText<Hal::DevErr>([&] {
                                         helper.probe(sriovLoc(4, s, 0));
                                     }).find("PCI I/O Error"));
    }
    EXPECT_NE(std::string::npos, HalTest::thrownText<Hal::DevErr>([&] {
                                     helper.probe(sriovLoc(9, 0, 0));
                                 }).find("PCI device not found"));
}

// The probe takes each value from its half of its word, and a second probe
// of a function without the capability clears them again.
TEST(SrIovHelper, ProbeReadsTheCapabilityWords) {
    HalTest::Inventory inv;
    inv.fx.add(3, 0, 0, 0x8086, 0x10FB, 0x0200)
        .extCaps({{0x100, 0x0001, 1}, {0x160, 0x0010, 1}})
        .sriov(0x160, 63, 0x180, 2, 0x10ED)
        .set16(0x160 + 0x12, 0x00AB)   // Function Dependency Link
        .set16(0x160 + 0x18, 0x5A5A);  // below the VF Device ID
    inv.fx.add(3, 0, 1, 0x8086, 0x10FB, 0x0200)
        .extCaps({{0x100, 0x0010, 2}})
        .sriov(0x100, 7, 0x80, 2, 0x10ED);
    Hal::PciDev const& pci = inv.build();

    Hal::SrIovHelper helper(pci, sriovLoc(3, 0, 0));
    EXPECT_EQ(63, helper.getNumVfs());
    EXPECT_EQ(0x180, helper.getVfOffset());
    EXPECT_EQ(2, helper.getVfStride());
    EXPECT_EQ(0x10ED, helper.getDevId());
    EXPECT_EQ(0x0000ABu << 16 | 63, helper.readConfigValue(sriovLoc(3, 0, 0), 0x170));
    // Only the low 8 bits of each location word count.
    EXPECT_EQ(helper.readConfigValue(sriovLoc(3, 0, 0), 0x174),
              helper.readConfigValue(sriovLoc(0x103, 0x100, 0x100), 0x174));

    helper.probe(sriovLoc(3, 0, 1));
    EXPECT_EQ(0, helper.getNumVfs());
    EXPECT_EQ(0, helper.getVfOffset());
    EXPECT_EQ(0, helper.getVfStride());
    EXPECT_EQ(0, helper.getDevId());
    EXPECT_NE(std::string::npos,
              HalTest::thrownText<Hal::BadParmSvcErr>([&] { helper.locateVf(0); }).find("n < num_vf_"));
}

// Where each virtual function sits: routing ID of the physical function
// plus offset plus n times stride, modulo 65536.
TEST(SrIovHelper, VirtualFunctionsByRoutingId) {
    struct VfPf {
        uint8_t bus, slot, func;
        uint16_t numVfs, offset, stride;
    };
    struct {
        char const* name;
        VfPf pf;
        uint16_t n;
        uint32_t bus, device, function;
    } const cases[] = {
        {"VF 0", {3, 0, 0, 8, 0x80, 2}, 0, 3, 16, 0},
        {"VF 1", {3, 0, 0, 8, 0x80, 2}, 1, 3, 16, 2},
        {"VF 3", {3, 0, 0, 8, 0x80, 2}, 3, 3, 16, 6},
        {"VF 4 on the next device", {3, 0, 0, 8, 0x80, 2}, 4, 3, 17, 0},
        {"0x03FE plus 2 on the next bus", {3, 31, 6, 1, 2, 1}, 0, 4, 0, 0},
        {"past 0xFFFF wraps", {0xFF, 31, 7, 4, 1, 1}, 2, 0, 0, 2},
        {"stride 0 stacks them", {6, 0, 0, 4, 0x80, 0}, 3, 6, 16, 0},
        {"a product past what an int holds", {0, 0, 0, 0xFFFF, 0, 0xFFFF}, 0xFFFE, 0, 0, 2},
    };
    HalTest::Inventory inv;
    std::set<uint32_t> added;
    for (auto const& c : cases) {
        if (!added.insert(uint32_t{c.pf.bus} << 8 | c.pf.slot << 3 | c.pf.func).second) {
            continue;  // one physical function serves several cases
        }
        inv.fx.add(c.pf.bus, c.pf.slot, c.pf.func, 0x8086, 0x1521, 0x0200)
            .extCaps({{0x100, 0x0010, 1}})
            .sriov(0x100, c.pf.numVfs, c.pf.offset, c.pf.stride, 0x1520);
    }
    Hal::PciDev const& pci = inv.build();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Hal::SrIovHelper const helper(pci, sriovLoc(c.pf.bus, c.pf.slot, c.pf.func));
        Hal::PciLoc const vf = helper.locateVf(c.n);
        EXPECT_EQ(c.bus, vf.bus);
        EXPECT_EQ(c.device, vf.device);
        EXPECT_EQ(c.function, vf.function);
        // One past the last is refused, not aborted on.
        EXPECT_NE(std::string::npos, HalTest::thrownText<Hal::BadParmSvcErr>([&] {
                                         helper.locateVf(c.pf.numVfs);
                                     }).find("n < num_vf_"));
    }
}

}  // namespace
