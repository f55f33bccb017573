// The connection to the configuration daemon: start, publication, polling,
// the statistics timer and the stop, with the unit's state.
#include "publish/hal_dravnif.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>

#include "client/HalSync.h"
#include "client/hal.h"
#include "core/HalSvcsUtil.h"
#include "core/Timer.h"
#include "core/TimerCallbackFunction.h"
#include "core/TimerSvc.h"
#include "publish/hal_dravnif_internal.h"

using namespace HalDravn;

extern "C" {
// The live connection's record. It is set as soon as dravn_interface_start has checked its
// arguments, before any connect, so a failed start leaves it pointing at the record.
// dravn_interface_stop puts it back to null only when the descriptor was above 0.
dravnSock_t* dravn_sock = nullptr;
// Written only at the end of a successful dravn_interface_start. dravn_publish_start reads it, so
// a start must come first; before that, the name is empty.
char publisher_str[32] = "";
}

// The unit's state, made at load in this order and gone at exit in reverse.
std::string marketing_name;

namespace {

// Matched as a prefix, not as a whole name: "gruskd" and "gruskd2" both select the chassis
// manager's path.
const char kChassisManager[] = "gruskd";
const char kChassisSubscription[] = "Chassis_Manager";
const char kRemoteSubscription[] = "Switchboard_Manager";
const char kRemoteAddress[] = "127.2.0.2";
const uint16_t kRemotePort = 6666;
const unsigned long kStatsPeriodMs = 1000;
const dravn_tag_t kTagUserName = 5917;
const dravn_tag_t kTagUserNameText = 5918;

// The statistics timer never has a thread: it runs only inside the host's
// calls of dravn_if_stats_update.
Hal::TimerSvc stats_timer_svc;
Hal::Timer stats_timer(&stats_timer_svc);
// Owns the callback that stats_timer holds only as a raw pointer. It must outlive every arm of the
// timer, which is why disarmStatsTimer cancels before it resets.
std::unique_ptr<Hal::TimerCallback> stats_timer_callback;
std::set<std::string> published_stats_interfaces;

// A null name is never the chassis manager. "grusk" fails, because the comparison covers all six
// characters of kChassisManager.
bool isChassisManager(const char* name) {
    return name != nullptr && std::strncmp(name, kChassisManager, sizeof kChassisManager - 1) == 0;
}

// "<name>_publisher", cut to fit publisher_str.
void publicationName(const char* name, char* out, std::size_t size) {
    // snprintf cuts at size - 1 characters. A 25-character name gives 35 characters, so only the
    // first 31 land in a 32-byte buffer.
    std::snprintf(out, size, "%s_publisher", name != nullptr ? name : "");
}

void closeDescriptor(dravnSock_t* sock) {
    if (sock->fd >= 0) {
        ::close(sock->fd);
    }
    // The number may be reused by the next descriptor the process opens: a
    // later stop or send must not reach that one.
    sock->fd = -1;
}

// Connects a TCP socket of the record's to the remote daemon; false when
// that failed (the record's descriptor then -1).
bool connectRemote(dravnSock_t* sock) {
    // SOCK_CLOEXEC keeps the descriptor out of programs the process executes.
    sock->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock->fd < 0) {
        DRAVN_LOG(kErr, "Opening socket failed");
        sock->fd = -1;
        return false;
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kRemotePort);
    addr.sin_addr.s_addr = ::inet_addr(kRemoteAddress);
    int rc;
    // A connect interrupted by a signal is tried again; any other error ends the attempt.
    do {
        rc = ::connect(sock->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // A failed connect leaves no open descriptor behind and -1 in the record.
        closeDescriptor(sock);
        return false;
    }
    // The record's other fields are filled only once the connection stands.
    sock->addr_len = sizeof addr;
    sock->local = 0;
    sock->flags = 0;
    return true;
}

void armStatsTimer() {
    stats_timer_svc.setPolled(true);
    std::unique_ptr<Hal::TimerCallback> cb(Hal::NewTimerCallbackFunction(dravn_publish_interface_stats));
    // The timer gets the new callback's pointer first. The move-assignment that follows then
    // releases the callback of any earlier arm.
    stats_timer.start(cb.get(), kStatsPeriodMs, false);
    stats_timer_callback = std::move(cb);
}

void disarmStatsTimer() {
    // Cancel before the reset, so the timer is never left holding the pointer of a destroyed
    // callback.
    stats_timer.cancel(-1);
    stats_timer_callback.reset();
}

// Sends the structure 5917 {5918 user} on `fd`, each step only when the previous one succeeded.
// Only a failed send is logged. The result poll at the end runs even when building or sending
// failed, but a null user skips everything.
void dravn_set_user_name(int fd, const char* user) {
    if (user == nullptr) {
        return;
    }
    {
        Record rec;
        dravnmsg_t* m = rec.get();
        dravn_error_t st = rec.woken();
        if (st == DRAVN_OK) {
            st = dravnmsg_clear(m);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_set_structure_item(m, kTagUserName);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_set_string_item(m, kTagUserNameText, user);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_close_structure_item(m, kTagUserName);
        }
        if (st == DRAVN_OK) {
            st = dravnmsg_send(m, fd);
            if (st != DRAVN_OK) {
                DRAVN_LOG(kErr, "Error sending user name set = %x", st);
            }
        }
    }
    dravn_interface_result_poll(0);
}

// After an exception inside a handler the reader may be anywhere inside
// the operation: back to the top level, so that the next operation is read
// as one.
void leaveOperation(dravnmsg_t* m) {
    while (m->level > 0) {
        // When a skip fails, the function gives up rather than looping forever on the same item.
        if (dravnmsg_skip_data_item(m) != DRAVN_OK) {
            return;
        }
    }
}

}  // namespace

