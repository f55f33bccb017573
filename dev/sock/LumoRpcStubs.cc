// Client stubs of the management processor's remote program. Each owns one
// result record for the life of the process, which the next call of the same
// stub replaces; the caller serialises the calls and copies a result out
// before the next one. The handle's own total time-out governs every call;
// the 25 s passed here only matters for a handle that has none set.
//
// What decoding allocated for the previous result (interface names) is given
// back before the record is reused, so that a client polling counters every
// second does not grow.

#include <cstring>

#include "dev/sock/lumorpc.h"

namespace {

const timeval kStubTimeout = {25, 0};

template <class Res>
Res* callRemote(CLIENT* clnt, rpcproc_t proc, xdrproc_t xargs, void* args, xdrproc_t xres, Res& res) {
    if (clnt == nullptr) {
        return nullptr;
    }
    clnt_freeres(clnt, xres, reinterpret_cast<caddr_t>(&res));
    std::memset(&res, 0, sizeof res);
    if (clnt_call(clnt, proc, xargs, reinterpret_cast<caddr_t>(args), xres, reinterpret_cast<caddr_t>(&res),
                  kStubTimeout) != RPC_SUCCESS) {
        // A reply that failed half-way through decoding may hold allocations.
        clnt_freeres(clnt, xres, reinterpret_cast<caddr_t>(&res));
        std::memset(&res, 0, sizeof res);
        return nullptr;
    }
    return &res;
}

getversion_rslt* versionCall(CLIENT* clnt, rpcproc_t proc, getversion_rslt& res) {
    // The RPC library declares the void routine without parameters.
    return callRemote(clnt, proc, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr,
                      reinterpret_cast<xdrproc_t>(xdr_getversion_rslt), res);
}

}  // namespace

#define HAL_VERSION_STUB(stub, proc)                          \
    getversion_rslt* stub(void*, CLIENT* clnt) {              \
        static getversion_rslt res;                           \
        return versionCall(clnt, proc, res);                  \
    }

#define HAL_DATA_STUB(stub, proc, Arg, Res)                                                                 \
    Res* stub(Arg* argp, CLIENT* clnt) {                                                                    \
        static Res res;                                                                                     \
        return callRemote(clnt, proc, reinterpret_cast<xdrproc_t>(xdr_##Arg), argp,                         \
                          reinterpret_cast<xdrproc_t>(xdr_##Res), res);                                     \
    }

HAL_VERSION_STUB(lumorpcproc_getversion_1, LUMORPCPROC_GETVERSION)
HAL_VERSION_STUB(lumorpcproc_statsget_getversion_1, LUMORPCPROC_STATSGET_GETVERSION)
HAL_VERSION_STUB(lumorpcproc_mediaget_getversion_1, LUMORPCPROC_MEDIAGET_GETVERSION)
HAL_VERSION_STUB(lumorpcproc_mediaset_getversion_1, LUMORPCPROC_MEDIASET_GETVERSION)
HAL_VERSION_STUB(lumorpcproc_statsget_getversion2_1, LUMORPCPROC_STATSGET_GETVERSION2)
HAL_VERSION_STUB(lumorpcproc_mediaget_getversion2_1, LUMORPCPROC_MEDIAGET_GETVERSION2)
HAL_VERSION_STUB(lumorpcproc_mediaset_getversion2_1, LUMORPCPROC_MEDIASET_GETVERSION2)

HAL_DATA_STUB(lumorpcproc_statsget_1, LUMORPCPROC_STATSGET, mgmt_stats_args, getstats_rslt)
HAL_DATA_STUB(lumorpcproc_mediaget_1, LUMORPCPROC_MEDIAGET, mgmt_media_args, getmedia_rslt)
HAL_DATA_STUB(lumorpcproc_mediaset_1, LUMORPCPROC_MEDIASET, mgmt_if_media_status_struct, setmedia_rslt)
HAL_DATA_STUB(lumorpcproc_statsget2_1, LUMORPCPROC_STATSGET2, mgmt_stats2_args, getstats2_rslt)
HAL_DATA_STUB(lumorpcproc_mediaget2_1, LUMORPCPROC_MEDIAGET2, mgmt_media2_args, getmedia2_rslt)
HAL_DATA_STUB(lumorpcproc_mediaset2_1, LUMORPCPROC_MEDIASET2, mgmt_if_media2_status_struct, setmedia2_rslt)
