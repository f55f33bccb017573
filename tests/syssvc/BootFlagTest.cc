// Where each system service keeps its boot flags, as port sequences.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "SysFixture.h"
#include "dev/port/CMOSDev.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/sys/ExpanderSysSvc.h"
#include "svc/sys/PendraxSysSvc.h"
#include "svc/sys/PwSysSvc.h"

namespace {

using SysTest::Ops;
typedef std::function<std::unique_ptr<Hal::SysSvc>()> Maker;

template <class T>
Maker make() {
    return [] { return std::unique_ptr<Hal::SysSvc>(new T); };
}

class BootFlags : public SysTest::SysFixture {};

// setNetBoot(on), then isNetBootSet() reading it back through the BIOS.
TEST_F(BootFlags, NetworkBootFlagRoundTrip) {
    struct Case {
        char const* svc;
        Maker make;
        bool on;
        Ops set;
        Ops read;
    } const cases[] = {
        {"Saskel", make<Hal::SaskelSysSvc>(), true, {"70<51", "71<01"}, {"70<51", "71>01"}},
        {"Ulvareth", make<Hal::UlvarethSysSvc>(), true, {"70<51", "71<01"}, {"70<51", "71>01"}},
        {"Ulvareth", make<Hal::UlvarethSysSvc>(), false, {"70<51", "71<00"}, {"70<51", "71>00"}},
        {"Zembal", make<Hal::ZembalSysSvc>(), true, {"72<89", "73<ff"}, {"72<89", "73>ff"}},
        {"M637", make<Hal::M637SysSvc>(), false, {"74<89", "75<00"}, {"74<89", "75>00"}},
        {"Caldrix", make<Hal::CaldrixSysSvc>(), true, {"74<89", "75<ff"}, {"74<89", "75>ff"}},
        // The SMI BIOSes store the flag themselves and copy it to the mailbox.
        {"K88", make<Hal::K88SysSvc>(), true, {"b2<74"}, {"b2<7b", "72<60", "73>01"}},
        {"K88", make<Hal::K88SysSvc>(), false, {"b2<73"}, {"b2<7b", "72<60", "73>00"}},
        {"Jx1424", make<Hal::Jx1424SysSvc>(), true, {"b2<74"}, {"b2<7b", "72<60", "73>01"}},
        {"Gv157", make<Hal::Gv157SysSvc>(), true, {"b2<7c"}, {"b2<7b", "72<60", "73>01"}},
        {"Gv157", make<Hal::Gv157SysSvc>(), false, {"b2<73"}, {"b2<7b", "72<60", "73>00"}},
        // Bit 5 of byte 0x37, whose other bits stay; the index is not written
        // again for the write.
        {"Pendrax", make<Hal::PendraxSysSvc>(), true, {"72<37", "73>91", "73<b1"}, {"72<37", "73>b1"}},
        {"Pendrax", make<Hal::PendraxSysSvc>(), false, {"72<37", "73>b1", "73<91"}, {"72<37", "73>91"}},
    };
    bank(1).setReg(0x37, 0x91);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.svc) + (c.on ? " on" : " off"));
        std::unique_ptr<Hal::SysSvc> svc = c.make();
        ports().clearTrace();
        svc->setNetBoot(c.on);
        EXPECT_EQ(c.set, portOps());
        ports().clearTrace();
        EXPECT_EQ(c.on, svc->isNetBootSet());
        EXPECT_EQ(c.read, portOps());
    }
    EXPECT_TRUE(commands().empty());
}

// The flag is the BIOS's: without its handler the mailbox keeps what it held,
// and that is what the service reports.
TEST_F(BootFlags, SmiFlagIsWhatTheBiosPutsInTheMailbox) {
    Hal::K88SysSvc svc;
    hw.sim().board().smi->setSilent(true);
    bank(1).setReg(0x60, 0x02);
    svc.setNetBoot(false);
    EXPECT_EQ(0x73, hw.sim().board().smi->value(0xB2));
    EXPECT_TRUE(svc.isNetBootSet());
    hw.sim().board().smi->setSilent(false);
    EXPECT_FALSE(svc.isNetBootSet());
    EXPECT_EQ((std::vector<unsigned char>{0x7B}), hw.sim().board().smi->handled());
}

