// The host consoles whose rate the firmware also keeps in a CMOS byte, a
// board port or behind the BIOS's SMI handler.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleFixture.h"
#include "PortTrace.h"
#include "core/SvcErr.h"
#include "svc/con/Gv157ConSvc.h"
#include "svc/con/Jx1424ConSvc.h"
#include "svc/con/K88ConSvc.h"
#include "svc/con/MibrelConSvc.h"
#include "svc/con/PwConSvc.h"
#include "svc/con/Zembal2ConSvc.h"

namespace {

// The BIOS's setting behind its SMI handler.
unsigned int const kSmiRateSetting = 7;

// The pty starts at 9600. The simulated BIOS answers 0x7A by fetching setting kSmiRateSetting, and
// each code 0x75 to 0x78 by storing itself there, so K88, Jx1424 and Gv157 see a stored rate that
// follows their sets.
class StoredRateConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(w.link(root)) << "no pty";
        w.setSpeed(B9600);
        // The BIOS: 0x7A fetches the stored code, each code stores itself.
        auto& smi = *w.hw.board().smi;
        smi.onFetch(0x7A, kSmiRateSetting);
        for (unsigned char code = 0x75; code <= 0x78; ++code) {
            smi.onStore(code, kSmiRateSetting, code);
        }
    }
    // Port accesses as text: the port, '<' for a write or '>' for a read, then the value in hex.
    std::vector<std::string> ops() { return HalTest::portOps(w.hw.ports()); }

    HalTest::FixtureRoot root;
    ConTest::ConsoleWorld w;
};

// Where each console's firmware keeps the code.
struct Storage {
    // Reads and writes a kind's stored code directly, without going through the console.
    std::function<unsigned()> get;
    std::function<void(unsigned)> set;
};

struct Kind {
    char const* cls;
    std::function<Hal::ConSvc*()> make;
    unsigned codes[4];  // 9600, 19200, 57600, 115200
    unsigned foreign;   // a stored value of no rate
};

// Codes per kind in the order 9600, 19200, 57600, 115200. The foreign value is a nearby number
// that stands for no rate.
Kind const kKinds[] = {
    {"MibrelConSvc", [] { return new Hal::MibrelConSvc; }, {3, 4, 6, 7}, 5},
    {"K88ConSvc", [] { return new Hal::K88ConSvc; }, {0x75, 0x76, 0x77, 0x78}, 0x74},
    {"Jx1424ConSvc", [] { return new Hal::Jx1424ConSvc; }, {0x75, 0x76, 0x77, 0x78}, 0x74},
    {"Gv157ConSvc", [] { return new Hal::Gv157ConSvc; }, {0x75, 0x76, 0x77, 0x78}, 0x79},
    {"Zembal2ConSvc", [] { return new Hal::Zembal2ConSvc; }, {0x7, 0x8, 0xB, 0xC}, 0x9},
    {"PwConSvc", [] { return new Hal::PwConSvc; }, {0x00, 0x01, 0x03, 0x04}, 0x02},
};

TEST_F(StoredRateConsole, EachRateGoesToTheLineAndTheFirmwareAndComesBack) {
    auto& smi = *w.hw.board().smi;
    auto& ext = w.bank(1);
    std::map<std::string, Storage> const storages = {
        {"MibrelConSvc",
         {[&] { return unsigned(w.bank(0).reg(0x50)); }, [&](unsigned v) { w.bank(0).setReg(0x50, v); }}},
        {"K88ConSvc",
         {[&] { return unsigned(smi.setting(kSmiRateSetting)); },
          [&](unsigned v) { smi.setSetting(kSmiRateSetting, v); }}},
        {"Zembal2ConSvc",
         {[&] { return unsigned(ext.reg(0x8C) & 0x0F); },
          [&](unsigned v) { ext.setReg(0x8C, (ext.reg(0x8C) & 0xF0) | v); }}},
        {"PwConSvc",
         {[&] { return unsigned(w.hw.board().boardRegs->value(0x5E3)); },
          [&](unsigned v) { w.hw.board().boardRegs->set(0x5E3, v); }}},
    };
    Hal::BAUD const rates[] = {Hal::BAUD_9600, Hal::BAUD_19200, Hal::BAUD_57600, Hal::BAUD_115200};
    speed_t const speeds[] = {B9600, B19200, B57600, B115200};
    for (Kind const& k : kKinds) {
        SCOPED_TRACE(k.cls);
        auto it = storages.find(k.cls);
        // Jx1424 and Gv157 have no entry of their own and read K88's SMI setting.
        Storage const& at = it != storages.end() ? it->second : storages.at("K88ConSvc");
        std::unique_ptr<Hal::ConSvc> con(k.make());
        // Going down from 115200 makes the first set a change from the pty's 9600. It also leaves
        // the line at 9600 and the code at codes[0], which the checks after the refused rates rely
        // on.
        for (int i = 3; i >= 0; --i) {
            con->setBaud(rates[i]);
            EXPECT_EQ(k.codes[i], at.get());
            EXPECT_EQ(speeds[i], w.speed());
            EXPECT_EQ(rates[i], con->getBaud());
        }

        // No code, no change: the line, the firmware and the shell stay.
        w.hw.ports().clearTrace();
        w.cmds.rec().clear();
        // 38400, BAUD_NONE and the out-of-range 6 are all refused by setBaud itself, before any
        // port access or command.
        for (Hal::BAUD refused : {Hal::BAUD_38400, Hal::BAUD_NONE, static_cast<Hal::BAUD>(6)}) {
            EXPECT_EQ(std::string("virtual void Hal::") + k.cls + "::setBaud(Hal::BAUD)",
                      ConTest::thrownText<Hal::BadParmSvcErr>([&] { con->setBaud(refused); }));
        }
        EXPECT_TRUE(w.hw.ports().trace().empty());
        EXPECT_TRUE(w.commands().empty());
        EXPECT_EQ(B9600, w.speed());
        EXPECT_EQ(k.codes[0], at.get());

        // A stored value of no rate makes getBaud throw.
        at.set(k.foreign);
        EXPECT_EQ(std::string("virtual Hal::BAUD Hal::") + k.cls + "::getBaud()",
                  ConTest::thrownText<Hal::BadParmSvcErr>([&] { con->getBaud(); }));
    }
}

