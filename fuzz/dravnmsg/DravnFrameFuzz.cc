// Fuzz target of the configuration daemon's frames and of the reader: the
// first byte seeds the reader's moves, the rest is one frame. A frame is
// either refused whole or read by any sequence of the reader's calls
// without reading outside it; every walk ends; a failure ends the message
// for good.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravn/dravnmsg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

namespace {

// Reads the item the reader has named, by its type.
void readNamed(dravnmsg_t* m, uint32_t type) {
    volatile uint64_t sink = 0;
    switch (type) {
    case DRAVN_TYPE_BYTE:
        sink = sink + dravnmsg_get_byte_data_item_default(m, 0);
        break;
    case DRAVN_TYPE_UWORD:
        sink = sink + dravnmsg_get_uword_data_item_default(m, 0);
        break;
    case DRAVN_TYPE_ULONG:
        sink = sink + dravnmsg_get_ulong_data_item_default(m, 0);
        break;
    case DRAVN_TYPE_LONG:
        sink = sink + static_cast<uint32_t>(dravnmsg_get_long_data_item_default(m, 0));
        break;
    case DRAVN_TYPE_UQUAD:
        sink = sink + dravnmsg_get_uquad_data_item_default(m, 0);
        break;
    case DRAVN_TYPE_TAG:
        sink = sink + dravnmsg_get_tag_data_item_default(m, 0);
        break;
    case DRAVN_TYPE_STRING: {
        char* s = dravnmsg_get_string_data_item_default(m, nullptr);
        sink = sink + (s != nullptr ? std::strlen(s) : 0);
        dravn_free(s);
        break;
    }
    case DRAVN_TYPE_MAC: {
        uint8_t mac[6];
        dravnmsg_get_mac_data_item(m, mac);
        break;
    }
    case DRAVN_TYPE_IP: {
        dravn_ip_address_t a = dravnmsg_get_ip_address_data_item_default(m, nullptr);
        sink = sink + static_cast<uint64_t>(dravn_ip_address_bit_count(&a) + 1);
        break;
    }
    default:
        dravnmsg_skip_data_item(m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > DRAVN_MAX_FRAME + 1) {
        return 0;
    }
    uint32_t seed = data[0];
    // An exact-size copy, so that the sanitizers see any read past the end.
    std::vector<uint8_t> frame(data + 1, data + size);
    (void)dravn_frame_size(frame.data(), frame.size());
    dravnmsg_t m;
    std::memset(&m, 0, sizeof m);
    if (dravnmsg_wake(&m) != DRAVN_OK) {
        return 0;
    }
    if (dravnmsg_load_frame(&m, frame.data(), frame.size()) != DRAVN_OK) {
        if (dravnmsg_next_tag(&m) != 0) {
            std::abort();
        }
        dravnmsg_sleep(&m);
        return 0;
    }
    // Every item is passed at most a few times by any sequence of moves: a
    // walk longer than this bound would be one that does not end.
    std::size_t bound = 8 * frame.size() + 64;
    std::size_t steps = 0;
    for (; steps < bound; ++steps) {
        seed = seed * 1103515245u + 12345u;
        unsigned move = (seed >> 16) % 8;
        dravn_tag_t tag = dravnmsg_next_tag(&m);
        if (tag == 0) {
            if (m.status != DRAVN_OK || m.left_valid == 0) {
                break;  // the end of the message, or a failure that ended it
            }
            continue;  // the end of a structure, which the reader has left
        }
        dravn_item_info_t info;
        if (dravnmsg_item_info(&m, &info) != DRAVN_OK) {
            std::abort();
        }
        switch (move) {
        case 0:
            dravnmsg_get_structure_data_item(&m, tag);
            break;
        case 1:
            dravnmsg_skip_data_item(&m);
            break;
        case 2:
            dravnmsg_close_structure_item(&m, m.levels[m.level].tag);
            break;
        case 3: {
            char* s = dravnmsg_find_string_item_default(&m, tag, "d");
            dravn_free(s);
            (void)dravnmsg_find_ulong_item_default(&m, tag ^ seed, 0);
            break;
        }
        case 4:
            dravnmsg_get_ulong_data_item_default(&m, 0);  // of whatever type it is
            break;
        default:
            readNamed(&m, info.type);
        }
    }
    if (steps == bound) {
        std::abort();
    }
    if (m.status != DRAVN_OK && dravnmsg_next_tag(&m) != 0) {
        std::abort();
    }
    dravnmsg_sleep(&m);
    return 0;
}
