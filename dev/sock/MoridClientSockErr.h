#ifndef HAL_DEV_SOCK_MORIDCLIENTSOCKERR_H
#define HAL_DEV_SOCK_MORIDCLIENTSOCKERR_H

#include <exception>
#include <string>

// A failure of the CAN daemon's client socket: a system call or a refused
// registration.
class MoridClientSockErr : public std::exception {
public:
    explicit MoridClientSockErr(std::string msg) : m_msg(std::move(msg)) {}
    const char* what() const noexcept override { return m_msg.c_str(); }

private:
    std::string m_msg;
};

#endif
