#ifndef HAL_FUZZ_SCRATCHROOT_H
#define HAL_FUZZ_SCRATCHROOT_H

#include <string>

namespace HalFuzz {

// A fresh folder for the files a target writes (those it puts under
// HAL_ROOT, say), named after the target: in `under` when that is a folder
// (a memory file system for a target that writes much), else in the
// system's temporary directory. It is removed when the process ends, however
// it ends: a fuzzing run leaves by a crash report, a sanitizer's stop, a
// time-out or a signal as often as by a normal exit, and none of those runs
// exit handlers. A watcher process, started here, waits for the end of a
// pipe that only this process holds and then removes the folder. Aborts when
// no folder can be made: a target cannot go on without.
std::string makeScratchRoot(char const* name, char const* under = nullptr);

}  // namespace HalFuzz

#endif
