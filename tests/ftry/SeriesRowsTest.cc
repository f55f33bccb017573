// What the appliance and guest rows build where their rows differ: the
// management-processor consoles' CMOS fields, the sensor counts, the disk
// bays' LED order, the attribute maps, the super-I/O watchdog and the null
// services.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.h"
#include "FirmwareImage.h"
#include "FtryKit.h"
#include "LogLines.h"
#include "NetNs.h"
#include "Thrown.h"
#include "core/SvcErr.h"
#include "core/SvcFtry.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/con/ConSvc.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sys/SysSvc.h"
#include "svc/watchdog/WatchdogSvc.h"
#include "svc/zivo/ZivoSvc.h"

namespace {

typedef std::map<std::string, std::string> SeriesAttrMap;

// Runs `scenario` on `family`'s board in a child; skips when the machine
// cannot build the board.
void onSeriesBench(FtryKit::Builder family, std::function<std::string(FtryKit::Bench&)> const& scenario) {
    std::string r = FtryKit::onBench(family, FtryKit::Probe(), scenario);
    if (r.rfind("SKIP:", 0) == 0) {
        GTEST_SKIP() << r;
    }
    EXPECT_EQ("", r);
}

// The rate each console is set to, and the field it leaves in its CMOS byte
// (ports 0x72/0x73 on the Pendrax boards, 0x74/0x75 on the others); the
// byte's other bits stay. A rate without a code is refused before anything
// moves.
TEST(SeriesConsoles, ManagementProcessorConsolesWriteTheirCmosField) {
    struct Case {
        const char* key;
        unsigned bank;
        uint8_t reg, mask, start;
        Hal::BAUD baud;
        int field;  // -1: refused
    } const cases[] = {
        {"R363Host", 1, 0x37, 0x07, 0xA8 | 4, Hal::BAUD_38400, -1},
        {"R363Host", 1, 0x37, 0x07, 0xA8 | 4, Hal::BAUD_115200, 0},
        {"R728Host", 1, 0x37, 0x07, 0xA8 | 0, Hal::BAUD_19200, 3},
        {"R651Host", 1, 0x37, 0x07, 0xA8 | 3, Hal::BAUD_9600, 4},
        {"K586Host", 2, 0x8C, 0x0F, 0x50 | 7, Hal::BAUD_57600, 0x0B},
        {"K651Host", 2, 0x8C, 0x0F, 0x50 | 7, Hal::BAUD_115200, 0x0C},
        {"K916Host", 2, 0x8C, 0x0F, 0x50 | 7, Hal::BAUD_19200, 0x08},
        {"M637Host", 2, 0x8C, 0x0F, 0x50 | 8, Hal::BAUD_9600, 0x07},
        {"M363Host", 2, 0x8C, 0x0F, 0x50 | 7, Hal::BAUD_57600, 0x0B},
        {"M728Host", 2, 0x8C, 0x0F, 0x50 | 7, Hal::BAUD_38400, -1},
    };
    onSeriesBench(FtryKit::hostBoard, [&](FtryKit::Bench& b) -> std::string {
        HalTest::LogLines log;
        for (Case const& c : cases) {
            std::string at = std::string(" (") + c.key + " " + std::to_string(c.baud) + ")";
            Hal::Hw::SimCmosBank& bank = *b.hw.sim().board().cmos[c.bank];
            bank.setReg(c.reg, c.start);
            std::unique_ptr<Hal::ConSvc> con = FtryKit::fromKey<Hal::ConSvc>(c.key);
            if (c.field < 0) {
                try {
                    con->setBaud(c.baud);
                    return "no refusal" + at;
                } catch (Hal::BadParmSvcErr const& e) {
                    HAL_NS_CHECK_EQ(std::string("uint8_t Hal::TKVConSvc::cmosVal(Hal::BAUD)"),
                                    std::string(e.what()));
                }
                HAL_NS_CHECK_EQ(c.start, bank.reg(c.reg));
                continue;
            }
            log.clear();
            con->setBaud(c.baud);
            HAL_NS_CHECK_EQ((c.start & ~c.mask) | c.field, static_cast<int>(bank.reg(c.reg)));
            // The management processor's half runs in a thread of its own;
            // the service must outlive it.
            if (!HalTest::eventually([&] { return log.has("LUMO baud rate setting succeed."); })) {
                return "the remote change did not end" + at;
            }
            HAL_NS_CHECK_EQ(c.baud, con->getBaud());
        }
        return std::string();
    });
}

// The counts the factories hand to the sensor templates, on the boards'
// monitors (a third one on K916 and two more on M363 and M728).
TEST(SeriesSensors, TemperatureListsFollowTheRowsCounts) {
    struct Case {
        const char* key;
        std::size_t temps;
    } const cases[] = {
        {"K586Host", 4}, {"K651Host", 4}, {"K916Host", 7}, {"M637Host", 3}, {"M363Host", 9}, {"M728Host", 9},
    };
    onSeriesBench(FtryKit::hostBoard, [&](FtryKit::Bench&) -> std::string {
        std::string out;
        for (Case const& c : cases) {
            std::vector<Hal::SensorSvc::TempStatus> temps;
            FtryKit::fromKey<Hal::SensorSvc>(c.key)->getChassisTemp(temps);
            if (temps.size() != c.temps) {
                out += std::string(c.key) + ": " + std::to_string(temps.size()) + " temperatures\n";
            }
        }
        return out;
    });
}

// The Ostravin boards number their two bays from the other end; the
// Galmuth boards have no disk LEDs. The bays' LEDs are the disk
// controller's hosts under the fixture root (bay index 0 on host0).
TEST(SeriesAnnunciators, DiskBaysInTheRowsOrder) {
    onSeriesBench(FtryKit::hostBoard, [](FtryKit::Bench& b) -> std::string {
        std::string ctrl = b.root.file("/sys/devices/pci0000:00/0000:00:1f.2");
        std::filesystem::create_directories(ctrl + "/ata1");
        std::filesystem::create_directories(ctrl + "/host0/target0:0:0/0:0:0:0/block");
        auto attr = [](int host) {
            return "/sys/class/scsi_host/host" + std::to_string(host) + "/em_message";
        };
        auto clear = [&] {
            for (int h : {0, 1}) {
                b.root.write(attr(h), "");
            }
        };
        auto content = [&](int host) { return HalTest::readFile(b.root.file(attr(host))); };
        Hal::HdLedNum fault = Hal::HD_LED_FAULT;
        for (const char* key : {"K665Host", "K385Host"}) {
            std::unique_ptr<Hal::AnnunSvc> a = FtryKit::fromKey<Hal::AnnunSvc>(key);
            clear();
            a->hdLedSet(0, fault, true, false);
            HAL_NS_CHECK_EQ(std::string("4194304\n"), content(1));
            HAL_NS_CHECK_EQ(std::string(""), content(0));
            clear();
            a->hdLedSet(1, fault, true, false);
            HAL_NS_CHECK_EQ(std::string("4194304\n"), content(0));
            HAL_NS_CHECK_EQ(std::string(""), content(1));
            try {
                a->hdLedSet(2, fault, true, false);
                return std::string(key) + ": disk 2 taken";
            } catch (Hal::BadParmSvcErr const& e) {
                HAL_NS_CHECK_EQ(std::string("hdLedSet() - incorrect hdnum."), std::string(e.what()));
            }
        }
        for (const char* key : {"R549Host", "R385Host"}) {
            clear();
            FtryKit::fromKey<Hal::AnnunSvc>(key)->hdLedSet(0, fault, true, false);
            HAL_NS_CHECK_EQ(std::string(""), content(0) + content(1));
        }
        return std::string();
    });
}

// The super-I/O watchdog of the M-series rows: named, and refusing a chip
// whose identifier is not the Caldrix one.
TEST(SeriesWatchdogs, CaldrixWatchdogFindsOnlyItsChip) {
    onSeriesBench(FtryKit::hostBoard, [](FtryKit::Bench& b) -> std::string {
        HalTest::LogLines log;
        b.superIo->setReg(0x20, 0x7C);
        for (const char* key : {"M637Host", "M363Host", "M728Host"}) {
            std::unique_ptr<Hal::WatchdogSvc> wd = FtryKit::fromKey<Hal::WatchdogSvc>(key);
            HAL_NS_CHECK_EQ(std::string("Caldrix WDT"), FtryKit::WatchdogName::of(*wd));
            log.clear();
            HAL_NS_CHECK_EQ(-1, wd->init());
            HAL_NS_CHECK(log.has(Hal::LOG_LVL_ERR, "Super I/O chip not found"));
        }
        return std::string();
    });
}

// Operations the rows' null services refuse, and settings they ignore.
TEST(SeriesNullServices, RefusedAndIgnored) {
    for (const char* key : {"R97Host", "K66Host", "K40Host"}) {
        EXPECT_THROW(FtryKit::fromKey<Hal::SwSvc>(key)->swmap(), Hal::NoSuchSvcErr) << key;
    }
    for (const char* key : {"K665Host", "R97Host", "K45Host", "K67Host", "K88Host", "K78Host", "K66Host"}) {
        std::unique_ptr<Hal::PciSvc> pci = FtryKit::fromKey<Hal::PciSvc>(key);
        EXPECT_THROW(pci->pci(), Hal::NoSuchSvcErr) << key;
    }
    for (const char* key : {"R612Host", "K76Host", "K67Host", "M612Host", "Y612Host"}) {
        std::unique_ptr<Hal::SysSvc> sys = FtryKit::fromKey<Hal::SysSvc>(key);
        sys->setQuietBoot(true);
        sys->setNetBoot(true);
        EXPECT_FALSE(sys->isQuietBootSet()) << key;
        EXPECT_FALSE(sys->isNetBootSet()) << key;
    }
    std::unique_ptr<Hal::WatchdogSvc> wd = FtryKit::fromKey<Hal::WatchdogSvc>("Y612Host");
    EXPECT_THROW(wd->enable(10), Hal::NoSuchSvcErr);
    EXPECT_THROW(wd->init(), Hal::NoSuchSvcErr);
    std::unique_ptr<Hal::SensorSvc> sens = FtryKit::fromKey<Hal::SensorSvc>("Y612Host");
    std::vector<Hal::SensorSvc::TempStatus> temps;
    EXPECT_THROW(sens->getChassisTemp(temps), Hal::NoSuchSvcErr);
    std::unique_ptr<Hal::ZivoSvc> zivo = FtryKit::fromKey<Hal::ZivoSvc>("Y612Host");
    EXPECT_THROW(zivo->resetChip(false), Hal::NoSuchSvcErr);
    EXPECT_THROW(zivo->getVersion(), Hal::NoSuchSvcErr);
    EXPECT_THROW(FtryKit::fromKey<Hal::ConSvc>("M612Host")->getBaud(), Hal::NoSuchSvcErr);
}

// Each row's attribute map against the defaults: the keys it changes, or
// (for the classes with settings of their own) the one key the row is about.
TEST(SeriesAttributes, MapsDifferFromTheDefaultsWhereTheRowsSay) {
    struct Defaults : Hal::PlatformAttrSvc {
        SeriesAttrMap m;
        SeriesAttrMap& attrList() override { return m; }
    } defaults;
    defaults.defaults(defaults.m);
    struct Whole {
        std::vector<const char*> keys;
        SeriesAttrMap changed;
    } const wholeCases[] = {
        {{"R92Host", "R916Host", "K612Host", "K45Host", "K88Host"}, {{"netRebootCapable", "true"}}},
        {{"K76Host", "K67Host", "M612Host"}, {}},
        {{"Y612Host"}, {{"usesDynamicMacList", "true"}}},
    };
    for (Whole const& c : wholeCases) {
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            SeriesAttrMap m = FtryKit::fromKey<Hal::PlatformAttrSvc>(key)->attrList();
            SeriesAttrMap want = defaults.m;
            for (auto const& e : c.changed) {
                want[e.first] = e.second;
            }
            EXPECT_EQ(want, m);
            EXPECT_EQ("true", m["hasSwitch"]);
        }
    }
    struct One {
        const char* key;
        const char* enableFfp;
    } const ffpCases[] = {
        {"K78Host", "true"}, {"K49Host", "true"}, {"K49aHost", "true"}, {"K91Host", "true"},
        {"K53Host", "true"}, {"K34Host", "true"}, {"K23Host", "false"}, {"K66Host", "false"},
    };
    for (One const& c : ffpCases) {
        SeriesAttrMap m = FtryKit::fromKey<Hal::PlatformAttrSvc>(c.key)->attrList();
        EXPECT_EQ(defaults.m.size(), m.size()) << c.key;
        EXPECT_EQ(c.enableFfp, m["enableFFP"]) << c.key;
    }
}