TEST_F(BootFlags, AnyNonZeroByteReadsAsOn) {
    struct Case {
        char const* svc;
        Maker make;
        unsigned bank;
        uint8_t index;
    } const cases[] = {
        {"Saskel", make<Hal::SaskelSysSvc>(), 0, 0x51},
        {"Zembal", make<Hal::ZembalSysSvc>(), 1, 0x89},
        {"M637", make<Hal::M637SysSvc>(), 2, 0x89},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.svc);
        std::unique_ptr<Hal::SysSvc> svc = c.make();
        for (uint8_t v : {0x01, 0x02, 0x80}) {
            bank(c.bank).setReg(c.index, v);
            EXPECT_TRUE(svc->isNetBootSet()) << int(v);
        }
        bank(c.bank).setReg(c.index, 0);
        EXPECT_FALSE(svc->isNetBootSet());
    }
}

// Every CMOS index and data pair, the Portwell port pair, and every SMI
// command with its mailbox read, is made with the CMOS class lock held.
TEST_F(BootFlags, EveryCmosAndSmiAccessHoldsTheCmosLock) {
    Maker const makers[] = {
        make<Hal::SaskelSysSvc>(),   make<Hal::ZembalSysSvc>(), make<Hal::K88SysSvc>(),
        make<Hal::Gv157SysSvc>(),    make<Hal::M637SysSvc>(),   make<Hal::PendraxSysSvc>(),
        make<Hal::UlvarethSysSvc>(), make<Hal::Jx1424SysSvc>(), make<Hal::PwSysSvc>()};
    cmds.rec().setResult(0, "enable");
    int accesses = 0;
    int unlocked = 0;
    ports().observe([&](Hal::Hw::PortAccess const&) {
        ++accesses;
        if (!heldElsewhere(Hal::CMOSDev::lock_)) {
            ++unlocked;
        }
    });
    for (Maker const& m : makers) {
        std::unique_ptr<Hal::SysSvc> svc = m();
        svc->setNetBoot(true);
        svc->isNetBootSet();
        svc->setQuietBoot(true);
        svc->isQuietBootSet();
    }
    ports().observe(nullptr);
    EXPECT_GT(accesses, 20);
    EXPECT_EQ(0, unlocked);
}

TEST_F(BootFlags, QuietBootIsTheBootLoadersWithoutCmos) {
    Maker const makers[] = {make<Hal::SaskelSysSvc>(), make<Hal::K88SysSvc>(),  make<Hal::ZembalSysSvc>(),
                            make<Hal::Gv157SysSvc>(),  make<Hal::M637SysSvc>(), make<Hal::PwSysSvc>()};
    for (Maker const& m : makers) {
        std::unique_ptr<Hal::SysSvc> svc = m();
        cmds.rec().clear();
        ports().clearTrace();
        cmds.rec().setResult(0, "quiet: disable");
        svc->setQuietBoot(true);
        EXPECT_FALSE(svc->isQuietBootSet());
        EXPECT_EQ((Ops{"/usr/bin/quarl enable", "/usr/bin/quarl"}), commands());
        EXPECT_TRUE(portOps().empty());
        // The tool's failure reaches the caller.
        cmds.rec().setResult(0, "nothing");
        EXPECT_THROW(svc->isQuietBootSet(), Hal::GrubDevIoErr);
    }
}

