#include "guest/NimboWatchdogSvc.h"

#include <exception>
#include <ostream>
#include <string>

#include "core/LogDev.h"
#include "guest/MkNimboShmIntf.h"
#include "nimbo/nimbo_shm_layout.h"

namespace Hal {

namespace {

char const kSite[] = "NimboWatchdogSvc";
const uint32_t kSystemActive = 0x1;

}  // namespace

NimboWatchdogSvc::NimboWatchdogSvc() : m_shm(&NimboWdgShmIntf::instance()) {
    flags = 0;
    initWdgCb_();
}

NimboWatchdogSvc::~NimboWatchdogSvc() = default;

void NimboWatchdogSvc::initWdgCb_() {
    m_cb.flags = 0;
    m_cb.count = 0;
    m_cb.value = m_value;
}

bool NimboWatchdogSvc::writeCb(char const* svcPrefix, char const* stdPrefix) {
    unsigned char block[12];
    nimbo_shm_put32(block, m_cb.flags);
    nimbo_shm_put32(block + 4, m_cb.count);
    nimbo_shm_put32(block + 8, m_cb.value);
    char const* prefix = nullptr;
    std::string text;  // a copy: the exception is gone after its handler
    try {
        m_shm->writeDataSeg(m_seg, block, sizeof block);
        return true;
    } catch (SvcErr const& e) {
        prefix = svcPrefix;
        text = e.what();
    } catch (std::exception const& e) {
        prefix = stdPrefix;
        text = e.what();
    }
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSite, __LINE__, true) << prefix << text << std::endl;
    return false;
}

int NimboWatchdogSvc::init() {
    initWdgCb_();
    if (!writeCb("NimboWatchdogSvc::init ", "NimboWatchdogSvc::init exception:")) {
        return -1;
    }
    flags |= kInitialised;
    return 0;
}

int NimboWatchdogSvc::system_active() {
    m_cb.flags |= kSystemActive;
    try {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "NimboWatchdogSvc::system_active()" << std::endl;
    } catch (SvcErr const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "NimboWatchdogSvc::system_active " << e.what() << std::endl;
        return -1;
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "NimboWatchdogSvc::system_active exception:" << e.what() << std::endl;
        return -1;
    }
    return 0;
}

int NimboWatchdogSvc::enable(u_int16_t) {
    if ((flags & kInitialised) == 0) {
        return -1;
    }
    initWdgCb_();
    if (!writeCb("NimboWatchdogSvc::enable ", "NimboWatchdogSvc::enable exception:")) {
        return -1;
    }
    flags |= kEnabled;
    return 0;
}

int NimboWatchdogSvc::disable() {
    if ((flags & kInitialised) == 0 || (flags & kEnabled) == 0) {
        return -1;
    }
    initWdgCb_();
    if (!writeCb("NimboWatchdogSvc::disable", "NimboWatchdogSvc::disable exception:")) {
        return -1;
    }
    flags &= ~kEnabled;
    return 0;
}

int NimboWatchdogSvc::touch(u_int16_t) {
    if ((flags & kEnabled) == 0) {
        return 0;
    }
    ++m_cb.count;
    return writeCb("NimboWatchdogSvc::touch ", "NimboWatchdogSvc::touch exception:") ? 0 : -1;
}

// The host's watchdog fires when the heartbeats stop: the last block stays
// as it is and touch() writes no more.
int NimboWatchdogSvc::reboot() {
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true) << "NIMBO watchdog reboot  \n" << std::flush;
    flags &= ~(kInitialised | kEnabled);
    return 0;
}

// A running watchdog is stopped as disable() stops it, with a fresh block, so
// that the host does not take the end of the heartbeats for a hung guest.
// One that is not running keeps its block: after reboot() that block is the
// one the host must see stall.
int NimboWatchdogSvc::close() {
    if ((flags & kEnabled) != 0) {
        initWdgCb_();
        if (!writeCb("NimboWatchdogSvc::close ", "NimboWatchdogSvc::close exception:")) {
            return -1;
        }
    }
    flags &= ~(kInitialised | kEnabled);
    return 0;
}

}  // namespace Hal
