/*
 * Default device nodes; as non-const globals they may be reassigned at run time.
 */
#include "core/DevPaths.h"

std::string Adm1026DevPath("/dev/i2c/0");
std::string HostI2cPath("/dev/i2c-0");
std::string SccpI2cPath("/dev/i2c/0");
std::string FailoverTTYConPath("/dev/ttyS1");
