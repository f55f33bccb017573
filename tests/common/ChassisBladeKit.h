#ifndef HAL_TESTS_CHASSISBLADEKIT_H
#define HAL_TESTS_CHASSISBLADEKIT_H

// A chassis blade for its switch model, built in a forked child of its own
// (BoardKit.h): the child also runs the simulated CAN daemon with the
// chassis behind it (this blade's PIC answers for its CPLD).
//
//   BladeKit::Outcome o = BladeKit::run<MyModel>(BladeKit::blade(3, 4));
//   BLADE_RAN(o);
//   EXPECT_EQ(..., o.model->swmap().at(Hal::SW_MGMT).intfcs.size());

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BoardKit.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "base/TimeSource.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace BladeKit {

typedef std::vector<uint8_t> Bytes;

// A CPLD register image: `revision`, and the chassis-type field (0 for an
// 8-slot chassis, else 4) where a CPLD of that revision keeps it: bits 4-5
// of the next byte up to revision 0x11, bits 3-4 above.
inline Bytes cpldImage(uint8_t revision, uint8_t field) {
    Bytes b(16, 0);
    b[8] = revision;
    b[9] = static_cast<uint8_t>(revision <= 0x11 ? (field & 3) << 4 : (field & 3) << 3);
    return b;
}

using BoardKit::addBridge;
using BoardKit::addEnhancedBridge;
using BoardKit::Logged;
using BoardKit::Outcome;
using BoardKit::writeCpus;

// Everything the child sets up for one case.
struct Blade : BoardKit::Board {
    uint8_t canId = 8;                // this blade's host id on both buses: slot canId / 4 + 1
    Bytes cpld = cpldImage(0x24, 1);  // its CPLD registers
    bool silentPic = false;           // its PIC never answers
};

// The blade in `slot` of a chassis of `slots` (8, or 4 for any other value).
inline Blade blade(unsigned slot, unsigned slots) {
    Blade b;
    b.canId = static_cast<uint8_t>((slot - 1) * 4);
    b.cpld = cpldImage(0x24, slots == 8 ? 0 : 1);
    return b;
}

namespace detail {
constexpr uint8_t kOwnSpr = 15;
using BoardKit::detail::cpuinfo;
}  // namespace detail

// Builds `Model` (default-constructible, a switch model) on blade `b` in a
// forked child and runs `steps` on it there; `steps` may write to the note
// stream what the test should see besides the model. Test expectations
// inside `steps` are lost with the child: hand results back as notes.
template <class Model>
Outcome run(Blade const& b, BoardKit::Steps<Model> const& steps = {}) {
    return BoardKit::inChild(b, [&](Outcome& o, Hal::Time::ScopedFakeSource&) -> std::string {
        HalSim::SimCanDaemon daemon;
        for (uint8_t bus : {1, 2}) {
            daemon.setIds(bus, {b.canId, HalSim::SimChassisCan::kOwnPic, detail::kOwnSpr});
        }
        if (!daemon.start()) {
            return "the simulated CAN daemon did not start";
        }
        {
            HalSim::SimChassisCan chassis(daemon);
            chassis.ownPic().setCpld(b.cpld);
            chassis.ownPic().setMute(b.silentPic);
            BoardKit::build<Model>(o, steps);
        }
        daemon.stop();
        return std::string();
    });
}

// The model `Model` builds on `b`, read back, for code that wants a model
// alone (the walker). A failure is added to the running test; null after
// one, when the constructor threw, and when the child was refused.
template <class Model>
std::unique_ptr<Hal::SwSvc> builtModel(Blade const& b) {
    return BoardKit::modelOf(run<Model>(b));
}

// The base's build steps made public, with its state, for cases that run
// steps one by one. `Base` is ChassisBaseSwSvc or a model derived from it
// whose constructor builds nothing.
template <class Base = Hal::ChassisBaseSwSvc>
class OpenBlade : public Base {
public:
    using Base::addBkplane5675_1;
    using Base::addBkplane5675_2;
    using Base::addCoreBkplane;
    using Base::addCoreBkplaneP4;
    using Base::addCoreBkplaneP8;
    using Base::addExt56503;
    using Base::addFab5675QBRX;
    using Base::addMgmt;
    using Base::addMgmtBkplane;
    using Base::addMgmtBkplaneP4;
    using Base::addMgmtBkplaneP8;
    using Base::addPuNics;
    using Base::addQBRX;
    using Base::addQBRX_balanced;
    using Base::mgmtBkplaneNicName;

    uint8_t slot() const { return this->slot_; }
    // A slot no CAN id gives (0).
    void setSlot(uint8_t slot) { this->slot_ = slot; }
    uint16_t chassisSlots() const { return this->chassisSlots_; }
    uint32_t xnlCount() const { return this->xnlCount_; }
    // Bridge engines numbered before, as if an earlier bridge had them.
    void setXnlCount(uint32_t n) { this->xnlCount_ = n; }
    // Another PCI inventory for the steps that look for bridges; it must
    // outlive the steps.
    void setPci(Hal::PciDev const& inventory) { this->pciDev_ = &inventory; }
    static uint32_t modidsPerSlot() { return Base::modidsPerSlot_; }
    static void setModidsPerSlot(uint32_t n) { Base::modidsPerSlot_ = n; }

    // The maps as the steps write them, to store a record before a step.
    std::map<Hal::SwitchName, Hal::Switch>& switches() { return this->swmap_; }
    std::map<std::string, Hal::SwEdge>& edges() { return this->swedges_; }
    std::map<std::string, Hal::PciDevInfo>& nics() { return this->pci_; }
};

}  // namespace BladeKit

// Skips the test when the child's private namespace was refused; fails it
// when the case gave no outcome.
#define BLADE_RAN(outcome) BOARD_RAN(outcome)

#endif