namespace HalDravn {

int sockFd() {
    // -1 before the first start and after a stop, so a receive then fails in the library rather
    // than reading from a stale descriptor.
    return dravn_sock != nullptr ? dravn_sock->fd : -1;
}

std::set<std::string>& publishedStatsInterfaces() {
    return published_stats_interfaces;
}

// Each site is made once. Any code other than kCodeNotImplemented is recorded under the not-found
// site.
void recordEvent(dravn_error_t code, const char* text) {
    // One site per code; the site's code is the event's number.
    static struct log_site notImplemented = {
        kCodeNotImplemented, "$fmt", "hal_dravnif", __func__, __LINE__, 0, 0, 0, 0, 0, 0, 0};
    static struct log_site notFound = {
        kCodeNotFound, "$fmt", "hal_dravnif", __func__, __LINE__, 0, 0, 0, 0, 0, 0, 0};
    struct log_site* site = code == kCodeNotImplemented ? &notImplemented : &notFound;
    log_event(kErr, site, 0, 0, "fmt", text, (const char*)0, (const char*)0);
}

void recordNotFound(const char* what, const char* name) {
    // For example, ("interface", "1.1") records "The requested interface (1.1) was not found.".
    recordEvent(kCodeNotFound, lfmt("The requested %s (%s) was not found.", what, name));
}

}  // namespace HalDravn

// The 32-byte buffer is allocated before the argument check, so every exit path must free it.
// Remote clients get the statistics timer armed before the connect, so it stays armed when the
// connect or the subscription fails.
int dravn_interface_start(char* name, dravnSock_t* sock) {
    char* buf = static_cast<char*>(hal_alloc(32));
    if (buf == nullptr) {
        return 1;
    }
    if (name == nullptr || sock == nullptr) {
        DRAVN_LOG(kErr, "dravn_interface_start: no %s",
                  name == nullptr ? "client name" : "connection record");
        hal_free(buf);
        return 1;
    }
    dravn_sock = sock;
    // The daemon behind a new connection may be a new one, which has heard
    // of no interface yet.
    published_stats_interfaces.clear();
    dravn_subscription_t words;
    const char* subscription;
    if (isChassisManager(name)) {
        if (dravn_local_connection_init(sock) != DRAVN_OK) {
            closeDescriptor(sock);
            hal_free(buf);
            return 1;
        }
        words = {{1, 0x08000100u, 0x11400821u, 0}};
        subscription = kChassisSubscription;
    } else {
        armStatsTimer();
        if (!connectRemote(sock)) {
            hal_free(buf);
            return 1;
        }
        words = {{1, 0x48000100u, 1, 0}};
        subscription = kRemoteSubscription;
    }
    // A failed subscription returns without closing the descriptor; the caller's stop does that.
    if (Subscribe(subscription, &words, sock) != DRAVN_OK) {
        DRAVN_LOG(kCrit, "DRAVN subscribe by %s failed", name);
        hal_free(buf);
        return 1;
    }
    // Consumes the daemon's answer to the subscription before the next request goes out.
    dravn_interface_result_poll(0);
    // "%%" writes one '%': a client named "abc" sends the user name "%abc", and publisher_str
    // becomes "abc_publisher".
    std::snprintf(buf, 32, "%%%s", name);
    dravn_set_user_name(sock->fd, buf);
    publicationName(name, publisher_str, sizeof publisher_str);
    hal_free(buf);
    return 0;
}

