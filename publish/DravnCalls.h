#ifndef HAL_PUBLISH_DRAVNCALLS_H
#define HAL_PUBLISH_DRAVNCALLS_H

#include <cstdint>

#include "dravn/dravnmsg.h"

namespace Hal {

// The operations of libdravnmsg that the message helpers call, as a table
// that a test can replace with a recorder: the helpers' worth is the order of
// the items they write and where they stop, which a recorder shows call by
// call. Production code never replaces it.
struct DravnCalls {
    dravn_error_t (*setStructureItem)(dravnmsg_t*, dravn_tag_t);
    dravn_error_t (*closeStructureItem)(dravnmsg_t*, dravn_tag_t);
    dravn_error_t (*setUlongItem)(dravnmsg_t*, dravn_tag_t, uint32_t);
    dravn_error_t (*setUquadItem)(dravnmsg_t*, dravn_tag_t, uint64_t);
    dravn_error_t (*setStringItem)(dravnmsg_t*, dravn_tag_t, const char*);
    dravn_error_t (*setStructureData)(dravnmsg_t*, dravn_tag_t);
    dravn_error_t (*countElement)(dravnmsg_t*);
    dravn_error_t (*getStructureDataItem)(dravnmsg_t*, dravn_tag_t);
    dravn_tag_t (*nextTag)(dravnmsg_t*);
    char* (*getStringDataItemDefault)(dravnmsg_t*, const char*);

    // The library's own functions.
    static const DravnCalls& library();
    // What the helpers call now: the library unless a test said otherwise.
    static const DravnCalls& current();
    // Makes `calls` current (null: the library again) and gives the table
    // that was current before. For tests; not safe while helpers run.
    static const DravnCalls* replace(const DravnCalls* calls);
};

}  // namespace Hal

#endif
