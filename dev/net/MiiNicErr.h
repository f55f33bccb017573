#ifndef HAL_DEV_MIINICERR_H
#define HAL_DEV_MIINICERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const MiiNicPrefix[];         // "MiiNic"
extern char const MiiNicIfLongErrStr[];   // "infc name too long"
extern char const MiiNicOpenErrStr[];     // "MiiNic failed to open"
extern char const MiiNicPhyAddrErrStr[];  // "failed to get intfc address"
extern char const MiiNicCmdErrStr[];      // "failed to send cmd to driver: "
extern char const MiiNicBadSpdErrStr[];   // "invalid speed"
extern char const MiiNicBadDplxErrStr[];  // "invalid duplex"
extern char const MiiNicNoDevErrStr[];    // "Device not existed: "
extern char const MiiNicEthCmdErrStr[];   // "Ethtool cmd failure:"

// An interface name of 16 characters or more.
typedef BasicErr<MiiNicPrefix, MiiNicIfLongErrStr, DevOpenErr, ErrFormatter> MiiNicIfLongErr;
// The object's socket cannot be opened.
typedef BasicErr<MiiNicPrefix, MiiNicOpenErrStr, DevOpenErr, ErrFormatter> MiiNicOpenErr;
// The interface reports no PHY (and is not the backplane NIC).
typedef BasicErr<MiiNicPrefix, MiiNicPhyAddrErrStr, DevIOErr, ErrFormatter> MiiNicPhyAddrErr;
// An MII or pseudo-PHY request failed, a switch read timed out, or a
// backplane socket cannot be opened.
typedef BasicErr<MiiNicPrefix, MiiNicCmdErrStr, DevIOErr, ErrFormatter> MiiNicCmdErr;
typedef BasicErr<MiiNicPrefix, MiiNicBadSpdErrStr, DevIOErr, ErrFormatter> MiiNicBadSpdErr;
typedef BasicErr<MiiNicPrefix, MiiNicBadDplxErrStr, DevIOErr, ErrFormatter> MiiNicBadDplxErr;
// A pseudo-PHY request to an interface that does not exist.
typedef BasicErr<MiiNicPrefix, MiiNicNoDevErrStr, DevIOErr, ErrFormatter> MiiNicNoDevErr;
// An ethtool socket or request failed.
typedef BasicErr<MiiNicPrefix, MiiNicEthCmdErrStr, DevIOErr, ErrFormatter> MiiNicEthCmdErr;

}  // namespace Hal

#endif
