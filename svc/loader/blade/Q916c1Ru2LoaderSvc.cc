/*
 * Gives the Q916c1Ru2 blade its BIOS step: the Zembal2 BIOS check run with this model's image
 * prefix.
 */
#include "svc/loader/blade/Q916c1Ru2LoaderSvc.h"

#include "svc/loader/blade/BladeLoaderModels.h"

namespace Hal {

Q916c1Ru2LoaderSvc::~Q916c1Ru2LoaderSvc() = default;

bool Q916c1Ru2LoaderSvc::update_bios(bool& rebootNeeded) {
    return update_gs_bios(rebootNeeded, kQ916c1Ru2Loader.biosImagePrefix);
}

}  // namespace Hal
