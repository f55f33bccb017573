#ifndef HAL_TESTS_KELVORKIT_H
#define HAL_TESTS_KELVORKIT_H

// What a test of kelvor stands on: a fixture root (HAL_ROOT) with "/var/run"
// and the daemons' marker files in "/usr/bin" on request; the simulated CAN
// daemon with this blade's chassis PICs, the simulated LOP daemon and the
// simulated chassis manager, each started on first use on its rooted path;
// a recording firmware-manager table; and the two ways to run the program
// (ProgramRun.h): the built binary (`kelvor`), or the entry in a forked child
// with that table (`entry`), on a fast clock where a peer stays silent.
// Program output has the fixture root's path replaced by "$ROOT".
//
// The test target defines KELVOR_BIN, the path of the built program, and
// links kelvor_core, hal_sim and hal_testing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "ProgramRun.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimChassisManager.h"
#include "SimLopDaemon.h"
#include "TestFiles.h"
#include "tools/common/FwmCalls.h"
#include "tools/kelvor/KelvorEntry.h"

#ifndef KELVOR_BIN
#error "the test target defines KELVOR_BIN, the path of the built kelvor"
#endif

namespace HalTest {

// A firmware-manager table that records every call, one line each, in the
// form "get_pic_info 4 3" (entry point, then its arguments; the log
// function is left out), and answers from a script. Set the script before
// the run: the child takes a copy of it.
class FwmScript {
public:
    typedef std::pair<uint16_t, uint16_t> Versions;  // firmware, boot loader

    // PIC versions by (locale, slot); a PIC not named stays silent (0, 0).
    std::map<std::pair<int, int>, Versions> pics;
    // LOP and chassis-controller versions by number.
    std::map<int, Versions> rps;
    // What the checks give: 1 done, 0 failed or skipped. By entry point
    // ("check_pic_ver 7", "check_rp_ver 17"); otherwise `checkResult`.
    std::map<std::string, int> checkResults;
    int checkResult = 1;
    // Lines every call hands to the log function it was given, with levels.
    std::vector<std::pair<int, std::string>> logLines;

    std::vector<std::string> calls() const { return m_record.lines(); }
    void clear() const { m_record.clear(); }

    HalTools::FwmCalls table() const {
        const FwmScript* self = this;
        HalTools::FwmCalls c;
        c.get_pic_info = [self](PIC_LOCALE_T locale, int32_t slot, FWM_LOG_FUNC_T log, uint16_t* fw,
                                uint16_t* boot) {
            self->called("get_pic_info " + std::to_string(locale) + " " + std::to_string(slot), log);
            auto it = self->pics.find({locale, slot});
            *fw = it == self->pics.end() ? 0 : it->second.first;
            *boot = it == self->pics.end() ? 0 : it->second.second;
        };
        c.get_rp_info = [self](RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* fw, uint16_t* boot) {
            self->called("get_rp_info " + std::to_string(rp), log);
            auto it = self->rps.find(rp);
            *fw = it == self->rps.end() ? 0 : it->second.first;
            *boot = it == self->rps.end() ? 0 : it->second.second;
            return it == self->rps.end() ? 0 : 1;
        };
        c.check_pic_ver = [self](PIC_LOCALE_T locale, int32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot) {
            *reboot = 0;
            std::string key = "check_pic_ver " + std::to_string(locale);
            self->called(key + " " + std::to_string(slot), log);
            return self->resultOf(key);
        };
        c.check_rp_ver = [self](RP_LOCALE_T rp, FWM_LOG_FUNC_T log) {
            std::string key = "check_rp_ver " + std::to_string(rp);
            self->called(key, log);
            return self->resultOf(key);
        };
        c.check_cpld_ver = [self](const char* prefix, uint16_t lowest, FWM_LOG_FUNC_T log, const char* gpio) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", lowest);
            self->called(std::string("check_cpld_ver ") + prefix + " " + hex + " " + gpio, log);
            return self->resultOf("check_cpld_ver");
        };
        return c;
    }

private:
    void called(const std::string& line, FWM_LOG_FUNC_T log) const {
        m_record.add(line);
        for (const auto& l : logLines) {
            if (log != nullptr) {
                log(l.first, l.second.c_str());
            }
        }
    }
    int resultOf(const std::string& key) const {
        auto it = checkResults.find(key);
        return it == checkResults.end() ? checkResult : it->second;
    }

    ChildRecord m_record;
};

class KelvorTest : public ::testing::Test {
public:
    // The LOP's slot object, asked of the local LOP (node 0xFF).
    static constexpr uint16_t kSlotObject = 0x66;
    static constexpr uint8_t kLocalLop = 0xFF;

protected:
    KelvorTest() {
        std::filesystem::create_directories(root.file("/var/run"));
        std::filesystem::create_directories(root.file("/usr/bin"));
    }

