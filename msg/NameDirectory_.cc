/*
 * Loads the component directory from a text file. open() clears both tables, then calls getEntry()
 * once per entry until it reports end of file or an error. Each address goes into the multimap
 * under its name, or, when its line gave no name, into the list of defaults in file order.
 * getEntry() skips blank, comment, over-long and too-short lines, and splits a line into an
 * address field and an optional name field. Lookups then read only the tables, and close() empties
 * them.
 */
#include "msg/NameDirectory_.h"

#include <new>
#include <string>

#include "base/HalRoot.h"
#include "msg/TesslLog_.h"

using libkarst::SP_StdString_;
using libkarst::SP_Utf8String_;
using libkarst::Utf8String_;

char const* const NameDirectory_::kDefaultPath = "/etc/hal.names.directory";

namespace {

// Blanks separate the address from the name; they never end a line's parsing by themselves.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A '#' ends a field as a blank does, so a comment may follow an address or a name with no space
// before it.
bool endsField(char c) {
    return c == ' ' || c == '\t' || c == '#';
}

}  // namespace

NameDirectory_::NameDirectory_() = default;

bool NameDirectory_::open(char const* p_path) {
    // A null path selects kDefaultPath, resolved through Hal::rootedPath.
    std::string path = p_path != nullptr ? std::string(p_path) : Hal::rootedPath(kDefaultPath);
    // Each open reads the file afresh; defaults of an earlier file must not
    // stay in front of this one's.
    m_componentMap.clear();
    m_defaultAddresses.clear();

    std::ifstream file(path.c_str());
    if (!file.is_open()) {
        TESSL_LOG(3, "NameDirectory_::open(): can't open directory file %s.", path.c_str());
        return false;
    }
    unsigned int lineNumber = 0;
    for (;;) {
        SP_StdString_ address;
        SP_Utf8String_ name;
        // getEntry() reports end of file as true with a null address, so both end of file and an
        // error stop the loop; entries read before an error stay in the tables.
        if (!getEntry(&file, lineNumber, address, name) || address.isNull()) {
            break;
        }
        // getEntry() gives an empty name, not a null one, for a line without a name field, so that
        // line's address becomes a default. A name listed on several lines keeps every address, in
        // file order within its equal range.
        if (!name.isNull() && !name->empty()) {
            m_componentMap.insert(ComponentMap::value_type(name, address));
        } else {
            m_defaultAddresses.push_back(address);
        }
    }
    file.close();
    return true;
}

bool NameDirectory_::getEntry(std::ifstream* p_file, unsigned int& lineNumber, SP_StdString_& sp_address,
                              SP_Utf8String_& sp_name) {
    // The name is a fresh empty string on each call, so a line without a name never carries over
    // the previous entry's name.
    sp_address.reset();
    sp_name.reset(new (std::nothrow) Utf8String_());
    if (sp_name.isNull()) {
        TESSL_LOG(3, "NameDirectory_::getEntry() can't create Utf8String_");
        return false;
    }
    if (p_file == nullptr || !p_file->good()) {
        TESSL_LOG(3, "NameDirectory_::getEntry(): bad file");
        return false;
    }
    std::string line;
    for (;;) {
        // The peek happens before each getline, so a file ending after its last entry returns true
        // with a null address, which open() reads as the end.
        if (p_file->peek() == std::ifstream::traits_type::eof()) {
            return true;
        }
        std::getline(*p_file, line);
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        // The length is checked before any parsing; a 300-character line, for example, is logged
        // with its line number and skipped.
        if (line.size() > kMaxLineLength) {
            TESSL_LOG(4, "HAL Directory file line %u is too long (%u). Ignored", lineNumber,
                      static_cast<unsigned>(line.size()));
            continue;
        }
        size_t start = line.find_first_not_of(" \t");
        // A line of only blanks, or one whose first non-blank is '#', is a comment.
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        size_t end = start;
        while (end < line.size() && !endsField(line[end])) {
            ++end;
        }
        // An address field shorter than kMinAddressLength discards the whole line, name included.
        if (end - start < kMinAddressLength) {
            TESSL_LOG(4, "HAL Directory file line %u is invalid. Ignored %s", lineNumber, line.c_str());
            continue;
        }
        sp_address.reset(new (std::nothrow) std::string(line, start, end - start));
        if (sp_address.isNull()) {
            TESSL_LOG(3, "NameDirectory_::getEntry() can't create std::string");
            return false;
        }
        // The name is the next field after any blanks; anything behind it, a third field or a '#'
        // comment, is ignored.
        size_t pos = end;
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        size_t nameEnd = pos;
        while (nameEnd < line.size() && !endsField(line[nameEnd])) {
            ++nameEnd;
        }
        // With no name field, sp_name stays the empty string made above.
        if (nameEnd > pos) {
            sp_name->assign(line.substr(pos, nameEnd - pos));
        }
        return true;
    }
}

bool NameDirectory_::getTransportAddresses(SP_Utf8String_ sp_componentName,
                                           std::list<SP_StdString_>& addresses) {
    // The list is emptied first, so an unknown name gives true with an empty list.
    addresses.clear();
    if (sp_componentName.isNull()) {
        TESSL_LOG(3, "NameDirectory_::getTransportAddresses(): null sp_componentName");
        return false;
    }
    // equal_range compares with NameLess, so names match by their text, not by which string object
    // holds them.
    auto range = m_componentMap.equal_range(sp_componentName);
    for (auto it = range.first; it != range.second; ++it) {
        addresses.push_back(it->second);
    }
    return true;
}

bool NameDirectory_::getFirstDefaultTransportAddress(SP_StdString_& sp_address) const {
    // No defaults is still success, reported as a null address.
    if (m_defaultAddresses.empty()) {
        sp_address.reset();
    } else {
        sp_address = m_defaultAddresses.front();
    }
    return true;
}

void NameDirectory_::close() {
    m_componentMap.clear();
    m_defaultAddresses.clear();
}
