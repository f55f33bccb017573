#ifndef LIBKARST_STDSTRING_H
#define LIBKARST_STDSTRING_H

#include <string>

#include "karst/SmartPointer_.h"

namespace libkarst {

// A plain byte string shared by counting pointer (addresses, paths).
typedef SmartPointer_<std::string> SP_StdString_;

}  // namespace libkarst

#endif
