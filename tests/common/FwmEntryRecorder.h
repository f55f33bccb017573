#ifndef HAL_TESTS_FWMENTRYRECORDER_H
#define HAL_TESTS_FWMENTRYRECORDER_H

// The recorder of the firmware manager's entry points, for tests of the
// loader services: while it lives, the loaders' table of entry points
// (Hal::FwmEntryPoints) is its own, so every check and query a pass makes
// is recorded with its arguments, the log function it was handed and the
// status file's text at that moment, and answers what the test scripted.
//
//   HalTest::FwmEntryRecorder fwm;
//   fwm.answer("fwm_check_fpga_ver(1, 1, 2", {1, 1});   // result 1, reboot flag 1
//   loader.update_fw(reboot);
//   EXPECT_EQ(expected, fwm.calls());
//
// Call texts: the entry point's name and its arguments other than the log
// function and the out-values, strings quoted:
//   fwm_check_fpga_ver(kind, position, instance, transport, "dir", board)
//   fwm_check_arm_fpga_loader_ver(board)      fwm_get_arm_fpga_loader_info(board)
//   fwm_check_pic_ver(locale, slot)           fwm_get_pic_info(locale, slot)
//   fwm_check_rp_ver(rp)                      fwm_get_rp_info(rp)
//   fwm_check_cpld_ver("prefix", lowest, "gpio")
//   fwm_check_bios_ver("installed", "layout") fwm_check_lumo()
// A call handed a log function other than Hal::fwmgr_log has " [log]"
// appended, so that it shows in every comparison.
//
// Needs a fixture root (HAL_ROOT) for the status file; links libostrand.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "base/HalRoot.h"
#include "fwm/fwm.h"
#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace HalTest {

class FwmEntryRecorder {
public:
    // What a call answers. Unscripted calls answer the default: result 1,
    // out-values 0.
    struct Answer {
        Answer() = default;
        // Not explicit: case tables write answers as {result, flag, ...}.
        Answer(int result, uint32_t flag = 0, uint16_t firmware = 0, uint16_t bootLoader = 0)
            : result(result), flag(flag), firmware(firmware), bootLoader(bootLoader) {}
        // A call that throws std::runtime_error with `text`.
        static Answer throwing(std::string const& text) {
            Answer a;
            a.throwText = text;
            return a;
        }

        int result = 1;
        uint32_t flag = 0;      // the reboot or flashed out-value of a check
        uint16_t firmware = 0;  // the version out-values of a query
        uint16_t bootLoader = 0;
        std::string throwText;  // not empty: the call throws std::runtime_error with it
        // Lines handed to the call's log function before it answers.
        std::vector<std::pair<FWM_LOG_T, std::string>> logs;
        // Run inside the call after the lines, for what a test must see
        // while the check runs (the alert thread, the status file).
        std::function<void()> during;
    };
    struct Call {
        std::string text;
        std::string prompt;  // the status file's text at the call, "<none>" without one
    };

    FwmEntryRecorder() {
        std::lock_guard<std::mutex> g(mutex());
        current() = this;
        Hal::setFwmEntryPoints(&kTable);
    }
    ~FwmEntryRecorder() {
        Hal::setFwmEntryPoints(nullptr);
        std::lock_guard<std::mutex> g(mutex());
        current() = nullptr;
    }
    FwmEntryRecorder(FwmEntryRecorder const&) = delete;
    FwmEntryRecorder& operator=(FwmEntryRecorder const&) = delete;

    // Calls whose text starts with `prefix` answer `a` from now on; of
    // several matching rules the one given last wins.
    void answer(std::string const& prefix, Answer const& a) {
        std::lock_guard<std::mutex> g(mutex());
        m_rules.emplace_back(prefix, a);
    }

