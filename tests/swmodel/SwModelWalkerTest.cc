#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CaldrixBoxes.h"
#include "ChassisBladeKit.h"
#include "ChassisPartSwSvc.h"
#include "GoldenFile.h"
#include "K76Boxes.h"
#include "LopBoardModels.h"
#include "MgmtOnlySwSvc.h"
#include "ModelPci.h"
#include "NicPortBoxes.h"
#include "NimboModelKit.h"
#include "PendraxPartSwSvc.h"
#include "RSeriesBoxes.h"
#include "SwModelDump.h"
#include "guest/NimboSwSvc.h"
#include "svc/sw/ormkil/Base1025SwSvc.h"
#include "svc/sw/ormkil/BaseHeskSwSvc.h"
#include "svc/sw/ormkil/BaseJormSwSvc.h"
#include "svc/sw/ormkil/BaseJuskSwSvc.h"
#include "svc/sw/ormkil/BaseKespSwSvc.h"
#include "svc/sw/appliance/BaseQuovSwSvc.h"
#include "svc/sw/appliance/BaseZilpSwSvc.h"
#include "svc/sw/nic/Jx1424SwSvc.h"
#include "svc/sw/ormkil/K23SwSvc.h"
#include "svc/sw/ormkil/K34SwSvc.h"
#include "svc/sw/ormkil/K40SwSvc.h"
#include "svc/sw/ormkil/K49SwSvc.h"
#include "svc/sw/ormkil/K49aSwSvc.h"
#include "svc/sw/ormkil/K53SwSvc.h"
#include "svc/sw/ormkil/K55SwSvc.h"
#include "svc/sw/ormkil/K55aSwSvc.h"
#include "svc/sw/ormkil/K66SwSvc.h"
#include "svc/sw/appliance/K72SwSvc.h"
#include "svc/sw/appliance/K76SwSvc.h"
#include "svc/sw/ormkil/K78SwSvc.h"
#include "svc/sw/nic/K88SwSvc.h"
#include "svc/sw/ormkil/K91SwSvc.h"
#include "svc/sw/appliance/PendraxSwSvc.h"
#include "svc/sw/blade/Q274SwSvc.h"
#include "svc/sw/blade/Q612ch4Za1SwSvc.h"
#include "svc/sw/blade/Q665P2SwSvc.h"
#include "svc/sw/blade/Q665SwSvc.h"
#include "svc/sw/blade/Q916c1Ru2SwSvc.h"
#include "svc/sw/ormkil/R78aSwSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/rseries/R363SwSvc.h"
#include "svc/sw/rseries/R42SwSvc.h"
#include "svc/sw/rseries/R612SwSvc.h"
#include "svc/sw/rseries/R651SwSvc.h"
#include "svc/sw/rseries/R728SwSvc.h"
#include "svc/sw/rseries/R78SwSvc.h"
#include "svc/sw/rseries/R916SwSvc.h"
#include "svc/sw/rseries/R97SwSvc.h"
#include "svc/sw/caldrix/CaldrixSwSvc.h"
#include "svc/sw/nic/Gv157SwSvc.h"
#include "svc/sw/nic/Gv279SwSvc.h"
#include "svc/sw/nic/Gv836SwSvc.h"
#include "svc/sw/nic/Gv867SwSvc.h"
#include "svc/sw/ormkil/K637SwSvc.h"