int dravn_publish_start(dravnSock_t* sock) {
    uint32_t first = 0x820000u;
    uint32_t second = 0x4000u;
    // Tested on publisher_str, which keeps the client name as its prefix, so "gruskd_publisher"
    // takes the chassis manager's values.
    if (isChassisManager(publisher_str)) {
        first = 0x20000u;
        second = HalSvcsUtil::hasSccp() ? 0 : 0x4000u;
    }
    dravn_error_t st = StartPublication(publisher_str, first, second, sock);
    if (st != DRAVN_OK) {
        DRAVN_LOG(kCrit, "DRAVN publisher (%s) failed", publisher_str);
        return static_cast<int>(st);
    }
    DRAVN_LOG_THROTTLED(kInfo, 0, "Registered %s as a publisher with DRAVN", publisher_str);
    // Sets the publisher bit and clears the pending bit in one assignment.
    HalState::stateflags_ = (HalState::stateflags_ | kStatePublisher) & ~kStatePublisherPending;
    return 0;
}

void dravn_interface_stop(char* name, dravnSock_t* sock) {
    // Without a record whose descriptor is above 0, nothing is sent and only the timer is
    // disarmed.
    if (sock != nullptr && sock->fd > 0) {
        char* buf = static_cast<char*>(hal_alloc(32));
        if (buf == nullptr) {
            return;
        }
        // The name is rebuilt from `name`, not taken from publisher_str, so it must be the name
        // given to the start for the daemon to match it.
        publicationName(name, buf, 32);
        if (StopPublication(buf, -1, -1, sock->fd) != DRAVN_OK) {
            DRAVN_LOG(kErr, "DRAVN stopPublication failed");
        }
        hal_free(buf);
        const char* subscription = isChassisManager(name) ? kChassisSubscription : kRemoteSubscription;
        if (Unsubscribe(subscription, sock->fd) != DRAVN_OK) {
            DRAVN_LOG(kErr, "DRAVN Unsubscribing failed");
        }
        // Closed only after StopPublication and Unsubscribe, which both send on this descriptor.
        closeDescriptor(sock);
        dravn_sock = nullptr;
    }
    disarmStatsTimer();
}

extern "C" int dravn_interface_poll(void) {
    Record rec;
    dravnmsg_t* m = rec.get();
    dravn_error_t st = rec.woken();
    if (st == DRAVN_OK) {
        st = dravnmsg_receive(m, sockFd());
    }
    // Covers a failed wake as well as a failed receive; both statuses go back to the caller
    // unchanged.
    if (st != DRAVN_OK) {
        return static_cast<int>(st);
    }
    // A message that cannot be rewound is dropped and still counts as received.
    if (dravnmsg_rewind(m) != DRAVN_OK) {
        return 0;
    }
    // The loop ends at tag 0, or when a handler returns a failing status. After an exception, the
    // reader is brought back to the top level and the next operation is tried.
    for (dravn_tag_t op = dravnmsg_next_tag(m); op != 0; op = dravnmsg_next_tag(m)) {
        try {
            if (dravn_process_structure_data_item(m, op) != DRAVN_OK) {
                break;
            }
            // On the normal path the handler has consumed its operation, so leaveOperation is
            // skipped.
            continue;
        } catch (const std::exception& e) {
            DRAVN_LOG(kErr, "Uncaught exception while processing dravn message: %s", e.what());
        } catch (...) {
            DRAVN_LOG(kErr, "Uncaught exception while processing dravn message: %s", "unknown exception");
        }
        leaveOperation(m);
    }
    return 0;
}

extern "C" void dravn_interface_result_poll(int suppress) {
    if (suppress != 0 || (HalState::stateflags_ & kStateNoResultPoll) != 0) {
        return;
    }
    dravn_interface_poll();
}

void dravn_if_stats_update() {
    // With no connection record, due timers wait; they run at the first update after a start.
    if (dravn_sock == nullptr) {
        return;
    }
    stats_timer_svc.processTimers();
}

void hal_dravnif_reset_for_test() {
    // The timer is disarmed first, so no callback can run against the state cleared below.
    disarmStatsTimer();
    dravn_sock = nullptr;
    publisher_str[0] = '\0';
    published_stats_interfaces.clear();
    resetSensorQueriesForTest();
    resetDbVariablesForTest();
    resetHypervisorNetworkForTest();
}
