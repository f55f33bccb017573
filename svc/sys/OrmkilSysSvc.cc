/*
 * Handles quiet boot through the U-Boot environment device. A change runs in a DoQuiet task given
 * to ThreadedAction, a query reads the device directly, and both hold the class lock; network boot
 * is a no-op that reads false.
 */
#include "svc/sys/OrmkilSysSvc.h"

#include <exception>
#include <mutex>

#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/sys/OrmkilSysSvc";

}  // namespace

DevMutex OrmkilSysSvc::lock_("OrmkilSysSvc");

OrmkilSysSvc::OrmkilSysSvc(SccpUbootDev& uboot) : uboot(uboot) {}

OrmkilSysSvc::~OrmkilSysSvc() = default;

void OrmkilSysSvc::setNetBoot(bool /*on*/) {}

bool OrmkilSysSvc::isNetBootSet() {
    return false;
}

void OrmkilSysSvc::setQuietBoot(bool on) {
    // Returns once the task is handed over; doQuiet takes the lock later, on the task's thread.
    ThreadedAction().run(new DoQuiet(on, this));
}

bool OrmkilSysSvc::isQuietBootSet() {
    std::lock_guard<DevMutex> lock(lock_);
    return uboot.isQuietSet();
}

void OrmkilSysSvc::doQuiet(bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    uboot.setQuiet(on);
}

DoQuiet::~DoQuiet() = default;

void DoQuiet::run() {
    try {
        svc->doQuiet(quiet);
    } catch (std::exception const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << "setQuietBoot(" << quiet << ") failed: " << e.what() << std::endl;
    }
}

}  // namespace Hal
