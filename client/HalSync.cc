// The system information records and the questions answered from them.

#include "client/HalSync.h"

#include <cstring>

#include "client/hal.h"

// The records are static, so every handle in the process shares one copy; a successful
// hal_sync_from_grusk replaces all of them at once.
HalSysInfo HalSync::info_;
bool HalSync::init_ = false;
uint32_t HalState::stateflags_ = 0;

namespace {

// A missing or mistyped sub-element reads as 0 or an empty text.
uint32_t uintOf(SP_TesslElement_ const& sp_reply, TesslTag_ tag) {
    // Starts at 0 so that a tag absent from the reply yields 0 without calling getSubElementValue.
    unsigned int value = 0;
    if (sp_reply->findFirstMatchingSubelement(tag)) {
        sp_reply->getSubElementValue(tag, value);
    }
    return value;
}

std::string textOf(SP_TesslElement_ const& sp_reply, TesslTag_ tag) {
    // Returns an owned copy, so the records keep no pointer into the reply element after it is
    // released.
    const Utf8Char_* p_text = nullptr;
    if (sp_reply->findFirstMatchingSubelement(tag) && sp_reply->getSubElementValue(tag, p_text) &&
        p_text != nullptr) {
        return std::string(p_text);
    }
    return std::string();
}

}  // namespace

int hal_sync_from_grusk(SP_TesslElement_ sp_reply) {
    // A null reply is reported as HAL_ERR_CREATE_ELEMENT rather than as a status from the peer.
    if (!sp_reply) {
        return HAL_ERR_CREATE_ELEMENT;
    }
    uint32_t status = uintOf(sp_reply, 201);
    if (status != 0) {
        return static_cast<int>(status);
    }
    // Filled as a local and published only at the end, so any early return leaves the shared
    // records and init_ unchanged.
    HalSysInfo info;
    uint32_t flags = uintOf(sp_reply, 94);
    uint32_t type = uintOf(sp_reply, 58);
    // The reply's value is split into the low 16 bits and the top 8 bits; for example 0xC0000075
    // gives sysType 117 and sysFamily 0xC0000000. Bits 16 to 23 are kept by neither field.
    info.sysType = type & 0xFFFFu;
    info.sysFamily = type & HAL_FAMILY_MASK;
    info.hostComponent = textOf(sp_reply, 54);
    info.annunComponent = textOf(sp_reply, 56);
    info.text85 = textOf(sp_reply, 85);
    // Tag 83 becomes the high half and tag 84 the low half; for example 0x0001 and 0x0002 give
    // 0x00010002.
    info.value83_84 = (uintOf(sp_reply, 83) << 16) | uintOf(sp_reply, 84);
    // Tags 78 and 79 are read only when tag 80 equals 1; otherwise both fields stay 0.
    if (uintOf(sp_reply, 80) == 1) {
        uint32_t w = uintOf(sp_reply, 78);
        uint32_t h = uintOf(sp_reply, 79) & 0xFFFFu;
        // Reverses the four bytes, so 0x0A000001 becomes 0x0100000A.
        info.netWord78 = ((w & 0xFFu) << 24) | ((w & 0xFF00u) << 8) | ((w >> 8) & 0xFF00u) | (w >> 24);
        // Swaps the two bytes of the low half, so 0x1234 becomes 0x3412.
        info.netHalf79 = static_cast<uint16_t>(((h & 0xFFu) << 8) | (h >> 8));
    }
    info.value87 = uintOf(sp_reply, 87);
    info.value77 = uintOf(sp_reply, 77);
    info.value34 = uintOf(sp_reply, 34);
    info.value35 = uintOf(sp_reply, 35);
    info.value36 = uintOf(sp_reply, 36);
    info.hasZivo = uintOf(sp_reply, 92) == 1;
    info.zivoVersion = textOf(sp_reply, 95);
    info.value97 = uintOf(sp_reply, 97);
    info.maxSlot = uintOf(sp_reply, 127);

    // The flags are published together with the records, and halOpen checks them right after this
    // call returns.
    HalState::stateflags_ = flags;
    HalSync::info_ = info;
    HalSync::init_ = true;
    return HAL_OK;
}

extern "C" {

// Answers from the cached records without an exchange, so the timeout is unused. Recombining the
// fields gives back the reply's type minus bits 16 to 23; sysType 117 and family 0xC0000000 give
// 0xC0000075.
int halGetSystemType(hal_handle* handle, unsigned int* type, int /*timeout*/) {
    if (handle == nullptr || !HalSync::init_) {
        return HAL_ERR_NO_HANDLE;
    }
    if (type == nullptr) {
        return HAL_ERR_BUFFER;
    }
    *type = HalSync::info_.sysType | HalSync::info_.sysFamily;
    return HAL_OK;
}

int halHasMgmtBp(hal_handle* handle, unsigned int* has) {
    // Cleared before the handle check, so a caller's flag reads 0 even when the call fails with
    // HAL_ERR_NO_HANDLE.
    if (has != nullptr) {
        *has = 0;
    }
    if (handle == nullptr || !HalSync::init_) {
        return HAL_ERR_NO_HANDLE;
    }
    if (has == nullptr) {
        return HAL_ERR_BUFFER;
    }
    uint32_t family = HalSync::info_.sysFamily;
    // Three families qualify outright; family 0xC0000000 qualifies only together with system type
    // 117.
    if (family == 0x40000000u || family == 0xD0000000u || family == 0xE0000000u ||
        (family == 0xC0000000u && HalSync::info_.sysType == 117)) {
        *has = 1;
    }
    return HAL_OK;
}

int halHasZivo(hal_handle* handle, unsigned int* has) {
    if (handle == nullptr || !HalSync::init_) {
        return HAL_ERR_NO_HANDLE;
    }
    if (has == nullptr) {
        return HAL_ERR_BUFFER;
    }
    *has = HalSync::info_.hasZivo ? 1 : 0;
    return HAL_OK;
}

int halZivoVersion(hal_handle* handle, char* buf, int len) {
    if (handle == nullptr || !HalSync::init_) {
        return HAL_ERR_NO_HANDLE;
    }
    std::string const& version = HalSync::info_.zivoVersion;
    // The version comes from the peer: it must fit with its NUL.
    if (buf == nullptr || len < 0 || static_cast<size_t>(len) <= version.size()) {
        return HAL_ERR_BUFFER;
    }
    // strncpy copies the NUL and pads the rest of the buffer with NULs up to len bytes.
    std::strncpy(buf, version.c_str(), static_cast<size_t>(len));
    return HAL_OK;
}

}  // extern "C"
