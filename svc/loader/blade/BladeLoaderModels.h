#ifndef HAL_SVC_LOADER_BLADE_BLADELOADERMODELS_H
#define HAL_SVC_LOADER_BLADE_BLADELOADERMODELS_H

#include <cstddef>

namespace Hal {

// What a blade model's loader class adds to its family's pass: the BIOS
// image line it checks and whether its BIOS is checked at all (prototype
// units only get a notice).
struct BladeLoaderModel {
    char const* loader;           // the class's name
    char const* biosImagePrefix;  // ends in "-"
    bool biosAutoUpdate;
};

extern const BladeLoaderModel kQ916c1Ru2Loader;
extern const BladeLoaderModel kQ852c1Ru2Loader;
extern const BladeLoaderModel kQ274Loader;
extern const BladeLoaderModel kQ274P2Loader;
extern const BladeLoaderModel kQ709Loader;
extern const BladeLoaderModel kQ709P2Loader;

// Every row above, for the code that walks them.
const BladeLoaderModel* const* bladeLoaderModels(std::size_t& count);

}  // namespace Hal

#endif
