#ifndef HAL_DEV_PSEUDOTERM_H
#define HAL_DEV_PSEUDOTERM_H

#include <string>
#include <vector>

#include "base/HwBackend.h"
#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"

namespace Hal {

extern char const ptsPrefix[];
extern char const ptsFileIo[];

// Any failure of the pseudo-terminal, with the system error text and the step.
typedef ErrnoErr<ptsPrefix, ptsFileIo, DevIOErr, ErrnoStrFormatter> PseudoTermErr;

// The name under which an LCD terminal is published.
extern std::string const LCD_TERM_DEV;

// Lets the library pose as a serial device: a pseudo-terminal pair whose
// slave side is in raw mode and published at a path as a symbolic link, so
// that another program opens that path like a terminal while the owner reads
// and writes the master side.
class PseudoTerm {
public:
    // Throws PseudoTermErr on any failure, leaving nothing open.
    explicit PseudoTerm(std::string const& linkPath, Hw::Backend& hw = Hw::backend());
    ~PseudoTerm();
    PseudoTerm(PseudoTerm const&) = delete;
    PseudoTerm& operator=(PseudoTerm const&) = delete;

    // Reads at most `length` bytes that the other side wrote into `data`
    // (cut to what arrived) and returns their count. With a wait given, 0
    // when nothing came in time (`data` untouched); with none, blocks. A
    // failed read returns its negative result, `data` then `length` long.
    int read(std::vector<unsigned char>& data, int length, long seconds, long microseconds);
    // The count written.
    int write(unsigned char const* data, unsigned int length);
    // Closes both sides and removes the link; a second call does nothing.
    void shutdown();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_linkPath;
};

}  // namespace Hal

#endif
