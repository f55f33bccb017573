/*
 * Keeps K657 quiet boot in two places: the boot loader, and the BIOS debug level that the lxbios
 * tool reads and writes. Network boot is a no-op that reads false. setQuietBoot holds the class
 * lock across all its steps.
 */
#include "svc/sys/K657SysSvc.h"

#include <strings.h>

#include <mutex>
#include <string>

#include "norv/SysExeCmd.h"

namespace Hal {

char const k657Sys[] = "K657Sys";
char const k657SysOpen[] = "failed to read lxbios debug_level setting";
char const k657SysIo[] = "failed to write debug_level setting";

DevMutex K657SysSvc::lock_("K657SysSvc");

namespace {

std::string const kReadLevel = "lxbios -r debug_level";
std::string const kWriteLevel = "/usr/sbin/lxbios -w debug_level=";
char const kQuietLine[] = "debug_level = Notice";
// The tool's line as far as it is looked at.
std::string::size_type const kLineMax = 63;

}  // namespace

K657SysSvc::~K657SysSvc() = default;

void K657SysSvc::setNetBoot(bool /*on*/) {}

bool K657SysSvc::isNetBootSet() {
    return false;
}

bool K657SysSvc::quietLxBiosGet() {
    std::string out;
    if (norvcpp::SysExeCmd().forkCmd(kReadLevel, out) < 0) {
        throw K657SysOpenErr();
    }
    // Only the first line, cut to 63 characters, is compared, as a case-insensitive prefix:
    // "DEBUG_LEVEL = notice" counts as quiet, and empty output as not.
    std::string line = out.substr(0, out.find('\n')).substr(0, kLineMax);
    std::string::size_type const n = sizeof kQuietLine - 1;
    return line.size() >= n && ::strncasecmp(line.c_str(), kQuietLine, n) == 0;
}

void K657SysSvc::setQuietBoot(bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    GrubSysSvc::setQuietBoot(on);
    if (quietLxBiosGet() == on) {
        return;
    }
    std::string out;
    // Reached only when the BIOS level differs; a nonzero exit throws K657SysIoErr after the boot
    // loader has already changed.
    if (norvcpp::SysExeCmd().forkCmd(kWriteLevel + (on ? "Notice" : "Debug"), out) != 0) {
        throw K657SysIoErr();
    }
}

bool K657SysSvc::isQuietBootSet() {
    std::lock_guard<DevMutex> lock(lock_);
    return GrubSysSvc::isQuietBootSet();
}

}  // namespace Hal
