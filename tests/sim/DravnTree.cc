/*
 * Converts configuration-daemon messages between libdravnmsg's cursor calls and trees of
 * DravnItem, and prints the trees. Reading rewinds the message, then walks it level by level,
 * entering each structure or array and recursing into its members. Building issues the matching
 * set and close calls in tree order, and dravnFrameBytes wraps it in a fresh message so it can
 * return the framed bytes. Two printers share valueText: textOf shows raw tags and type numbers,
 * while namedTextOf names tags through dravnItemName and words numbers through numberText. The
 * static factories each set a tag, a type and the one value field that type uses.
 */
#include "DravnTree.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace HalSim {

namespace {

// Every other field keeps its default (number 0, empty text, zeroed mac and ip, no members), which
// operator== relies on when it compares fields that a type does not use.
DravnItem make(uint32_t tag, uint32_t type) {
    DravnItem i;
    i.tag = tag;
    i.type = type;
    return i;
}

// Reads sibling items until dravnmsg_next_tag yields 0, appending each one to out. The final
// status check tells a normal end of the level apart from a 0 caused by an error.
bool readLevel(dravnmsg_t* msg, DravnItems& out) {
    for (dravn_tag_t tag = dravnmsg_next_tag(msg); tag != 0; tag = dravnmsg_next_tag(msg)) {
        dravn_item_info_t info;
        if (dravnmsg_item_info(msg, &info) != DRAVN_OK) {
            return false;
        }
        DravnItem it = make(tag, info.type);
        switch (info.type) {
        case DRAVN_TYPE_BYTE:
            // The _default getters put 0 in number when a value cannot be read, instead of failing
            // the read.
            it.number = dravnmsg_get_byte_data_item_default(msg, 0);
            break;
        case DRAVN_TYPE_UWORD:
            it.number = dravnmsg_get_uword_data_item_default(msg, 0);
            break;
        case DRAVN_TYPE_ULONG:
            it.number = dravnmsg_get_ulong_data_item_default(msg, 0);
            break;
        case DRAVN_TYPE_LONG:
            // A LONG is kept as its 32-bit pattern, so -1 is stored as 0xFFFFFFFF, and signedValue
            // restores the sign.
            it.number = static_cast<uint32_t>(dravnmsg_get_long_data_item_default(msg, 0));
            break;
        case DRAVN_TYPE_UQUAD:
            it.number = dravnmsg_get_uquad_data_item_default(msg, 0);
            break;
        case DRAVN_TYPE_TAG:
            it.number = dravnmsg_get_tag_data_item_default(msg, 0);
            break;
        case DRAVN_TYPE_STRING: {
            char* s = dravnmsg_get_string_data_item_default(msg, nullptr);
            // All the value's bytes, a NUL among them included.
            if (s != nullptr) {
                // The length comes from the item info rather than strlen, so the text is not cut
                // at an embedded NUL.
                it.text.assign(s, info.length);
            }
            // dravn_free is reached whether or not a string was returned.
            dravn_free(s);
            break;
        }
        case DRAVN_TYPE_MAC:
            dravnmsg_get_mac_data_item(msg, it.mac.data());
            break;
        case DRAVN_TYPE_IP:
            dravnmsg_get_ip_address_data_item(msg, &it.ip);
            break;
        case DRAVN_TYPE_ARRAY:
            // Falls through so that an array, like a structure, is entered and its elements read
            // into items.
            it.elemTag = info.elem_tag;
            // fall through
        case DRAVN_TYPE_STRUCT:
            if (dravnmsg_get_structure_data_item(msg, tag) != DRAVN_OK || !readLevel(msg, it.items)) {
                // The partly read item is still appended, so the caller keeps what was read before
                // the failure.
                out.push_back(std::move(it));
                return false;
            }
            break;
        default:
            // An unknown type ends the read without appending the item.
            return false;
        }
        out.push_back(std::move(it));
    }
    return msg->status == DRAVN_OK;
}

// The value of a string, signed, MAC or address item with its type word;
// empty for the other types.
std::string valueText(const DravnItem& it) {
    char text[160];
    switch (it.type) {
        case DRAVN_TYPE_STRING:
            // %s stops at the first NUL, so text holding a NUL prints only up to it; output longer
            // than the buffer is truncated by snprintf.
            std::snprintf(text, sizeof text, "string \"%s\"", it.text.c_str());
            break;
        case DRAVN_TYPE_LONG:
            std::snprintf(text, sizeof text, "long %d", it.signedValue());
            break;
        case DRAVN_TYPE_MAC:
            std::snprintf(text, sizeof text, "mac %02x:%02x:%02x:%02x:%02x:%02x", it.mac[0], it.mac[1],
                          it.mac[2], it.mac[3], it.mac[4], it.mac[5]);
            break;
        case DRAVN_TYPE_IP: {
            std::string hex;
            // The address bytes are printed as one unseparated hex run, followed by route domain
            // and prefix length.
            for (uint8_t b : it.ip.addr) {
                char h[3];
                std::snprintf(h, sizeof h, "%02x", b);
                hex += h;
            }
            std::snprintf(text, sizeof text, "ip %s rd %u len %u", hex.c_str(), it.ip.route_domain,
                          it.ip.prefix_len);
            break;
        }
        default:
            return std::string();
    }
    return text;
}

// Writes one line per item, indented two spaces per depth level, and then recurses into the item's
// members one level deeper. Structures and arrays show only their tag and element tag, and a type
// without value text shows its raw type and number.
void textOf(const DravnItem& it, int depth, std::string& out) {
    char line[160];
    std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    std::string value = valueText(it);
    if (it.type == DRAVN_TYPE_STRUCT) {
        std::snprintf(line, sizeof line, "%u struct\n", it.tag);
    } else if (it.type == DRAVN_TYPE_ARRAY) {
        std::snprintf(line, sizeof line, "%u array of %u\n", it.tag, it.elemTag);
    } else if (!value.empty()) {
        std::snprintf(line, sizeof line, "%u %s\n", it.tag, value.c_str());
    } else {
        std::snprintf(line, sizeof line, "%u type %u %llu\n", it.tag, it.type,
                      static_cast<unsigned long long>(it.number));
    }
    out += pad + line;
    for (const DravnItem& m : it.items) {
        textOf(m, depth + 1, out);
    }
}

// An unsigned number with its type word; a 16- or 32-bit one from 0x1000 on
// in hexadecimal too (ids, flags, codes).
std::string numberText(const DravnItem& it) {
    // Indexed by the type value; an empty word, or a type past the end of the table, falls back to
    // "type N value".
    static const char* const kWords[] = {"", "byte", "uword", "ulong", "", "uquad", "", "tag"};
    const char* word = it.type < sizeof kWords / sizeof kWords[0] ? kWords[it.type] : "";
    char text[80];
    if (*word == '\0') {
        std::snprintf(text, sizeof text, "type %u %llu", it.type, static_cast<unsigned long long>(it.number));
    } else if (it.type == DRAVN_TYPE_TAG) {
        std::snprintf(text, sizeof text, "tag %s (%llu)",
                      dravnItemName(static_cast<uint32_t>(it.number)).c_str(),
                      static_cast<unsigned long long>(it.number));
    } else if (it.number >= 0x1000 && (it.type == DRAVN_TYPE_UWORD || it.type == DRAVN_TYPE_ULONG)) {
        std::snprintf(text, sizeof text, "%s %llu (0x%llx)", word, static_cast<unsigned long long>(it.number),
                      static_cast<unsigned long long>(it.number));
    } else {
        std::snprintf(text, sizeof text, "%s %llu", word, static_cast<unsigned long long>(it.number));
    }
    return text;
}

void namedTextOf(const DravnItem& it, int depth, std::string& out) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += dravnItemName(it.tag) + " (" + std::to_string(it.tag) + ")";
    // An array counts as numbers only when no element is a structure or an array; an empty array
    // therefore prints as "name (tag): []".
    bool numbers = it.type == DRAVN_TYPE_ARRAY;
    for (const DravnItem& e : it.items) {
        numbers = numbers && e.type != DRAVN_TYPE_STRUCT && e.type != DRAVN_TYPE_ARRAY;
    }
    if (numbers) {
        line += ": [";
        for (std::size_t i = 0; i < it.items.size(); ++i) {
            // Each element's number field is printed, whatever the element's own type.
            line += (i == 0 ? "" : ", ") + std::to_string(it.items[i].number);
        }
        out += line + "]\n";
        return;
    }
    // An array of structures gets a header line, and its elements follow one level deeper through
    // the recursion below.
    if (it.type == DRAVN_TYPE_ARRAY) {
        line += ": array of " + dravnItemName(it.elemTag);
    } else if (it.type != DRAVN_TYPE_STRUCT) {
        std::string value = valueText(it);
        line += ": " + (value.empty() ? numberText(it) : value);
    }
    out += line + "\n";
    for (const DravnItem& m : it.items) {
        namedTextOf(m, depth + 1, out);
    }
}

}  // namespace

