#ifndef HAL_DEV_WINBONDDEV_H
#define HAL_DEV_WINBONDDEV_H

#include "base/HwBackend.h"
#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const winbond[];
extern char const winbondIo[];

// Port access refused.
typedef BasicErr<winbond, winbondIo, DevIOErr, ErrFormatter> WinbondIoErr;

// The hardware monitor of the super-I/O chip, through its index and data
// ports, with bank selection. Every register operation holds the class lock
// for its whole run, and a bank operation from its bank selection to the
// return to bank 0, so no other monitor access falls between.
class WinbondDev : public StaticLockable<WinbondDev> {
public:
    explicit WinbondDev(Hw::Backend& hw = Hw::backend());
    ~WinbondDev() = default;

    unsigned char inByte(unsigned int port);
    void outByte(unsigned char value, unsigned int port);

    void write_reg(unsigned char value, unsigned char reg);
    unsigned char read_reg(unsigned char reg);
    // Selects `bank` (its low four bits), keeping the high four bits of the
    // bank-select register.
    void set_bank(unsigned char bank);
    // Both leave bank 0 selected.
    void write_bank_reg(unsigned char value, unsigned char bank, unsigned char reg);
    unsigned char read_bank_reg(unsigned char bank, unsigned char reg);

private:
    void selectIndex(unsigned char reg);

    Hw::Backend& m_hw;
};

template <>
DevMutex StaticLockable<WinbondDev>::lock_;

}  // namespace Hal

#endif