    // The daemons' programs, whose presence picks the flavour.
    void installMorid() { root.write("/usr/bin/morid", ""); }
    void installTrelld() { root.write("/usr/bin/trelld", ""); }

    // The CAN flavour: this blade in `slot` of a chassis whose PICs answer
    // on the CAN daemon (8 slots until chassis().setSlots(4)).
    void canBlade(int slot = 4) {
        installMorid();
        chassis();
        can().setIds(1, {static_cast<uint8_t>((slot - 1) * 4 + 1), HalSim::SimChassisCan::kOwnPic, 15});
    }
    // The LOP flavour: this blade in `slot`, 0 for a system without slots.
    void lopBlade(int slot) {
        installTrelld();
        HalSim::SimLopAnswer answer;
        if (slot == 0) {
            answer.status = 1;
            answer.result = 1;
        } else {
            answer.payload = {static_cast<uint8_t>(slot - 1)};
        }
        lop().setAnswer(kSlotObject, kLocalLop, 0, answer);
    }

    // Started on first use.
    HalSim::SimCanDaemon& can() {
        if (!m_can) {
            m_can.reset(new HalSim::SimCanDaemon());
            EXPECT_TRUE(m_can->start());
        }
        return *m_can;
    }
    // This blade's PIC (CAN id 14, an 8-slot chassis until setSlots) and
    // the other PICs, on the CAN daemon.
    HalSim::SimChassisCan& chassis() {
        if (!m_chassis) {
            m_chassis.reset(new HalSim::SimChassisCan(can()));
        }
        return *m_chassis;
    }
    // The CAN daemon's record once it holds at least `n` datagrams (it
    // records a datagram after answering it, so possibly after the program
    // ended).
    std::vector<HalSim::SimCanDatagram> canGot(std::size_t n) {
        EXPECT_TRUE(eventually([&] { return can().received().size() >= n; }));
        return can().received();
    }
    HalSim::SimLopDaemon& lop() {
        if (!m_lop) {
            m_lop.reset(new HalSim::SimLopDaemon());
            EXPECT_TRUE(m_lop->start());
        }
        return *m_lop;
    }
    // The chassis manager, its open reply telling `platform`.
    HalSim::SimChassisManager& manager(const HalSim::SimPlatform& platform = HalSim::SimPlatform()) {
        if (!m_manager) {
            std::vector<std::string> components = {"Host_GRusk"};
            root.write("/etc/hal.names.directory",
                       HalSim::SimChassisManager::directoryText(m_sockets.path(), components));
            m_manager.reset(new HalSim::SimChassisManager(root.file("/etc/hal.names.directory"), components));
            m_manager->setReply(HalSim::SimChassisManager::kOpenOp, HalSim::openReply(platform));
            EXPECT_TRUE(m_manager->start());
        }
        return *m_manager;
    }

    // The built program with `args` after its name.
    ProgramResult kelvor(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
        std::vector<std::string> argv = {"kelvor"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(KELVOR_BIN, argv, options).replace(root.path(), "$ROOT");
    }
    // The entry with `args` after the program's name and the script's
    // firmware manager, in a forked child; `fastClock` for silent peers.
    ProgramResult entry(const std::vector<std::string>& args, bool fastClock = false) {
        std::vector<std::string> argv = {"kelvor"};
        argv.insert(argv.end(), args.begin(), args.end());
        HalTools::FwmCalls table = fwm.table();
        return runFunction(
            [argv, table]() mutable {
                std::vector<char*> p;
                for (std::string& a : argv) {
                    p.push_back(&a[0]);
                }
                p.push_back(nullptr);
                return Kelvor::run(static_cast<int>(argv.size()), p.data(), table);
            },
            fastClock);
    }
    // Any function of the program, in a forked child; its result is the
    // exit status.
    ProgramResult runFunction(const std::function<int()>& f, bool fastClock = false) {
        RunOptions options;
        options.fastClock = fastClock;
        return runInChild(f, options).replace(root.path(), "$ROOT");
    }

    void TearDown() override {
        m_manager.reset();
        m_chassis.reset();
        m_can.reset();
        m_lop.reset();
    }

    FixtureRoot root;
    FwmScript fwm;

private:
    // Socket folder of the chassis manager's components, apart from the
    // root so that its paths stay short.
    TempDir m_sockets;
    std::unique_ptr<HalSim::SimCanDaemon> m_can;
    std::unique_ptr<HalSim::SimChassisCan> m_chassis;
    std::unique_ptr<HalSim::SimLopDaemon> m_lop;
    std::unique_ptr<HalSim::SimChassisManager> m_manager;
};

}  // namespace HalTest

#endif