DravnItem DravnItem::byte(uint32_t tag, uint8_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_BYTE);
    i.number = v;
    return i;
}
DravnItem DravnItem::uword(uint32_t tag, uint16_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_UWORD);
    i.number = v;
    return i;
}
DravnItem DravnItem::ulong(uint32_t tag, uint32_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_ULONG);
    i.number = v;
    return i;
}
DravnItem DravnItem::slong(uint32_t tag, int32_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_LONG);
    // The two's-complement pattern is stored, so slong(t, -2) holds 0xFFFFFFFE in number.
    i.number = static_cast<uint32_t>(v);
    return i;
}
DravnItem DravnItem::uquad(uint32_t tag, uint64_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_UQUAD);
    i.number = v;
    return i;
}
DravnItem DravnItem::tagItem(uint32_t tag, uint32_t v) {
    DravnItem i = make(tag, DRAVN_TYPE_TAG);
    i.number = v;
    return i;
}
DravnItem DravnItem::string(uint32_t tag, std::string v) {
    DravnItem i = make(tag, DRAVN_TYPE_STRING);
    i.text = std::move(v);
    return i;
}
DravnItem DravnItem::macItem(uint32_t tag, std::array<uint8_t, 6> v) {
    DravnItem i = make(tag, DRAVN_TYPE_MAC);
    i.mac = v;
    return i;
}
DravnItem DravnItem::ipItem(uint32_t tag, const dravn_ip_address_t& v) {
    DravnItem i = make(tag, DRAVN_TYPE_IP);
    i.ip = v;
    return i;
}
DravnItem DravnItem::ipItem(uint32_t tag, const char* text) {
    return ipItem(tag, dravn_ip_address_from_ascii(text));
}
DravnItem DravnItem::structure(uint32_t tag, std::vector<DravnItem> members) {
    DravnItem i = make(tag, DRAVN_TYPE_STRUCT);
    i.items = std::move(members);
    return i;
}
DravnItem DravnItem::array(uint32_t tag, uint32_t elemTag, std::vector<DravnItem> elements) {
    DravnItem i = make(tag, DRAVN_TYPE_ARRAY);
    i.elemTag = elemTag;
    i.items = std::move(elements);
    return i;
}
// Each value becomes a ULONG item tagged with elemTag, so (t, e, {1, 2}) gives an array with
// elements ulong(e, 1) and ulong(e, 2).
DravnItem DravnItem::ulongArray(uint32_t tag, uint32_t elemTag, const std::vector<uint32_t>& values) {
    DravnItem i = make(tag, DRAVN_TYPE_ARRAY);
    i.elemTag = elemTag;
    for (uint32_t v : values) {
        i.items.push_back(ulong(elemTag, v));
    }
    return i;
}

