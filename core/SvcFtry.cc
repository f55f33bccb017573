#include "core/SvcFtry.h"

namespace Hal {

SvcFtry::~SvcFtry() = default;

}  // namespace Hal
