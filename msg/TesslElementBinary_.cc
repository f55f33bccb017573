/*
 * Holds one node of a binary-encoded message tree: a tag with either a plain value (uint, string
 * or binary) or a list of sub-elements kept in ascending tag order. Short values live inside the
 * element; longer ones move to a full-size value field, which is taken on demand and kept until
 * the element is destroyed. Encoding writes each element as a wrapper header carrying its tag,
 * around a content record carrying the type and the value, filled backwards from the end of the
 * caller's free space; decoding reads the same nesting forwards. Elements and value fields are
 * recycled through per-thread lists of spent blocks. A cursor set by querySubelements and advanced
 * by getNextSubelement walks the sub-elements of one tag.
 */
#include "msg/TesslElementBinary_.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "msg/HalMessageBinary_.h"
#include "msg/TesslByteOrder_.h"
#include "msg/TesslLog_.h"

namespace {

// Size of each record header; a record's 16-bit big-endian length sits at bytes 4 and 5 of it, as
// deserializeComplex reads it. An encoded element takes two of these headers plus its value.
const unsigned int kHeaderSize = 6;
// A uint value is held as 4 bytes, big-endian.
const unsigned int kUintSize = 4;

// Gives the type word for the printed form; a type outside the four, TESSL_NONE included, prints
// as "unknown".
const char* typeWord(TesslDataType_ type) {
    switch (type) {
        case TESSL_UINT:
            return "uint";
        case TESSL_STRING:
            return "string";
        case TESSL_BINARY:
            return "binary";
        case TESSL_COMPLEX:
            return "complex";
        default:
            return "unknown";
    }
}

// Spent blocks of one size, kept by the thread that freed them (chained
// through their first bytes), up to a number; beyond that they go back to the
// heap. A message is decoded and dropped as a whole, so its elements and
// value fields are freed and wanted again in bursts that the heap serves
// slowly, shrinking and regrowing on each.
struct SpentBlocks {
    // Most recently spent block; each spent block's first pointer-sized bytes hold the next one,
    // and null ends the list.
    void* head;
    // Blocks on the list, compared with the cache's limit so the list never grows past it.
    unsigned int count;
    // Set when the first block is kept, so the reaper is touched once per thread rather than on
    // every give.
    bool reaperArmed;
    // Set once the thread's reaper has run: blocks released by later
    // thread-exit destructors then go straight to the heap.
    bool closed;
};

// Initial-exec: these are read on every element made or dropped, and the
// general model costs a call each time. Small enough for the room the loader
// keeps for libraries opened late.
__attribute__((tls_model("initial-exec"))) thread_local SpentBlocks t_spentElements = {nullptr, 0, false, false};
// Every new thread starts with both lists empty and open.
__attribute__((tls_model("initial-exec"))) thread_local SpentBlocks t_spentValues = {nullptr, 0, false, false};

// Marks the list closed before emptying it, so a block given back after this point is deleted at
// once rather than kept on a list that nothing will empty again.
void freeAll(SpentBlocks& blocks) {
    blocks.closed = true;
    while (blocks.head != nullptr) {
        void* p = blocks.head;
        blocks.head = *static_cast<void**>(p);
        ::operator delete(p);
    }
    blocks.count = 0;
}

// Hands a thread's spent blocks back to the heap when the thread ends.
struct Reaper {
    ~Reaper() {
        freeAll(t_spentElements);
        freeAll(t_spentValues);
    }
};
// Thread-local objects are destroyed in the reverse order of their construction, so objects made
// before the reaper are destroyed after it, and the blocks they free then find the lists closed.
thread_local Reaper t_reaper;

// The list is reached through a function that returns it, because the address of a thread_local
// variable is not a constant expression and cannot be a template argument; kSize is the block size
// and kKept is the most blocks a thread keeps.
template <SpentBlocks& (*kBlocks)(), std::size_t kSize, unsigned int kKept>
struct BlockCache {
    static_assert(kSize >= sizeof(void*), "a spent block holds the link to the next");

