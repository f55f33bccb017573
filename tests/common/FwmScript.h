#ifndef HAL_TESTS_FWMSCRIPT_H
#define HAL_TESTS_FWMSCRIPT_H

// A stand-in for the firmware manager as the programs call it (the table
// HalTools::FwmCalls): it records every call and answers from a script.
// The programs' entries run in forked children (ProgramRun.h), so the
// record goes through a ChildRecord and the script is copied into the
// child when it forks: set it before the run. A program that calls another
// entry point adds its member to table() here.

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "tools/common/FwmCalls.h"

namespace HalTest {

// Each call is recorded as one line, "get_pic_info 4 3": the entry point,
// then its arguments, the log function left out.
class FwmScript {
public:
    typedef std::pair<uint16_t, uint16_t> Versions;  // firmware, boot loader

    // PIC versions by (locale, slot); a PIC not named stays silent (0, 0).
    std::map<std::pair<int, int>, Versions> pics;
    // LOP and chassis-controller versions by number.
    std::map<int, Versions> rps;
    // What the checks give: 1 done, 0 failed or skipped. By entry point
    // ("check_pic_ver 7", "check_rp_ver 17"); otherwise `checkResult`.
    std::map<std::string, int> checkResults;
    int checkResult = 1;
    // PCI functions by (instance, vendor, device); one not named is absent.
    std::map<std::tuple<int, uint16_t, uint16_t>, FWM_PCI_DEV_T> pciDevs;
    // Lines every call hands to the log function it was given, with levels.
    std::vector<std::pair<int, std::string>> logLines;
    // Transports that do not open: print_state gives FWM_STATE_UNREACHED
    // for them.
    std::set<int> closedTransports;
    // Devices that take their transport and do not answer, named by the
    // (transport, position) of the calls that reach them: print_state gives
    // FWM_STATE_SILENT for those calls, and silent_device names the device
    // of the last one.
    std::map<std::pair<int, int>, std::string> silentDevices;
    // What transport_missing says of a transport; one not named is there.
    std::map<int, std::string> missingTransports;

    std::vector<std::string> calls() const { return m_record.lines(); }
    void clear() const { m_record.clear(); }

    HalTools::FwmCalls table() const {
        const FwmScript* self = this;
        HalTools::FwmCalls c;
        c.get_pic_info = [self](PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* fw,
                                uint16_t* boot) {
            self->called("get_pic_info " + std::to_string(locale) + " " + std::to_string(slot), log);
            auto it = self->pics.find({locale, static_cast<int>(slot)});
            *fw = it == self->pics.end() ? 0 : it->second.first;
            *boot = it == self->pics.end() ? 0 : it->second.second;
            return it == self->pics.end() ? 0 : 1;
        };
        c.get_rp_info = [self](RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* fw, uint16_t* boot) {
            self->called("get_rp_info " + std::to_string(rp), log);
            auto it = self->rps.find(rp);
            *fw = it == self->rps.end() ? 0 : it->second.first;
            *boot = it == self->rps.end() ? 0 : it->second.second;
            return it == self->rps.end() ? 0 : 1;
        };
        c.check_pic_ver = [self](PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot) {
            *reboot = 0;
            std::string key = "check_pic_ver " + std::to_string(locale);
            self->called(key + " " + std::to_string(slot), log);
            return self->resultOf(key);
        };
        c.check_rp_ver = [self](RP_LOCALE_T rp, FWM_LOG_FUNC_T log) {
            std::string key = "check_rp_ver " + std::to_string(rp);
            self->called(key, log);
            return self->resultOf(key);
        };
        c.check_cpld_ver = [self](const char* prefix, uint16_t lowest, FWM_LOG_FUNC_T log, const char* gpio) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", lowest);
            self->called(std::string("check_cpld_ver ") + prefix + " " + hex + " " + gpio, log);
            return self->resultOf("check_cpld_ver");
        };
        c.get_pci_dev = [self](int instance, uint16_t vendor, uint16_t device, FWM_PCI_DEV_T* out) {
            char ids[24];
            std::snprintf(ids, sizeof ids, " 0x%04x 0x%04x", vendor, device);
            self->called("get_pci_dev " + std::to_string(instance) + ids, nullptr);
            auto it = self->pciDevs.find(std::make_tuple(instance, vendor, device));
            if (it == self->pciDevs.end()) {
                return 0;
            }
            *out = it->second;
            return 1;
        };
        // "print_state 3 1 1 0 /usr/firmware/trq24 0": kind, position,
        // instance, transport, image folder, ARM board. It prints nothing.
        c.print_state = [self](FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance,
                               FWM_TRANSPORT_T transport, const char* dir, FWM_ARM_BOARD_T board) {
            self->called("print_state " + std::to_string(kind) + " " + std::to_string(position) + " " +
                             std::to_string(instance) + " " + std::to_string(transport) + " " + dir + " " +
                             std::to_string(board),
                         nullptr);
            if (self->closedTransports.count(transport) != 0) {
                return static_cast<int>(FWM_STATE_UNREACHED);
            }
            auto const silent = self->silentDevices.find({transport, position});
            if (silent == self->silentDevices.end()) {
                return static_cast<int>(FWM_STATE_SHOWN);
            }
            self->m_lastSilent = silent->second;
            return static_cast<int>(FWM_STATE_SILENT);
        };
        // "silent_device 0 0 1": transport, ARM board, nth.
        c.silent_device = [self](FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, int nth, char* what,
                                 size_t size) {
            self->called("silent_device " + std::to_string(transport) + " " + std::to_string(board) + " " +
                             std::to_string(nth),
                         nullptr);
            if (nth != 0 || self->m_lastSilent.empty()) {
                return 0;
            }
            std::snprintf(what, size, "%s", self->m_lastSilent.c_str());
            return 1;
        };
        // "transport_missing 1 4": transport, ARM board.
        c.transport_missing = [self](FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, char* what,
                                     size_t size) {
            self->called("transport_missing " + std::to_string(transport) + " " + std::to_string(board),
                         nullptr);
            auto it = self->missingTransports.find(transport);
            if (it == self->missingTransports.end()) {
                return 0;
            }
            std::snprintf(what, size, "%s", it->second.c_str());
            return 1;
        };
        return c;
    }

private:
    void called(const std::string& line, FWM_LOG_FUNC_T log) const {
        m_record.add(line);
        for (const auto& l : logLines) {
            if (log != nullptr) {
                log(l.first, l.second.c_str());
            }
        }
    }
    int resultOf(const std::string& key) const {
        auto it = checkResults.find(key);
        return it == checkResults.end() ? checkResult : it->second;
    }

    ChildRecord m_record;
    // The device of the last call print_state gave FWM_STATE_SILENT for
    // (in the child that runs the program).
    mutable std::string m_lastSilent;
};

}  // namespace HalTest

#endif
