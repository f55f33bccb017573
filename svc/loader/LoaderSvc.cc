/*
 * Holds the base loader's destructor and a getHwVerInfo that appends nothing.
 */
#include "svc/loader/LoaderSvc.h"

namespace Hal {

LoaderSvc::~LoaderSvc() = default;

void LoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& /*out*/) {}

}  // namespace Hal
