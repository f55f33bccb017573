#ifndef HAL_DEV_SOCK_TRELLDCLIENTSOCKERR_H
#define HAL_DEV_SOCK_TRELLDCLIENTSOCKERR_H

#include <exception>
#include <string>

// A failure of the LOP daemon's client socket: a system call, a reply that
// never came, a refused registration.
class TrelldClientSockErr : public std::exception {
public:
    explicit TrelldClientSockErr(std::string msg) : m_msg(std::move(msg)) {}
    const char* what() const noexcept override { return m_msg.c_str(); }

private:
    std::string m_msg;
};

#endif
