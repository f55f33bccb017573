/*
 * Runs the boot-loader tool under the class lock to switch or query quiet boot, turning a failed
 * switch or an unrecognized answer into GrubDevIoErr.
 */
#include "dev/firmware/GrubDev.h"

#include <mutex>
#include <string>

#include "norv/SysExeCmd.h"

namespace Hal {

char const grubDev[] = "GrubDev";
char const grubDevIo[] = "I/O Error ";
char const grubDevBadParm[] = "Bad Parameter";

// Defines the class-wide mutex that both operations lock.
template <>
DevMutex StaticLockable<GrubDev>::lock_("GrubDev");

namespace {

std::string const quarlPath("/usr/bin/quarl");

}  // namespace

void GrubDev::setQuietBoot(bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    std::string output;
    if (norvcpp::SysExeCmd().forkCmd(quarlPath + (on ? " enable" : " disable"), output) != 0) {
        throw GrubDevIoErr();
    }
}

bool GrubDev::isQuietBoot() {
    std::lock_guard<DevMutex> lock(lock_);
    std::string output;
    // The exit status is ignored here; only the captured output decides the answer.
    norvcpp::SysExeCmd().forkCmd(quarlPath, output);
    if (output.find("enable") != std::string::npos) {
        return true;
    }
    if (output.find("disable") != std::string::npos) {
        return false;
    }
    throw GrubDevIoErr();
}

}  // namespace Hal
