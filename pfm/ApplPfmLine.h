#ifndef HAL_PFM_APPLPFMLINE_H
#define HAL_PFM_APPLPFMLINE_H

#include <string>

class PfmDtctHlprs;

namespace Hal {

// One appliance line whose "platform" value in /PLATFORM names only the
// line: what its detector needs to know of it.
struct ApplPfmLine {
    char const* family;
    // The factory whose store reads the line's SEEPROM; null when the line
    // has nothing to probe.
    char const* ftryKey;
    // The identifiers the cache may name, ended by a null.
    char const* accepted[4];
    // Prefix of the detector's log lines.
    char const* logName;
};

// Ends with a row whose family is null.
extern ApplPfmLine const applPfmLineTbl[];

// The row of `family`; a family without a row is a programming error and
// throws std::logic_error.
ApplPfmLine const& applPfmLine(char const* family);

// The cache reading shared by the appliance detectors: takes "board" and an
// accepted "type" into the detector; true when the cache names an accepted
// identifier next to a non-empty "board".
bool applHwFileRead(PfmDtctHlprs& det, ApplPfmLine const& line);

// Reads the identifier (into det.pfmFullName, so that it stays when the
// second read fails) and the revision text from the SEEPROM behind the store
// of the line's factory. Factory and store are released on every way out;
// their errors and the store's read errors pass through.
void applReadSeeprom(PfmDtctHlprs& det, ApplPfmLine const& line, std::string& revText);

}  // namespace Hal

#endif