    std::vector<Call> all() const {
        std::lock_guard<std::mutex> g(mutex());
        return m_calls;
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (Call const& c : all()) {
            out.push_back(c.text);
        }
        return out;
    }
    // The status file's text at each call, in call order.
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (Call const& c : all()) {
            out.push_back(c.prompt);
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex());
        m_calls.clear();
    }
    // Forgets the calls and every rule: unscripted answers again.
    void reset() {
        std::lock_guard<std::mutex> g(mutex());
        m_calls.clear();
        m_rules.clear();
    }

    static std::string quoted(char const* s) { return s != nullptr ? "\"" + std::string(s) + "\"" : "null"; }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static FwmEntryRecorder*& current() {
        static FwmEntryRecorder* p = nullptr;
        return p;
    }

    static std::string statusText() {
        std::string const path = Hal::rootedPath("/var/run/fwmgr_status");
        if (!std::filesystem::exists(path)) {
            return "<none>";
        }
        return readFile(path);
    }

    // Records the call and finds its answer; the answer's lines go to `log`,
    // then it throws when told to.
    static Answer take(std::string text, FWM_LOG_FUNC_T log) {
        if (log != &Hal::fwmgr_log) {
            text += " [log]";
        }
        Answer a;
        {
            std::lock_guard<std::mutex> g(mutex());
            FwmEntryRecorder* self = current();
            if (self == nullptr) {
                return a;
            }
            self->m_calls.push_back({text, statusText()});
            for (auto const& r : self->m_rules) {
                if (text.compare(0, r.first.size(), r.first) == 0) {
                    a = r.second;
                }
            }
        }
        for (auto const& l : a.logs) {
            if (log != nullptr) {
                log(l.first, l.second.c_str());
            }
        }
        if (a.during) {
            a.during();
        }
        if (!a.throwText.empty()) {
            throw std::runtime_error(a.throwText);
        }
        return a;
    }

    template <class... Args>
    static std::string text(char const* name, Args const&... args) {
        std::ostringstream os;
        os << name << "(";
        bool first = true;
        ((os << (first ? "" : ", ") << args, first = false), ...);
        os << ")";
        return os.str();
    }

    static int checkFpga(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_LOG_FUNC_T log,
                         uint32_t* reboot, FWM_TRANSPORT_T transport, const char* dir,
                         FWM_ARM_BOARD_T board) {
        Answer a =
            take(text("fwm_check_fpga_ver", kind, position, instance, transport, quoted(dir), board), log);
        *reboot = a.flag;
        return a.result;
    }
    static int checkArmLoader(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint32_t* reboot) {
        Answer a = take(text("fwm_check_arm_fpga_loader_ver", board), log);
        *reboot = a.flag;
        return a.result;
    }
    static int checkPic(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot) {
        Answer a = take(text("fwm_check_pic_ver", locale, slot), log);
        *reboot = a.flag;
        return a.result;
    }
    static int checkCpld(const char* prefix, uint16_t lowest, FWM_LOG_FUNC_T log, const char* gpio) {
        return take(text("fwm_check_cpld_ver", quoted(prefix), lowest, quoted(gpio)), log).result;
    }
    static int checkRp(RP_LOCALE_T rp, FWM_LOG_FUNC_T log) {
        return take(text("fwm_check_rp_ver", rp), log).result;
    }
    static int checkLumo(FWM_LOG_FUNC_T log) { return take(text("fwm_check_lumo"), log).result; }
    static int checkBios(FWM_LOG_FUNC_T log, const char* installed, uint32_t* flashed, const char* layout) {
        Answer a = take(text("fwm_check_bios_ver", quoted(installed), quoted(layout)), log);
        *flashed = a.flag;
        return a.result;
    }
    static int armLoaderInfo(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint16_t* version) {
        *version = 0;
        Answer a = take(text("fwm_get_arm_fpga_loader_info", board), log);
        *version = a.firmware;
        return a.result;
    }
    static int picInfo(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* fw, uint16_t* bl) {
        *fw = *bl = 0;
        Answer a = take(text("fwm_get_pic_info", locale, slot), log);
        *fw = a.firmware;
        *bl = a.bootLoader;
        return a.result;
    }
    static int rpInfo(RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* fw, uint16_t* bl) {
        *fw = *bl = 0;
        Answer a = take(text("fwm_get_rp_info", rp), log);
        *fw = a.firmware;
        *bl = a.bootLoader;
        return a.result;
    }

    static inline const Hal::FwmEntryPoints kTable = {
        &checkFpga, &checkArmLoader, &checkPic,      &checkCpld, &checkRp,
        &checkLumo, &checkBios,      &armLoaderInfo, &picInfo,   &rpInfo,
    };

    std::vector<Call> m_calls;
    std::vector<std::pair<std::string, Answer>> m_rules;
};

// The status file's last text before a pass removed it: the probe makes
// the file and a second name for it, which keeps what the pass wrote last
// after the pass has unlinked the first (a prompt rewrites the file in
// place). Make it before the pass; it shows nothing once a pass removed
// the file and wrote it again.
class LastPromptProbe {
public:
    LastPromptProbe() : m_path(Hal::rootedPath("/var/run/fwmgr_status")), m_link(m_path + ".probe") {
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
        std::ofstream(m_path).flush();
        std::filesystem::create_hard_link(m_path, m_link);
    }
    std::string text() const { return readFile(m_link); }

private:
    std::string m_path;
    std::string m_link;
};

}  // namespace HalTest

#endif
