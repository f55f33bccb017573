/*
 * Builds the static switch model of a chassis blade from constant tables: interface rows for the
 * management, backplane, fabric and front-panel switches, NIC records for the host, and the
 * backplane mesh edges. The constructor reads the blade's slot and the chassis size. Each
 * slot-dependent builder then picks its rows by that slot, checks it against the 4- or 8-slot
 * tables and throws BadParmSvcErr when it does not fit. Every builder writes into swmap_, pci_ or
 * swedges_, so the derived model's call order decides which writes stand: a later switch table
 * replaces the whole switch, except that PortPass::Skip keeps the chip port of an interface
 * already stored.
 */
#include "svc/sw/blade/ChassisBaseSwSvc.h"

#include <exception>
#include <ostream>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/blade/BladeHostNic.h"

namespace Hal {

namespace {

char const kSite[] = "sw/ChassisBaseSwSvc";
// Message of the BadParmSvcErr that checkSlot throws.
char const kUnknownSlot[] = "Unknown slot for ChassisBase";

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (1 management switch, 3 switch
// chip), role (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag,
// mtu.

constexpr IfRow kMgmt[] = {
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
    {"7.1", "7.1", "nic7.1", 0, 1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
};

// A management backplane port. Chip ports 1 to N-1 lead to the other slots'
// management NICs; the last one carries the blade's own slot.
// clang-format off
constexpr char const* kBkplaneNics[] = {
    "", "mgmt_bp1", "mgmt_bp2", "mgmt_bp3", "mgmt_bp4", "mgmt_bp5", "mgmt_bp6", "mgmt_bp7"};

// The device is the peer slot's management NIC, so p4("7.2", 1) gives "mgmt_bp1". On the last chip
// port the device is "mgmt_bp" itself. kBkplaneNics is indexed only below `slots`, so the index is
// never above 7.
constexpr IfRow bkplanePort(char const* name, uint16_t chipPort, uint16_t slots) {
    return {name, "mgmt_bp", chipPort == slots ? "mgmt_bp" : kBkplaneNics[chipPort], chipPort, 1, 0, 0, 2, 3, 1, 1,
            0, 0, 0, 0, 0};
}
// clang-format on
constexpr IfRow p4(char const* name, uint16_t chipPort) {
    return bkplanePort(name, chipPort, 4);
}
constexpr IfRow p8(char const* name, uint16_t chipPort) {
    return bkplanePort(name, chipPort, 8);
}

// The template the builders reset every backplane interface to before they
// place it: no device yet. The first four serve a 4-slot chassis.
constexpr IfRow unplaced(char const* name) {
    // Chip port 0 and an empty device mark the interface as not yet placed; the other columns
    // match bkplanePort's.
    return {name, "mgmt_bp", "", 0, 1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0};
}
constexpr IfRow kBkplaneReset[] = {
    unplaced("7.1"), unplaced("7.2"), unplaced("7.3"), unplaced("7.4"),
    unplaced("7.5"), unplaced("7.6"), unplaced("7.7"), unplaced("7.8"),
};

// The board's wiring, one line per slot: the interface on chip ports 1 to N.
constexpr IfRow kMgmtBkplaneP4[] = {
    p4("7.2", 1), p4("7.4", 2), p4("7.3", 3), p4("7.1", 4),  // slot 1
    p4("7.3", 1), p4("7.1", 2), p4("7.4", 3), p4("7.2", 4),  // slot 2
    p4("7.4", 1), p4("7.2", 2), p4("7.1", 3), p4("7.3", 4),  // slot 3
    p4("7.1", 1), p4("7.3", 2), p4("7.2", 3), p4("7.4", 4),  // slot 4
};
// putMgmtBkplane reads `slots` rows from offset (slot - 1) * slots, so the table must hold exactly
// that many rows for each slot.
static_assert(sizeof kMgmtBkplaneP4 / sizeof kMgmtBkplaneP4[0] == 4 * 4, "four rows a slot");

// clang-format off
constexpr IfRow kMgmtBkplaneP8[] = {
    p8("7.2", 1), p8("7.8", 2), p8("7.3", 3), p8("7.7", 4), p8("7.4", 5), p8("7.6", 6), p8("7.5", 7), p8("7.1", 8),
    p8("7.3", 1), p8("7.1", 2), p8("7.4", 3), p8("7.8", 4), p8("7.5", 5), p8("7.7", 6), p8("7.6", 7), p8("7.2", 8),
    p8("7.4", 1), p8("7.2", 2), p8("7.5", 3), p8("7.1", 4), p8("7.6", 5), p8("7.8", 6), p8("7.7", 7), p8("7.3", 8),
    p8("7.5", 1), p8("7.3", 2), p8("7.6", 3), p8("7.2", 4), p8("7.7", 5), p8("7.1", 6), p8("7.8", 7), p8("7.4", 8),
    p8("7.6", 1), p8("7.4", 2), p8("7.7", 3), p8("7.3", 4), p8("7.8", 5), p8("7.2", 6), p8("7.1", 7), p8("7.5", 8),
    p8("7.7", 1), p8("7.5", 2), p8("7.8", 3), p8("7.4", 4), p8("7.1", 5), p8("7.3", 6), p8("7.2", 7), p8("7.6", 8),
    p8("7.8", 1), p8("7.6", 2), p8("7.1", 3), p8("7.5", 4), p8("7.2", 5), p8("7.4", 6), p8("7.3", 7), p8("7.7", 8),
    p8("7.1", 1), p8("7.7", 2), p8("7.2", 3), p8("7.6", 4), p8("7.3", 5), p8("7.5", 6), p8("7.4", 7), p8("7.8", 8),
};
// clang-format on
static_assert(sizeof kMgmtBkplaneP8 / sizeof kMgmtBkplaneP8[0] == 8 * 8, "eight rows a slot");

// The slot at the far end of backplane ports 1 to 7, one line per slot; 0
// where a port leads to no blade.
constexpr uint8_t kFarSlotsP4[4][7] = {
    {0, 0, 0, 0, 3, 4, 2},
    {0, 0, 0, 0, 4, 1, 3},
    {0, 0, 0, 0, 1, 2, 4},
    {0, 0, 0, 0, 2, 3, 1},
};
// Row slot - 1, column k is backplane port k + 1: in an 8-slot chassis, port 1 of slot 2 leads to
// slot 6. In a 4-slot chassis, ports 1 to 4 lead nowhere.
constexpr uint8_t kFarSlotsP8[8][7] = {
    {5, 4, 6, 3, 7, 2, 8}, {6, 5, 7, 4, 8, 3, 1}, {7, 6, 8, 5, 1, 4, 2}, {8, 7, 1, 6, 2, 5, 3},
    {1, 8, 2, 7, 3, 6, 4}, {2, 1, 3, 8, 4, 7, 5}, {3, 2, 4, 1, 5, 8, 6}, {4, 3, 5, 2, 6, 1, 7},
};
// Each name is both the local and the remote interface of its mesh edge.
constexpr char const* kFirstPorts[7] = {"5.1", "5.2", "5.3", "5.4", "5.5", "5.6", "5.7"};
constexpr char const* kSecondPorts[7] = {"6.1", "6.2", "6.3", "6.4", "6.5", "6.6", "6.7"};

// Ports 1 to 7 of a backplane switch lead across the backplane, port 8 to
// the fabric switch.
constexpr IfRow k5675_1[] = {
    {"5.1", "5.1", "5675_1", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.2", "5.2", "5675_1", 2, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.3", "5.3", "5675_1", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.4", "5.4", "5675_1", 4, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.5", "5.5", "5675_1", 5, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.6", "5.6", "5675_1", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.7", "5.7", "5675_1", 7, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"5.8", "8.1", "5675_1", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

constexpr IfRow k5675_2[] = {
    {"6.1", "6.1", "5675_2", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.2", "6.2", "5675_2", 2, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.3", "6.3", "5675_2", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.4", "6.4", "5675_2", 4, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.5", "6.5", "5675_2", 5, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.6", "6.6", "5675_2", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.7", "6.7", "5675_2", 7, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"6.8", "8.2", "5675_2", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// The fabric joins the front-panel switch ("10.1"), the bridge FPGAs ("4.1",
// "4.2") and the two backplane switches ("8.1", "8.2").
constexpr IfRow k5675_3[] = {
    {"10.1", "4.1", "5675_3", 1, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.1", "4.1", "5675_3", 5, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"4.2", "4.1", "5675_3", 3, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.1", "4.1", "5675_3", 8, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
    {"8.2", "4.1", "5675_3", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// The front panel: two 10 Gb/s ports, eight and twelve 1 Gb/s ports (the
// twelve marked as front-panel ports), and the HiGig uplink "9.1". The chip
// ports are the board's wiring, not the panel's order.
constexpr IfRow k56503[] = {
    {"1.1", "9.1", "56503", 25, 0, 0, 0, 0, 4, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.2", "9.1", "56503", 24, 0, 0, 0, 0, 4, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.1", "9.1", "56503", 5, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.2", "9.1", "56503", 4, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.3", "9.1", "56503", 7, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.4", "9.1", "56503", 6, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.5", "9.1", "56503", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.6", "9.1", "56503", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.7", "9.1", "56503", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.8", "9.1", "56503", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"3.1", "9.1", "56503", 22, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.2", "9.1", "56503", 23, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.3", "9.1", "56503", 20, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.4", "9.1", "56503", 21, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.5", "9.1", "56503", 18, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.6", "9.1", "56503", 19, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.7", "9.1", "56503", 16, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.8", "9.1", "56503", 17, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.9", "9.1", "56503", 14, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.10", "9.1", "56503", 15, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.11", "9.1", "56503", 12, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"3.12", "9.1", "56503", 13, 0, 0, 0, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"9.1", "10.1", "56503", 26, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0, 2048},
};

// Throws unless `slot` is a slot of a chassis of `slots`.
void checkSlot(uint8_t slot, unsigned slots) {
    // Slot 0, which a failed read leaves behind, is also outside.
    if (slot < 1 || slot > slots) {
        throw BadParmSvcErr(kUnknownSlot);
    }
}

}  // namespace

// With 4 ids a slot, slot 1 keeps module ids 1 to 4, and module id 1 in slot 2 becomes 5.
uint32_t ChassisBaseSwSvc::modidsPerSlot_ = 4;

// Both reads sit in one try block. If the slot read throws, the chassis size is never read and
// stays 0, and addCoreBkplane then throws.
ChassisBaseSwSvc::ChassisBaseSwSvc()
    : canPic_(&canPicCmdDevBus1()), cpld_(&voltraneCpldDev()), pciDev_(&PciDev::instance()) {
    try {
        slot_ = canPic_->getSlotId();
        chassisSlots_ = cpld_->getChassisMaxSlots(*canPic_);
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true) << "slot detect failure: " << e.what() << std::endl;
    }
}

ChassisBaseSwSvc::~ChassisBaseSwSvc() = default;

uint16_t ChassisBaseSwSvc::adjustModid(uint16_t slot, uint16_t modid) {
    if (slot == 0 || modid == 0) {
        return modid;
    }
    // Slot 3, module id 2, 4 ids a slot: 2 + 2 * 4 = 10.
    return static_cast<uint16_t>(modid + (uint32_t(slot) - 1) * modidsPerSlot_);
}

void ChassisBaseSwSvc::addMgmt() {
    // A backplane builder may have placed "7.1" already; it keeps its port.
    putIntfcs(swmap_, SW_MGMT, kMgmt, PortPass::Skip);
    // operator[] creates the switch when no table has stored it yet; the name and module id 0 are
    // set either way.
    Switch& mgmt = swmap_[SW_MGMT];
    mgmt.name = SW_MGMT;
    mgmt.modid = 0;
}

void ChassisBaseSwSvc::addPuNics() {
    putNic(pci_, bladeHostNic("nicmgmt", 0));
    // The name follows the slot, e.g. "nic7.3" in slot 3. The string outlives the row that points
    // into it for the whole putNic call.
    std::string const second = mgmtBkplaneNicName();
    putNic(pci_, bladeHostNic(second.c_str(), 1));
}

std::string ChassisBaseSwSvc::mgmtBkplaneNicName() const {
    return "nic7." + std::to_string(unsigned(slot_));
}

void ChassisBaseSwSvc::addMgmtBkplaneP4() {
    putMgmtBkplane(kMgmtBkplaneP4, 4);
}

void ChassisBaseSwSvc::addMgmtBkplaneP8() {
    putMgmtBkplane(kMgmtBkplaneP8, 8);
}

void ChassisBaseSwSvc::addMgmtBkplane() {
    // Any size but 8, including 0 after a failed read, takes the 4-slot tables, whose slot check
    // then throws for slot 0 or any slot above 4.
    if (chassisSlots_ == 8) {
        addMgmtBkplaneP8();
    } else {
        addMgmtBkplaneP4();
    }
}

void ChassisBaseSwSvc::putMgmtBkplane(IfRow const* tables, unsigned slots) {
    // Every backplane interface of the chassis is first reset to the unplaced template rows,
    // passed with PortPass::Skip, before the slot is checked. A bad slot therefore leaves reset
    // interfaces and no placed one.
    putIntfcs(swmap_, SW_MGMT, Rows<IfRow>(kBkplaneReset, slots), PortPass::Skip);
    checkSlot(slot_, slots);
    // The slot's own rows are then put without Skip. In a 4-slot chassis, slot 2 places "7.3",
    // "7.1" and "7.4" on chip ports 1 to 3, and its own "7.2" on port 4 as "mgmt_bp".
    putIntfcs(swmap_, SW_MGMT, Rows<IfRow>(tables + (slot_ - 1u) * slots, slots));
    Switch& mgmt = swmap_[SW_MGMT];
    mgmt.name = SW_MGMT;
    mgmt.modid = 0;
}

void ChassisBaseSwSvc::addCoreBkplaneP4(SwitchName first, SwitchName second, bool withSecond) {
    putCoreBkplane(kFarSlotsP4, 4, first, second, withSecond);
}

void ChassisBaseSwSvc::addCoreBkplaneP8(SwitchName first, SwitchName second, bool withSecond) {
    putCoreBkplane(kFarSlotsP8, 8, first, second, withSecond);
}

void ChassisBaseSwSvc::addCoreBkplane(SwitchName first, SwitchName second, bool withSecond) {
    // Unlike addMgmtBkplane there is no fallback: 0 from a failed read, or any other size, throws.
    if (chassisSlots_ == 4) {
        addCoreBkplaneP4(first, second, withSecond);
    } else if (chassisSlots_ == 8) {
        addCoreBkplaneP8(first, second, withSecond);
    } else {
        throw BadParmSvcErr("Bad chassis totalslots detect");
    }
}

void ChassisBaseSwSvc::putCoreBkplane(uint8_t const (*farSlots)[7], unsigned slots, SwitchName first,
                                      SwitchName second, bool withSecond) {
    checkSlot(slot_, slots);
    // The slot's row of far slots; checkSlot above keeps slot_ - 1 within the table.
    uint8_t const* far = farSlots[slot_ - 1];
    // Room for seven ports on each of the two switches.
    EdgeRow rows[14];
    std::size_t n = 0;
    for (std::size_t k = 0; k < 7; ++k) {
        // Each edge loops a port to the same name on the same switch, tagged with this slot and
        // the far slot. Slot 1 of 4 gives "5.5" with far slot 3, and "5.1" to "5.4" with far slot
        // 0.
        rows[n++] = {kFirstPorts[k], first, kFirstPorts[k], first, EDGE_LINK, slot_, far[k]};
    }
    if (withSecond) {
        for (std::size_t k = 0; k < 7; ++k) {
            rows[n++] = {kSecondPorts[k], second, kSecondPorts[k], second, EDGE_LINK, slot_, far[k]};
        }
    }
    // Only the n rows filled, 7 or 14, are stored.
    putEdges(swedges_, Rows<EdgeRow>(rows, n));
}

void ChassisBaseSwSvc::addBkplane5675_1() {
    putSwitch(swmap_, {SW_5675_1, 1, 0, k5675_1});
}

void ChassisBaseSwSvc::addBkplane5675_2(bool active) {
    // `active` picks 1 or 0 for the field in which addBkplane5675_1 always passes 1.
    putSwitch(swmap_, {SW_5675_2, active ? 1u : 0u, 0, k5675_2});
}

void ChassisBaseSwSvc::addFab5675QBRX() {
    putSwitch(swmap_, {SW_5675_3, 1, 0, k5675_3});
}

void ChassisBaseSwSvc::addExt56503() {
    // The only chip in this file stored with 3 in its third field; the fabric and backplane
    // switches pass 0.
    putSwitch(swmap_, {SW_56503, 0, 3, k56503});
}

}  // namespace Hal
