#include "msg/HalSocketAddress_.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "msg/TesslLog_.h"

namespace {

char const kLocalPrefix[] = "local://";
char const kTcpPrefix[] = "inettcp://";
char const kUdpPrefix[] = "inetudp://";
size_t const kLocalPrefixLen = sizeof(kLocalPrefix) - 1;  // 8
size_t const kInetPrefixLen = sizeof(kTcpPrefix) - 1;     // 10
// Size of the sun_path array; it bounds path copies, path compares and the length scan in
// getLocalPath.
size_t const kPathField = sizeof(HalSockNativeAddrUn_::sun_path);

}  // namespace

HalSocketAddress_::HalSocketAddress_() : m_type(UNSPECIFIED), m_nativeLength(0) {
    std::memset(&m_native, 0, sizeof(m_native));
}

HalSocketAddress_::~HalSocketAddress_() = default;

bool HalSocketAddress_::setRealName(char const* p_name) {
    if (p_name == nullptr) {
        TESSL_LOG(3, "HalSocketAddress_::setRealName() null p_name");
        return false;
    }
    // The native form and type are cleared before parsing, so any failure below leaves the address
    // UNSPECIFIED with zero native length.
    std::memset(&m_native, 0, sizeof(m_native));
    m_type = UNSPECIFIED;
    m_nativeLength = 0;

    size_t len = std::strlen(p_name);
    // The local prefix is tested first; everything after it is taken as the path, with no further
    // checks.
    if (len >= kLocalPrefixLen && std::strncmp(p_name, kLocalPrefix, kLocalPrefixLen) == 0) {
        m_native.un.sun_family = AF_UNIX;
        m_type = LOCAL;
        if (len > kLocalPrefixLen) {
            // Longer paths are cut to what the path field holds with its NUL.
            size_t n = std::min(len - kLocalPrefixLen, kPathField - 1);
            std::memcpy(m_native.un.sun_path, p_name + kLocalPrefixLen, n);
            m_native.un.sun_path[n] = '\0';
        }
        // The native length is the full sockaddr_un size, not the path length, which is what
        // fillInNative and isEqual expect.
        m_nativeLength = kLocalNativeSize;
        return updateRealName();
    }
    // A name shorter than either inet prefix can't match one, so it is rejected before the prefix
    // compares.
    if (len < kInetPrefixLen) {
        TESSL_LOG(3, "HalSocketAddress_::setRealName(%s) invalid type", p_name);
        return false;
    }
    bool tcp = std::strncmp(p_name, kTcpPrefix, kInetPrefixLen) == 0;
    bool udp = !tcp && std::strncmp(p_name, kUdpPrefix, kInetPrefixLen) == 0;
    if (!tcp && !udp) {
        TESSL_LOG(3, "HalSocketAddress_::setRealName(%s) invalid type", p_name);
        return false;
    }
    m_native.in.sin_family = AF_INET;
    m_type = tcp ? INET_TCP : INET_UDP;
    if (len == kInetPrefixLen) {
        m_nativeLength = kInetNativeSize;
        return updateRealName();
    }
    char const* host = p_name + kInetPrefixLen;
    // Text after the first colon is the port; a missing colon or an empty port fails.
    char const* colon = std::strchr(host, ':');
    if (colon == nullptr || colon[1] == '\0') {
        TESSL_LOG(3, "HalSocketAddress_::setRealName(%s) invalid port", p_name);
        return false;
    }
    size_t hostLen = static_cast<size_t>(colon - host);
    // The host text must be 7 to 15 characters; the upper bound keeps it and its NUL inside
    // hostText.
    if (hostLen < 7 || hostLen > 15) {
        TESSL_LOG(3, "HalSocketAddress_::setRealName(%s) invalid address length %u", p_name,
                  static_cast<unsigned>(hostLen));
        return false;
    }
    char hostText[16];
    std::memcpy(hostText, host, hostLen);
    hostText[hostLen] = '\0';
    struct in_addr addr;
    if (inet_aton(hostText, &addr) == 0) {
        TESSL_LOG(3, "HalSocketAddress_::setRealName(%s) invalid address", p_name);
        return false;
    }
    // The port is read in base 10 up to its first non-digit, cut to its low 16 bits and stored in
    // network order, so ":080" gives port 80.
    long port = std::strtol(colon + 1, nullptr, 10);
    m_native.in.sin_addr = addr;
    m_native.in.sin_port = htons(static_cast<uint16_t>(static_cast<unsigned long>(port) & 0xFFFFu));
    m_nativeLength = kInetNativeSize;
    return updateRealName();
}

// Rebuilds m_realName from the native form only; for UNSPECIFIED it clears the name and returns
// false.
bool HalSocketAddress_::updateRealName() {
    switch (m_type) {
        case LOCAL:
            m_realName = kLocalPrefix + getLocalPath();
            return true;
        case INET_TCP:
        case INET_UDP: {
            char host[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &m_native.in.sin_addr, host, sizeof(host));
            m_realName = (m_type == INET_TCP ? kTcpPrefix : kUdpPrefix);
            m_realName += host;
            m_realName += ':';
            m_realName += std::to_string(static_cast<unsigned>(ntohs(m_native.in.sin_port)));
            return true;
        }
        default:
            m_realName.clear();
            TESSL_LOG(3, "HalSocketAddress_::updateRealName() invalid type %d", static_cast<int>(m_type));
            return false;
    }
}

