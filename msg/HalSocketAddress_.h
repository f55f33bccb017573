#ifndef TESSL_HALSOCKETADDRESS_H
#define TESSL_HALSOCKETADDRESS_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <string>

#include "karst/BasicObject_.h"

typedef struct sockaddr_un HalSockNativeAddrUn_;
typedef struct sockaddr_in HalSockNativeAddrIn_;

// Room for any native address the library hands to the socket calls.
union HalSockNativeAddr_ {
    HalSockNativeAddrUn_ un;
    HalSockNativeAddrIn_ in;
    struct sockaddr sa;
    unsigned char bytes[256];
};

// Transport address of a component: a Unix-domain stream path or an IPv4
// address and port. The text form ("local://path", "inettcp://a.b.c.d:port",
// "inetudp://a.b.c.d:port") and the native form are always kept together.
// A plain value: copying copies all four fields.
class HalSocketAddress_ : public libkarst::BasicObject_ {
public:
    enum AddressType_ : int32_t { UNSPECIFIED = 0, LOCAL = 1, INET_TCP = 2, INET_UDP = 3 };

    static constexpr unsigned int kLocalNativeSize = 110;
    static constexpr unsigned int kInetNativeSize = 16;

    HalSocketAddress_();
    HalSocketAddress_(HalSocketAddress_ const&) = default;
    HalSocketAddress_& operator=(HalSocketAddress_ const&) = default;
    ~HalSocketAddress_() override;

    bool setRealName(char const* p_name);
    bool updateRealName();
    bool initializeAsWildcard(AddressType_ type);
    bool isWildcard() const;
    bool isEqual(HalSocketAddress_ const& other) const;
    bool fillInNative(HalSockNativeAddr_* p_addr) const;
    bool extractFromNative(HalSockNativeAddrUn_ const* p_udsAddr);
    bool extractFromNative(HalSockNativeAddrIn_ const* p_inetAddr, bool isUdp);

    AddressType_ getType() const { return m_type; }
    std::string const& getRealName() const { return m_realName; }
    char const* c_str() const { return m_realName.c_str(); }
    unsigned int getNativeLength() const { return m_nativeLength; }
    // The path of a LOCAL address (empty for the wildcard); empty for others.
    std::string getLocalPath() const;
    // IPv4 address and port in host byte order; 0 for other types.
    uint32_t getInetAddress() const;
    uint16_t getInetPort() const;

private:
    AddressType_ m_type;
    std::string m_realName;
    HalSockNativeAddr_ m_native;
    uint32_t m_nativeLength;
};

static_assert(sizeof(HalSockNativeAddrUn_) == HalSocketAddress_::kLocalNativeSize, "sockaddr_un size");
static_assert(sizeof(HalSockNativeAddrIn_) == HalSocketAddress_::kInetNativeSize, "sockaddr_in size");
static_assert(sizeof(HalSockNativeAddr_) == 256, "native area size");

#endif
