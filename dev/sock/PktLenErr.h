#ifndef HAL_DEV_SOCK_PKTLENERR_H
#define HAL_DEV_SOCK_PKTLENERR_H

#include "dev/sock/MoridClientSockErr.h"

// A datagram from the CAN daemon too short for its header.
class PktLenErr : public MoridClientSockErr {
public:
    explicit PktLenErr(std::string msg) : MoridClientSockErr(std::move(msg)) {}
};

#endif
