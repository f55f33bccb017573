#ifndef HAL_GUEST_SECURITYHLPRS_H
#define HAL_GUEST_SECURITYHLPRS_H

#include <loki/Singleton.h>
#include <loki/Threads.h>

#include <cstdint>
#include <string>

namespace Hal {

// The digest and the base64 coding the guest's unit key needs, over
// libcrypto. No state: every call makes and frees its own BIOs, and any
// thread may call. One per process by convention (instance()).
class SecurityHlprs {
public:
    typedef Loki::SingletonHolder<SecurityHlprs, Loki::CreateUsingNew, Loki::DefaultLifetime,
                                  Loki::SingleThreaded, Loki::Mutex>
        Holder;

    static SecurityHlprs& instance() { return Holder::Instance(); }

    // The 20-byte SHA-1 digest of `len` bytes at `data`, written to `md`;
    // returns `md`.
    uint8_t* SHA1(uint8_t const* data, uint32_t len, uint8_t* md);
    // Decodes base64 text on one line (no line breaks) into `out`, whose
    // capacity `len` gives on entry and which receives the decoded count.
    // False, with `out` and `len` untouched, for empty input, text that is
    // no base64, or more bytes than fit (at most 8096 are decoded).
    bool b64_decode(std::string& text, uint8_t* out, int& len);
    // The base64 text of `len` bytes, without line breaks; empty for no
    // bytes or a failure.
    std::string b64_encode(uint8_t* data, uint32_t len);
};

}  // namespace Hal

#endif
