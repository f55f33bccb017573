// The once-per-boot marker and the version caches, in the cache directory.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/FwmgrGlue";

std::mutex g_dirMutex;
std::string g_cacheDir = "/var/run";

// `name` in the cache directory, re-rooted.
std::string cacheFile(std::string const& name) {
    std::lock_guard<std::mutex> g(g_dirMutex);
    return rootedPath(g_cacheDir + "/" + name);
}

void logFault(char const* fn, unsigned line, std::string const& text) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kSrc, line, true) << fn << ":" << line << " - " << text << std::endl;
}

// One cache file of `count` (1 or 2) hexadecimal versions. A file that
// reads is trusted; one that is missing or does not read is replaced by
// what `query` gives. A failed query gives 0 and writes nothing: cached,
// its 0 would stand for the device's version until the file went.
void cachedVersions(char const* fn, std::string const& path, unsigned count,
                    std::function<bool(uint16_t*, uint16_t*)> const& query, char const* unableText,
                    uint16_t (&versions)[2]) {
    {
        std::ifstream in(path);
        if (in) {
            uint16_t first = 0, second = 0;
            in >> std::hex >> first;
            if (count > 1) {
                in >> second;
            }
            if (!in.fail() && !in.eof()) {
                versions[0] = first;
                versions[1] = second;
                return;
            }
            logFault(fn, __LINE__, "reading " + path + " failed.");
        }
    }
    versions[0] = versions[1] = 0;
    if (!query(&versions[0], &versions[1])) {
        versions[0] = versions[1] = 0;
        return;
    }
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        logFault(fn, __LINE__, unableText);
        return;
    }
    out << std::hex << versions[0];
    if (count > 1) {
        out << ' ' << versions[1];
    }
    out << '\n';
}

void picCache(char const* fn, int locale, std::function<bool(uint16_t*, uint16_t*)> const& query,
              std::string& firmware, std::string& bootLoader) {
    uint16_t v[2] = {0, 0};
    cachedVersions(fn, cacheFile("fwmgr_pic_info_" + std::to_string(locale)), 2, query,
                   "Unable to cache PIC version.", v);
    firmware = fwmgr_version_text(v[0]);
    bootLoader = fwmgr_version_text(v[1]);
}

}  // namespace

std::string fwmgr_version_text(uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", unsigned(version >> 8), unsigned(version & 0xFF));
    return text;
}

void fwmgr_override_cache_path(std::string dir) {
    std::lock_guard<std::mutex> g(g_dirMutex);
    g_cacheDir = std::move(dir);
}

bool fwmgr_already_updated() {
    std::string const path = cacheFile("fwmgr_already_updated");
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true)
            << path << " found. Delete this file or reboot to force fw check." << std::endl;
        return true;
    }
    // A marker that cannot be made only lets the next call run the pass again.
    std::ofstream create(path, std::ios::out | std::ios::trunc);
    return false;
}

void fwmgr_get_arm_info(FWM_ARM_BOARD_T board, std::string& version) {
    uint16_t v[2] = {0, 0};
    auto query = [board](uint16_t* fw, uint16_t*) {
        return fwmEntryPoints().get_arm_fpga_loader_info(board, &fwmgr_log, fw) != 0;
    };
    cachedVersions("fwmgr_get_arm_info", cacheFile("fwmgr_arm_info_" + std::to_string(board)), 1, query,
                   "Unable to cache FPGA Loader version.", v);
    version = fwmgr_version_text(v[0]);
}

void fwmgr_get_pic_info(PIC_LOCALE_T locale, std::string& firmware, std::string& bootLoader) {
    auto query = [locale](uint16_t* fw, uint16_t* bl) {
        return fwmEntryPoints().get_pic_info(locale, 0, &fwmgr_log, fw, bl) != 0;
    };
    picCache("fwmgr_get_pic_info", locale, query, firmware, bootLoader);
}

void fwmgr_get_rp_info(RP_LOCALE_T locale, std::string& firmware, std::string& bootLoader) {
    // The cache is named after this function's selector, the device after
    // the firmware manager's.
    RP_LOCALE_T const rp = locale == 1 ? RP_LOCALE_LOP : RP_LOCALE_ZRQ;
    auto query = [rp](uint16_t* fw, uint16_t* bl) {
        return fwmEntryPoints().get_rp_info(rp, &fwmgr_log, fw, bl) != 0;
    };
    picCache("fwmgr_get_rp_info", locale, query, firmware, bootLoader);
}

}  // namespace Hal
