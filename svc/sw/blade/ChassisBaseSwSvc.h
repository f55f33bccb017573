#ifndef HAL_SVC_SW_CHASSISBASESWSVC_H
#define HAL_SVC_SW_CHASSISBASESWSVC_H

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "svc/sw/SwEdge.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/Switch.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

class CanPicCmdDev;
class PciDev;
class VoltraneCpldDev;

// One bridge FPGA that a blade's activation state publishes: the one whose
// LBB is found `board`-th (0 the main board's, 1 the mezzanine's), as bridge
// `index` at `uplinkIf`, its CPUs shared by `bridges` bridges, its engines
// taken balanced or in PCI order. `text` comes before its bus on the line
// that reports the activation. A placement without `uplinkIf` is none.
struct QBRXPlacement {
    uint8_t board;
    uint32_t index;
    char const* uplinkIf;
    uint8_t bridges;
    bool balanced;
    char const* text;
};
// The bridges of one activation state, in the order they are published.
struct QBRXStateRow {
    QBRXPlacement bridges[2];
};
// How a blade model publishes its two bridge FPGAs.
struct QBRXActivation {
    char const* site;           // the model's log source
    char const* model;          // named on the line of a blade without two bridges
    SwitchName uplinkSw;        // the fabric switch the bridges attach to
    bool overflow;              // engines beyond a bridge's share are published
    Rows<QBRXStateRow> states;  // row n for state n
};

// Base of the chassis blades' switch models. The constructor learns the
// blade's slot and the chassis size; the derived model's constructor then
// calls the build steps below in its own order. Nothing is programmed: the
// model is data, complete when the derived constructor returns.
class ChassisBaseSwSvc : public SwSvc {
public:
    const std::map<SwitchName, Switch>& swmap() const override { return swmap_; }
    const std::map<std::string, SwEdge>& swedges() const override { return swedges_; }
    const std::map<std::string, PciDevInfo>& pci() const override { return pci_; }

    // The chassis-wide module id of a switch of the blade in `slot`: each
    // slot owns modidsPerSlot_ ids. Module id 0 (no module id) and slot 0
    // (slot unknown) are never shifted; the sum wraps to 16 bits.
    uint16_t adjustModid(uint16_t slot, uint16_t modid) override;

    // Only the blade models are ever built.
    ~ChassisBaseSwSvc() override = 0;

protected:
    // Binds the blade's CAN PIC, its CPLD and the PCI inventory (each created
    // on first use; a creation error leaves the constructor), then reads the
    // slot and the chassis size. A read error is logged and construction goes
    // on: the slot and size keep what was read before it (0 otherwise).
    ChassisBaseSwSvc();

    // The management switch (1) with "mgmt" and the blade's own backplane
    // port "7.1"; an interface stored before keeps its chip port.
    void addMgmt();
    // The host's two NICs: "nicmgmt" and the management backplane NIC.
    void addPuNics();

    // "nic7." and the slot; checks nothing.
    std::string mgmtBkplaneNicName() const;
    // "7.1" to "7.4" (or "7.8") on the management switch, placed on its chip
    // ports by the blade's slot. A slot outside the chassis throws
    // BadParmSvcErr once the interfaces are reset from the template and
    // before any is placed.
    void addMgmtBkplaneP4();
    void addMgmtBkplaneP8();
    // The builder of the chassis size read: the 8-slot one for 8, the 4-slot
    // one for any other size (which then throws for a slot above 4).
    void addMgmtBkplane();

    // The backplane mesh: one edge for each of "5.1" to "5.7" on `first`
    // (and "6.1" to "6.7" on `second` when `withSecond`), naming the slot at
    // the far end. A slot outside the chassis throws BadParmSvcErr before
    // any edge is stored.
    void addCoreBkplaneP4(SwitchName first, SwitchName second, bool withSecond);
    void addCoreBkplaneP8(SwitchName first, SwitchName second, bool withSecond);
    // The builder of the chassis size read; a size neither 4 nor 8 (the
    // CPLD could not be read) throws BadParmSvcErr.
    void addCoreBkplane(SwitchName first, SwitchName second, bool withSecond);

    // The blade's switch chips; each replaces its whole switch.
    void addBkplane5675_1();
    void addBkplane5675_2(bool active);
    void addFab5675QBRX();
    void addExt56503();

    // One bridge FPGA on `bus`: its switch (26 + index, module id index + 1)
    // with an interface per XNL engine, numbered on from the blade's engines
    // so far, the engines' NIC records and the LBB's, and the edges between
    // the engines and `uplinkIf` on `uplinkSw`. The host's CPUs are shared by
    // `bridges` bridges; the bridge serves its share with ordinary engines
    // and, with `overflow`, its further engines as overflow engines.
    // addQBRX takes the engines in PCI order. addQBRX_balanced takes them
    // alike from both halves of the bridge's engines, each at its place on
    // the bridge, and never more than a half holds.
    void addQBRX(uint32_t index, uint32_t bus, std::string const& uplinkIf, SwitchName uplinkSw, uint8_t bridges,
                 bool overflow);
    void addQBRX_balanced(uint32_t index, uint32_t bus, std::string const& uplinkIf, SwitchName uplinkSw,
                          uint8_t bridges, bool overflow);

    // The state from "/QBRX" (0 when absent, without a number or above the
    // rows), logged; then the state's bridges, when the blade shows at least
    // two LBBs, and the line naming their buses. With fewer it logs the data
    // plane inoperable and publishes none.
    void activateQBRXs(QBRXActivation const& plan);

    std::map<SwitchName, Switch> swmap_;
    std::map<std::string, PciDevInfo> pci_;
    std::map<std::string, SwEdge> swedges_;
    // The process's devices; not owned.
    CanPicCmdDev* canPic_;
    VoltraneCpldDev* cpld_;
    uint8_t slot_ = 0;  // 1-based; 0 until read
    PciDev const* pciDev_;
    // Bridge-FPGA engines numbered so far on this blade.
    uint32_t xnlCount_ = 0;
    // 4 or 8; 0 until read and when the read failed.
    uint16_t chassisSlots_ = 0;

    // Module ids per slot in the chassis-wide numbering; a model that needs
    // more sets it before it builds anything, for the whole process.
    static uint32_t modidsPerSlot_;

private:
    // `tables` holds the rows of slot 1, then those of slot 2 and so on,
    // `slots` rows each.
    void putMgmtBkplane(IfRow const* tables, unsigned slots);
    void putCoreBkplane(uint8_t const (*farSlots)[7], unsigned slots, SwitchName first, SwitchName second,
                        bool withSecond);
    void putQBRX(uint32_t index, uint32_t bus, std::string const& uplinkIf, SwitchName uplinkSw, uint8_t bridges,
                 bool overflow, bool balanced);
};

}  // namespace Hal

#endif
