#ifndef HAL_CORE_NULLSVCSIGS_H
#define HAL_CORE_NULLSVCSIGS_H

namespace Hal {

// Every operation that a null service refuses. The refusal is a NoSuchSvcErr
// whose text is the operation's full signature, kept here in one table.
enum NullSvcOp {
    NULL_OP_SW_SWMAP,
    NULL_OP_SW_SWEDGES,
    NULL_OP_SW_PCI,
    NULL_OP_SENS_GETCHASSISFAN,
    NULL_OP_SENS_GETCPUINFO,
    NULL_OP_SENS_GETCHASSISTEMP,
    NULL_OP_SENS_GETCHASSISPWR,
    NULL_OP_PCI_PCI,
    NULL_OP_PCI_VALIDATOR,
    NULL_OP_PCI_VERIFYHW,
    NULL_OP_LOADER_UPDATE_FW,
    NULL_OP_LOADER_UPDATE_CHASSIS_FW,
    NULL_OP_STORE_READ,
    NULL_OP_STORE_WRITE,
    NULL_OP_STORE_GETCOMPONENTNAME,
    NULL_OP_STORE_READSYSINFO,
    NULL_OP_CON_SETBAUD,
    NULL_OP_CON_GETBAUD,
    NULL_OP_ANNUN_LEDINIT,
    NULL_OP_ANNUN_LEDSET,
    NULL_OP_ANNUN_LCDREGISTER,
    NULL_OP_ANNUN_LCDUNREGISTER,
    NULL_OP_WD_INIT,
    NULL_OP_WD_SYSTEM_ACTIVE,
    NULL_OP_WD_ENABLE,
    NULL_OP_WD_DISABLE,
    NULL_OP_WD_TOUCH,
    NULL_OP_WD_REBOOT,
    NULL_OP_WD_CLOSE,
    NULL_OP_SFP_MODDETECT,
    NULL_OP_SFP_LINKSTATUS,
    NULL_OP_SFP_GETALLSPEEDS,
    NULL_OP_SFP_GETALLDUPLEXES,
    NULL_OP_SFP_SFPINFO,
    NULL_OP_ZIVO_RESETCHIP,
    NULL_OP_ZIVO_RESETCAM,
    NULL_OP_ZIVO_GETSDRAMDATA,
    NULL_OP_ZIVO_GETVERSION,
    NULL_OP_PLATFORM_GETCHASSISSLOTID,
    NULL_OP_PLATFORM_GETMACINFO,
    NULL_OP_PLATFORM_GETPLATFORMLIMIT,
    NULL_OP_COUNT
};

struct NullSvcSig {
    NullSvcOp op;
    char const* svc;   // class name, without namespace
    char const* name;  // operation name
    char const* text;  // the refusal's what() text
};

// Indexed by NullSvcOp; each row repeats its own index.
extern NullSvcSig const nullSvcSigTbl[NULL_OP_COUNT];

// The refusal of one operation, ready to throw.
[[noreturn]] void throwNoSuchSvc(NullSvcOp op);

}  // namespace Hal

#endif
