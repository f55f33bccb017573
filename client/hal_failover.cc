// The exported failover functions: one object per local serial port, created
// by the open and destroyed by the close. No lock: calls for the same port
// must not overlap.

#include "client/HalFailover_.h"
#include "client/HalLog.h"

HalFailover_* g_failover[2] = {nullptr, nullptr};

namespace {

bool validPort(int port) {
    return port == 1 || port == 2;
}

// Callers check validPort first, since any port other than 1 or 2 would index outside g_failover;
// the result is a reference, so assigning to it replaces the table entry.
HalFailover_*& slot(int port) {
    return g_failover[port - 1];
}

// Closes, deletes and nulls the entry, so it does nothing on a port whose entry is already null,
// and later lookups see null instead of a freed object.
void release(int port) {
    HalFailover_*& p_failover = slot(port);
    if (p_failover != nullptr) {
        p_failover->close();
        delete p_failover;
        p_failover = nullptr;
    }
}

}  // namespace

extern "C" {

// The handle is ignored and the timeout appears only in the debug log.
int halOpenFailover(hal_handle* /*handle*/, int port, int timeout) {
    HAL_LOG(HAL_LOG_DEBUG, "HAL OpenFailover using port=%d (timeout=%d ms)", port, timeout);
    if (!validPort(port)) {
        HAL_LOG(HAL_LOG_ERR, "halOpenFailover: invalid port=%d", port);
        return HAL_ERR_FAILOVER_PORT;
    }
    // A second open of a port must not leave the first descriptor behind.
    release(port);
    HalFailover_* p_failover = new HalFailover_;
    // The object is stored before it is opened, so if open fails the entry remains until
    // halCloseFailover or the next halOpenFailover releases it.
    slot(port) = p_failover;
    if (!p_failover->open(port)) {
        HAL_LOG(HAL_LOG_ERR, "halOpenFailover: open failed");
        return HAL_ERR_FAILOVER_OPEN;
    }
    return HAL_OK;
}

int halSetFailover(hal_handle* /*handle*/, hal_failover_t state, int port, int timeout) {
    HAL_LOG(HAL_LOG_DEBUG, "HAL SetFailover using port=%d (timeout=%d ms)", port, timeout);
    if (!validPort(port)) {
        HAL_LOG(HAL_LOG_ERR, "halSetFailover: invalid port=%d", port);
        return HAL_ERR_FAILOVER_PORT;
    }
    HalFailover_* p_failover = slot(port);
    // A port with no object returns the same code as a failed set.
    if (p_failover == nullptr || !p_failover->set(state)) {
        HAL_LOG(HAL_LOG_ERR, "halSetFailover: set error");
        return HAL_ERR_FAILOVER_SET;
    }
    return HAL_OK;
}

int halGetPeerFailoverState(hal_handle* /*handle*/, hal_failover_t* state, int port, int timeout) {
    HAL_LOG(HAL_LOG_DEBUG, "HAL GetPeerFailoverState using port=%d (timeout=%d ms)", port, timeout);
    if (!validPort(port)) {
        HAL_LOG(HAL_LOG_ERR, "halGetPeerFailoverState: invalid port=%d", port);
        return HAL_ERR_FAILOVER_PORT;
    }
    // Checked before the port lookup, so a null state on an unopened port returns HAL_ERR_BUFFER
    // rather than HAL_ERR_FAILOVER_PEER_UNKNOWN.
    if (state == nullptr) {
        HAL_LOG(HAL_LOG_ERR, "halGetPeerFailoverState: null state");
        return HAL_ERR_BUFFER;
    }
    HalFailover_* p_failover = slot(port);
    if (p_failover == nullptr) {
        HAL_LOG(HAL_LOG_ERR, "halGetPeerFailoverState: port=%d not open", port);
        return HAL_ERR_FAILOVER_PEER_UNKNOWN;
    }
    if (!p_failover->getPeerState(*state)) {
        return HAL_ERR_FAILOVER_PEER_UNKNOWN;
    }
    return HAL_OK;
}

// Returns HAL_OK even for a valid port that was never opened, because release skips a null entry.
int halCloseFailover(hal_handle* /*handle*/, int port, int timeout) {
    HAL_LOG(HAL_LOG_DEBUG, "HAL CloseFailover using port=%d (timeout=%d ms)", port, timeout);
    if (!validPort(port)) {
        HAL_LOG(HAL_LOG_ERR, "halCloseFailover: invalid port=%d", port);
        return HAL_ERR_FAILOVER_PORT;
    }
    release(port);
    return HAL_OK;
}

}  // extern "C"