    // Null when the heap has no room.
    static void* take() {
        // Pops the most recent spent block when there is one, which needs no heap call; otherwise
        // asks the heap for a fresh block of kSize bytes without throwing.
        SpentBlocks& blocks = kBlocks();
        if (blocks.head != nullptr) {
            void* p = blocks.head;
            blocks.head = *static_cast<void**>(p);
            --blocks.count;
            return p;
        }
        return ::operator new(kSize, std::nothrow);
    }
    static void give(void* p) {
        SpentBlocks& blocks = kBlocks();
        // A closed list (its thread is ending) or a full one sends the block back to the heap;
        // with kKept at 64, a value field given back while 64 are already kept is deleted.
        if (blocks.closed || blocks.count == kKept) {
            ::operator delete(p);
            return;
        }
        // Referring to the thread-local reaper makes sure it is constructed in this thread, and
        // with that its destructor runs at thread exit; without this, the kept blocks would
        // outlive the thread.
        if (!blocks.reaperArmed) {
            blocks.reaperArmed = true;
            (void)&t_reaper;  // first use registers its destructor
            static_cast<void>(t_reaper);
        }
        *static_cast<void**>(p) = blocks.head;
        blocks.head = p;
        ++blocks.count;
    }
};

SpentBlocks& spentElements() {
    return t_spentElements;
}
SpentBlocks& spentValues() {
    return t_spentValues;
}

// Value fields are TESSL_VALUE_LIMIT bytes, so one field fits any value; a thread keeps up to 64
// of them and up to 1024 elements.
typedef BlockCache<spentValues, TESSL_VALUE_LIMIT, 64> ValueFieldCache;
typedef BlockCache<spentElements, sizeof(TesslElementBinary_), 1024> ElementCache;

}  // namespace

// Only requests of exactly this class's size use the cache, since every cached block has that
// size; any other size, such as a larger derived class, comes straight from the heap. A null from
// either source becomes std::bad_alloc, as a throwing operator new must.
void* TesslElementBinary_::operator new(std::size_t size) {
    void* p = size == sizeof(TesslElementBinary_) ? ElementCache::take() : ::operator new(size, std::nothrow);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

// Chooses the source the same way as the throwing form, but hands a null back to the caller.
void* TesslElementBinary_::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return size == sizeof(TesslElementBinary_) ? ElementCache::take() : ::operator new(size, std::nothrow);
}

// Decides by the same size test as operator new, so a block of this size goes to the cache whether
// it came from the cache or from the heap; both come from the global operator new.
void TesslElementBinary_::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) {
        return;
    }
    if (size == sizeof(TesslElementBinary_)) {
        ElementCache::give(p);
    } else {
        ::operator delete(p);
    }
}

// A new element has no type and no value, its value points at the inline buffer, and its query
// cursor is empty (both positions 0).
TesslElementBinary_::TesslElementBinary_(TesslTag_ tag, const HalMessageBinary_* p_owner)
    : m_p_owner(p_owner),
      m_tag(tag),
      m_type(TESSL_NONE),
      m_valueLength(0),
      m_iterPosition(0),
      m_iterEnd(0),
      m_value(m_inlineValue) {}

// Only a value field taken by reserveValue is given back; the inline buffer is part of the
// element.
TesslElementBinary_::~TesslElementBinary_() {
    if (m_value != m_inlineValue) {
        ValueFieldCache::give(m_value);
    }
}

// Leaves the value where it is when it fits inline or a field is already held, since a field has
// room for any value; otherwise moves it to a field from the cache. The old bytes are not copied,
// so callers write the whole value afterwards. Fails only when the heap has no room, and the value
// then stays inline.
bool TesslElementBinary_::reserveValue(unsigned int length) {
    if (length <= kInlineValue || m_value != m_inlineValue) {
        return true;
    }
    unsigned char* p_field = static_cast<unsigned char*>(ValueFieldCache::take());
    if (p_field == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_ can't allocate a value field of %u bytes",
                  TESSL_VALUE_LIMIT);
        return false;
    }
    m_value = p_field;
    return true;
}

TesslTag_ TesslElementBinary_::getTag() const {
    return m_tag;
}

bool TesslElementBinary_::setTag(TesslTag_ tag) {
    m_tag = tag;
    return true;
}

// A null other element is never greater, so the result is false.
bool TesslElementBinary_::isLess(const TesslElementBinary_* p_other) const {
    if (p_other == nullptr) {
        return false;
    }
    // Compared as unsigned numbers rather than by their signed difference: the
    // two agree for every tag that can travel, and only this one stays a strict
    // ordering (which the sub-element set needs) for tags far apart.
    return m_tag < p_other->m_tag;
}

// ---- values

bool TesslElementBinary_::getValue(unsigned int& value) const {
    // A type mismatch logs and returns false, leaving value unchanged.
    if (m_type != TESSL_UINT) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::getValue() wrong data type %d. Expecting uint",
                  static_cast<int>(m_type));
        return false;
    }
    // Accepts lengths 1 to 4 but reads all four bytes: both setValue and deserialize store a uint
    // padded to four bytes, with length 4.
    if (m_valueLength < 1 || m_valueLength > kUintSize) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::getValue() wrong data length %u for uint",
                  m_valueLength);
        return false;
    }
    value = tessl_wire::getBe32(m_value);
    return true;
}

