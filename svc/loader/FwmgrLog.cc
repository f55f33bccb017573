// The loaders' log function and the status file it writes prompts to.
#include <cstdio>
#include <fstream>
#include <string>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "svc/loader/BgAlert.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/FwmgrGlue";
char const kStatusFile[] = "/var/run/fwmgr_status";

// What a message of one kind becomes besides its special handling.
struct KindRow {
    bool toStderr;
    LogLevel level;
    bool withSource;
};

// Kinds 0 to 5; 6 and above (and anything below 0) are debug lines. Kind 1
// never gets here.
const KindRow kKinds[] = {
    {true, LOG_LVL_NOTICE, true},   // 0 alert
    {false, LOG_LVL_DEBUG, false},  // 1 prompt, handled before
    {true, LOG_LVL_EMERG, false},   // 2 critical notice
    {true, LOG_LVL_ERR, false},     // 3 error
    {true, LOG_LVL_NOTICE, true},   // 4 notice
    {false, LOG_LVL_INFO, true},    // 5 information
};
const KindRow kDebug = {false, LOG_LVL_DEBUG, true};

}  // namespace

void fwmgr_log(FWM_LOG_T kind, const char* text) {
    if (text == nullptr) {
        return;
    }
    if (kind == FWM_LOG_PROMPT) {
        fwmgr_set_prompt(text);
        return;
    }
    if (kind == FWM_LOG_ALERT) {
        fwmgr_bg_alert_hand_over(text);
    }
    if (*text == '\0') {
        return;
    }
    KindRow const& row = kind >= 0 && kind < FWM_LOG_DEBUG ? kKinds[kind] : kDebug;
    if (row.toStderr) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
    LogDev::Ostream os;
    if (row.withSource) {
        os(row.level, kSrc, __LINE__, true) << text << std::endl;
    } else {
        os(row.level, nullptr, 0, true) << text << std::endl;
    }
}

void fwmgr_set_prompt(const char* text) {
    std::string const path = rootedPath(kStatusFile);
    if (text == nullptr) {
        std::remove(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSrc, __LINE__, true)
            << "fwmgr_set_prompt:" << __LINE__ << " - Unable to open status file." << std::endl;
        return;
    }
    out << text;
}

}  // namespace Hal
