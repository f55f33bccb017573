#ifndef HAL_DEV_TTYCONDEV_H
#define HAL_DEV_TTYCONDEV_H

#include <string>

#include "base/HwBackend.h"
#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"
#include "core/StaticLockable.h"
#include "svc/con/BAUD.h"

namespace Hal {

extern char const ttyCon[];
extern char const ttyConBadParm[];
extern char const ttyConOpen[];
extern char const ttyConIo[];

// A rate code or a line speed outside the console table, or a line whose
// input and output speeds differ.
typedef BasicErr<ttyCon, ttyConBadParm, DevErr, ErrFormatter> TTYConBadParmErr;
typedef ErrnoErr<ttyCon, ttyConOpen, DevOpenErr, ErrnoStrFormatter> TTYConOpenErr;
// Reading or applying the terminal attributes failed.
typedef ErrnoErr<ttyCon, ttyConIo, DevIOErr, ErrnoStrFormatter> TTYConIoErr;

// The line speed of a serial console. Each call opens the device anew; the
// class lock serialises all speed reads and changes in the process.
class TTYConDev : public StaticLockable<TTYConDev> {
public:
    explicit TTYConDev(std::string const& path, Hw::Backend& hw = Hw::backend());
    ~TTYConDev() = default;

    // Sets both speeds; no other attribute changes.
    void setBaud(BAUD baud);
    BAUD getBaud();

private:
    int openLine();

    std::string m_path;
    Hw::Backend& m_hw;
};

template <>
DevMutex StaticLockable<TTYConDev>::lock_;

}  // namespace Hal

#endif