TEST_F(BootFlags, PendraxKeepsQuietBootInCmosAndAsksTheBootLoaderOnlyWhenSet) {
    Hal::PendraxSysSvc svc;
    bank(1).setReg(0x37, 0x30);
    ports().clearTrace();
    svc.setQuietBoot(false);
    EXPECT_EQ((Ops{"72<37", "73>30", "73<20"}), portOps());
    EXPECT_EQ((Ops{"/usr/bin/quarl disable"}), commands());
    EXPECT_EQ((std::vector<std::string>{"7 setQuietBoot(): register value: 0x30",
                                        "7 setQuietBoot(): new value: 0x20"}),
              log.levelled());
    EXPECT_TRUE(svc.isNetBootSet());
    svc.setNetBoot(false);
    EXPECT_EQ(0x00, bank(1).reg(0x37));

    // Bit 4 clear: off, whatever the boot loader says, and it is not asked.
    cmds.rec().clear();
    cmds.rec().setResult(0, "enable");
    EXPECT_FALSE(svc.isQuietBootSet());
    EXPECT_TRUE(commands().empty());

    svc.setQuietBoot(true);
    EXPECT_EQ(0x10, bank(1).reg(0x37));
    EXPECT_TRUE(svc.isQuietBootSet());
    cmds.rec().setResult(0, "disable");
    EXPECT_FALSE(svc.isQuietBootSet());

    // A failing boot loader leaves the CMOS bit written, and the lock free.
    cmds.rec().setResult(1);
    EXPECT_THROW(svc.setQuietBoot(false), Hal::GrubDevIoErr);
    EXPECT_EQ(0x00, bank(1).reg(0x37));
    EXPECT_FALSE(heldElsewhere(Hal::CMOSDev::lock_));
}

TEST_F(BootFlags, PortwellFlagNeedsIoPrivilege) {
    auto& board = *hw.sim().board().boardRegs;
    Hal::PwSysSvc svc;
    struct {
        uint8_t mode, enable;
        bool on;
    } const reads[] = {{8, 0, true}, {8, 1, false}, {6, 0, false}, {6, 1, false}};
    for (auto const& r : reads) {
        board.set(0x5E1, r.mode);
        board.set(0x5E4, r.enable);
        EXPECT_EQ(r.on, svc.isNetBootSet()) << int(r.mode) << "/" << int(r.enable);
    }
    ports().clearTrace();
    svc.setNetBoot(true);
    EXPECT_EQ((Ops{"5e4<00", "5e1<08"}), portOps());
    ports().clearTrace();
    svc.setNetBoot(false);
    EXPECT_EQ((Ops{"5e4<01", "5e1<06"}), portOps());

    // Without privilege level 3: a log line and no port.
    hw.sim().ports().iopl(0);
    ports().refuseIopl(EPERM);
    ports().clearTrace();
    board.set(0x5E1, 8);
    board.set(0x5E4, 0);
    EXPECT_FALSE(svc.isNetBootSet());
    svc.setNetBoot(true);
    svc.setNetBoot(false);
    EXPECT_TRUE(ports().trace().empty());
    EXPECT_EQ((std::vector<std::string>{"Portwell get netboot - no permission to read I/O space"}),
              log.with(Hal::LOG_LVL_ERR, "Portwell get"));
    EXPECT_EQ(2u,
              log.with(Hal::LOG_LVL_ERR, "Portwell netboot clear - no permission to write I/O space").size());
}

// A simulated board that can hold a thread between two port accesses: the
// first byte access after hold() is made, and then its thread waits, outside
// the port space's lock, until release(). Other threads reach the ports
// meanwhile.
class HeldPortBackend : public Hal::Hw::SimBackend {
public:
    void hold() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_armed = true;
        m_released = false;
    }
    // Whether a thread came to be held, within a few seconds of real time.
    bool waitHeld() {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, std::chrono::seconds(5), [this] { return m_held; });
    }
    void release() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

    int inByte(unsigned int port, unsigned char& value) override {
        int rc = SimBackend::inByte(port, value);
        accessed();
        return rc;
    }
    int outByte(unsigned char value, unsigned int port) override {
        int rc = SimBackend::outByte(value, port);
        accessed();
        return rc;
    }

