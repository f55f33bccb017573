#ifndef HAL_SVC_STORE_SYSINFOHLPRS_H
#define HAL_SVC_STORE_SYSINFOHLPRS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "svc/store/ByteStream.h"
#include "svc/store/StoreSvc.h"

namespace Hal {

// Where the boards that keep the system-information record as a byte image
// keep it.
constexpr uint32_t kSysInfoImageAt = 128;

// Copies at most `width` - 1 characters of `text` into a field of the
// record and ends them with a zero byte; the rest of the field stays.
void putSysInfoText(char* field, std::size_t width, const std::string& text);

// Takes a record image that a device read: the whole record when the device
// said it read `got` = 338 bytes and `image` holds exactly them, returning
// 338; otherwise 0, with `info` untouched.
ssize_t sysInfoFromImage(const ByteStream& image, long long got, StoreSvc::_appliance_sysinfo_t& info);

}  // namespace Hal

#endif
