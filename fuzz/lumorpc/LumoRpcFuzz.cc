// Arbitrary bytes decoded as each result record of the management
// processor's program, then freed: no read past the input, no leak of what a
// half-decoded record allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dev/sock/lumorpc.h"

namespace {

template <class T>
void decodeAs(bool_t (*xdr)(XDR*, T*), const uint8_t* data, size_t size) {
    T value;
    std::memset(&value, 0, sizeof value);
    XDR x;
    xdrmem_create(&x, reinterpret_cast<char*>(const_cast<uint8_t*>(data)), static_cast<u_int>(size), XDR_DECODE);
    xdr(&x, &value);
    xdr_destroy(&x);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr), reinterpret_cast<char*>(&value));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAs(xdr_getversion_rslt, data, size);
    decodeAs(xdr_getstats_rslt, data, size);
    decodeAs(xdr_getmedia_rslt, data, size);
    decodeAs(xdr_setmedia_rslt, data, size);
    decodeAs(xdr_getstats2_rslt, data, size);
    decodeAs(xdr_getmedia2_rslt, data, size);
    decodeAs(xdr_setmedia2_rslt, data, size);
    return 0;
}
