/*
 * Out-of-line definition of the interface's virtual destructor.
 */
#include "svc/pci/PciValidator.h"

namespace Hal {

PciValidator::~PciValidator() = default;

}  // namespace Hal
