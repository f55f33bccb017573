#ifndef HAL_TESTS_SIM_DRAVNTREE_H
#define HAL_TESTS_SIM_DRAVNTREE_H

// Configuration-daemon messages as trees of items, for the simulated daemon
// and for tests: read a received message into a tree, build a message from
// one, print one. Reading and building go through libdravnmsg itself.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dravn/dravnmsg.h"

namespace HalSim {

struct DravnItem {
    uint32_t tag = 0;
    uint32_t type = 0;    // DRAVN_TYPE_*
    uint64_t number = 0;  // BYTE, UWORD, ULONG, UQUAD, TAG; LONG as its 32 bits
    std::string text;     // STRING
    std::array<uint8_t, 6> mac{};
    dravn_ip_address_t ip{};
    uint32_t elemTag = 0;          // ARRAY
    std::vector<DravnItem> items;  // members of a STRUCT, elements of an ARRAY

    static DravnItem byte(uint32_t tag, uint8_t v);
    static DravnItem uword(uint32_t tag, uint16_t v);
    static DravnItem ulong(uint32_t tag, uint32_t v);
    static DravnItem slong(uint32_t tag, int32_t v);
    static DravnItem uquad(uint32_t tag, uint64_t v);
    static DravnItem tagItem(uint32_t tag, uint32_t v);
    static DravnItem string(uint32_t tag, std::string v);
    static DravnItem macItem(uint32_t tag, std::array<uint8_t, 6> v);
    static DravnItem ipItem(uint32_t tag, const dravn_ip_address_t& v);
    static DravnItem ipItem(uint32_t tag, const char* text);
    static DravnItem structure(uint32_t tag, std::vector<DravnItem> members = {});
    // An array of structure elements (each a structure item) or of 32-bit
    // elements (ULONG items with the element tag).
    static DravnItem array(uint32_t tag, uint32_t elemTag, std::vector<DravnItem> elements);
    static DravnItem ulongArray(uint32_t tag, uint32_t elemTag, const std::vector<uint32_t>& values);

    int32_t signedValue() const { return static_cast<int32_t>(static_cast<uint32_t>(number)); }
    // The first member with `tag`, or null.
    const DravnItem* find(uint32_t tag) const;
    std::vector<const DravnItem*> findAll(uint32_t tag) const;

    bool operator==(const DravnItem& o) const;
    bool operator!=(const DravnItem& o) const { return !(*this == o); }
};

typedef std::vector<DravnItem> DravnItems;

// Reads the whole message (from its start) into `out`; false when reading
// failed part way (what was read is kept).
bool dravnRead(dravnmsg_t* msg, DravnItems& out);
// Adds `items` to a message being built; the first failure.
dravn_error_t dravnBuild(dravnmsg_t* msg, const DravnItems& items);
// One whole frame: a message of `items`, or with `kind` a control call or
// status, under `ident`.
std::vector<uint8_t> dravnFrameBytes(const DravnItems& items, uint32_t ident, uint32_t kind = DRAVN_FRAME_MESSAGE,
                                     uint32_t code = 0);
// A readable text of the items, one per line, members indented.
std::string dravnText(const DravnItems& items);
// The same for one item, as test frameworks print values.
std::ostream& operator<<(std::ostream& os, const DravnItem& item);
// A text of the items for a reader who does not know the tags: each by its
// name and tag, its value with its type ("marketing_name (4895): string
// \"Virtual Appliance\""), an array of numbers on one line.
std::string dravnNamedText(const DravnItems& items);
// The name of the object or item with `tag`: this system's name for what it
// sends under the tag (DravnNames.cc), else the message library's
// (dravn_tag_text, "tag_<tag>" when it knows none).
std::string dravnItemName(uint32_t tag);

}  // namespace HalSim

#endif