// Zeroes the native form so isWildcard holds, and uses a name ending in "?" instead of an address.
// Returns true for every type; UNSPECIFIED gets an empty name and zero length.
bool HalSocketAddress_::initializeAsWildcard(AddressType_ type) {
    std::memset(&m_native, 0, sizeof(m_native));
    switch (type) {
        case INET_TCP:
            m_realName = "inettcp://?";
            m_nativeLength = kInetNativeSize;
            m_type = INET_TCP;
            break;
        case INET_UDP:
            m_realName = "inetudp://?";
            m_nativeLength = kInetNativeSize;
            m_type = INET_UDP;
            break;
        case LOCAL:
            m_realName = "local://?";
            m_nativeLength = kLocalNativeSize;
            m_type = LOCAL;
            break;
        default:
            m_realName.clear();
            m_nativeLength = 0;
            m_type = UNSPECIFIED;
            break;
    }
    return true;
}

bool HalSocketAddress_::isWildcard() const {
    // Zero length covers UNSPECIFIED and never-set addresses.
    if (m_nativeLength == 0) {
        return true;
    }
    switch (m_type) {
        case LOCAL:
            return m_native.un.sun_path[0] == '\0';
        case INET_TCP:
        case INET_UDP:
            return m_native.in.sin_addr.s_addr == 0 && m_native.in.sin_port == 0;
        default:
            return true;
    }
}

// Only type, length and then either the path or the address and port are compared; other native
// bytes don't matter. Two UNSPECIFIED addresses are never equal.
bool HalSocketAddress_::isEqual(HalSocketAddress_ const& other) const {
    if (m_nativeLength != other.m_nativeLength || m_type != other.m_type) {
        return false;
    }
    switch (m_type) {
        case LOCAL:
            return std::strncmp(m_native.un.sun_path, other.m_native.un.sun_path, kPathField) == 0;
        case INET_TCP:
        case INET_UDP:
            return m_native.in.sin_addr.s_addr == other.m_native.in.sin_addr.s_addr &&
                   m_native.in.sin_port == other.m_native.in.sin_port;
        default:
            return false;
    }
}

// Copies only the bytes of the stored type after checking that the length matches it; the rest of
// *p_addr keeps what the caller put there.
bool HalSocketAddress_::fillInNative(HalSockNativeAddr_* p_addr) const {
    if (p_addr == nullptr) {
        TESSL_LOG(3, "HalSocketAddress_::fillInNative() null p_addr");
        return false;
    }
    switch (m_type) {
        case INET_TCP:
        case INET_UDP:
            if (m_nativeLength != kInetNativeSize) {
                if (m_type == INET_TCP) {
                    TESSL_LOG(3,
                              "HalSocketAddress_::fillInNative(INET_TCP) wrong native size %d. Expecting %d",
                              static_cast<int>(m_nativeLength), static_cast<int>(kInetNativeSize));
                } else {
                    TESSL_LOG(3,
                              "HalSocketAddress_::fillInNative(INET_UDP) wrong native size %d. Expecting %d",
                              static_cast<int>(m_nativeLength), static_cast<int>(kInetNativeSize));
                }
                return false;
            }
            std::memcpy(p_addr, &m_native, kInetNativeSize);
            return true;
        case LOCAL:
            if (m_nativeLength != kLocalNativeSize) {
                TESSL_LOG(3, "HalSocketAddress_::fillInNative(LOCAL) wrong native size %d. Expecting %d",
                          static_cast<int>(m_nativeLength), static_cast<int>(kLocalNativeSize));
                return false;
            }
            std::memcpy(p_addr, &m_native, kLocalNativeSize);
            return true;
        default:
            TESSL_LOG(3, "HalSocketAddress_::fillInNative() unknown type %d", static_cast<int>(m_type));
            return false;
    }
}

// Takes the structure as reported and derives the text from it; the path need not end in a NUL,
// since getLocalPath bounds its scan.
bool HalSocketAddress_::extractFromNative(HalSockNativeAddrUn_ const* p_udsAddr) {
    if (p_udsAddr == nullptr) {
        TESSL_LOG(3, "HalSocketAddress_::extractFromNative() null p_udsAddr");
        return false;
    }
    m_type = LOCAL;
    m_nativeLength = kLocalNativeSize;
    std::memcpy(&m_native, p_udsAddr, kLocalNativeSize);
    return updateRealName();
}

// isUdp only picks the type and text prefix; the native bytes are laid out the same for TCP and
// UDP.
bool HalSocketAddress_::extractFromNative(HalSockNativeAddrIn_ const* p_inetAddr, bool isUdp) {
    if (p_inetAddr == nullptr) {
        TESSL_LOG(3, "HalSocketAddress_::extractFromNative() null p_inetAddr");
        return false;
    }
    m_type = isUdp ? INET_UDP : INET_TCP;
    m_nativeLength = kInetNativeSize;
    std::memcpy(&m_native, p_inetAddr, kInetNativeSize);
    return updateRealName();
}

std::string HalSocketAddress_::getLocalPath() const {
    if (m_type != LOCAL || m_nativeLength == 0) {
        return std::string();
    }
    // strnlen stops at the field end when the path fills sun_path without a NUL.
    return std::string(m_native.un.sun_path, strnlen(m_native.un.sun_path, kPathField));
}

uint32_t HalSocketAddress_::getInetAddress() const {
    if ((m_type != INET_TCP && m_type != INET_UDP) || m_nativeLength == 0) {
        return 0;
    }
    return ntohl(m_native.in.sin_addr.s_addr);
}

uint16_t HalSocketAddress_::getInetPort() const {
    if ((m_type != INET_TCP && m_type != INET_UDP) || m_nativeLength == 0) {
        return 0;
    }
    return ntohs(m_native.in.sin_port);
}