bool TesslElementBinary_::getValue(bool& value) const {
    unsigned int v = 0;
    if (!getValue(v)) {
        return false;
    }
    // Any nonzero number reads as true; for example, 2 gives true.
    value = v != 0;
    return true;
}

bool TesslElementBinary_::getValue(const Utf8Char_*& p_value) const {
    if (m_type != TESSL_STRING) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::getValue() wrong data type %d. Expecting string",
                  static_cast<int>(m_type));
        return false;
    }
    // The pointer is into this element's own storage, so it stays valid only while the element
    // lives and its value is not set again.
    p_value = reinterpret_cast<const Utf8Char_*>(m_value);
    return true;
}

bool TesslElementBinary_::getValue(const unsigned char*& p_value, unsigned int& length) const {
    if (m_type != TESSL_BINARY) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::getValue() wrong data type %d. Expecting binary",
                  static_cast<int>(m_type));
        return false;
    }
    p_value = m_value;
    length = m_valueLength;
    return true;
}

bool TesslElementBinary_::setValue(unsigned int value) {
    // Stored big-endian as four bytes whatever the number; for example, 5 becomes 00 00 00 05.
    tessl_wire::putBe32(m_value, value);
    m_valueLength = kUintSize;
    m_type = TESSL_UINT;
    return true;
}

bool TesslElementBinary_::setValue(bool value) {
    return setValue(static_cast<unsigned int>(value ? 1 : 0));
}

bool TesslElementBinary_::setValue(const Utf8Char_* p_value) {
    // Cleared first, so a failure below leaves an element with no type, which serialize rejects,
    // rather than the old type over a half-written value.
    m_type = TESSL_NONE;
    if (p_value == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::setValue() null p_value");
        return false;
    }
    // Scans at most TESSL_VALUE_LIMIT bytes, so an unterminated text is not read past that; a text
    // this long is cut to TESSL_VALUE_LIMIT - 1 characters, leaving room for the NUL.
    size_t length = strnlen(p_value, TESSL_VALUE_LIMIT);
    if (length >= TESSL_VALUE_LIMIT) {
        length = TESSL_VALUE_LIMIT - 1;
        TESSL_LOG(TESSL_LOG_WARNING, "TesslElementBinary_::setValue() string is longer than %d. Truncated",
                  static_cast<int>(TESSL_VALUE_LIMIT));
    }
    // The text may be this element's own value, which stays where it is
    // when the value moves to the full-size field.
    if (!reserveValue(static_cast<unsigned int>(length) + 1)) {
        return false;
    }
    std::memmove(m_value, p_value, length);
    m_value[length] = '\0';
    // The stored length counts the NUL; for example, "abc" gives 4.
    m_valueLength = static_cast<unsigned int>(length) + 1;
    m_type = TESSL_STRING;
    return true;
}

bool TesslElementBinary_::setValue(const unsigned char* p_value, unsigned int length) {
    m_type = TESSL_NONE;
    if (p_value == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::setValue() null p_value");
        return false;
    }
    // Unlike a string, an oversized binary value is refused rather than cut; exactly
    // TESSL_VALUE_LIMIT bytes is allowed.
    if (length > TESSL_VALUE_LIMIT) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::setValue() binary length %d is too large. %d max",
                  static_cast<int>(length), static_cast<int>(TESSL_VALUE_LIMIT));
        return false;
    }
    if (!reserveValue(length)) {
        return false;
    }
    // Uses memmove for the same reason as the string form: the source may be this element's own
    // value.
    std::memmove(m_value, p_value, length);
    m_valueLength = length;
    m_type = TESSL_BINARY;
    return true;
}

// ---- sub-elements

SP_TesslElementBinary_ TesslElementBinary_::createSibling(TesslTag_ tag) const {
    // The new element is made by the owning message with the same owner; callers treat a null
    // result as failure.
    return HalMessageBinary_::makeElement(tag, m_p_owner);
}

