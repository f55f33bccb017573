/*
 * Every address is held as 16 bytes, and IPv4 is stored in the mapped form ::ffff:a.b.c.d. isV4
 * therefore checks only the 12-byte prefix, and the IPv4 accessors work on the last four bytes in
 * network order. A route domain and a prefix length are kept alongside the address. from_string
 * reads them from "%n" and "/n" suffixes, and to_string prints them back only when they are
 * nonzero.
 */
#include "norv/IpAddr.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

namespace norvcpp {

namespace {
bool isMappedV4(uint8_t const* a) {
    static uint8_t const kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a, kPrefix, 12) == 0;
}

// Accepts only one to five decimal digits, so strtoul never sees a sign or a space. For example,
// "129" passes the digit check but fails against a max of 128.
bool parseNumber(std::string const& s, unsigned long max, unsigned long& out) {
    if (s.empty() || s.size() > 5) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    out = std::strtoul(s.c_str(), nullptr, 10);
    return out <= max;
}
}  // namespace

IpAddr::IpAddr() : m_addr{}, m_routeDomain(0), m_prefixLen(0), m_spare(0) {}

bool IpAddr::isV4() const {
    return isMappedV4(m_addr);
}

bool IpAddr::isUnspecified() const {
    static uint8_t const kZero[16] = {};
    return std::memcmp(m_addr, kZero, 16) == 0;
}

void IpAddr::setV4(uint32_t hostOrder) {
    std::memset(m_addr, 0, 10);
    m_addr[10] = 0xff;
    m_addr[11] = 0xff;
    uint32_t n = htonl(hostOrder);
    std::memcpy(m_addr + 12, &n, 4);
}

uint32_t IpAddr::v4() const {
    if (!isV4()) {
        return 0;
    }
    uint32_t n;
    std::memcpy(&n, m_addr + 12, 4);
    return ntohl(n);
}

void IpAddr::setV6(uint8_t const bytes[16]) {
    std::memcpy(m_addr, bytes, 16);
}

bool IpAddr::from_string(std::string const& text) {
    std::string addr = text;
    unsigned long prefix = 0;
    unsigned long rd = 0;
    std::string::size_type slash = addr.find('/');
    bool hasPrefix = slash != std::string::npos;
    if (hasPrefix) {
        if (!parseNumber(addr.substr(slash + 1), 128, prefix)) {
            return false;
        }
        addr.resize(slash);
    }
    std::string::size_type pct = addr.find('%');
    if (pct != std::string::npos) {
        if (!parseNumber(addr.substr(pct + 1), 0xffff, rd)) {
            return false;
        }
        addr.resize(pct);
    }
    // Parsing into a fresh object and copying it in only at the end leaves *this unchanged on
    // every failure.
    IpAddr out;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, addr.c_str(), &v4) == 1) {
        if (prefix > 32) {
            return false;
        }
        out.setV4(ntohl(v4.s_addr));
    } else if (inet_pton(AF_INET6, addr.c_str(), &v6) == 1) {
        out.setV6(v6.s6_addr);
    } else {
        return false;
    }
    out.m_prefixLen = static_cast<uint8_t>(prefix);
    out.m_routeDomain = static_cast<uint16_t>(rd);
    *this = out;
    return true;
}

bool IpAddr::from_string(std::string const& text, int* status) {
    bool ok = from_string(text);
    if (status != nullptr) {
        *status = ok ? 0 : -1;
    }
    return ok;
}

int IpAddr::netmask_len() const {
    unsigned int start = isV4() ? 12 : 0;
    int len = 0;
    bool zeros = false;
    for (unsigned int i = start; i < 16; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool one = (m_addr[i] >> bit) & 1u;
            if (one && zeros) {
                return -1;
            }
            if (one) {
                ++len;
            } else {
                zeros = true;
            }
        }
    }
    return len;
}

std::string IpAddr::to_string(int prefixMode, int aliasMode) const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (isV4()) {
        inet_ntop(AF_INET, m_addr + 12, buf, sizeof buf);
    } else {
        inet_ntop(AF_INET6, m_addr, buf, sizeof buf);
    }
    std::string out(buf);
    if (aliasMode == 1 && m_routeDomain != 0) {
        out += "%" + std::to_string(m_routeDomain);
    }
    if (prefixMode == 1 && m_prefixLen != 0) {
        out += "/" + std::to_string(m_prefixLen);
    }
    return out;
}

void IpAddr::create_mask(unsigned int prefixLen, bool isV4Mask) {
    *this = IpAddr();
    if (isV4Mask) {
        if (prefixLen > 32) {
            prefixLen = 32;
        }
        // Zero is handled separately because shifting a 32-bit value by 32 is undefined. For
        // prefix 20, 0xffffffff shifted left by 12 gives 255.255.240.0.
        uint32_t m = prefixLen == 0 ? 0 : 0xffffffffu << (32 - prefixLen);
        setV4(m);
    } else {
        if (prefixLen > 128) {
            prefixLen = 128;
        }
        for (unsigned int i = 0; i < 16; ++i) {
            // bits is how many of this byte's eight fall inside the prefix. For prefix 20, bytes 0
            // and 1 get 0xff and byte 2 gets 0xf0. Later bytes get 0, because 0xff << 8 truncates
            // to zero.
            unsigned int bits = prefixLen > i * 8 ? prefixLen - i * 8 : 0;
            m_addr[i] = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
        }
    }
    m_prefixLen = static_cast<uint8_t>(prefixLen);
}

void IpAddr::apply_netmask(IpAddr const& addr, IpAddr const& mask) {
    *this = addr;
    // The mapped-IPv4 marker must survive the AND.
    unsigned int start = addr.isV4() ? 12 : 0;
    for (unsigned int i = start; i < 16; ++i) {
        m_addr[i] = addr.m_addr[i] & mask.m_addr[i];
    }
}

// m_spare is not compared, so it never affects equality.
bool IpAddr::operator==(IpAddr const& o) const {
    return std::memcmp(m_addr, o.m_addr, 16) == 0 && m_routeDomain == o.m_routeDomain &&
           m_prefixLen == o.m_prefixLen;
}

}  // namespace norvcpp
