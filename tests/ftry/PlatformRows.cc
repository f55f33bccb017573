// One record per factory key. A family adds its rows here and its board
// builder to the kit.
#include "FtryKit.h"

namespace FtryKit {

namespace {

// A Mibrel blade's main board part numbers and switch chips.
const char kP2Part[] = "400-4874-61";
// The part number the Q274Host, Q274AHost, Q274BHost and Q709Host rows put in the main board
// SEEPROM. Against kP2Part it changes only the loader class those rows expect (Q274LoaderSvc and
// Q709LoaderSvc here, the P2 loaders there) and the P2 in the key; every other kind's class stays
// the same. Probe keeps only the pointer, which stays valid because the array has static storage
// for the whole run.
const char kP3Part[] = "400-4873-61";
// The switch chips of the rows with no A or B in their key: Q274Host, Q274P2Host, Q709Host and
// Q709P2Host. Since the Q709 rows share this set and the part numbers with the Q274 rows, only the
// "platform" value of /PLATFORM tells them apart.
const std::vector<uint16_t> kProductionChips = {0xB745, 0xB844};
// The switch chips of the A rows, Q274AHost and Q274P2AHost. Their class lists match those of the
// rows with the same part number and no A, so the chip set decides only which key is reached; on
// these rows a detection slip shows up in the "key" line of reachRow(), not in any class.
const std::vector<uint16_t> kConfigAChips = {0xB843, 0xB845};
// The switch chips of the B rows, Q274BHost and Q274P2BHost. 0xB843 is also in the A set and
// 0xB745 in the production set, so the B set has no chip of its own and only the pair sets it
// apart. These vectors come before kPlatformRows in this file because mibrel() copies them while
// the table is being built at start-up. Namespace-scope objects in one file are initialized in the
// order they are defined, so placing them after the table would copy vectors that are not yet
// constructed.
const std::vector<uint16_t> kConfigBChips = {0xB843, 0xB745};

}  // namespace

// clang-format off
const PlatformRow kPlatformRows[] = {
    // The identifiers as /PLATFORM holds them, before board detection.
    {"Q612Host", "Q612", nullptr, Probe(), Reach::WatchdogFirst,
     {"NullSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "HostConSvc", "NullSensSvc", "ZembalSysSvc",
      "VoltraneWatchdogSvc", "NullSwSvc", "NullPciSvc", "BasePlatformSvc", "NullAnnunSvc", "VoltrFwRecoverySvc",
      "NullPlatformAttrSvc", "NullStoreSvc"},
     chassisBlade},
    {"Q916Host", "Q916", nullptr, Probe(), Reach::WatchdogFirst,
     {"NullSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "Zembal2ConSvc", "NullSensSvc", "ZembalSysSvc",
      "VoltraneWatchdogSvc", "NullSwSvc", "NullPciSvc", "BasePlatformSvc", "NullAnnunSvc", "NullLoaderSvc",
      "NullPlatformAttrSvc", "NullStoreSvc"},
     chassisBlade},
    {"Q852Host", "Q852", nullptr, Probe(), Reach::WatchdogFirst,
     {"NullSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "Zembal2ConSvc", "NullSensSvc", "ZembalSysSvc",
      "VoltraneWatchdogSvc", "NullSwSvc", "NullPciSvc", "BasePlatformSvc", "NullAnnunSvc", "NullLoaderSvc",
      "NullPlatformAttrSvc", "NullStoreSvc"},
     chassisBlade},
    {"CaldrixHost", "Caldrix", nullptr, Probe(), Reach::WatchdogFirst,
     {"NullSfpSvc", "NullZivoSvc", "HostMgmtIfSvc", "NullConSvc", "NullSensSvc", "NullSysSvc",
      "CaldrixWatchdogSvc", "NullSwSvc", "NullPciSvc", "NullPlatformSvc", "CaldrixAnnunSvc", "NullLoaderSvc",
      "NullPlatformAttrSvc", "CaldrixStoreSvc"},
     hostBoard},
    {"PendraxHost", "Pendrax", nullptr, Probe(), Reach::WatchdogFirst,
     {"NullSfpSvc", "NullZivoSvc", "HostMgmtIfSvc", "NullConSvc", "NullSensSvc", "NullSysSvc",
      "IchWatchdogSvc", "NullSwSvc", "NullPciSvc", "NullPlatformSvc", "NullAnnunSvc", "NullLoaderSvc",
      "NullPlatformAttrSvc", "PendraxStoreSvc"},
     hostBoard},

    // The chassis blades: the CPLD tells the board, /BOARD the mezzanine.
    {"Q612ch4Za1Host", "Q612", "board=Za1\nmezz=WEMBRIL4\n", cpld(0x00), Reach::Detected,
     {"K657chSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q612Za1SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q612ch4Za1SwSvc", "Q612Za1PciSvc", "VoltranePlatformSvc",
      "K657AnnunSvc", "BaseQ612ChLoaderSvc", "VoltranePlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q612ch4Ru2Host", "Q612", "board=Ru2\nmezz=WEMBRIL4\n", cpld(0x20), Reach::Detected,
     {"K657chSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q612Za1SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q612ch4Za1SwSvc", "Q612Za1PciSvc", "VoltranePlatformSvc",
      "K657AnnunSvc", "BaseQ612ChLoaderSvc", "VoltranePlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q612ch5Ru2Host", "Q612", "board=Ru2\nmezz=WEMBRIL5\n", cpld(0x20), Reach::Detected,
     {"K657chSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q612Za1SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q612ch4Za1SwSvc", "Q612Za1PciSvc", "VoltranePlatformSvc",
      "K657AnnunSvc", "BaseQ612ChLoaderSvc", "VoltranePlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q612ch6Ru2Host", "Q612", "board=Ru2\nmezz=WEMBRIL6\n", cpld(0x20), Reach::Detected,
     {"K657chSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q612Za1SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q612ch4Za1SwSvc", "Q612Za1PciSvc", "VoltranePlatformSvc",
      "K657AnnunSvc", "BaseQ612ChLoaderSvc", "VoltranePlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q916c1Ru2Host", "Q916", "board=Ru2\nmezz=FALDUN\n", cpld(0x20), Reach::Detected,
     {"NullSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "Zembal2ConSvc", "Q916c1Ru2SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q916c1Ru2SwSvc", "Q916Ru2PciSvc", "Zembal2PlatformSvc",
      "K657AnnunSvc", "Q916c1Ru2LoaderSvc", "Zembal2PlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q852c1Ru2Host", "Q852", "board=Ru2\nmezz=FALDUN\n", cpld(0x20), Reach::Detected,
     {"NullSfpSvc", "NullZivoSvc", "ChassisMgmtIfSvc<4>", "Zembal2ConSvc", "Q852c1Ru2SensSvc<8, 8, 4, 2>",
      "ZembalSysSvc", "NullWatchdogSvc", "Q916c1Ru2SwSvc", "Q916Ru2PciSvc", "Zembal2PlatformSvc",
      "K657AnnunSvc", "Q852c1Ru2LoaderSvc", "Zembal2PlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},

    // The Mibrel blades: the part number and the switch chips tell the board.
    {"Q274Host", "Q274", nullptr, mibrel(kP3Part, kProductionChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q274AHost", "Q274", nullptr, mibrel(kP3Part, kConfigAChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q274BHost", "Q274", nullptr, mibrel(kP3Part, kConfigBChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q274P2Host", "Q274", nullptr, mibrel(kP2Part, kProductionChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274P2LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q274P2AHost", "Q274", nullptr, mibrel(kP2Part, kConfigAChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274P2LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q274P2BHost", "Q274", nullptr, mibrel(kP2Part, kConfigBChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "MibrelConSvc", "Q274SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q274P2LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q709Host", "Q709", nullptr, mibrel(kP3Part, kProductionChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q709SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q709LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},
    {"Q709P2Host", "Q709", nullptr, mibrel(kP2Part, kProductionChips), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "ChassisMgmtIfSvc<4>", "HostConSvc", "Q709SensSvc<16, 20, 4, 2>",
      "UlvarethSysSvc", "UlvarethWatchdogSvc", "Q274SwSvc", "Q274PciSvc", "MibrelPlatformSvc", "K657AnnunSvc",
      "Q709P2LoaderSvc", "MibrelPlatformAttrSvc", "VoltraneStoreSvc"},
     chassisBlade},

    // The Q665 blades: the mezzanine's PCA number through the LOP.
    {"Q665Host", "Q665", nullptr, mezzPca("PCA-6718-84"), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "UlvarethMgmtIfSvc", "UlvarethConSvc", "UlvarethSensSvc", "UlvarethSysSvc",
      "UlvarethWatchdogSvc", "Q665SwSvc", "Q665PciSvc", "UlvarethPlatformSvc", "UlvarethAnnunSvc",
      "Q665LoaderSvc", "UlvarethPlatformAttrSvc", "UlvarethStoreSvc"},
     lopBlade},
    {"Q665P2Host", "Q665", nullptr, mezzPca("PCA-6718-54"), Reach::Detected,
     {"NullSfpSvc", "Zivo20Svc", "UlvarethMgmtIfSvc", "UlvarethConSvc", "UlvarethSensSvc", "UlvarethSysSvc",
      "UlvarethWatchdogSvc", "Q665P2SwSvc", "Q665PciSvc", "UlvarethPlatformSvc", "UlvarethAnnunSvc",
      "Q665LoaderSvc", "UlvarethPlatformAttrSvc", "UlvarethStoreSvc"},
     lopBlade},

    // A plain server; its identifier has no system type, so identification
    // refuses it and the key is asked for directly.
    {"BL10eHost", "BL10e", nullptr, Probe(), Reach::ByKey,
     {"NullSfpSvc", "NullZivoSvc", "ZilpMgmtIfSvc", "HostConSvc", "NullSensSvc", "NullSysSvc",
      "NullWatchdogSvc", "NullSwSvc", "NullPciSvc", "ServerPlatformSvc", "NullAnnunSvc", "NullLoaderSvc",
      "ServerPlatformAttrSvc", "NullStoreSvc"},
     hostBoard},
};
// clang-format on

const std::size_t kPlatformRowCount = sizeof kPlatformRows / sizeof kPlatformRows[0];

}  // namespace FtryKit
