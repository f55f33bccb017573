// Every model loader's data, walked: the rows of the model tables, and each
// model's pass and version report on the recorder.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LoaderKit.h"
#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/Q274LoaderSvc.h"
#include "svc/loader/blade/Q274P2LoaderSvc.h"
#include "svc/loader/blade/Q709LoaderSvc.h"
#include "svc/loader/blade/Q709P2LoaderSvc.h"
#include "svc/loader/blade/Q852c1Ru2LoaderSvc.h"
#include "svc/loader/blade/Q916c1Ru2LoaderSvc.h"
#include "svc/loader/tkv/K586LoaderSvc.h"
#include "svc/loader/tkv/K651LoaderSvc.h"
#include "svc/loader/tkv/K916LoaderSvc.h"
#include "svc/loader/tkv/M363LoaderSvc.h"
#include "svc/loader/tkv/M637LoaderSvc.h"
#include "svc/loader/tkv/M728LoaderSvc.h"
#include "svc/loader/tkv/R363LoaderSvc.h"
#include "svc/loader/tkv/R651LoaderSvc.h"
#include "svc/loader/tkv/R728LoaderSvc.h"
#include "svc/loader/tkv/R916LoaderSvc.h"

namespace {

typedef std::vector<std::string> Texts;
// Each case builds its loader through a factory, so every pass starts from a fresh object; the
// caller owns the returned pointer and wraps it in a unique_ptr.
typedef std::function<Hal::LoaderSvc*()> MakeLoader;

// True only for a non-empty string in which every byte passes isprint. An empty name fails, so a
// row with a blank prefix or token is caught. Each byte is read as unsigned char because isprint
// is undefined for negative values other than EOF.
bool printableName(std::string const& s) {
    if (s.empty()) {
        return false;
    }
    for (unsigned char c : s) {
        if (!std::isprint(c)) {
            return false;
        }
    }
    return true;
}

// One TKV-generation model as the test knows it: its row, its class, the
// BIOS image it checks on the revision text below, and its boards as
// "value name dir".
struct TkvModelCase {
    // The model's table row; here it serves only as the label, through its loader name, in failure
    // messages.
    Hal::TKVLoaderModel const* row;
    MakeLoader make;
    // The image text expected as the first argument of fwm_check_bios_ver, with the revision that
    // this model reads from kAllTokens already appended.
    char const* bios;
    // Whether the pass is expected to call fwm_check_lumo() right after the BIOS check.
    bool lumo;
    // Each entry is "value name dir". The first character is the board number, so only single
    // digits work. The last blank-separated word is the image directory, and the text between them
    // is the name that the version report gives.
    Texts boards;
};

// Every model's version token followed by other digits.
const char kAllTokens[] = "OBJ-1 BIOS S 21 build: 5 Build: 7 Ver:R1.00.W 9";

// Shared by two models, and both KZR boards point at the same image directory. Per kBridgeOf,
// board 5's bridge is at position 1, instance 1, and board 6's is at position 2, instance 2.
const Texts kTurboKivrano = {"4 turbo kivrano mainboard /usr/firmware/kivrano",
                             "5 turbo kivrano KZR0 /usr/firmware/KZR",
                             "6 turbo kivrano KZR1 /usr/firmware/KZR"};

// Function-local static, built on first use and shared by every test; its length must equal the
// count that tkvLoaderModels reports.
std::vector<TkvModelCase> const& tkvModels() {
    static const std::vector<TkvModelCase> kModels = {
        {&Hal::kR363Loader, [] { return new Hal::R363LoaderSvc; }, "r363-bios-3546-21", true, {}},
        {&Hal::kR728Loader, [] { return new Hal::R728LoaderSvc; }, "r728-bios-2580-21", true, {}},
        {&Hal::kR651Loader,
         [] { return new Hal::R651LoaderSvc; },
         "r651-bios-3708-61-5",
         true,
         {"3 pendrax2 mainboard /usr/firmware/qbrxe"}},
        {&Hal::kR916Loader, [] { return new Hal::R916LoaderSvc; }, "r916-bios-9297-61-9", false, {}},
        {&Hal::kK586Loader,
         [] { return new Hal::K586LoaderSvc; },
         "caldrix-bios-5607-61-7",
         true,
         {"1 caldrix mainboard /usr/firmware/virtex5_v1_4xnl"}},
        {&Hal::kK651Loader,
         [] { return new Hal::K651LoaderSvc; },
         "caldrix-bios-8786-61-7",
         true,
         {"1 caldrix mainboard /usr/firmware/virtex5_v2_8xnl"}},
        {&Hal::kK916Loader,
         [] { return new Hal::K916LoaderSvc; },
         "caldrix-bios-5596-61-7",
         true,
         {"1 turbo caldrix mainboard /usr/firmware/virtex5_v2_8xnl",
          "2 turbo caldrix KZR /usr/firmware/KZR"}},
        {&Hal::kM637Loader,
         [] { return new Hal::M637LoaderSvc; },
         "kivrano-bios-2134-61-7",
         true,
         {"4 kivrano mainboard /usr/firmware/kivrano"}},
        {&Hal::kM363Loader, [] { return new Hal::M363LoaderSvc; }, "kivrano-bios-8461-61-7", true,
         kTurboKivrano},
        {&Hal::kM728Loader, [] { return new Hal::M728LoaderSvc; }, "kivrano-bios-1108-61-7", true,
         kTurboKivrano},
    };
    return kModels;
}

// Where each board's bridge sits and its kind: "kind, position, instance".
const std::map<FWM_ARM_BOARD_T, std::string> kBridgeOf = {
    {1, "1, 3, 1"}, {2, "6, 1, 1"}, {3, "6, 3, 1"}, {4, "1, 3, 1"}, {5, "6, 1, 1"}, {6, "6, 2, 2"},
};

// Checks the static tables without running a loader. Loader names must be unique across both the
// TKV and the blade tables, because one set covers both. Prefixes must end in '-', and board rows
// must be strictly ascending within 1..9.
TEST(LoaderModelTables, RowsAreSound) {
    std::set<std::string> loaders;
    std::size_t n = 0;
    // tkvLoaderModels sets n to the row count and returns an array of row pointers; n is reused
    // further down for the blade table.
    Hal::TKVLoaderModel const* const* tkv = Hal::tkvLoaderModels(n);
    EXPECT_EQ(tkvModels().size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        Hal::TKVLoaderModel const& m = *tkv[i];
        // insert().second is false for a name already in the set, so a repeated loader name fails
        // here.
        EXPECT_TRUE(loaders.insert(m.loader).second) << m.loader;
        std::string const prefix = m.imagePrefix;
        EXPECT_TRUE(printableName(prefix) && prefix.back() == '-') << m.loader;
        EXPECT_TRUE(printableName(m.fallbackToken)) << m.loader;
        // A row with no boards may leave the pointer null, but any nonzero board count needs an
        // array.
        EXPECT_TRUE(m.boardCount == 0 || m.boards != nullptr) << m.loader;
        std::set<std::string> names;
        for (std::size_t b = 0; b < m.boardCount; ++b) {
            Hal::ArmBoardRow const& row = m.boards[b];
            EXPECT_TRUE(row.board >= 1 && row.board <= 9) << m.loader;
            // Comparing each row with the one before it gives strictly ascending, and therefore
            // unique, board numbers.
            EXPECT_TRUE(b == 0 || m.boards[b - 1].board < row.board)
                << m.loader << ": boards in ascending order";
            EXPECT_TRUE(printableName(row.name) && names.insert(row.name).second) << m.loader;
            // rfind with position 0 returns 0 only when the directory starts with /usr/firmware/.
            EXPECT_EQ(0u, std::string(row.imageDir).rfind("/usr/firmware/", 0)) << m.loader;
        }
        // A model reports versions exactly when it has boards.
        EXPECT_EQ(m.reportsVersions, m.boardCount > 0) << m.loader;
    }
    // The blade table must hold six rows. Its names go into the same set, so a blade loader cannot
    // reuse a TKV loader's name.
    Hal::BladeLoaderModel const* const* blade = Hal::bladeLoaderModels(n);
    EXPECT_EQ(6u, n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string const prefix = blade[i]->biosImagePrefix;
        EXPECT_TRUE(loaders.insert(blade[i]->loader).second) << blade[i]->loader;
        EXPECT_TRUE(printableName(prefix) && prefix.back() == '-') << blade[i]->loader;
    }
}

class LoaderModels : public LoaderKit::Fixture {};

TEST_F(LoaderModels, TkvModelPasses) {
    // One text carrying every model's version token, so each model finds its own. For example,
    // R363 reads "BIOS S 21" and expects r363-bios-3546-21.
    setBiosText(kAllTokens);
    for (TkvModelCase const& m : tkvModels()) {
        // The marker left by the previous model would make this pass skip every check, so it is
        // removed before each model.
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        fwm.reset();
        std::unique_ptr<Hal::LoaderSvc> loader(m.make());
        Texts expected = {"fwm_check_bios_ver(\"" + std::string(m.bios) + "\", \"\")"};
        if (m.lumo) {
            expected.push_back("fwm_check_lumo()");
        }
        for (std::string const& b : m.boards) {
            // The board number is the first character, and the directory is whatever follows the
            // last blank.
            std::string const board = b.substr(0, 1);
            std::string const dir = b.substr(b.rfind(' ') + 1);
            expected.push_back("fwm_check_arm_fpga_loader_ver(" + board + ")");
            // For example, board 5 with /usr/firmware/KZR expects fwm_check_fpga_ver(6, 1, 1, 1,
            // "/usr/firmware/KZR", 5).
            expected.push_back("fwm_check_fpga_ver(" + kBridgeOf.at(std::stoi(board)) + ", 1, \"" + dir +
                               "\", " + board + ")");
        }
        // reboot starts true, so the check below shows that the pass clears it when nothing was
        // written.
        bool reboot = true;
        EXPECT_TRUE(loader->update_fw(reboot)) << m.row->loader;
        EXPECT_FALSE(reboot) << m.row->loader;
        EXPECT_EQ(expected, fwm.calls()) << m.row->loader;
        EXPECT_TRUE(statusFileGone()) << m.row->loader;

        // The boot's second pass checks nothing.
        fwm.reset();
        // The first pass left its marker, so this pass still returns true but makes no calls.
        reboot = true;
        EXPECT_TRUE(loader->update_fw(reboot)) << m.row->loader;
        EXPECT_FALSE(reboot) << m.row->loader;
        EXPECT_TRUE(fwm.calls().empty()) << m.row->loader;

        // For these models the chassis step reports success and leaves a true reboot as it found
        // it.
        reboot = true;
        EXPECT_TRUE(loader->update_chassis_fw(reboot));
        EXPECT_TRUE(reboot);
    }
}

// Revision texts against the classes' own tokens: the image each checks,
// or why it checks none.
TEST_F(LoaderModels, TkvModelsReadTheirBiosToken) {
    // Exact INFO texts for the two reasons a model skips its BIOS check.
    char const* const kUnavailable = "Currently installed BIOS version unavailable. Skipping update.";
    char const* const kPrototype = "Prototype unit detected. Skip BIOS update.";
    MakeLoader const r363 = [] { return new Hal::R363LoaderSvc; };
    // installed and skipped exclude each other: a case either expects one BIOS call, or expects no
    // call plus its skip text.
    struct {
        char const* what;
        MakeLoader make;
        char const* text;
        char const* installed;  // nullptr: no check, `skipped` logged
        char const* skipped;
    } const cases[] = {
        {"R651 lower-case token", [] { return new Hal::R651LoaderSvc; }, "OBJ-1 build: 123",
         "r651-bios-3708-61-123", nullptr},
        {"R651 capital B", [] { return new Hal::R651LoaderSvc; }, "OBJ-1 Build: 123", nullptr, kUnavailable},
        {"R363 BIOS S first", r363, "OBJ-1 build: 5 BIOS S 21", "r363-bios-3546-21", nullptr},
        {"R363 build: fallback", r363, "OBJ-1 build: 5", "r363-bios-3546-5", nullptr},
        {"R363 BIOS S without digits", r363, "OBJ-1 BIOS Sx build: 5", "r363-bios-3546-5", nullptr},
        {"R363 capital B", r363, "OBJ-1 Build: 5", nullptr, kUnavailable},
        {"R728 blanks after BIOS S", [] { return new Hal::R728LoaderSvc; }, "OBJ-1 BIOS S  7",
         "r728-bios-2580-7", nullptr},
        {"M363 six digits", [] { return new Hal::M363LoaderSvc; }, "OBJ-1 Build: 123456", nullptr,
         kUnavailable},
        {"K586 letters", [] { return new Hal::K586LoaderSvc; }, "OBJ-1 Build: abc", nullptr, kUnavailable},
        {"R916", [] { return new Hal::R916LoaderSvc; }, "OBJ-1 Ver:R1.00.W 12", "r916-bios-9297-61-12",
         nullptr},
        {"R916 prototype", [] { return new Hal::R916LoaderSvc; }, "OBJ-6901-3 Ver:R1.00.W 12", nullptr,
         kPrototype},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        // A fresh marker-free pass for each revision text; the recorder and log are cleared so
        // that only this case's output is compared.
        setBiosText(c.text);
        fwm.reset();
        log.clear();
        std::unique_ptr<Hal::LoaderSvc> loader(c.make());
        bool reboot = true;
        EXPECT_TRUE(loader->update_fw(reboot)) << c.what;
        Texts bios;
        // Only the BIOS calls are compared, because the board and bridge checks after them vary by
        // model.
        for (std::string const& call : fwm.calls()) {
            if (call.rfind("fwm_check_bios_ver", 0) == 0) {
                bios.push_back(call);
            }
        }
        EXPECT_EQ(c.installed != nullptr
                      ? Texts{"fwm_check_bios_ver(\"" + std::string(c.installed) + "\", \"\")"}
                      : Texts{},
                  bios)
            << c.what;
        // Each skip text must be logged exactly when it is the case's own, so a case that checks
        // an image must log neither.
        char const* const skips[] = {kUnavailable, kPrototype};
        for (char const* skip : skips) {
            EXPECT_EQ(c.skipped == skip, log.has(Hal::LOG_LVL_INFO, skip)) << c.what << ": " << skip;
        }
    }
}

TEST_F(LoaderModels, TkvModelVersionReports) {
    setBiosText(kAllTokens);
    for (TkvModelCase const& m : tkvModels()) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        fwm.reset();
        std::unique_ptr<Hal::LoaderSvc> loader(m.make());
        // The vector starts with one placeholder record and the loader appends after it, so the
        // loader's records begin at index 1.
        std::vector<Hal::HwVerInfo::Device> records(1);
        loader->getHwVerInfo(records);
        Texts names;
        for (std::size_t i = 1; i < records.size(); ++i) {
            names.push_back(records[i].name);
            // No answers are scripted, and every appended record is expected to be kind 4 with
            // loader version 0.00.
            EXPECT_EQ(4u, records[i].kind);
            EXPECT_EQ("Norv ARM FPGA Loader", records[i].description);
            EXPECT_EQ("0.00", records[i].attributes.at("ARM FPGA Loader version"));
        }
        Texts expected;
        for (std::string const& b : m.boards) {
            // The expected name is the text between the number and the last blank; for example, "5
            // turbo kivrano KZR0 /usr/firmware/KZR" gives "turbo kivrano KZR0".
            expected.push_back(b.substr(2, b.rfind(' ') - 2));
        }
        EXPECT_EQ(expected, names) << m.row->loader;
        // A version report before the boot's pass leaves that pass to run.
        EXPECT_FALSE(exists("/var/run/fwmgr_already_updated")) << m.row->loader;
        EXPECT_TRUE(statusFileGone()) << m.row->loader;
        fwm.reset();
        // The pass that follows still calls the recorder, which shows that the report did not mark
        // the boot's pass as done.
        bool reboot = false;
        loader->update_fw(reboot);
        EXPECT_FALSE(fwm.calls().empty()) << m.row->loader;
    }
    // Across every model, nothing reached standard error.
    EXPECT_TRUE(err.text().empty());
}