namespace {

// One row per switch-model class: how to build it, the counts its model
// description gives, and its golden dump, written by hand from the model's
// tables (never copied from the output).
struct ModelRow {
    char const* cls;
    std::unique_ptr<Hal::SwSvc> (*make)();
    std::vector<std::pair<Hal::SwitchName, std::size_t>> intfcsPerSwitch;  // every switch of the model
    std::size_t edges;
    std::size_t nics;
    char const* golden;  // file in golden/, or null for a class without one
};

// Test names and failure messages show the class, not the row's bytes.
void PrintTo(ModelRow const& row, std::ostream* os) {
    *os << row.cls;
}

template <class Model>
std::unique_ptr<Hal::SwSvc> make() {
    return std::make_unique<Model>();
}

// The chassis blades' models are built on a simulated blade in a child
// process and read back from their dumps.
std::unique_ptr<Hal::SwSvc> chassisPartSlot3Of4() {
    return BladeKit::builtModel<HalTest::ChassisPartSwSvc>(BladeKit::blade(3, 4));
}
std::unique_ptr<Hal::SwSvc> chassisPartSlot6Of8() {
    return BladeKit::builtModel<HalTest::ChassisPartSwSvc>(BladeKit::blade(6, 8));
}
std::unique_ptr<Hal::SwSvc> k657AllSlot3Of4() {
    return BladeKit::builtModel<HalTest::K657AllSwSvc>(BladeKit::blade(3, 4));
}
// Two dies; bridges of four engines on buses 3 and 9; no "/QBRX".
std::unique_ptr<Hal::SwSvc> q612Slot2Of8() {
    BladeKit::Blade b = BladeKit::blade(2, 8);
    b.dies = 2;
    BladeKit::addBridge(b, 3, 4);
    BladeKit::addBridge(b, 9, 4);
    return BladeKit::builtModel<Hal::Q612ch4Za1SwSvc>(b);
}
// Bridges of eight engines on buses 5 and 6; "/QBRX" makes bus 6 bridge 0.
std::unique_ptr<Hal::SwSvc> q916Slot1Of4() {
    BladeKit::Blade b = BladeKit::blade(1, 4);
    BladeKit::addBridge(b, 5, 8);
    BladeKit::addBridge(b, 6, 8);
    b.qbrx = "1\n";
    return BladeKit::builtModel<Hal::Q916c1Ru2SwSvc>(b);
}

// 24 processors and enhanced bridges of 24 engines on buses 3 and 4;
// "/QBRX" holding 0 publishes neither.
BladeKit::Blade q274Slot2Of8() {
    BladeKit::Blade b = BladeKit::blade(2, 8);
    b.cpus = 24;
    BladeKit::addEnhancedBridge(b, 3, 24);
    BladeKit::addEnhancedBridge(b, 4, 24);
    return b;
}
std::unique_ptr<Hal::SwSvc> q274NoBridge() {
    BladeKit::Blade b = q274Slot2Of8();
    b.qbrx = "0\n";
    return BladeKit::builtModel<Hal::Q274SwSvc>(b);
}
std::unique_ptr<Hal::SwSvc> q274TwoBridges() {
    return BladeKit::builtModel<Hal::Q274SwSvc>(q274Slot2Of8());
}

// The virtual guest's model, built over the simulated host in a child.
std::unique_ptr<Hal::SwSvc> nimboStandardGuest() {
    return NimboKit::builtModel<Hal::NimboSwSvc>(NimboKit::standardGuest());
}

// The lights-out boards' models are built with the simulated LOP daemon in
// a child process and read back from their dumps.
std::unique_ptr<Hal::SwSvc> ostravinAlone() {
    return LopKit::builtModel<Hal::OstravinSwSvc>(LopKit::Board());
}
std::unique_ptr<Hal::SwSvc> k665OneBridge() {
    return LopKit::builtModel<Hal::K665SwSvc>(HalTest::k665Board());
}
std::unique_ptr<Hal::SwSvc> k385TwoBridges() {
    return LopKit::builtModel<Hal::K385SwSvc>(HalTest::k385Board());
}
// The Q665 blades in slot 2 with the mezzanine's bridge of 16 engines on
// bus 5: unpublished ("/QBRX" holding 0) and published.
LopKit::Board q665Slot2() {
    LopKit::Board b = LopKit::board(2);
    HalTest::addEnhancedBridge(b, 5, 16);
    return b;
}
std::unique_ptr<Hal::SwSvc> q665NoBridge() {
    LopKit::Board b = q665Slot2();
    b.qbrx = "0\n";
    return LopKit::builtModel<Hal::Q665SwSvc>(b);
}
std::unique_ptr<Hal::SwSvc> q665P2Bridge() {
    return LopKit::builtModel<Hal::Q665P2SwSvc>(q665Slot2());
}
std::unique_ptr<Hal::SwSvc> ulvarethAlone() {
    return LopKit::builtModel<Hal::UlvarethSwSvc>(LopKit::board(1));
}
std::unique_ptr<Hal::SwSvc> ulvarethMgmtSlot3() {
    return LopKit::builtModel<HalTest::UlvarethMgmtSwSvc>(LopKit::board(3));
}

ModelRow const kModels[] = {
    {"OrmkilSwSvc", make<HalTest::MgmtOnlySwSvc>, {{Hal::SW_MGMT, 3}}, 0, 2, "ormkil_mgmt.txt"},

    // The management-switch families. On the walker's inventory the
    // Base1025 models find no "nic0.0" and K91 finds its second NIC device
    // at 01:04.
    // clang-format off
    {"Base1025SwSvc", HalTest::build<Hal::Base1025SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 8}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 9}, {Hal::SW_5671, 4},
      {Hal::SW_5673_1, 2}, {Hal::SW_5673_2, 2}}, 24, 15, nullptr},
    {"K53SwSvc", HalTest::build<Hal::K53SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 8}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 9}, {Hal::SW_5671, 4},
      {Hal::SW_5673_1, 2}, {Hal::SW_5673_2, 2}}, 24, 15, nullptr},
    {"K34SwSvc", HalTest::build<Hal::K34SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 8}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 13}, {Hal::SW_5671, 4},
      {Hal::SW_5673_1, 2}, {Hal::SW_5673_2, 2}}, 28, 15, "k34.txt"},
    {"K40SwSvc", HalTest::build<Hal::K40SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 8}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 9}, {Hal::SW_5671, 4},
      {Hal::SW_5673_1, 2}, {Hal::SW_5673_2, 2}}, 24, 15, nullptr},
    {"BaseJuskSwSvc", HalTest::build<Hal::BaseJuskSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 13}, {Hal::SW_5692_3, 9}, {Hal::SW_5692_4, 3},
      {Hal::SW_5671, 4}}, 10, 7, nullptr},
    {"K23SwSvc", HalTest::build<Hal::K23SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 4}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 13}, {Hal::SW_5692_3, 9},
      {Hal::SW_5692_4, 5}, {Hal::SW_5671, 4}}, 16, 12, "k23.txt"},
    {"K66SwSvc", HalTest::build<Hal::K66SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 4}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 13}, {Hal::SW_5692_3, 9},
      {Hal::SW_5692_4, 5}, {Hal::SW_5671, 4}}, 14, 12, nullptr},
    {"BaseKespSwSvc", HalTest::build<Hal::BaseKespSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_5693_1, 10}}, 1, 3, nullptr},
    {"R78aSwSvc", HalTest::build<Hal::R78aSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5693_1, 11}}, 2, 5, "r78a.txt"},
    {"BaseHeskSwSvc", HalTest::build<Hal::BaseHeskSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_5692_1, 11}, {Hal::SW_5692_2, 13}}, 4, 4, nullptr},
    {"K78SwSvc", HalTest::build<Hal::K78SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5692_1, 11}, {Hal::SW_5692_2, 13}}, 6, 7, nullptr},
    {"K49SwSvc", HalTest::build<Hal::K49SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5692_1, 11}, {Hal::SW_5692_2, 13}}, 6, 7, nullptr},
    {"K91SwSvc", HalTest::build<Hal::K91SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 4}, {Hal::SW_5692_1, 11}, {Hal::SW_5692_2, 15}}, 10, 9, "k91.txt"},
    {"K49aSwSvc", HalTest::build<Hal::K49aSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5692_1, 13}, {Hal::SW_5692_2, 11}}, 6, 5, "k49a.txt"},
    {"BaseJormSwSvc", HalTest::build<Hal::BaseJormSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5693_1, 7}}, 1, 3, nullptr},
    {"K55SwSvc", HalTest::build<Hal::K55SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5693_1, 8}}, 4, 6, nullptr},
    {"K55aSwSvc", HalTest::build<Hal::K55aSwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5693_1, 8}}, 4, 6, "k55a.txt"},
    // clang-format on

    // The models without the management-switch base; a bare Pendrax base
    // stores nothing.
    // clang-format off
    {"BaseQuovSwSvc", HalTest::build<Hal::BaseQuovSwSvc>,
     {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 2}, {Hal::SW_5600, 18}, {Hal::SW_5680, 6}}, 8, 5, nullptr},
    {"K72SwSvc", HalTest::build<Hal::K72SwSvc>,
     {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 2}, {Hal::SW_5600, 26}, {Hal::SW_5680, 8}}, 8, 5, "k72.txt"},
    {"BaseZilpSwSvc", HalTest::build<Hal::BaseZilpSwSvc>,
     {{Hal::SW_MGMT, 1}, {Hal::SW_5615, 10}, {Hal::SW_5680, 3}}, 4, 4, "basezilp.txt"},
    {"K88SwSvc", HalTest::build<Hal::K88SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 2}}, 0, 3, nullptr},
    {"Jx1424SwSvc", HalTest::build<Hal::Jx1424SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 2}}, 0, 3, "jx1424.txt"},
    // On the walker's inventory no bridge leads to the NICs' bus.
    {"K76SwSvc", HalTest::build<Hal::K76SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 1}}, 0, 2, nullptr},
    {"K76SwSvc_BoxA", HalTest::k76BoxA, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 7}}, 0, 8, "k76_box_a.txt"},
    {"K76SwSvc_BoxB", HalTest::k76BoxB, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 1}}, 0, 2, "k76_box_b.txt"},
    {"PendraxSwSvc", HalTest::build<Hal::PendraxSwSvc>, {}, 0, 0, nullptr},
    {"PendraxPartSwSvc", HalTest::build<HalTest::PendraxPartSwSvc>, {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}}, 4, 6,
     "pendrax_part.txt"},
    // clang-format on

    // The chassis blades: the base's part of a blade model in slot 3 of a
    // 4-slot chassis and in slot 6 of an 8-slot one, and every K657 block
    // over the management switch (the P2 NICs add "nic7.3" beside "nic7.1").
    // clang-format off
    {"ChassisPartSwSvc_Slot3Of4", chassisPartSlot3Of4,
     {{Hal::SW_MGMT, 5}, {Hal::SW_5675_1, 8}, {Hal::SW_5675_2, 8}, {Hal::SW_56503, 23}, {Hal::SW_5675_3, 5}}, 14, 2,
     "chassis_part_slot3_of_4.txt"},
    {"ChassisPartSwSvc_Slot6Of8", chassisPartSlot6Of8,
     {{Hal::SW_MGMT, 9}, {Hal::SW_5675_1, 8}, {Hal::SW_5675_2, 8}, {Hal::SW_56503, 23}, {Hal::SW_5675_3, 5}}, 14, 2,
     nullptr},
    {"K657AllSwSvc", k657AllSlot3Of4,
     {{Hal::SW_MGMT, 5}, {Hal::SW_PMX, 8}, {Hal::SW_5676, 4}, {Hal::SW_5697_1, 9}, {Hal::SW_5697_2, 13},
      {Hal::SW_5675_3, 4}}, 23, 11, nullptr},
    // The blade models, each with both bridges.
    {"Q612ch4Za1SwSvc", q612Slot2Of8,
     {{Hal::SW_MGMT, 9}, {Hal::SW_5675_1, 8}, {Hal::SW_5675_2, 8}, {Hal::SW_56503, 23}, {Hal::SW_5675_3, 5},
      {Hal::SW_QBRX, 4}, {Hal::SW_QBRX_B, 4}}, 30, 12, "q612ch4za1_slot2_of_8.txt"},
    {"Q916c1Ru2SwSvc", q916Slot1Of4,
     {{Hal::SW_MGMT, 5}, {Hal::SW_5675_1, 8}, {Hal::SW_5675_2, 8}, {Hal::SW_56821_1, 14}, {Hal::SW_56821_2, 6},
      {Hal::SW_QBRX, 5}, {Hal::SW_QBRX_B, 8}}, 37, 17, "q916c1ru2_slot1_of_4.txt"},
    {"Q274SwSvc", q274NoBridge, {{Hal::SW_MGMT, 9}, {Hal::SW_56745, 20}, {Hal::SW_56844, 29}}, 23, 0,
     "q274_slot2_of_8.txt"},
    {"Q274SwSvc_TwoBridges", q274TwoBridges,
     {{Hal::SW_MGMT, 9}, {Hal::SW_QBRX, 24}, {Hal::SW_QBRX_B, 24}, {Hal::SW_56745, 20}, {Hal::SW_56844, 29}}, 77, 50,
     nullptr},
    // clang-format on

    // The R-series appliances. On the walker's inventory the R916 finds no
    // NIC on bus 1; the R651 is built on its own boxes.
    // clang-format off
    {"R612SwSvc", HalTest::build<Hal::R612SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5695, 11}}, 2, 5, nullptr},
    {"R78SwSvc", HalTest::build<Hal::R78SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5692_1, 11}, {Hal::SW_5692_2, 2}}, 4, 6, "r78.txt"},
    {"R42SwSvc", HalTest::build<Hal::R42SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5693_1, 7}}, 2, 5, nullptr},
    {"R97SwSvc", HalTest::build<Hal::R97SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 1}, {Hal::SW_5693_1, 11}}, 2, 5, "r97.txt"},
    {"R363SwSvc", HalTest::build<Hal::R363SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5695, 8}}, 4, 6, nullptr},
    {"R728SwSvc", HalTest::build<Hal::R728SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5695, 12}}, 4, 6, "r728.txt"},
    {"R651SwSvc", HalTest::r651TwoPmxs,
     {{Hal::SW_MGMT, 3}, {Hal::SW_QBRX, 2}, {Hal::SW_5695, 13}}, 3, 7, "r651.txt"},
    {"R651SwSvc_NoBridge", HalTest::r651NoBridge, {{Hal::SW_MGMT, 3}, {Hal::SW_5695, 13}}, 2, 4, nullptr},
    {"R916SwSvc", HalTest::build<Hal::R916SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 3}}, 0, 5, nullptr},
    {"R916SwSvc_Bus1", HalTest::r916OnBus1, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 3}}, 0, 5, "r916_bus1.txt"},
    // clang-format on

    // The Caldrix boards, each on its box of CaldrixBoxes.h; the bare base
    // adds nothing. Bridge i is switch 26 + i.
    // clang-format off
    {"CaldrixSwSvc", HalTest::build<Hal::CaldrixSwSvc>, {}, 0, 0, nullptr},
    {"K586SwSvc", CaldrixKit::k586Box, {{Hal::SW_MGMT, 3}, {Hal::SW_56512, 25}, {Hal::SW_QBRX, 4}}, 5, 9, "k586.txt"},
    {"K586SwSvc_NoXnl", CaldrixKit::k586NoXnlBox, {{Hal::SW_MGMT, 3}, {Hal::SW_56512, 25}}, 2, 4,
     "k586_no_xnl.txt"},
    {"K651SwSvc", CaldrixKit::k651Box, {{Hal::SW_MGMT, 3}, {Hal::SW_56514, 27}, {Hal::SW_QBRX, 4}}, 5, 9, "k651.txt"},
    {"K916SwSvc", CaldrixKit::k916Box,
     {{Hal::SW_MGMT, 3}, {Hal::SW_56514, 28}, {Hal::SW_QBRX, 3}, {Hal::SW_QBRX_B, 3}}, 8, 12, "k916.txt"},
    {"M637SwSvc", CaldrixKit::m637Box,
     {{Hal::SW_MGMT, 3}, {Hal::SW_56822, 12}, {Hal::SW_QBRX, 4}, {Hal::SW_QBRX_B, 4}}, 10, 14, "m637.txt"},
    {"M363SwSvc", CaldrixKit::m363Box,
     {{Hal::SW_MGMT, 3}, {Hal::SW_56822, 14}, {Hal::SW_QBRX, 2}, {Hal::SW_QBRX_B, 2},
      {static_cast<Hal::SwitchName>(28), 2}, {static_cast<Hal::SwitchName>(29), 2}}, 12, 16, "m363.txt"},
    // clang-format on

    // The lights-out boards: the Ostravin models with their bridges, the
    // Ulvareth blades' management switch in slot 3, both bases alone, and
    // the Q665 blades without and with their bridge.
    // clang-format off
    {"OstravinSwSvc", ostravinAlone, {}, 0, 0, nullptr},
    {"K665SwSvc", k665OneBridge, {{Hal::SW_MGMT, 5}, {Hal::SW_QBRX, 16}, {Hal::SW_56843, 22}}, 55, 23, "k665.txt"},
    {"K385SwSvc", k385TwoBridges,
     {{Hal::SW_MGMT, 5}, {Hal::SW_QBRX, 8}, {Hal::SW_QBRX_B, 8}, {Hal::SW_56843, 37}}, 58, 24,
     "k385_two_bridges.txt"},
    {"UlvarethSwSvc", ulvarethAlone, {}, 0, 0, nullptr},
    {"UlvarethMgmtSwSvc", ulvarethMgmtSlot3, {{Hal::SW_MGMT, 8}}, 0, 8, "ulvareth_mgmt_slot3.txt"},
    {"Q665SwSvc", q665NoBridge, {{Hal::SW_MGMT, 8}, {Hal::SW_56822, 16}}, 5, 9, "q665_slot2.txt"},
    {"Q665P2SwSvc", q665P2Bridge, {{Hal::SW_MGMT, 8}, {Hal::SW_QBRX, 16}, {Hal::SW_56822, 16}}, 24, 26, nullptr},
    // clang-format on

    // The models whose ports are host NICs: the four fixed NIC-only
    // appliances; the K637, which is the K55a model under its own class;
    // the Galmuth on the box of seven virtual functions per physical one;
    // the virtual appliance with a virtio NIC for the PMX.
    // clang-format off
    {"Gv867SwSvc", HalTest::build<Hal::Gv867SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 3}}, 0, 4, "gv867.txt"},
    {"Gv836SwSvc", HalTest::build<Hal::Gv836SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 3}}, 0, 4, "gv836.txt"},
    {"Gv157SwSvc", HalTest::build<Hal::Gv157SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 3}}, 0, 4, "gv157.txt"},
    {"Gv279SwSvc", HalTest::build<Hal::Gv279SwSvc>, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 7}}, 0, 8, "gv279.txt"},
    {"K637SwSvc", HalTest::build<Hal::K637SwSvc>,
     {{Hal::SW_MGMT, 3}, {Hal::SW_PMX, 2}, {Hal::SW_5693_1, 8}}, 4, 6, "k55a.txt"},
    {"GalmuthSwSvc", HalTest::galmuthGolden, {{Hal::SW_MGMT, 4}, {Hal::SW_42, 24}}, 24, 28, "galmuth.txt"},
    {"VirtSwSvc", HalTest::virtGolden, {{Hal::SW_MGMT, 1}, {Hal::SW_PMX, 1}}, 0, 2, "virt.txt"},
    // clang-format on

    // The virtual guest: its management NIC and four engines of the host's
    // bridge with its trunk.
    {"NimboSwSvc", nimboStandardGuest, {{Hal::SW_MGMT, 1}, {Hal::SW_QBRX, 4}}, 4, 5, "nimbo.txt"},
};