// Finds the first sub-element with the tag, or the first of all for ANY; returns end() when there
// is none or the element is not complex.
TesslElementBinary_::SubElements::const_iterator TesslElementBinary_::findFirst(TesslTag_ tag) const {
    if (m_type != TESSL_COMPLEX) {
        return m_subElements.end();
    }
    if (tesslTagCompare(tag, TESSLTAG_ANY) == 0) {
        return m_subElements.begin();
    }
    // lowerBound gives the first position whose tag is not below the wanted one. With tags
    // 3,5,5,9, tag 5 gives index 1; tag 4 also gives index 1, but the tag there is 5, so the
    // result is end().
    SubElements::const_iterator it = m_subElements.begin() + static_cast<std::ptrdiff_t>(lowerBound(tag));
    if (it != m_subElements.end() && (*it)->m_tag != tag) {
        return m_subElements.end();
    }
    return it;
}

// Returns a position rather than an iterator, so it can be stored in the query cursor; this is the
// first index whose tag is not less than the given one.
std::size_t TesslElementBinary_::lowerBound(TesslTag_ tag) const {
    auto it = std::lower_bound(m_subElements.begin(), m_subElements.end(), tag,
                               [](const SP_TesslElementBinary_& sp, TesslTag_ t) { return sp->m_tag < t; });
    return static_cast<std::size_t>(it - m_subElements.begin());
}

// The first index whose tag is greater; with tags 3,5,5,9 and tag 5, this gives 3 where lowerBound
// gives 1.
std::size_t TesslElementBinary_::upperBound(TesslTag_ tag) const {
    auto it = std::upper_bound(m_subElements.begin(), m_subElements.end(), tag,
                               [](TesslTag_ t, const SP_TesslElementBinary_& sp) { return t < sp->m_tag; });
    return static_cast<std::size_t>(it - m_subElements.begin());
}

void TesslElementBinary_::insertSubElement(SP_TesslElementBinary_ sp_sub) {
    // Encoders write sub-elements in tag order, so the end is nearly always
    // the place.
    std::size_t at = m_subElements.empty() || !(sp_sub->m_tag < m_subElements.back()->m_tag)
                         ? m_subElements.size()
                         : upperBound(sp_sub->m_tag);
    // A new element goes after any with an equal tag, so equal tags keep the order they were added
    // in; the end-of-list shortcut picks the same place upperBound would.
    m_subElements.insert(m_subElements.begin() + static_cast<std::ptrdiff_t>(at), std::move(sp_sub));
    // What the query has yet to visit keeps its place; a sub-element put
    // inside the range still to come is visited too.
    if (at <= m_iterPosition) {
        ++m_iterPosition;
        ++m_iterEnd;
    } else if (at <= m_iterEnd) {
        ++m_iterEnd;
    }
}

// Returns null when findFirst finds nothing, which includes every non-complex element.
SP_TesslElement_ TesslElementBinary_::findFirstMatchingSubelement(TesslTag_ tag) const {
    SubElements::const_iterator it = findFirst(tag);
    if (it == m_subElements.end()) {
        return SP_TesslElement_();
    }
    return *it;
}

bool TesslElementBinary_::querySubelements(TesslTag_ tag) {
    if (m_type != TESSL_COMPLEX) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::querySubelements() no subelements for simple type");
        return false;
    }
    // With ANY, the cursor spans every sub-element; otherwise it spans only the run of the given
    // tag, which is empty (position equal to end) when the tag is absent.
    if (tesslTagCompare(tag, TESSLTAG_ANY) == 0) {
        m_iterPosition = 0;
        m_iterEnd = m_subElements.size();
    } else {
        m_iterPosition = lowerBound(tag);
        m_iterEnd = upperBound(tag);
    }
    return true;
}

// Returns null once the cursor reaches its end, and keeps returning null until the next query.
SP_TesslElement_ TesslElementBinary_::getNextSubelement() {
    if (m_iterPosition == m_iterEnd) {
        return SP_TesslElement_();
    }
    SP_TesslElement_ sp_next = m_subElements[m_iterPosition];
    ++m_iterPosition;
    return sp_next;
}

// Puts both ends at the list's end; a later insertion there moves both together, so the cursor
// stays empty until the next query.
void TesslElementBinary_::endQuerySubelements() {
    m_iterPosition = m_subElements.size();
    m_iterEnd = m_subElements.size();
}

// Searches the whole tree under this element depth-first; an element counts as holding itself.
bool TesslElementBinary_::holds(const TesslElementBinary_* p_element) const {
    if (this == p_element) {
        return true;
    }
    // Every sub-element counts, also those of an element that took a plain
    // value since: adding a sub-element brings them back.
    for (const SP_TesslElementBinary_& sp_sub : m_subElements) {
        if (sp_sub->holds(p_element)) {
            return true;
        }
    }
    return false;
}