TEST_F(LoaderModels, BladeModelsCheckTheirBiosLine) {
    // The zembal2 images end with the 72 from this text; the mibrel images expect a different
    // tail, which they do not take from here.
    setBiosText("OBJ-1 Build: 72");
    struct {
        Hal::BladeLoaderModel const* row;
        MakeLoader make;
        char const* bios;  // nullptr: a prototype's notice instead
    } const models[] = {
        {&Hal::kQ916c1Ru2Loader, [] { return new Hal::Q916c1Ru2LoaderSvc; }, "zembal2-bios-2859-61-72"},
        {&Hal::kQ852c1Ru2Loader, [] { return new Hal::Q852c1Ru2LoaderSvc; }, "zembal2-bios-9954-61-72"},
        {&Hal::kQ274Loader, [] { return new Hal::Q274LoaderSvc; }, "mibrel-bios-2796-61-102003"},
        {&Hal::kQ274P2Loader, [] { return new Hal::Q274P2LoaderSvc; }, nullptr},
        {&Hal::kQ709Loader, [] { return new Hal::Q709LoaderSvc; }, "mibrel-bios-6912-61-102003"},
        {&Hal::kQ709P2Loader, [] { return new Hal::Q709P2LoaderSvc; }, nullptr},
    };
    for (auto const& m : models) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        fwm.reset();
        log.clear();
        std::unique_ptr<Hal::LoaderSvc> loader(m.make());
        bool reboot = false;
        EXPECT_TRUE(loader->update_fw(reboot)) << m.row->loader;
        Texts bios;
        for (std::string const& c : fwm.calls()) {
            if (c.rfind("fwm_check_bios_ver", 0) == 0) {
                bios.push_back(c);
            }
        }
        EXPECT_EQ(
            m.bios != nullptr ? Texts{"fwm_check_bios_ver(\"" + std::string(m.bios) + "\", \"\")"} : Texts{},
            bios)
            << m.row->loader;
        // A model with no expected image logs the prototype notice at NOTICE instead of checking
        // its BIOS.
        EXPECT_EQ(m.bios == nullptr, log.has(Hal::LOG_LVL_NOTICE, "This is a prototype hardware unit."))
            << m.row->loader;
        // The row's biosAutoUpdate flag must agree with whether the model checks its BIOS.
        EXPECT_EQ(m.bios != nullptr, m.row->biosAutoUpdate) << m.row->loader;
    }
}

}  // namespace
