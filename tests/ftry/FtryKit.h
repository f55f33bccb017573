#ifndef HAL_TESTS_FTRY_FTRYKIT_H
#define HAL_TESTS_FTRY_FTRYKIT_H

// The platforms as the factories meet them: one record per factory key (how
// the key is reached, what board detection reads, the class the factory
// builds for each kind, the family's simulated board) and the bench a
// forked child builds them on. Every family board is built from the service
// kits: the simulated backend (I2C bus with the hardware monitor, ports with
// the CMOS banks and a super-I/O chip, NICs), a PCI tree and physical memory
// under the child's own root, the CAN daemon with the chassis behind it, the
// LOP daemon; shell commands are recorded, never run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FirmwareImage.h"
#include "PciFixture.h"
#include "SimAdm1026.h"
#include "SimBankedMonitor.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimLopDaemon.h"
#include "SimNimboHost.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/HwBackend.h"
#include "base/SimI2c.h"
#include "base/SimPortIo.h"
#include "base/TimeSource.h"
#include "core/SvcFtry.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace FtryKit {

// The kinds in the order of the factory's operations.
constexpr std::size_t kKinds = 14;
extern const char* const kKindNames[kKinds];

// What board detection reads on the row's board besides /BOARD.
struct Probe {
    // Chassis blades: the CPLD's board revision byte (with PLD version 0x11:
    // 0x00 a Za1 board, 0x20 a Ru2 board).
    uint8_t boardRev = 0;
    // Mibrel blades: the part number in the main board SEEPROM (none when
    // null) and the switch chips on the PCI bus.
    const char* partNumber = nullptr;
    std::vector<uint16_t> switchChips;
    // Q665 blades: the mezzanine's PCA number through the LOP.
    const char* pca = nullptr;
};

// A chassis blade whose CPLD reports the board revision byte `rev`.
inline Probe cpld(uint8_t rev) {
    Probe p;
    p.boardRev = rev;
    return p;
}

// A Mibrel blade: its main board's part number and its switch chips.
inline Probe mibrel(const char* partNumber, std::vector<uint16_t> const& chips) {
    Probe p;
    p.partNumber = partNumber;
    p.switchChips = chips;
    return p;
}

// A Q665 blade whose mezzanine has the PCA number `pca`.
inline Probe mezzPca(const char* pca) {
    Probe p;
    p.pca = pca;
    return p;
}

// Everything a row's child runs on; the family builder fills it in before
// the platform is identified, and it outlives the services.
struct Bench {
    Bench();
    ~Bench();

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Time::ScopedFakeSource clock;
    Hal::Cmd::ScopedRecordingRunner cmds;
    HalTest::PciFixture pci{root};
    // The board monitor behind the host multiplexer (channel 0x01 on the
    // blades, 0x10 on the appliances), with the board CPLD whose register
    // 0x0B seats the fan tray (channels 0x08 and 0x20), the temperature chip
    // and the second monitor (0x2E) beside the first, and the two mezzanine
    // monitors (channel 0x40).
    HalSim::SimAdm1026 adm;
    Hal::Hw::SimI2cRegisters adm2, boardCpld, tmp421, mezzAdm[2];
    // The server mainboards' SMBus monitors, at 0x28, 0x29, 0x2C and 0x2E in
    // front of the multiplexer (serverBoard).
    HalSim::SimBankedMonitor hostMons[4];
    Hal::Hw::SimI2cMux mux;
    std::shared_ptr<Hal::Hw::SimSuperIoConfig> superIo;
    std::unique_ptr<HalTest::PhysMemImage> mem;
    std::unique_ptr<HalSim::SimCanDaemon> can;
    std::unique_ptr<HalSim::SimChassisCan> chassis;
    std::unique_ptr<HalSim::SimLopDaemon> lop;
    // A chassis host's side of a guest's shared memory.
    std::unique_ptr<HalSim::SimNimboHost> nimbo;
};

