#ifndef HAL_DEV_PCIDEVERR_H
#define HAL_DEV_PCIDEVERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const pciDev[];
extern char const pciDevIo[];
extern char const pciDevNotFnd[];
extern char const pciDevMemory[];

// A configuration read failed, the capability list is unusable, or the
// function list could not be read.
typedef BasicErr<pciDev, pciDevIo, DevErr, ErrFormatter> PciDevIoErr;
// A function's configuration file is missing, or a device that a caller
// requires is absent.
typedef BasicErr<pciDev, pciDevNotFnd, DevErr, ErrFormatter> PciDevNotFndErr;
typedef BasicErr<pciDev, pciDevMemory, DevErr, ErrFormatter> PciDevMemoryErr;

}  // namespace Hal

#endif
