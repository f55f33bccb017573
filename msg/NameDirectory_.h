#ifndef TESSL_NAMEDIRECTORY_H
#define TESSL_NAMEDIRECTORY_H

#include <fstream>
#include <list>
#include <map>

#include "karst/StdString_.h"
#include "karst/Utf8String_.h"

// The directory of components: for each component name the transport
// addresses it listens on, plus default addresses that name no component.
// Read from a text file of "address [name]" lines; addresses stay texts.
class NameDirectory_ {
public:
    static char const* const kDefaultPath;  // "/etc/hal.names.directory"
    static constexpr unsigned int kMaxLineLength = 256;
    // Shorter address fields cannot be an address ("local://" and one character).
    static constexpr unsigned int kMinAddressLength = 10;

    NameDirectory_();

    bool open(char const* p_path);
    static bool getEntry(std::ifstream* p_file, unsigned int& lineNumber, libkarst::SP_StdString_& sp_address,
                         libkarst::SP_Utf8String_& sp_name);
    bool getTransportAddresses(libkarst::SP_Utf8String_ sp_componentName,
                               std::list<libkarst::SP_StdString_>& addresses);
    bool getFirstDefaultTransportAddress(libkarst::SP_StdString_& sp_address) const;
    void close();

private:
    // Bytes compared as unsigned values; a prefix sorts first.
    struct NameLess {
        bool operator()(libkarst::SP_Utf8String_ const& a, libkarst::SP_Utf8String_ const& b) const {
            return a->str() < b->str();
        }
    };
    typedef std::multimap<libkarst::SP_Utf8String_, libkarst::SP_StdString_, NameLess> ComponentMap;

    ComponentMap m_componentMap;
    std::list<libkarst::SP_StdString_> m_defaultAddresses;
};

#endif
