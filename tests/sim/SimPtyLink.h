#ifndef HAL_TESTS_SIM_SIMPTYLINK_H
#define HAL_TESTS_SIM_SIMPTYLINK_H

#include <fcntl.h>

#include <string>

namespace HalSim {

// A real pty whose slave side is linked at a rooted device path, raw from the
// start, with a wake pipe for the thread serving its master side. The slave
// descriptor kept here makes the line's settings outlive each open and close
// by the host.
class SimPtyLink {
public:
    SimPtyLink() = default;
    ~SimPtyLink() { close(); }
    SimPtyLink(SimPtyLink const&) = delete;
    SimPtyLink& operator=(SimPtyLink const&) = delete;

    // `device` is the path the host opens, before rooting. Nothing is left
    // open when it fails.
    bool open(std::string const& device, int wakeFlags = O_CLOEXEC);
    // Closes everything and removes the link.
    void close();
    // Hangs the line up for the host: its reads see end of file.
    void closeMaster();
    void wake();

    int master() const { return m_master; }
    int slave() const { return m_slave; }
    int wakeFd() const { return m_wake[0]; }

private:
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::string m_link;
};

}  // namespace HalSim

#endif
