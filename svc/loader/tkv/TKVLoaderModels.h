#ifndef HAL_SVC_LOADER_TKV_TKVLOADERMODELS_H
#define HAL_SVC_LOADER_TKV_TKVLOADERMODELS_H

#include <cstddef>

#include "fwm/fwm.h"

namespace Hal {

// One ARM board of a model: its value, display name and image directory.
struct ArmBoardRow {
    FWM_ARM_BOARD_T board;
    char const* name;
    char const* imageDir;
};

// What a loader of the management-processor generation knows of its model:
// how its BIOS image is named and its version found, whether it has a
// management processor to check and versions to report, and its ARM
// boards in ascending order.
struct TKVLoaderModel {
    char const* loader;  // the class's name
    char const* imagePrefix;
    char const* fallbackToken;
    char const* versionToken;
    bool lumo;             // a management processor to check
    bool reportsVersions;  // getHwVerInfo reports the boards' loaders
    ArmBoardRow const* boards;
    std::size_t boardCount;
};

extern const TKVLoaderModel kR363Loader;
extern const TKVLoaderModel kR728Loader;
extern const TKVLoaderModel kR651Loader;
extern const TKVLoaderModel kR916Loader;
extern const TKVLoaderModel kK586Loader;
extern const TKVLoaderModel kK651Loader;
extern const TKVLoaderModel kK916Loader;
extern const TKVLoaderModel kM637Loader;
extern const TKVLoaderModel kM363Loader;
extern const TKVLoaderModel kM728Loader;

// Every row above, for the code that walks them.
const TKVLoaderModel* const* tkvLoaderModels(std::size_t& count);

}  // namespace Hal

#endif
