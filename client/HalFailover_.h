#ifndef VARNEL_HALFAILOVER_H
#define VARNEL_HALFAILOVER_H

#include "base/HwBackend.h"
#include "client/hal_failover.h"

// One local serial port that carries this unit's failover state on its DTR
// and RTS lines and the peer's on CTS and DSR. The modem-line ioctls go
// through the hardware backend given at construction.
class HalFailover_ {
public:
    explicit HalFailover_(Hal::Hw::Backend& hw = Hal::Hw::backend());
    // Does not close the port; close() does.
    virtual ~HalFailover_();
    HalFailover_(HalFailover_ const&) = delete;
    HalFailover_& operator=(HalFailover_ const&) = delete;

    // Opens port 1 ("/dev/ttyS0") or 2 ("/dev/ttyS1") and drives it not active.
    bool open(int port);
    // 1 raises DTR and RTS keeping the other lines, 0 lowers every line.
    bool set(hal_failover_t state);
    // The peer's state; false, with `state` untouched, when the peer's lines
    // could not be read: an unreadable peer is not a peer that is not active.
    bool getPeerState(hal_failover_t& state);
    void close();

    const char* path() const { return m_p_path; }
    int descriptor() const { return m_descriptor; }

private:
    Hal::Hw::Backend& m_hw;
    const char* m_p_path = nullptr;
    // -1 while the port is not open. A plain int: a descriptor above 32767
    // must not be cut to another one.
    int m_descriptor = -1;
};

// The object of port 1 and of port 2; null while the port is closed.
extern HalFailover_* g_failover[2];

#endif
