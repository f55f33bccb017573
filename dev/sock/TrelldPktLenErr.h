#ifndef HAL_DEV_SOCK_TRELLDPKTLENERR_H
#define HAL_DEV_SOCK_TRELLDPKTLENERR_H

#include "dev/sock/TrelldClientSockErr.h"

// A datagram from the LOP daemon too short for the headers it claims.
class TrelldPktLenErr : public TrelldClientSockErr {
public:
    explicit TrelldPktLenErr(std::string msg) : TrelldClientSockErr(std::move(msg)) {}
};

#endif
