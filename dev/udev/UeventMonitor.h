#ifndef HAL_DEV_UEVENTMONITOR_H
#define HAL_DEV_UEVENTMONITOR_H

#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"
#include "dev/udev/Uevent.h"

namespace Hal {

extern char const UeventMonitorExPrefix[];
extern char const UeventMonitorOpenExStr[];
extern char const UeventMonitorBindExStr[];
extern char const UeventMonitorPollExStr[];

typedef ErrnoErr<UeventMonitorExPrefix, UeventMonitorOpenExStr, DevErr, ErrnoStrFormatter>
    UeventMonitorOpenErr;
typedef ErrnoErr<UeventMonitorExPrefix, UeventMonitorBindExStr, DevErr, ErrnoStrFormatter>
    UeventMonitorBindErr;
typedef ErrnoErr<UeventMonitorExPrefix, UeventMonitorPollExStr, DevErr, ErrnoStrFormatter>
    UeventMonitorPollErr;

// A listener on the kernel's uevent netlink socket that never waits: the
// user drains pending events from its own calls. Events sent while it is
// closed are not seen. Used by one thread at a time; takes no lock. Its
// users may be handed a derived monitor with other events to give.
class UeventMonitor {
public:
    UeventMonitor() = default;
    virtual ~UeventMonitor();
    UeventMonitor(UeventMonitor const&) = delete;
    UeventMonitor& operator=(UeventMonitor const&) = delete;

    // Opens the socket, bound to the process id and every multicast group;
    // an open monitor is closed first, so a start that failed to bind can be
    // retried. Throws UeventMonitorOpenErr, or UeventMonitorBindErr (the
    // socket then stays open until stop()).
    virtual void start();
    void stop();
    // Takes one pending event into `event` (cleared first); false when none
    // is pending or the receive fails. Only the kernel's own datagrams count:
    // any other sender could forge events, so those are dropped and the next
    // pending one is taken. Throws UeventMonitorPollErr.
    virtual bool getNextUevent(Uevent* event);

private:
    int sock_ = -1;
};

}  // namespace Hal

#endif