// The codes every model keeps to.
bool knownIntfcCodes(Hal::Intfc const& i) {
    static std::set<uint32_t> const mtus = {1500, 1800, 2048, 9198, 9400};
    return i.owner <= Hal::Intfc::OWNER_OTHER && i.role <= Hal::Intfc::ROLE_3 && i.speed <= 8 && i.altSpeed <= 8 &&
           mtus.count(i.mtu) == 1;
}

void walk(ModelRow const& row) {
    std::unique_ptr<Hal::SwSvc> const model = row.make();
    char const* const cls = row.cls;
    if (!model) {
        // Its builder has reported why; a refused child is no failure.
        if (!::testing::Test::HasFailure()) {
            GTEST_SKIP() << cls << ": built nowhere (private namespace refused)";
        }
        return;
    }

    EXPECT_EQ(row.intfcsPerSwitch.size(), model->swmap().size()) << cls << ": switches";
    for (auto const& want : row.intfcsPerSwitch) {
        auto const found = model->swmap().find(want.first);
        if (found == model->swmap().end()) {
            ADD_FAILURE() << cls << ": no switch " << want.first;
        } else {
            EXPECT_EQ(want.second, found->second.intfcs.size()) << cls << ": interfaces of switch " << want.first;
        }
    }
    for (auto const& s : model->swmap()) {
        EXPECT_EQ(s.first, s.second.name) << cls << ": switch " << s.first;
        for (auto const& i : s.second.intfcs) {
            Hal::Intfc const& f = i.second;
            EXPECT_EQ(i.first, f.name) << cls << ": switch " << s.first << " interface " << i.first;
            EXPECT_TRUE(knownIntfcCodes(f)) << cls << ": switch " << s.first << " interface " << i.first << ": "
                                            << HalTest::intfcFields(f);
            EXPECT_TRUE(f.enabled == 1 && f.ifIndex == 0)
                << cls << ": switch " << s.first << " interface " << i.first << ": " << HalTest::intfcFields(f);
        }
    }

    EXPECT_EQ(row.edges, model->swedges().size()) << cls << ": edges";
    for (auto const& e : model->swedges()) {
        EXPECT_EQ(e.first, e.second.localIf) << cls << ": edge " << e.first;
        EXPECT_LE(e.second.type, Hal::SwSvc::EDGE_SHADOW_UPLINK) << cls << ": edge " << e.first;
    }

    EXPECT_EQ(row.nics, model->pci().size()) << cls << ": NIC records";
    for (auto const& p : model->pci()) {
        EXPECT_EQ(1u, p.second.bandwidth_factor) << cls << ": NIC " << p.first;
    }

    if (row.golden != nullptr) {
        EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, row.golden), HalTest::dumpSwSvc(*model)))
            << cls;
    }
}

class SwModelWalker : public ::testing::TestWithParam<ModelRow> {};

TEST_P(SwModelWalker, KeysCodesCountsAndDump) {
    walk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Models, SwModelWalker, ::testing::ValuesIn(kModels),
                         [](::testing::TestParamInfo<ModelRow> const& info) { return std::string(info.param.cls); });

}  // namespace