bool TesslElementBinary_::addSubelements(SP_TesslElement_ sp_subElement) {
    if (!sp_subElement) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::addSubelements() null sp_subElement");
        return false;
    }
    // ANY is refused as a real tag because findFirst and querySubelements treat it as a wildcard.
    if (tesslTagCompare(sp_subElement->getTag(), TESSLTAG_ANY) == 0) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::addSubelements() element with tag == ANY");
        return false;
    }
    // Only binary elements can join, since this tree reads their tags and encodes them directly.
    SP_TesslElementBinary_ sp_binary = sp_subElement.dynamicCast<TesslElementBinary_>();
    if (!sp_binary) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::addSubelements() sub-element is not binary encoded");
        return false;
    }
    // A loop in the tree would make encoding and printing recurse forever and
    // keep every element of the loop alive for good.
    if (sp_binary->holds(this)) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::addSubelements() tag %u would contain itself",
                  sp_binary->m_tag);
        return false;
    }
    // An element becomes complex on its first sub-element; its old plain value is then ignored,
    // because getValue and serialize go by the type.
    m_type = TESSL_COMPLEX;
    insertSubElement(std::move(sp_binary));
    return true;
}

// Each of these reads the first sub-element with the tag and returns false when none exists or it
// holds another type.
bool TesslElementBinary_::getSubElementValue(TesslTag_ tag, unsigned int& value) const {
    SubElements::const_iterator it = findFirst(tag);
    return it != m_subElements.end() && (*it)->getValue(value);
}

bool TesslElementBinary_::getSubElementValue(TesslTag_ tag, bool& value) const {
    SubElements::const_iterator it = findFirst(tag);
    return it != m_subElements.end() && (*it)->getValue(value);
}

bool TesslElementBinary_::getSubElementValue(TesslTag_ tag, const Utf8Char_*& p_value) const {
    SubElements::const_iterator it = findFirst(tag);
    return it != m_subElements.end() && (*it)->getValue(p_value);
}

bool TesslElementBinary_::getSubElementValue(TesslTag_ tag, const unsigned char*& p_value,
                                             unsigned int& length) const {
    SubElements::const_iterator it = findFirst(tag);
    return it != m_subElements.end() && (*it)->getValue(p_value, length);
}

// Reuses the first sub-element with the tag; otherwise it creates one through the owner and adds
// it, which makes this element complex. ANY is refused for the same wildcard reason as in
// addSubelements.
bool TesslElementBinary_::setFoundOrNewSubElement(TesslTag_ tag, SP_TesslElementBinary_& sp_found) {
    if (tesslTagCompare(tag, TESSLTAG_ANY) == 0) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::setSubElementValue() Can't set with tag == ANY");
        return false;
    }
    SubElements::const_iterator it = findFirst(tag);
    if (it != m_subElements.end()) {
        sp_found = *it;
        return true;
    }
    SP_TesslElementBinary_ sp_new = createSibling(tag);
    if (!sp_new || !addSubelements(sp_new)) {
        return false;
    }
    sp_found = sp_new;
    return true;
}

bool TesslElementBinary_::setSubElementValue(TesslTag_ tag, unsigned int value) {
    SP_TesslElementBinary_ sp_sub;
    return setFoundOrNewSubElement(tag, sp_sub) && sp_sub->setValue(value);
}

bool TesslElementBinary_::setSubElementValue(TesslTag_ tag, bool value) {
    SP_TesslElementBinary_ sp_sub;
    return setFoundOrNewSubElement(tag, sp_sub) && sp_sub->setValue(value);
}

bool TesslElementBinary_::setSubElementValue(TesslTag_ tag, const Utf8Char_* p_value) {
    SP_TesslElementBinary_ sp_sub;
    return setFoundOrNewSubElement(tag, sp_sub) && sp_sub->setValue(p_value);
}

bool TesslElementBinary_::setSubElementValue(TesslTag_ tag, const unsigned char* p_value,
                                             unsigned int length) {
    SP_TesslElementBinary_ sp_sub;
    return setFoundOrNewSubElement(tag, sp_sub) && sp_sub->setValue(p_value, length);
}

// ---- attributes: declared by the interface, never stored

SP_TesslAttribute_ TesslElementBinary_::createAttribute(TesslTag_) const {
    // Attributes are not part of this encoding: the lookups return null, and the other methods
    // report success without storing anything or writing their out-parameters.
    return SP_TesslAttribute_();
}

SP_TesslAttribute_ TesslElementBinary_::getAttribute(TesslTag_) const {
    return SP_TesslAttribute_();
}