private:
    void accessed() {
        std::unique_lock<std::mutex> lk(m_mutex);
        if (!m_armed) {
            return;
        }
        m_armed = false;
        m_held = true;
        m_cv.notify_all();
        // Bounded, so that a test gone wrong fails rather than hangs.
        m_cv.wait_for(lk, std::chrono::seconds(5), [this] { return m_released; });
        m_held = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_held = false;
    bool m_released = false;
};

// Two requests at once: the first is held after the first of its two port
// accesses while the second runs as far as it can, to its end when nothing
// keeps it out. The second never comes between the first's two accesses.
TEST_F(BootFlags, PortwellRequestsAtOnceDoNotMixTheirPorts) {
    HeldPortBackend board;
    Hal::Hw::setBackend(&board);
    struct Restore {
        Hal::Hw::SimBackend& sim;
        ~Restore() { Hal::Hw::setBackend(&sim); }
    } restore{hw.sim()};
    Hal::PwSysSvc svc;
    struct {
        char const* what;
        std::function<bool()> first;
        bool answer;  // of the first: what isNetBootSet() saw, true for a set
        Ops ops;
    } const cases[] = {
        {"two sets",
         [&] {
             svc.setNetBoot(true);
             return true;
         },
         true,
         {"5e4<00", "5e1<08", "5e4<01", "5e1<06"}},
        {"a read and a set",
         [&] { return svc.isNetBootSet(); },
         true,
         {"5e1>08", "5e4>00", "5e4<01", "5e1<06"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        board.board().boardRegs->set(0x5E1, 8);
        board.board().boardRegs->set(0x5E4, 0);
        board.ports().clearTrace();
        board.hold();
        std::future<bool> first = std::async(std::launch::async, c.first);
        ASSERT_TRUE(board.waitHeld());
        bool guarded = heldElsewhere(Hal::CMOSDev::lock_);
        EXPECT_TRUE(guarded);
        std::future<void> second = std::async(std::launch::async, [&] { svc.setNetBoot(false); });
        if (!guarded) {
            second.wait();
        }
        board.release();
        EXPECT_EQ(c.answer, first.get());
        second.get();
        EXPECT_EQ(c.ops, HalTest::portOps(board.ports()));
        EXPECT_EQ(6, board.board().boardRegs->value(0x5E1));
        EXPECT_EQ(1, board.board().boardRegs->value(0x5E4));
    }
}

TEST_F(BootFlags, RefusedPortAccessLeavesNoService) {
    ports().refuseIoperm(EPERM);
    Maker const makers[] = {make<Hal::SaskelSysSvc>(), make<Hal::K88SysSvc>(), make<Hal::PwSysSvc>(),
                            make<Hal::PendraxSysSvc>()};
    for (Maker const& m : makers) {
        EXPECT_THROW(m(), Hal::CMOSIoErr);
    }
}

// Every platform's flag, walked once: pairs of ports, a flag bit, values
// that read as what they stand for, and SMI commands apart.
TEST(NetBootFlagTable, EveryFlagIsUsable) {
    std::size_t n = 0;
    Hal::NetBootFlagRow const* rows = Hal::netBootFlags(n);
    ASSERT_GT(n, 0u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        Hal::NetBootFlag const& f = *rows[i].flag;
        SCOPED_TRACE(rows[i].service);
        EXPECT_TRUE(names.insert(rows[i].service).second);
        EXPECT_TRUE(f.indexPort == 0x70 || f.indexPort == 0x72 || f.indexPort == 0x74);
        EXPECT_EQ(f.indexPort + 1, f.dataPort);
        EXPECT_NE(0, f.bits);
        EXPECT_NE(0, f.on & f.bits);
        EXPECT_EQ(0, f.off & f.bits);
        EXPECT_EQ(f.smiOn != 0, f.smiOff != 0);
        EXPECT_EQ(f.smiOn != 0, f.smiFetch != 0);
        if (f.smiOn != 0) {
            EXPECT_EQ(3u, (std::set<int>{f.smiOn, f.smiOff, f.smiFetch}.size()));
            EXPECT_EQ(0xFF, f.bits);
        }
    }
}

}  // namespace
