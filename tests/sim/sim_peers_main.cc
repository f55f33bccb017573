// The simulated peers of the three programs as a program, for the
// demonstration and for trying the programs by hand. It lays out a fixture
// tree in a fresh temporary folder, removed when it ends, and serves there:
//
//   kelvor    the CAN daemon ("/usr/bin/morid" present) with a chassis of
//             eight slots: this blade in slot 4, the PICs of blade 3 and the
//             chassis' fan trays and annunciators, each with its versions;
//   quillet   a TRQ24 box ("/PLATFORM" says Q916): the FPGA in the kernel's
//             PCI list, its registers in a sparse "/dev/mem";
//   brannock  the ARM FPGA loader of a K916's mezzanine board on a pty
//             ("/dev/ttyACM0", found through "/sys/class/tty") in front of
//             the QBRXE flash, and the images on disk. The main board has
//             no loader: the firmware manager would drive the reset line of
//             its USB bridge by port I/O, which no simulation may reach.
//
// It prints "HAL_ROOT=<folder>" and "simulated peers ready", then each
// request the CAN daemon gets, in plain words, as "[chassis] <client>:
// <what>", before the daemon answers it: once a program has its answer, the
// request is in the log. SIGUSR1 prints "[chassis] --" once every request
// that came before is logged; SIGTERM or SIGINT ends it after the rest.
//
//   hal_sim_peers

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "FirmwareImage.h"
#include "PciFixture.h"
#include "SimArmLoader.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimFpgaFlash.h"
#include "TestFiles.h"
#include "TtyLinks.h"
#include "base/TimeSource.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_mark = 0;

void onStop(int) {
    g_stop = 1;
}

void onMark(int) {
    g_mark = 1;
}

// Where the FPGAs' registers lie in "/dev/mem".
const uint32_t kTrq24Bar = 0xfe000000;
const uint32_t kTrq24BarSize = 0x100000;
const uint32_t kQbrxeBar = 0x10000;
const uint32_t kQbrxeRegister = 0x308;

// Blade 3's PICs and the chassis' own, with their versions: firmware minor
// and major, then boot-loader minor and major.
void chassisVersions(HalSim::SimChassisCan& chassis) {
    HalSim::SimChassisBlade& blade = chassis.blade(3);
    blade.pic.setVersion({0x05, 0x01, 0x02, 0x00});
    blade.spr.setVersion({0x03, 0x02, 0x01, 0x01});
    // The blade's second host PIC, on bus 2.
    chassis.pic(2, 11).setVersion({0x05, 0x01, 0x02, 0x00});
    chassis.pic(1, 0x40).setVersion({0x10, 0x01, 0x01, 0x00});
    chassis.pic(1, 0x44).setVersion({0x10, 0x01, 0x01, 0x00});
    chassis.pic(1, 0x54).setVersion({0x00, 0x0A, 0x0A, 0x02});
    chassis.pic(2, 0x50).setVersion({0x07, 0x03, 0x07, 0x03});
}

void putWord(HalTest::PhysMemImage& mem, uint64_t at, uint32_t v) {
    mem.put(at, &v, sizeof v);
}

// The TRQ24 at 0:7.0 and the mezzanine's QBRXE at 3:0.0.
void pciDevices(HalTest::FixtureRoot const& root) {
    HalTest::PciFixture pci(root);
    HalTest::PciFunction& trq24 = pci.add(0, 7, 0, 0xB7B7, 0x0010, 0x0580);
    trq24.base[0] = kTrq24Bar;
    trq24.size[0] = kTrq24BarSize;
    HalTest::PciFunction& qbrxe = pci.add(3, 0, 0, 0xB7B7, 0x0003, 0x0580);
    qbrxe.base[0] = kQbrxeBar;
    qbrxe.size[0] = 0x1000;
    pci.write();
}

// The TRQ24's version and the parse counters of its two cores.
void trq24Registers(HalTest::PhysMemImage& mem) {
    putWord(mem, kTrq24Bar + 0x08, 0x02010304);
    putWord(mem, kTrq24Bar + 0x940C, 12);
    putWord(mem, kTrq24Bar + 0x980C, 13);
}

std::string baseName(std::string const& path) {
    return path.substr(path.rfind('/') + 1);
}

int serve() {
    HalTest::FixtureRoot root;
    root.write("/usr/bin/morid", "");
    root.write("/PLATFORM", "platform=Q916\n");
    root.write("/usr/firmware/arm-fpga-loader_v1.02.hex", ":00000001FF\n");
    root.write("/usr/firmware/KZR/qbrxe_v1.0.0.3.bit", HalSim::SimFpgaFlash::image("qbrxe_v1.0.0.3"));
    std::filesystem::create_directories(root.file("/var/run"));
    pciDevices(root);
    HalTest::PhysMemImage mem(root.file("/dev/mem"), uint64_t(kTrq24Bar) + kTrq24BarSize);
    trq24Registers(mem);

    HalSim::SimCanDaemon can;
    HalSim::SimChassisCan chassis(can);
    chassisVersions(chassis);
    if (!can.start()) {
        std::fprintf(stderr, "simulated peers: the CAN daemon cannot serve\n");
        return 1;
    }

    // Board 2's ports: the loader's on hub port 2, the FPGA's on port 1.
    HalSim::SimFpgaFlash flash(HalSim::SimFpgaFlash::kQbrxe);
    flash.store(1, HalSim::SimFpgaFlash::image("qbrxe_v1.0.0.2"), HalSim::SimFpgaFlash::kActive);
    flash.store(2, HalSim::SimFpgaFlash::image("qbrxe_v1.0.0.1"), HalSim::SimFpgaFlash::kInactive);
    flash.setRegister(HalSim::SimFpgaFlash::physMemRegister(mem.path(), kQbrxeBar + kQbrxeRegister));
    flash.reboot();
    HalSim::SimArmLoader loader(0);
    // The loader's first device, as the bridge FPGAs are.
    loader.attach(0, flash);
    if (!loader.start()) {
        std::fprintf(stderr, "simulated peers: no pty for the ARM FPGA loader\n");
        return 1;
    }
    HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(7, "0000:02:0d.1", 2, 2));
    HalTest::linkTty(root, "ttyUSB0", HalTest::usbTtyLink(7, "0000:02:0d.1", 3, 1));

    std::printf("HAL_ROOT=%s\nsimulated peers ready\n", root.path().c_str());
    std::fflush(stdout);
    can.setOnRequest([&chassis](HalSim::SimCanDatagram const& d) {
        std::string const who = d.sender.empty() ? "(unnamed)" : baseName(d.sender);
        std::printf("[chassis] %s: %s\n", who.c_str(), chassis.describe(d).c_str());
        std::fflush(stdout);
    });
    while (g_stop == 0) {
        Hal::Time::sleepFor(std::chrono::milliseconds(20));
        if (g_mark != 0) {
            g_mark = 0;
            // Every request that reached the daemon before is served, and
            // so logged.
            can.settle();
            std::printf("[chassis] --\n");
            std::fflush(stdout);
        }
    }
    can.settle();
    can.setOnRequest(nullptr);
    loader.stop();
    can.stop();
    return 0;
}

}  // namespace

int main() {
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    std::signal(SIGUSR1, onMark);
    try {
        return serve();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "simulated peers: %s\n", e.what());
        return 1;
    }
}