bool TesslElementBinary_::setAttribute(SP_TesslAttribute_) {
    return true;
}

bool TesslElementBinary_::getAttribute(TesslTag_, unsigned char*&) const {
    return true;
}

bool TesslElementBinary_::getAttribute(TesslTag_, unsigned int&) const {
    return true;
}

bool TesslElementBinary_::setAttribute(TesslTag_, const unsigned char*) {
    return true;
}

bool TesslElementBinary_::setAttribute(TesslTag_, unsigned int) {
    return true;
}

// ---- text form

bool TesslElementBinary_::print(std::ostream* p_ostrm, unsigned int indent) const {
    // Returns false for a null stream, or when a sub-element fails to print, in which case the
    // output stops partway.
    if (p_ostrm == nullptr) {
        return false;
    }
    std::ostream& os = *p_ostrm;
    HalMessageBinary_::printIndents(p_ostrm, indent);
    // Prints a tag-like form, such as <Tag_7 Type="uint">5</Tag_7> for a uint element.
    os << "<Tag_" << m_tag << " Type=\"" << typeWord(m_type) << "\">";
    switch (m_type) {
        case TESSL_UINT: {
            unsigned int value = tessl_wire::getBe32(m_value);
            os << value;
            break;
        }
        case TESSL_STRING:
            os << std::endl;
            HalMessageBinary_::printIndents(p_ostrm, indent + 1);
            os << reinterpret_cast<const char*>(m_value) << std::endl;
            HalMessageBinary_::printIndents(p_ostrm, indent);
            break;
        case TESSL_BINARY:
            // A binary value of 9 bytes or more goes on its own indented line; one of up to 8
            // bytes stays on the tag's line.
            if (m_valueLength >= 9) {
                os << std::endl;
                HalMessageBinary_::printIndents(p_ostrm, indent + 1);
                libkarst::printBytestream(os, m_value, m_valueLength, 1, 16, "+++\t", nullptr);
                os << std::endl;
                HalMessageBinary_::printIndents(p_ostrm, indent);
            } else {
                libkarst::printBytestream(os, m_value, m_valueLength, 1, 16, "+++\t", nullptr);
            }
            break;
        case TESSL_COMPLEX:
            os << std::endl;
            for (const SP_TesslElementBinary_& sp_sub : m_subElements) {
                if (!sp_sub->print(p_ostrm, indent + 1)) {
                    return false;
                }
            }
            HalMessageBinary_::printIndents(p_ostrm, indent);
            break;
        default:
            break;
    }
    os << "</Tag_" << m_tag << ">" << std::endl;
    return true;
}

// ---- encoding

unsigned int TesslElementBinary_::getMaxSerializationSize() const {
    // Each element costs two headers (12 bytes) plus its value, and a complex one adds its
    // sub-elements' sizes: a uint element needs 16, and a complex one holding two of them needs 12
    // + 16 + 16 = 44. For a string this is an upper bound, since serialize writes only up to the
    // first NUL.
    unsigned int size = 2 * kHeaderSize;
    switch (m_type) {
        case TESSL_UINT:
            return size + kUintSize;
        case TESSL_STRING:
        case TESSL_BINARY:
            return size + m_valueLength;
        case TESSL_COMPLEX:
            for (const SP_TesslElementBinary_& sp_sub : m_subElements) {
                size += sp_sub->getMaxSerializationSize();
            }
            return size;
        default:
            return size;
    }
}