// A family's board: empty when it stands, else why not ("SKIP: ..." when
// the machine refused a part of it).
typedef std::string (*Builder)(Bench& bench, Probe const& probe);

// Any host board: the NICs, the host I2C buses with the hardware monitor
// behind the multiplexer, the serial consoles, the processor list, physical
// memory, the south bridge, and a super-I/O chip entered with 0x55.
std::string hostBoard(Bench& bench, Probe const& probe);
// A host-board appliance: the host board with the server mainboard's
// monitors on the bus itself.
std::string serverBoard(Bench& bench, Probe const& probe);
// The K76 server: the host board, with a BIOS area that names the Tyan
// Thunder 2765 board, whose watchdog the service expects.
std::string k76Board(Bench& bench, Probe const& probe);
// A hypervisor's guest: the host board with two virtio NICs on the PCI bus
// and the kernel's eth0 and eth1 under /sys/class/net.
std::string virtGuest(Bench& bench, Probe const& probe);
// A chassis host's guest: the host board, the host's shared-memory devices
// on the PCI bus and the simulated host behind them, holding kGuestCfg.
std::string nimboGuest(Bench& bench, Probe const& probe);
extern const char kGuestCfg[];
// A chassis blade (Q612, Zembal2, Mibrel): the host board, and the CAN
// daemon with this blade's PIC in slot 3 of a 4-slot chassis, its CPLD and
// main board SEEPROM.
std::string chassisBlade(Bench& bench, Probe const& probe);
// A blade with a lights-out processor (Q665) in slot 3.
std::string lopBlade(Bench& bench, Probe const& probe);

// The slot the LOP of lopBlade() reports.
constexpr unsigned kLopSlot = 3;

// How the row's key is reached.
enum class Reach {
    Detected,       // HalSvcs::initAll(): /PLATFORM and board detection
    WatchdogFirst,  // HalSvcs::watchdogsvc(false), then the other accessors
    ByKey,          // HalSvcs::initAll(key): the platform has no system type
};

struct PlatformRow {
    const char* key;
    // The "platform" value of /PLATFORM, or, when it holds a "=", the line
    // after "platform=" with its own host, family and system type.
    const char* platform;
    const char* board;  // /BOARD; null: none
    Probe probe;
    Reach reach;
    // Each kind's class in namespace Hal, in the order of kKindNames.
    const char* classes[kKinds];
    Builder family;
};

extern const PlatformRow kPlatformRows[];
extern const std::size_t kPlatformRowCount;

// Builds the board of `family` in a forked child in a private network and
// runs `scenario` on it; HalSvcs lets its services go before the board
// does. What the scenario returns, or why the board did not stand.
std::string onBench(Builder family, Probe const& probe, std::function<std::string(Bench&)> const& scenario);

// Inside the child: writes /PLATFORM (and /BOARD), reaches the row's key
// and reports what HalSvcs then holds, a line each: "key <key reached>",
// "ftry <class>", then "<kind>: <class>" per kind, classes demangled. A
// failure is reported as its text.
std::string reachRow(Bench& bench, PlatformRow const& row);

std::string demangle(const char* mangled);

// The service of kind S of a new factory of `key`.
template <class S>
std::unique_ptr<S> fromKey(const char* key) {
    std::unique_ptr<Hal::SvcFtry> f(Hal::createSvcFtry(key));
    return std::unique_ptr<S>(f->DoCreate(Hal::Type2Type<S>()));
}

// The watchdog's name, which the service keeps to itself.
struct WatchdogName : Hal::WatchdogSvc {
    static std::string of(Hal::WatchdogSvc const& wd) { return wd.*(&WatchdogName::name); }
};

// The demangled class of `obj`'s dynamic type.
template <class T>
std::string classOf(T const& obj) {
    return demangle(typeid(obj).name());
}

}  // namespace FtryKit

#endif