// Searches only the direct members, not deeper levels; the returned pointer stays valid only while
// items is not changed.
const DravnItem* DravnItem::find(uint32_t t) const {
    for (const DravnItem& i : items) {
        if (i.tag == t) {
            return &i;
        }
    }
    return nullptr;
}

std::vector<const DravnItem*> DravnItem::findAll(uint32_t t) const {
    std::vector<const DravnItem*> all;
    for (const DravnItem& i : items) {
        if (i.tag == t) {
            all.push_back(&i);
        }
    }
    return all;
}

// Compares every field, including those the type does not use, with ip compared byte by byte and
// members compared recursively through the vector's ==.
bool DravnItem::operator==(const DravnItem& o) const {
    return tag == o.tag && type == o.type && number == o.number && text == o.text && mac == o.mac &&
           std::memcmp(&ip, &o.ip, sizeof ip) == 0 && elemTag == o.elemTag && items == o.items;
}

bool dravnRead(dravnmsg_t* msg, DravnItems& out) {
    // Rewinding first makes the read start at the message's start, wherever an earlier read left
    // the cursor.
    if (dravnmsg_rewind(msg) != DRAVN_OK) {
        return false;
    }
    return readLevel(msg, out);
}

dravn_error_t dravnBuild(dravnmsg_t* msg, const DravnItems& items) {
    dravn_error_t st = DRAVN_OK;
    for (const DravnItem& it : items) {
        switch (it.type) {
        case DRAVN_TYPE_BYTE:
            st = dravnmsg_set_byte_item(msg, it.tag, static_cast<uint8_t>(it.number));
            break;
        case DRAVN_TYPE_UWORD:
            st = dravnmsg_set_uword_item(msg, it.tag, static_cast<uint16_t>(it.number));
            break;
        case DRAVN_TYPE_ULONG:
            st = dravnmsg_set_ulong_item(msg, it.tag, static_cast<uint32_t>(it.number));
            break;
        case DRAVN_TYPE_LONG:
            st = dravnmsg_set_long_item(msg, it.tag, it.signedValue());
            break;
        case DRAVN_TYPE_UQUAD:
            st = dravnmsg_set_uquad_item(msg, it.tag, it.number);
            break;
        case DRAVN_TYPE_TAG:
            st = dravnmsg_set_tag_item(msg, it.tag, static_cast<uint32_t>(it.number));
            break;
        case DRAVN_TYPE_STRING:
            st = dravnmsg_set_string_item(msg, it.tag, it.text.c_str());
            break;
        case DRAVN_TYPE_MAC:
            st = dravnmsg_set_mac_item(msg, it.tag, it.mac.data());
            break;
        case DRAVN_TYPE_IP:
            st = dravnmsg_set_ip_address_item(msg, it.tag, it.ip);
            break;
        case DRAVN_TYPE_STRUCT:
            // The structure is closed only when opening it and building all its members both
            // succeeded; otherwise the first error is kept in st.
            if ((st = dravnmsg_set_structure_item(msg, it.tag)) == DRAVN_OK &&
                (st = dravnBuild(msg, it.items)) == DRAVN_OK) {
                st = dravnmsg_close_structure_item(msg, it.tag);
            }
            break;
        case DRAVN_TYPE_ARRAY:
            if ((st = dravnmsg_set_array_item(msg, it.tag, it.elemTag)) != DRAVN_OK) {
                break;
            }
            for (const DravnItem& e : it.items) {
                // A structure element is counted and opened as structure data; any other element
                // is written as ulong data from its number, so a byte element holding 7 goes out
                // as ulong 7, and its own tag is not used.
                if (e.type == DRAVN_TYPE_STRUCT) {
                    if ((st = dravnmsg_count_element(msg)) == DRAVN_OK &&
                        (st = dravnmsg_set_structure_data(msg, e.tag)) == DRAVN_OK &&
                        (st = dravnBuild(msg, e.items)) == DRAVN_OK) {
                        st = dravnmsg_close_structure_item(msg, e.tag);
                    }
                } else {
                    st = dravnmsg_add_ulong_data(msg, static_cast<uint32_t>(e.number));
                }
                // The first failing element stops the loop, and the array is then left unclosed.
                if (st != DRAVN_OK) {
                    break;
                }
            }
            if (st == DRAVN_OK) {
                st = dravnmsg_close_array_item(msg, it.tag);
            }
            break;
        default:
            // A type with no case here yields DRAVN_E_ARGUMENT and stops the build.
            st = DRAVN_E_ARGUMENT;
        }
        if (st != DRAVN_OK) {
            return st;
        }
    }
    return DRAVN_OK;
}

