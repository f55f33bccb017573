#ifndef HAL_SVC_STORE_BYTESTREAM_H
#define HAL_SVC_STORE_BYTESTREAM_H

#include <cstdint>
#include <vector>

namespace Hal {

// Raw store bytes.
typedef std::vector<uint8_t> ByteStream;

}  // namespace Hal

#endif
