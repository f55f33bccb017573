#ifndef NORVCPP_IPADDR_H
#define NORVCPP_IPADDR_H

#include <cstdint>
#include <string>

namespace norvcpp {

// An IPv4 or IPv6 address in 20 bytes: 16 address bytes (IPv4 in the
// IPv4-mapped form), a 16-bit route domain, the prefix length and one spare
// byte. The default value is the unspecified address.
class IpAddr {
public:
    IpAddr();

    // Parses "a.b.c.d", an IPv6 text, either with "/len" and either with
    // "%rd" (route domain) before the prefix. False, and no change, on bad text.
    bool from_string(std::string const& text);
    // The same, with the outcome also in `*status` (0, or -1 on bad text)
    // when `status` is not null.
    bool from_string(std::string const& text, int* status);
    // The address text; with `prefixMode` 1 and a prefix length, "/len" is
    // added; with `aliasMode` 1 and a route domain, "%rd" is added.
    std::string to_string(int prefixMode = 0, int aliasMode = 0) const;

    // This address becomes a netmask of `prefixLen` bits.
    void create_mask(unsigned int prefixLen, bool isV4);
    // This address becomes `addr` AND `mask`.
    void apply_netmask(IpAddr const& addr, IpAddr const& mask);

    // The prefix length of this address read as a netmask (of its last 32
    // bits for an IPv4 address); negative when the ones are not contiguous
    // from the top.
    int netmask_len() const;

    bool isV4() const;
    bool isUnspecified() const;
    unsigned int prefixLen() const { return m_prefixLen; }
    void setPrefixLen(unsigned int len) { m_prefixLen = static_cast<uint8_t>(len); }
    uint16_t routeDomain() const { return m_routeDomain; }
    void setRouteDomain(uint16_t rd) { m_routeDomain = rd; }
    uint8_t const* bytes() const { return m_addr; }
    void setV4(uint32_t hostOrder);
    uint32_t v4() const;  // host order; 0 for an IPv6 address
    void setV6(uint8_t const bytes[16]);

    bool operator==(IpAddr const& o) const;
    bool operator!=(IpAddr const& o) const { return !(*this == o); }

private:
    uint8_t m_addr[16];
    uint16_t m_routeDomain;
    uint8_t m_prefixLen;
    [[maybe_unused]] uint8_t m_spare;  // keeps the record at 20 bytes
};

}  // namespace norvcpp

#endif
