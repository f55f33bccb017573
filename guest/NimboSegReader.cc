/*
 * Gives the abstract segment reader its one out-of-line destructor.
 */
#include "guest/NimboSegReader.h"

namespace Hal {

NimboSegReader::~NimboSegReader() = default;

}  // namespace Hal
