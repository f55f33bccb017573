#ifndef HAL_FUZZ_SCRATCHROOT_H
#define HAL_FUZZ_SCRATCHROOT_H

#include <string>

namespace HalFuzz {

// A fresh folder under the system's temporary directory for the files a
// target puts under HAL_ROOT, named after the target. It is removed when the
// process ends, however it ends: a fuzzing run leaves by a crash report, a
// sanitizer's stop, a time-out or a signal as often as by a normal exit, and
// none of those runs exit handlers. A watcher process, started here, waits
// for the end of a pipe that only this process holds and then removes the
// folder. Aborts when no folder can be made: a target cannot go on without.
std::string makeScratchRoot(char const* name);

}  // namespace HalFuzz

#endif