std::vector<uint8_t> dravnFrameBytes(const DravnItems& items, uint32_t ident, uint32_t kind, uint32_t code) {
    dravnmsg_t m;
    // The message starts zeroed before dravnmsg_wake, and its header fields are set only when
    // waking succeeds.
    std::memset(&m, 0, sizeof m);
    std::vector<uint8_t> out;
    if (dravnmsg_wake(&m) == DRAVN_OK) {
        m.ident = ident;
        m.frame_kind = kind;
        m.frame_code = code;
        const unsigned char* bytes = nullptr;
        uint32_t length = 0;
        if (dravnBuild(&m, items) == DRAVN_OK && dravnmsg_frame(&m, &bytes, &length) == DRAVN_OK) {
            // out takes its own copy of the frame before dravnmsg_sleep below runs.
            out.assign(bytes, bytes + length);
        }
    }
    // Called on every path, including when wake, build or framing failed.
    dravnmsg_sleep(&m);
    // Any failure leaves out empty and throws; a frame of length zero would throw as well.
    if (out.empty()) {
        throw std::runtime_error("a message of these items cannot be built");
    }
    return out;
}

std::string dravnText(const DravnItems& items) {
    std::string out;
    for (const DravnItem& it : items) {
        textOf(it, 0, out);
    }
    return out;
}

std::string dravnNamedText(const DravnItems& items) {
    std::string out;
    for (const DravnItem& it : items) {
        namedTextOf(it, 0, out);
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const DravnItem& item) {
    std::string text;
    textOf(item, 0, text);
    // The leading newline puts the tree on its own line below the test framework's label.
    return os << "\n" << text;
}

}  // namespace HalSim
