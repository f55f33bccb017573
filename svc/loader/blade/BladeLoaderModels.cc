/*
 * Lists six blade loader models, each with its class name, BIOS image prefix and auto-update flag.
 * The P2 rows share their base model's prefix but turn auto-update off.
 */
#include "svc/loader/blade/BladeLoaderModels.h"

namespace Hal {

const BladeLoaderModel kQ916c1Ru2Loader = {"Q916c1Ru2LoaderSvc", "zembal2-bios-2859-61-", true};
const BladeLoaderModel kQ852c1Ru2Loader = {"Q852c1Ru2LoaderSvc", "zembal2-bios-9954-61-", true};
const BladeLoaderModel kQ274Loader = {"Q274LoaderSvc", "mibrel-bios-2796-61-", true};
const BladeLoaderModel kQ274P2Loader = {"Q274P2LoaderSvc", "mibrel-bios-2796-61-", false};
const BladeLoaderModel kQ709Loader = {"Q709LoaderSvc", "mibrel-bios-6912-61-", true};
const BladeLoaderModel kQ709P2Loader = {"Q709P2LoaderSvc", "mibrel-bios-6912-61-", false};

// Sets count to 6 from the array size. The array is static, so the returned pointer stays valid
// after the call.
const BladeLoaderModel* const* bladeLoaderModels(std::size_t& count) {
    static const BladeLoaderModel* const kAll[] = {&kQ916c1Ru2Loader, &kQ852c1Ru2Loader, &kQ274Loader,
                                                   &kQ274P2Loader,    &kQ709Loader,      &kQ709P2Loader};
    count = sizeof kAll / sizeof kAll[0];
    return kAll;
}

}  // namespace Hal