TEST_F(StoredRateConsole, Zembal2KeepsTheUpperHalfOfItsByte) {
    Hal::Zembal2ConSvc con;
    w.bank(1).setReg(0x8C, 0xA7);
    w.hw.ports().clearTrace();
    con.setBaud(Hal::BAUD_57600);
    // Index 0x8C goes to port 0x72 and 0xA7 is read from 0x73, then the index again and 0xAB is
    // written. 0xAB is 0xA0 kept from the old byte, ORed with 0xB, the 57600 code.
    EXPECT_EQ((std::vector<std::string>{"72<8c", "73>a7", "72<8c", "73<ab"}), ops());
    EXPECT_EQ(0xAB, w.bank(1).reg(0x8C));
    // The line is not consulted when reading back.
    w.setSpeed(B19200);
    EXPECT_EQ(Hal::BAUD_57600, con.getBaud());
}

TEST_F(StoredRateConsole, Gv157StoresThroughTheBiosOnlyAChange) {
    Hal::Gv157ConSvc con;
    w.bank(1).setReg(0x60, 0x78);
    w.hw.board().smi->onFetch(0x7A, 99);  // a BIOS that leaves the mailbox alone
    w.hw.ports().clearTrace();
    // Register 0x60 holds 0x78, and the fetch reads setting 99, which leaves it there. 9600
    // differs, so 0x75 is stored after the fetch. Setting kSmiRateSetting then holds 0x75, so the
    // second set, fetching from it, is only a fetch.
    con.setBaud(Hal::BAUD_9600);
    EXPECT_EQ((std::vector<unsigned int>{0x7A, 0x75}), w.outs(0xB2));
    w.hw.board().smi->onFetch(0x7A, kSmiRateSetting);
    w.hw.ports().clearTrace();
    con.setBaud(Hal::BAUD_9600);
    EXPECT_EQ((std::vector<unsigned int>{0x7A}), w.outs(0xB2));
}

TEST_F(StoredRateConsole, PwWritesItsPortOnlyForAChangeAndOnlyWithThePrivilege) {
    Hal::PwConSvc con;
    auto& regs = *w.hw.board().boardRegs;
    regs.set(0x5E3, 0x04);
    w.hw.ports().clearTrace();
    // 0x5E3 already holds 0x04, the 115200 code, so the port is only read. The call leaves the I/O
    // privilege level at 3.
    con.setBaud(Hal::BAUD_115200);
    EXPECT_EQ((std::vector<std::string>{"5e3>04"}), ops());
    EXPECT_EQ(3, w.hw.ports().privilegeLevel());

    // Refused, nothing moves: not the line, not the port.
    w.hw.ports().iopl(0);
    w.hw.ports().refuseIopl(EPERM);
    w.hw.ports().clearTrace();
    w.cmds.rec().clear();
    // With the privilege dropped and iopl refused, both calls throw CMOSIoErr before any port
    // access or command, and the line keeps 115200.
    EXPECT_THROW(con.setBaud(Hal::BAUD_9600), Hal::CMOSIoErr);
    EXPECT_THROW(con.getBaud(), Hal::CMOSIoErr);
    EXPECT_TRUE(w.hw.ports().trace().empty());
    EXPECT_TRUE(w.commands().empty());
    EXPECT_EQ(B115200, w.speed());
    EXPECT_EQ(0x04, regs.value(0x5E3));
}

// Another user of the CMOS ports cannot come between an index write and its
// data access.
TEST_F(StoredRateConsole, CmosAccessesHoldTheClassLock) {
    struct Case {
        char const* cls;
        std::function<Hal::ConSvc*()> make;
        bool set;
    } const cases[] = {
        {"Zembal2", [] { return new Hal::Zembal2ConSvc; }, true},
        {"Zembal2", [] { return new Hal::Zembal2ConSvc; }, false},
        {"Gv157", [] { return new Hal::Gv157ConSvc; }, true},
        {"Gv157", [] { return new Hal::Gv157ConSvc; }, false},
        {"Pw", [] { return new Hal::PwConSvc; }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + (c.set ? " set" : " get"));
        std::unique_ptr<Hal::ConSvc> con(c.make());
        // Each seed is a valid stored code for its kind, so reads succeed, and 19200 differs from
        // each, so a set stores.
        w.bank(1).setReg(0x8C, 0x0B);
        w.bank(1).setReg(0x60, 0x77);
        w.hw.board().boardRegs->set(0x5E3, 0x03);
        int accesses = 0;
        int unlocked = 0;
        // Every port access is counted, and counted again as unlocked when heldElsewhere does not
        // report CMOSDev::lock_ as held.
        w.hw.ports().observe([&](Hal::Hw::PortAccess const&) {
            ++accesses;
            if (!HalTest::heldElsewhere(Hal::CMOSDev::lock_)) {
                ++unlocked;
            }
        });
        if (c.set) {
            con->setBaud(Hal::BAUD_19200);
        } else {
            con->getBaud();
        }
        // The observer is removed before the next case, since it refers to this case's counters.
        w.hw.ports().observe(nullptr);
        EXPECT_GT(accesses, 0);
        EXPECT_EQ(0, unlocked);
    }
}

}  // namespace