// Writes backwards, so the encoded element ends exactly at p_endOfFreespace, with freespaceSize as
// the room before it. Returns the number of bytes written, or 0 on any failure, so the caller
// finds the start of the element that many bytes before p_endOfFreespace.
unsigned int TesslElementBinary_::serialize(unsigned char* p_endOfFreespace,
                                            unsigned int freespaceSize) const {
    if (p_endOfFreespace == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::serialize() null p_endOfFreespace");
        return 0;
    }
    unsigned int valueRecordSize = 0;
    switch (m_type) {
        case TESSL_UINT:
            valueRecordSize = HalMessageBinary_::serializeTtlv(
                p_endOfFreespace, freespaceSize, TESSLTAG_ELEMENT_CONTENT, m_type, kUintSize, m_value);
            break;
        case TESSL_STRING:
            // The text up to its NUL, and the NUL.
            valueRecordSize = HalMessageBinary_::serializeTtlv(
                p_endOfFreespace, freespaceSize, TESSLTAG_ELEMENT_CONTENT, m_type,
                static_cast<unsigned int>(strnlen(reinterpret_cast<const char*>(m_value), m_valueLength)) + 1,
                m_value);
            break;
        case TESSL_BINARY:
            valueRecordSize = HalMessageBinary_::serializeTtlv(
                p_endOfFreespace, freespaceSize, TESSLTAG_ELEMENT_CONTENT, m_type, m_valueLength, m_value);
            break;
        case TESSL_COMPLEX: {
            // Backwards: the last sub-element goes in first, right at the end.
            unsigned int written = 0;
            for (SubElements::const_reverse_iterator it = m_subElements.rbegin(); it != m_subElements.rend();
                 ++it) {
                // When the loop ends, the sub-elements lie in list order right before
                // p_endOfFreespace, and written holds their total size.
                unsigned int n = (*it)->serialize(p_endOfFreespace - written, freespaceSize - written);
                if (n == 0) {
                    return 0;
                }
                written += n;
            }
            // The content header goes just before them, and its length is their total.
            unsigned int header =
                HalMessageBinary_::serializeTtlvHeader(p_endOfFreespace - written, freespaceSize - written,
                                                       TESSLTAG_ELEMENT_CONTENT, m_type, written);
            if (header == 0) {
                return 0;
            }
            valueRecordSize = header + written;
            break;
        }
        default:
            TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::serialize() invalid type %d for tag %u",
                      static_cast<int>(m_type), m_tag);
            return 0;
    }
    if (valueRecordSize == 0) {
        return 0;
    }
    // The wrapper header with the element's tag goes before the content record, and its length
    // covers that whole record; a uint value gives a 10-byte record and 16 bytes in all.
    unsigned int wrapper = HalMessageBinary_::serializeTtlvHeader(p_endOfFreespace - valueRecordSize,
                                                                  freespaceSize - valueRecordSize, m_tag,
                                                                  TESSL_NONE, valueRecordSize);
    if (wrapper == 0) {
        return 0;
    }
    return wrapper + valueRecordSize;
}

// ---- decoding

