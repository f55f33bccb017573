#ifndef HAL_DEV_SGPIOHDLED_H
#define HAL_DEV_SGPIOHDLED_H

#include <dirent.h>

#include <string>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const sgpioHdLedExPrefix[];
extern char const sgpioHdLedNoHostStr[];
extern char const sgpioHdLedMemoryExStr[];

// The SATA controller's directory is missing or lists no SCSI host.
typedef BasicErr<sgpioHdLedExPrefix, sgpioHdLedNoHostStr, DevErr, ErrFormatter> SgpioHdLedNoHostErr;
// An LED or its blink callback could not be made.
typedef BasicErr<sgpioHdLedExPrefix, sgpioHdLedMemoryExStr, DevErr, ErrFormatter> SgpioHdLedMemoryErr;

// The chipset SATA controller whose ports carry the disks.
extern char const kSataControllerDir[];
// "<prefix><host number>/<attribute>": a port's LED attribute.
extern char const kScsiHostDirPrefix[];
extern char const kLedAttribute[];

// The position, in the alphabetical list of the controller's SCSI hosts, of
// the first host with a disk behind it (exactly one target holding exactly
// one device holding exactly one block entry); 0 when none has. Throws
// SgpioHdLedNoHostErr when the controller lists no host.
int findHdBase();

// Lists `dir` (a system path) through `filter`: with exactly one match,
// stores its name in `found` and returns 1; otherwise returns 0 and leaves
// `found` alone.
int lookUpEntry(std::string const& dir, int (*filter)(struct dirent const*), std::string& found);

// Directory-entry filters: "host*", "target*", "?:0:0:0*", "block*".
int hostFilter(struct dirent const* entry);
int targetFilter(struct dirent const* entry);
int zeroFilter(struct dirent const* entry);
int blockFilter(struct dirent const* entry);

}  // namespace Hal

#endif
