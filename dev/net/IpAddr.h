#ifndef HAL_DEV_IPADDR_H
#define HAL_DEV_IPADDR_H

#include "norv/IpAddr.h"

namespace Hal {

// The address value of management addresses and routes. It adds no field to
// the support library's address, so the two convert freely.
class IpAddr : public norvcpp::IpAddr {
public:
    IpAddr() = default;
    IpAddr(norvcpp::IpAddr const& other) : norvcpp::IpAddr(other) {}
};

}  // namespace Hal

#endif