// The chassis host's guest: its watchdog writes the heartbeat block first at
// init, its packet ASIC answers from the guest's configuration and its
// attributes carry the guest's own flag.
TEST(SeriesGuests, Y637ServicesComeFromTheHostsSharedMemory) {
    onSeriesBench(FtryKit::nimboGuest, [](FtryKit::Bench& b) -> std::string {
        auto hostBlock = [&] {
            return b.nimbo->read(HalSim::SimNimboHost::kWdgDevid, HalSim::SimNimboHost::kWdgSeg);
        };
        std::unique_ptr<Hal::WatchdogSvc> wd = FtryKit::fromKey<Hal::WatchdogSvc>("Y637Host");
        HAL_NS_CHECK_EQ(std::string(), hostBlock());
        HAL_NS_CHECK_EQ(0, wd->init());
        HAL_NS_CHECK_EQ(HalTest::le32(0) + HalTest::le32(0) + HalTest::le32(2), hostBlock());
        HAL_NS_CHECK_EQ(std::string("2.1"),
                        std::string(FtryKit::fromKey<Hal::ZivoSvc>("Y637Host")->getVersion()));
        SeriesAttrMap m = FtryKit::fromKey<Hal::PlatformAttrSvc>("Y637Host")->attrList();
        HAL_NS_CHECK_EQ(std::string("true"), m["hasHypervisorOffline"]);
        HAL_NS_CHECK_EQ(std::string("true"), m["hasSwitch"]);
        return std::string();
    });
}

}  // namespace
