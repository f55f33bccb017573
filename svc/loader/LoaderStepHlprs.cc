/*
 * Holds the shared steps of the loader passes. Each check sets its prompt, clears the caller's
 * reboot flag and calls the firmware manager's entry point with fwmgr_log. The file also builds
 * version records and writes error and debug log lines.
 */
#include "svc/loader/LoaderStepHlprs.h"

#include "core/LogDev.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

int LoaderStepHlprs::fpga(FpgaStep const& step, uint32_t& reboot) {
    fwmgr_set_prompt(step.prompt);
    // Cleared before the call, so a caller that reuses one flag for several checks sees only the
    // last check's request.
    reboot = 0;
    return fwmEntryPoints().check_fpga_ver(step.kind, step.position, step.instance, &fwmgr_log, &reboot,
                                           step.transport, step.imageDir.c_str(), step.board);
}

int LoaderStepHlprs::pic(char const* prompt, PIC_LOCALE_T locale, uint32_t& reboot) {
    fwmgr_set_prompt(prompt);
    reboot = 0;
    return fwmEntryPoints().check_pic_ver(locale, 0, &fwmgr_log, &reboot);
}

int LoaderStepHlprs::armLoader(char const* prompt, FWM_ARM_BOARD_T board, uint32_t& reboot) {
    fwmgr_set_prompt(prompt);
    reboot = 0;
    return fwmEntryPoints().check_arm_fpga_loader_ver(board, &fwmgr_log, &reboot);
}

HwVerInfo::Device LoaderStepHlprs::record(
    char const* name, unsigned kind, char const* description,
    std::initializer_list<std::pair<char const*, std::string>> versions) {
    HwVerInfo::Device d;
    d.name = name;
    d.kind = kind;
    d.description = description;
    // Each pair becomes one attribute, keyed by its label such as "Firmware version".
    for (auto const& v : versions) {
        d.attributes[v.first] = v.second;
    }
    return d;
}

void LoaderStepHlprs::logError(char const* source, unsigned line, std::string const& text) {
    LogDev::Ostream os;
    // Written at error level, with the caller's source and line attached.
    os(LOG_LVL_ERR, source, line, true) << text << std::endl;
}

void LoaderStepHlprs::logVersions(char const* source, unsigned line, char const* what,
                                  std::string const& firmware, std::string const& bootLoader) {
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, source, line, true) << "getHwVerInfo: " << what << " firmware_ver=" << firmware
                                          << " bootloader_ver=" << bootLoader << std::endl;
}

}  // namespace Hal