unsigned int TesslElementBinary_::deserialize(const unsigned char* p_bytestream,
                                              unsigned int bytestreamLength) {
    // Cleared first, so a failure leaves an element with no type, no sub-elements and an empty
    // cursor; the tag is read below.
    m_type = TESSL_NONE;
    m_tag = TESSLTAG_ANY;
    m_subElements.clear();
    endQuerySubelements();
    if (p_bytestream == nullptr) {
        TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::deserialize() null p_bytestream");
        return 0;
    }
    unsigned int wrapperTag = 0;
    unsigned int wrapperType = 0;
    unsigned int wrapperLength = 0;
    if (HalMessageBinary_::deserializeTtlvHeader(p_bytestream, bytestreamLength, wrapperTag, wrapperType,
                                                 wrapperLength) == 0) {
        return 0;
    }
    m_tag = wrapperTag;
    // The wrapper's stated length must fit in the bytes that follow its header.
    if (wrapperLength > bytestreamLength - kHeaderSize) {
        TESSL_LOG(TESSL_LOG_ERROR,
                  "TesslElementBinary_::deserialize() tag %u length %u is larger than allowed length %u",
                  m_tag, wrapperLength, bytestreamLength - kHeaderSize);
        return 0;
    }
    unsigned int recordTag = 0;
    unsigned int recordType = 0;
    unsigned int recordLength = 0;
    const unsigned char* p_value = nullptr;
    // Reads the content record only within the wrapper's length.
    if (HalMessageBinary_::deserializeTtlv(p_bytestream + kHeaderSize, wrapperLength, recordTag, recordType,
                                           recordLength, p_value) == 0) {
        return 0;
    }
    m_type = static_cast<TesslDataType_>(recordType);
    if (recordTag != TESSLTAG_ELEMENT_CONTENT) {
        TESSL_LOG(
            TESSL_LOG_ERROR,
            "TesslElementBinary_::deserialize() for element %u, expecting TESSLTAG_ELEMENT_CONTENT, got %d",
            m_tag, static_cast<int>(recordTag));
        return 0;
    }
    switch (recordType) {
        case TESSL_UINT:
            // A uint record must carry at least one byte.
            if (recordLength == 0) {
                TESSL_LOG(TESSL_LOG_ERROR,
                          "TesslElementBinary_::deserialize() tag %u of UINT type has an invalid length %u",
                          m_tag, recordLength);
                return 0;
            }
            if (recordLength > kUintSize) {
                TESSL_LOG(TESSL_LOG_WARNING, "tag %u of UINT type has length %u", m_tag, recordLength);
                // A longer number keeps its last four bytes, the low-order end; for example, a
                // 6-byte 00 00 00 00 01 02 reads as 258.
                std::memcpy(m_value, p_value + recordLength - kUintSize, kUintSize);
            } else {
                // A shorter number is the low-order end of the value.
                std::memset(m_value, 0, kUintSize - recordLength);
                // For example, a 2-byte 01 00 becomes 00 00 01 00, which getValue reads as 256.
                std::memcpy(m_value + kUintSize - recordLength, p_value, recordLength);
            }
            m_valueLength = kUintSize;
            break;
        case TESSL_STRING: {
            if (recordLength > TESSL_VALUE_LIMIT) {
                TESSL_LOG(TESSL_LOG_ERROR,
                          "TesslElementBinary_::deserialize() tag %u of STRING type has a length %u "
                          "exceeding the limit",
                          m_tag, recordLength);
                return 0;
            }
            // The text ends at its first NUL, at the end of the record, or
            // where the value field must keep room for the NUL.
            size_t textLength = 0;
            // For example, a 5-byte record "ab\0cd" stores "ab" with a length of 3, counting the
            // NUL.
            while (textLength < recordLength && textLength < TESSL_VALUE_LIMIT - 1 &&
                   p_value[textLength] != 0) {
                ++textLength;
            }
            if (!reserveValue(static_cast<unsigned int>(textLength) + 1)) {
                return 0;
            }
            std::memcpy(m_value, p_value, textLength);
            m_value[textLength] = 0;
            m_valueLength = static_cast<unsigned int>(textLength) + 1;
            break;
        }
        case TESSL_BINARY:
            // The same limit as setValue for binary; exactly TESSL_VALUE_LIMIT bytes passes.
            if (recordLength > TESSL_VALUE_LIMIT) {
                TESSL_LOG(TESSL_LOG_ERROR,
                          "TesslElementBinary_::deserialize() tag %u of BINARY type has a length %u "
                          "exceeding the limit",
                          m_tag, recordLength);
                return 0;
            }
            if (!reserveValue(recordLength)) {
                return 0;
            }
            std::memcpy(m_value, p_value, recordLength);
            m_valueLength = recordLength;
            break;
        case TESSL_COMPLEX:
            if (!deserializeComplex(p_value, recordLength)) {
                return 0;
            }
            break;
        default:
            TESSL_LOG(TESSL_LOG_ERROR, "TesslElementBinary_::deserialize() tag %u has invalid data type %d",
                      m_tag, static_cast<int>(recordType));
            return 0;
    }
    // Counts the bytes used as two headers plus the content record's length, such as 16 for a
    // 4-byte uint.
    return 2 * kHeaderSize + recordLength;
}

bool TesslElementBinary_::deserializeComplex(const unsigned char* p_value, unsigned int length) {
    // Counting the sub-elements first (each is its header and the length it
    // gives) lets the list be sized once.
    std::size_t count = 0;
    // Walks only the headers, each step jumping over a header and the length it states; a step
    // that passes the end is not counted. For example, a length of 30 holding sub-elements of 16
    // and 14 bytes gives a count of 2.
    for (unsigned int at = 0; length - at >= kHeaderSize; ++count) {
        at += kHeaderSize + tessl_wire::getBe16(p_value + at + 4);
        if (at > length) {
            break;
        }
    }
    // The count only sizes the storage; the decoding below does all the checking.
    m_subElements.reserve(count);
    unsigned int used = 0;
    // The first sub-element is read even from an empty value, whose too short
    // header then fails the element.
    for (;;) {
        SP_TesslElementBinary_ sp_sub = createSibling(TESSLTAG_ANY);
        if (!sp_sub) {
            TESSL_LOG(TESSL_LOG_ERROR,
                      "TesslElementBinary_::deserialize() createElement() returned invalid object");
            return false;
        }
        // Each sub-element gets the rest of this element's value as its limit and reports how much
        // it used; a failure in any sub-element fails the whole element.
        unsigned int n = sp_sub->deserialize(p_value + used, length - used);
        if (n == 0) {
            return false;
        }
        used += n;
        // Freshly decoded, so it cannot hold this element: no loop check.
        insertSubElement(std::move(sp_sub));
        unsigned int left = length - used;
        // Stops when what is left cannot hold a header; up to 5 leftover bytes are reported but do
        // not fail the element.
        if (left < kHeaderSize) {
            if (left > 0) {
                TESSL_LOG(TESSL_LOG_WARNING, "Tag %u has unused data of %u bytes", m_tag, left);
            }
            return true;
        }
    }
}
