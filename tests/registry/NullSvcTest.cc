/*
 * Checks the null services against the signature table nullSvcSigTbl. Rows must sit at their op
 * index and carry unique texts that start with virtual and name Hal::svc::name(. callOp maps each
 * op to one call on a freshly built null service, and the main test requires each such call to
 * throw a NoSuchSvcErr whose what() is that row's own text pointer. Further tests pin a few exact
 * texts and the operations that give neutral answers instead of throwing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSvcSigs.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "core/SvcErr.h"

namespace {

using namespace Hal;

TEST(NullSvcSigs, TableIsConsistent) {
    std::set<std::string> texts;
    for (int i = 0; i < NULL_OP_COUNT; ++i) {
        NullSvcSig const& row = nullSvcSigTbl[i];
        // A row out of place would make callOp's op and the row's text disagree in the throw test.
        EXPECT_EQ(i, row.op) << "row " << i << " out of place";
        std::string text(row.text);
        // insert's second is false on a repeat, which catches two ops sharing one text.
        EXPECT_TRUE(texts.insert(text).second) << text;
        // find returning 0 means the text begins with virtual.
        EXPECT_EQ(0u, text.find("virtual ")) << text;
        // The qualified name followed by an opening parenthesis must appear, as
        // Hal::NullWatchdogSvc::enable( does in the watchdog text pinned below.
        std::string qualified = std::string("Hal::") + row.svc + "::" + row.name + "(";
        EXPECT_NE(std::string::npos, text.find(qualified)) << text;
    }
}

// Calls the operation of one row on a fresh null service.
void callOp(NullSvcOp op) {
    // Every service is built on each call, whichever op runs, so no call sees state left by an
    // earlier one.
    NullSwSvc sw;
    NullSensSvc sens;
    NullPciSvc pci;
    NullLoaderSvc loader;
    NullStoreSvc store;
    NullConSvc con;
    NullAnnunSvc annun;
    NullWatchdogSvc wd;
    NullSfpSvc sfp;
    NullZivoSvc zivo;
    NullPlatformSvc pfm;
    bool flag = false;
    ByteStream bytes;
    uint8_t b = 0;
    uint32_t u = 0;
    LedFunction led{};
    LedColor color{};
    // Each case makes exactly the call its op names, with arguments that only need to fit the
    // parameter types.
    switch (op) {
        case NULL_OP_SW_SWMAP:
            sw.swmap();
            break;
        case NULL_OP_SW_SWEDGES:
            sw.swedges();
            break;
        case NULL_OP_SW_PCI:
            sw.pci();
            break;
        case NULL_OP_SENS_GETCHASSISFAN: {
            std::vector<SensorSvc::FanStatus> v;
            sens.getChassisFan(v);
            break;
        }
        case NULL_OP_SENS_GETCPUINFO: {
            std::vector<SensorSvc::CpuStatus> v;
            sens.getCpuInfo(v);
            break;
        }
        case NULL_OP_SENS_GETCHASSISTEMP: {
            std::vector<SensorSvc::TempStatus> v;
            sens.getChassisTemp(v);
            break;
        }
        case NULL_OP_SENS_GETCHASSISPWR: {
            std::vector<SensorSvc::PwrStatus> v;
            sens.getChassisPwr(v);
            break;
        }
        case NULL_OP_PCI_PCI:
            pci.pci();
            break;
        case NULL_OP_PCI_VALIDATOR:
            pci.validator();
            break;
        case NULL_OP_PCI_VERIFYHW:
            pci.verifyHw(flag);
            break;
        case NULL_OP_LOADER_UPDATE_FW:
            loader.update_fw(flag);
            break;
        case NULL_OP_LOADER_UPDATE_CHASSIS_FW:
            loader.update_chassis_fw(flag);
            break;
        case NULL_OP_STORE_READ:
            store.read(bytes, 0, 4);
            break;
        case NULL_OP_STORE_WRITE:
            store.write(bytes, 0);
            break;
        case NULL_OP_STORE_GETCOMPONENTNAME:
            store.getComponentName();
            break;
        case NULL_OP_STORE_READSYSINFO: {
            StoreSvc::_appliance_sysinfo_t info;
            store.readSysInfo(info);
            break;
        }
        case NULL_OP_CON_SETBAUD:
            con.setBaud(BAUD());
            break;
        case NULL_OP_CON_GETBAUD:
            con.getBaud();
            break;
        case NULL_OP_ANNUN_LEDINIT:
            annun.ledInit();
            break;
        case NULL_OP_ANNUN_LEDSET:
            annun.ledSet(led, color, u, u, u);
            break;
        case NULL_OP_ANNUN_LCDREGISTER:
            annun.lcdRegister(1);
            break;
        case NULL_OP_ANNUN_LCDUNREGISTER:
            annun.lcdUnregister();
            break;
        case NULL_OP_WD_INIT:
            wd.init();
            break;
        case NULL_OP_WD_SYSTEM_ACTIVE:
            wd.system_active();
            break;
        case NULL_OP_WD_ENABLE:
            wd.enable(30);
            break;
        case NULL_OP_WD_DISABLE:
            wd.disable();
            break;
        case NULL_OP_WD_TOUCH:
            wd.touch(30);
            break;
        case NULL_OP_WD_REBOOT:
            wd.reboot();
            break;
        case NULL_OP_WD_CLOSE:
            wd.close();
            break;
        case NULL_OP_SFP_MODDETECT:
            sfp.modDetect();
            break;
        case NULL_OP_SFP_LINKSTATUS:
            sfp.linkStatus();
            break;
        case NULL_OP_SFP_GETALLSPEEDS: {
            std::vector<SPEED> v;
            sfp.getAllSpeeds(v);
            break;
        }
        case NULL_OP_SFP_GETALLDUPLEXES: {
            std::vector<DUPLEX> v;
            sfp.getAllDuplexes(v);
            break;
        }
        case NULL_OP_SFP_SFPINFO: {
            std::vector<unsigned char> v;
            sfp.sfpInfo(v, 0, 0, 1);
            break;
        }
        case NULL_OP_ZIVO_RESETCHIP:
            zivo.resetChip(true);
            break;
        case NULL_OP_ZIVO_RESETCAM:
            zivo.resetCam(true);
            break;
        case NULL_OP_ZIVO_GETSDRAMDATA:
            zivo.getSdramData(b, b, b, b, b, b);
            break;
        case NULL_OP_ZIVO_GETVERSION:
            zivo.getVersion();
            break;
        case NULL_OP_PLATFORM_GETCHASSISSLOTID:
            pfm.getChassisSlotId();
            break;
        case NULL_OP_PLATFORM_GETMACINFO: {
            PlatformSvc::MacInfo m;
            pfm.getMacInfo(m);
            break;
        }
        case NULL_OP_PLATFORM_GETPLATFORMLIMIT: {
            PlatformSvc::PlatformLimit l;
            pfm.getPlatformLimit(l);
            break;
        }
        // Listed so that every enumerator is handled; it calls nothing.
        case NULL_OP_COUNT:
            break;
    }
}

TEST(NullSvcs, EveryRefusedOperationThrowsItsOwnSignature) {
    for (int i = 0; i < NULL_OP_COUNT; ++i) {
        NullSvcSig const& row = nullSvcSigTbl[i];
        try {
            // Reaching the next line means the call returned normally, which counts as a failure.
            callOp(row.op);
            ADD_FAILURE() << row.svc << "::" << row.name << " did not throw";
        } catch (SvcErr const& e) {
            // Only SvcErr is caught, so any other exception escapes and fails the test; the cast
            // then requires the NoSuchSvcErr subtype.
            EXPECT_NE(nullptr, dynamic_cast<NoSuchSvcErr const*>(&e));
            // The text is the table's literal itself, not a copy.
            EXPECT_EQ(row.text, e.what()) << row.svc << "::" << row.name;
        }
    }
}

TEST(NullSvcs, TextsCallersRelyOn) {
    NullWatchdogSvc wd;
    try {
        wd.enable(30);
        FAIL();
    } catch (std::exception const& e) {
        // Caught as std::exception, which shows that the error also derives from it.
        EXPECT_STREQ("virtual int Hal::NullWatchdogSvc::enable(u_int16_t)", e.what());
    }
    NullZivoSvc zivo;
    try {
        zivo.getVersion();
        FAIL();
    } catch (NoSuchSvcErr const& e) {
        EXPECT_STREQ("virtual const char* Hal::NullZivoSvc::getVersion() const", e.what());
    }
    NullSwSvc sw;
    try {
        sw.swmap();
        FAIL();
    } catch (NoSuchSvcErr const& e) {
        // The fully spelled-out map type, allocator included, is part of the text callers match
        // against.
        EXPECT_STREQ(
            "virtual const std::map<Hal::SwitchName, Hal::Switch, std::less<Hal::SwitchName>, "
            "std::allocator<std::pair<const Hal::SwitchName, Hal::Switch> > >& Hal::NullSwSvc::swmap() const",
            e.what());
    }
}

TEST(NullSvcs, NeutralAnswersAndInheritedDefaults) {
    NullSysSvc sys;
    // The setters are accepted silently and change nothing.
    sys.setNetBoot(true);
    sys.setQuietBoot(true);
    EXPECT_FALSE(sys.isNetBootSet());
    EXPECT_FALSE(sys.isQuietBootSet());

    NullSensSvc sens;
    EXPECT_EQ(0, sens.idxOffset());
    EXPECT_EQ(0, sens.idxOffset());

    NullPlatformAttrSvc attrs;
    EXPECT_TRUE(attrs.attrList().empty());
    // The same list object is returned on each call.
    EXPECT_EQ(&attrs.attrList(), &attrs.attrList());

    NullPciSvc pci;
    bool flag = true;
    // verifyHw throws without writing its argument, so flag stays true.
    EXPECT_THROW(pci.verifyHw(flag), NoSuchSvcErr);
    EXPECT_TRUE(flag);

    NullAnnunSvc annun;
    // This default answers yes: the LCD reports itself available.
    EXPECT_TRUE(annun.lcdAvailable());

    NullSwSvc sw;
    EXPECT_TRUE(sw.vtrunkmap().empty());
    EXPECT_TRUE(sw.ifbundlemap().empty());
    EXPECT_TRUE(sw.qbrxmap().empty());

    NullStoreSvc store;
    // The initial config service comes back as a null pointer rather than a throw.
    EXPECT_EQ(nullptr, store.getInitialConfigSvc());
}

}  // namespace
