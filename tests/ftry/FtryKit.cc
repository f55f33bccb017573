/*
 * Builds the simulated boards the factory tests run on and reads back what HalSvcs picks on them.
 * onBench runs a family builder, hostBoard alone or one layered over it, and then a scenario in an
 * isolated child, resetting HalSvcs before the child returns. A builder returns empty text on
 * success, text starting "SKIP:" when the veth pair can't be made, and other text for any other
 * failure. reachRow writes the row's /PLATFORM and /BOARD files, brings HalSvcs up by detection,
 * by the watchdog accessor or by key, and reports the key, the factory class and the class held
 * for each kind, one per line.
 */
#include "FtryKit.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "NetNs.h"
#include "NimboGuestKit.h"
#include "base/SimNetIf.h"
#include "core/HalSvcs.h"
#include "dev/lop/LopCmdDev.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/con/ConSvc.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sfp/SfpSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sys/SysSvc.h"
#include "svc/watchdog/WatchdogSvc.h"
#include "svc/zivo/ZivoSvc.h"

namespace FtryKit {

// The order must match heldClasses below, since reachRow pairs a name with a class by index.
const char* const kKindNames[kKinds] = {
    "SFP",
    "packet ASIC",
    "management interface",
    "console",
    "sensors",
    "system",
    "watchdog",
    "switch",
    "PCI",
    "platform",
    "annunciator",
    "loader",
    "platform attributes",
    "store",
};

namespace {

constexpr unsigned kBladeSlot = 3;
constexpr uint8_t kOwnSpr = 15;
constexpr uint8_t kMainboardSeeprom = 0xA6;
constexpr uint16_t kPartNumberTag = 0x104;
constexpr uint16_t kBaseMacObj = 113;
constexpr uint8_t kChassisLop = 0x10;
constexpr uint16_t kMezzPcaObj = 45;

std::vector<uint8_t> bytesOf(std::string const& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

// The super-I/O configuration space that hostBoard plugs at ports 0x2E and 0x2F.
Bench::Bench()
    : superIo(std::make_shared<Hal::Hw::SimSuperIoConfig>(0x2E, std::vector<unsigned char>{0x55})) {}

// The chassis's PICs leave the CAN daemon before it stops.
Bench::~Bench() {
    chassis.reset();
    if (can) {
        can->stop();
    }
    if (lop) {
        lop->stop();
    }
}

std::string demangle(const char* mangled) {
    int status = 0;
    // __cxa_demangle allocates its result; on failure it returns null and the mangled name is
    // kept, and free of a null pointer does nothing.
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = d != nullptr ? d : mangled;
    std::free(d);
    return out;
}

// The base every family builds on: NICs, the I2C buses with their monitors and multiplexer, serial
// ports, cpuinfo, memory image, PCI devices and the super-I/O.
std::string hostBoard(Bench& b, Probe const& probe) {
    for (const char* nic : {"eth0", "eth1", "mgmt_bp"}) {
        b.hw.sim().netIfs().addNic(nic);
    }
    // The veth pair needs a private network namespace; a non-empty reason means the machine
    // refused it, so the bench is skipped rather than failed.
    std::string why = HalTest::makeVeth("eth0", "peer0");
    if (!why.empty()) {
        return "SKIP: " + why;
    }
    std::filesystem::create_directories(b.root.file("/var/run"));
    b.root.write("/dev/i2c-0", "");
    Hal::Hw::SimI2cBus& bus = b.hw.sim().i2cBus(b.root.file("/dev/i2c-0"));
    // Every monitor answers as an ADM1026 does.
    for (Hal::Hw::SimI2cRegisters* adm :
         {&static_cast<Hal::Hw::SimI2cRegisters&>(b.adm), &b.adm2, &b.mezzAdm[0], &b.mezzAdm[1]}) {
        adm->set(0x16, 0x41);
    }
    b.mux.attach(0x01 | 0x10, HalSim::SimAdm1026::kAddr, &b.adm);
    b.mux.attach(0x10, 0x2E, &b.adm2);
    b.mux.attach(0x10, 0x4C, &b.tmp421);
    b.boardCpld.set(0x0B, 0x02);
    b.mux.attach(0x08 | 0x20, 0x48, &b.boardCpld);
    b.mux.attach(0x40, 0x2C, &b.mezzAdm[0]);
    b.mux.attach(0x40, 0x2D, &b.mezzAdm[1]);
    // The Q612 and Zembal2 boards have their multiplexer at 0x70, the
    // Mibrel boards at 0x71.
    bus.attach(0x70, &b.mux);
    bus.attach(0x71, &b.mux);
    b.root.write("/dev/i2c/0", "");
    b.hw.sim().i2cBus(b.root.file("/dev/i2c/0"));
    b.root.write("/dev/ttyS0", "");
    b.root.write("/dev/ttyS1", "");
    // Two logical processors sharing one physical id.
    b.root.write("/proc/cpuinfo", "processor\t: 0\nphysical id\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\n");
    b.mem.reset(new HalTest::PhysMemImage(b.root.file("/dev/mem")));
    // The south bridge's SATA function, whose registers carry the Caldrix
    // disk LEDs.
    b.pci.add(1, 0x0F, 0, 0x1166, 0x0408, 0x0101).set32(0x1C, 0x00140000);
    uint8_t slot = 1;
    // The probe's switch chips go on PCI bus 2, in the order given, from slot 1 upward.
    for (uint16_t chip : probe.switchChips) {
        b.pci.add(2, slot++, 0, 0x14E4, chip, 0x0200);
    }
    // Writes the devices added so far; virtGuest adds two more afterwards and writes again.
    b.pci.write();
    b.hw.sim().ports().plug(0x2E, 2, b.superIo);
    return std::string();
}

std::string serverBoard(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    if (why.empty()) {
        Hal::Hw::SimI2cBus& bus = b.hw.sim().i2cBus(b.root.file("/dev/i2c-0"));
        // The four host monitors, attached in hostMons order.
        const uint8_t monAddrs[] = {0x28, 0x29, 0x2C, 0x2E};
        for (std::size_t i = 0; i < 4; ++i) {
            bus.attach(monAddrs[i], &b.hostMons[i]);
        }
    }
    return why;
}

std::string k76Board(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    // b.mem exists only once hostBoard has passed the veth step, so the BIOS string is written
    // only after success; the explicit '\0' terminates it in memory.
    if (why.empty()) {
        b.mem->put(HalTest::kBiosAreaAddr + 0x100, std::string("TYAN THUNDER 2765") + '\0');
    }
    return why;
}

std::string virtGuest(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    if (why.empty()) {
        const uint16_t kVirtioVendor = 0x1AF4;
        // Two devices with the virtio vendor id at bus 0, slots 3 and 4; eth0 and eth1 then get
        // ifindex 2 and 3.
        b.pci.add(0, 3, 0, kVirtioVendor, 0x1000, 0x0200);
        b.pci.add(0, 4, 0, kVirtioVendor, 0x1000, 0x0200);
        b.pci.write();
        for (unsigned n : {0u, 1u}) {
            b.root.write("/sys/class/net/eth" + std::to_string(n) + "/ifindex", std::to_string(n + 2) + "\n");
        }
    }
    return why;
}

const char kGuestCfg[] =
    "vm_name=g1\nnimbo_id=3\nslot=1\nbase_mac=2:0:0:0:0:9\nmac_pool_size=8\nmgmt_ip_addr=10.0.0.5\n"
    "mgmt_ip_netmask=255.0.0.0\nhas_zivo=true\nzivo_version=2.1\n";

std::string nimboGuest(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    if (!why.empty()) {
        return why;
    }
    b.nimbo = HalTest::startNimboHost(b.root, b.pci);
    // A guest host that does not come up is reported as a failure, not as a skip.
    if (!b.nimbo->ready() || HalTest::writeNimboCfg(*b.nimbo, kGuestCfg) != 0) {
        return "the simulated guest host did not come up";
    }
    return std::string();
}

std::string chassisBlade(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    if (!why.empty()) {
        return why;
    }
    b.can.reset(new HalSim::SimCanDaemon);
    // Both CAN buses carry the same ids; the first is (3 - 1) * 4 = 8 for blade slot 3.
    for (uint8_t bus : {1, 2}) {
        b.can->setIds(bus,
                      {static_cast<uint8_t>((kBladeSlot - 1) * 4), HalSim::SimChassisCan::kOwnPic, kOwnSpr});
    }
    if (!b.can->start()) {
        return "the simulated CAN daemon did not start";
    }
    b.chassis.reset(new HalSim::SimChassisCan(*b.can));
    // PLD version 0x11: the board code in the top three bits of the revision
    // byte, the chassis size in bits 4-5 of the next (1: four slots).
    std::vector<uint8_t> cpld(16, 0);
    cpld[6] = probe.boardRev;
    cpld[8] = 0x11;
    // 1 << 4 is 0x10, putting the value 1 in bits 4-5.
    cpld[9] = 1 << 4;
    b.chassis->ownPic().setCpld(cpld);
    // The part number is written only when the probe gives one, as a segment with board type 0x21
    // in the mainboard SEEPROM image on bus 1.
    if (probe.partNumber != nullptr) {
        HalSim::SimSegmentHeader h;
        h.boardType = 0x21;
        b.chassis->image(1, HalSim::SimChassisCan::kOwnPic, kMainboardSeeprom)
            .load(0, HalSim::SimChassisCan::segment(h, {{kPartNumberTag, bytesOf(probe.partNumber)}}));
    }
    return std::string();
}

std::string lopBlade(Bench& b, Probe const& probe) {
    std::string why = hostBoard(b, probe);
    if (!why.empty()) {
        return why;
    }
    b.lop.reset(new HalSim::SimLopDaemon);
    // Any object without its own answer gets ten zero bytes.
    b.lop->setDefaultAnswer({0, 0, std::vector<uint8_t>(10, 0)});
    // The LOP counts slots from 0.
    b.lop->setAnswer(Hal::LopCmdDev::kSlotObj, Hal::LopCmdDev::kOwnLop, 0,
                     {0, 0, {static_cast<uint8_t>(kLopSlot - 1)}});
    // The chassis LOP's base MAC, as twelve ASCII hex characters.
    b.lop->setAnswer(kBaseMacObj, kChassisLop, 0, {0, 0, bytesOf("0011223344AA")});
    if (probe.pca != nullptr) {
        b.lop->setAnswer(kMezzPcaObj, Hal::LopCmdDev::kOwnLop, 0, {0, 0, bytesOf(probe.pca)});
    }
    if (!b.lop->start()) {
        return "the simulated LOP daemon did not start";
    }
    return std::string();
}

// The scenario runs only when the builder returned empty text, so it always sees a complete bench.
std::string onBench(Builder family, Probe const& probe, std::function<std::string(Bench&)> const& scenario) {
    return HalTest::runIsolated(
        [&]() -> std::string {
            Bench bench;
            std::string out = family(bench, probe);
            if (out.empty()) {
                out = scenario(bench);
            }
            HalSvcs::resetForTest();
            return out;
        },
        true);
}

namespace {

// The class HalSvcs holds for each kind, through the accessors.
std::vector<std::string> heldClasses() {
    // One entry per kind, in kKindNames order.
    return {
        classOf(HalSvcs::sfpsvc()),           classOf(HalSvcs::zivosvc()),  classOf(HalSvcs::mgmtifsvc()),
        classOf(HalSvcs::consvc()),           classOf(HalSvcs::senssvc()),  classOf(HalSvcs::syssvc()),
        classOf(HalSvcs::watchdogsvc(false)), classOf(HalSvcs::swsvc()),    classOf(HalSvcs::pcisvc()),
        classOf(HalSvcs::platformsvc()),      classOf(HalSvcs::annunsvc()), classOf(HalSvcs::loadersvc()),
        classOf(HalSvcs::platformattrsvc()),  classOf(HalSvcs::storesvc()),
    };
}

}  // namespace

std::string reachRow(Bench& b, PlatformRow const& row) {
    std::string line = std::string("platform=") + row.platform;
    // A platform without '=' gets the default host and family, so "Q612" becomes "platform=Q612
    // host=h family=0"; one with '=' already carries its fields.
    if (std::strchr(row.platform, '=') == nullptr) {
        line += " host=h family=0";
    }
    b.root.write("/PLATFORM", line + "\n");
    if (row.board != nullptr) {
        b.root.write("/BOARD", row.board);
    }
    try {
        switch (row.reach) {
            case Reach::Detected:
                HalSvcs::initAll();
                break;
            case Reach::WatchdogFirst:
                HalSvcs::watchdogsvc(false);
                break;
            case Reach::ByKey:
                HalSvcs::initAll(row.key);
                break;
        }
        // Unless a key was given, the key is rebuilt from the detected pfmId, so "Q612" gives
        // "Q612Host" to compare with the row's key.
        std::string reached = row.reach == Reach::ByKey ? row.key : HalSvcs::pfmId + "Host";
        std::string out = "key " + reached + "\nftry " + classOf(*ftry) + "\n";
        std::vector<std::string> held = heldClasses();
        for (std::size_t k = 0; k < kKinds; ++k) {
            out += std::string(kKindNames[k]) + ": " + held[k] + "\n";
        }
        return out;
    } catch (std::exception const& e) {
        return "failed: " + classOf(e) + ": " + e.what();
    }
}

}  // namespace FtryKit
