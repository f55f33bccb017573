/*
 * Identifies a Q665 blade from its Ulvareth SEEPROM. The base MAC must be readable; then the
 * mezzanine PCA number, cleaned and upper-cased, is matched by prefix against the prototype rows.
 * The row chosen sets boardRev, board and whether board joins the identifier. LOP device and
 * socket errors are rethrown as UlvarethCritSeepromErr, while other errors are logged and leave
 * the plain "Q665" identifier. The cache accepts any non-empty board.
 */
#include "pfm/Q665PfmId.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "dev/lop/LopDevErr.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "dev/lop/UlvarethSeepromDevErr.h"
#include "dev/sock/TrelldClientSockErr.h"
#include "pfm/BladeDtct.h"

char const UlvarethPfmPrefix[] = "UlvarethPlatform";
char const UlvarethCritSeepromErrStr[] = "unable to access SEEPROM";

namespace {

const char kBase[] = "Q665";

// Mezzanine PCA numbers that name a prototype; any other is a later board.
struct PcaRow {
    char const* prefix;
    uint16_t boardRev;
    char const* board;
    bool inIdentifier;
    char const* line;
};
const PcaRow kPcaRows[] = {
    {"PCA-6718-54", 2, "P2", true, "Q665: detected proto-2 board"},
    {"PCA-6718-84", 3, "P3", false, "Q665: detected proto-3 board"},
};
// Fallback when no prefix matches; its empty prefix is never compared.
const PcaRow kOtherPca = {"", 0, kBase, false, "Q665: assuming Q665 board"};

// Letters, digits, punctuation and blanks only, upper case.
std::string cleanPca(std::string const& raw) {
    std::string out;
    for (char c : raw) {
        unsigned char u = static_cast<unsigned char>(c);
        // Control characters such as a trailing newline or NUL are dropped: "pca-6718-54\n"
        // becomes "PCA-6718-54".
        if (std::isalnum(u) || std::ispunct(u) || c == ' ') {
            out.push_back(static_cast<char>(std::toupper(u)));
        }
    }
    return out;
}

void logAt(Hal::LogLevel level, unsigned line, std::string const& text) {
    Hal::LogDev::Ostream os;
    os(level, __FILE__, line, true) << text << std::endl;
}

// Folds the caught error's text into a UlvarethCritSeepromErr, so the probe leaves pfmDtctBoard
// with an exception.
[[noreturn]] void fail(char const* text, std::exception const& e) {
    std::ostringstream os;
    os << text << e.what() << '\n';
    throw UlvarethCritSeepromErr(os, "", 0);
}

}  // namespace

Q665PfmId::Q665PfmId(bool boardFirst, bool fwRecovery, bool mezzFitted, bool typeCached)
    : PfmDtctHlprs(boardFirst, fwRecovery, mezzFitted, typeCached), seeprom(Hal::bladeUlvarethSeeprom()) {}

Q665PfmId::~Q665PfmId() = default;

void Q665PfmId::setBase() {
    pfmFullName = kBase;
}

void Q665PfmId::pfmDtctBoard() {
    // Reset first so that a retried probe starts from "Q665" rather than appending board twice.
    setBase();
    try {
        // Only has to be readable: a chassis whose SEEPROM lacks it is not
        // one this blade can run in.
        std::string mac;
        seeprom.getBaseMac(mac);
        std::string raw;
        seeprom.getMezzPcaNumber(raw);
        std::string pca = cleanPca(raw);
        PcaRow const* found = &kOtherPca;
        for (PcaRow const& row : kPcaRows) {
            // Prefix match: "PCA-6718-54-01" picks the P2 row, giving boardRev 2, board "P2" and
            // identifier "Q665P2". "PCA-6718-84-01" gives board "P3" but leaves the identifier
            // "Q665".
            if (pca.compare(0, std::strlen(row.prefix), row.prefix) == 0) {
                found = &row;
                break;
            }
        }
        boardRev = found->boardRev;
        board = found->board;
        Hal::bladeLog(Hal::LOG_LVL_NOTICE, found->line);
        if (found->inIdentifier) {
            pfmFullName += board;
        }
    } catch (Hal::UlvarethSeepromPgmErr const&) {
        logAt(Hal::LOG_LVL_ERR, __LINE__,
              "Q665PfmId::dtctBoard: Base MAC not programmed in chassis SEEPROM:");
    } catch (Hal::LopDevErr const& e) {
        fail("Q665PfmId::dtctBoard: LOP device error: ", e);
    } catch (TrelldClientSockErr const& e) {
        fail("Q665PfmId::dtctBoard: HAL unexpected detection failure: ", e);
    } catch (Hal::DevErr const& e) {
        logAt(Hal::LOG_LVL_ERR, __LINE__,
              std::string("Q665PfmId::dtctBoard: HAL device error - assuming Q665 board: ") + e.what());
    } catch (std::exception const& e) {
        logAt(Hal::LOG_LVL_ERR, __LINE__,
              std::string("Q665PfmId::dtctBoard: HAL unknown exception - assuming Q665 board: ") + e.what());
    }
}

bool Q665PfmId::pfmHwFileRead() {
    std::map<std::string, std::string> keys;
    if (!rdHwFileHlpr(keys)) {
        return false;
    }
    // Any non-empty cached board is taken unchecked; pfmFullName is not set here.
    board = keys["board"];
    Hal::bladeLog(Hal::LOG_LVL_INFO, "Q665: pfm detected from " + hwFile + " ok");
    return true;
}

void Q665PfmId::pfmFwRecovery() {
    Hal::bladeLog(Hal::LOG_LVL_INFO, Hal::bladeFwUpdate(std::string(kBase) + "Host")
                                         ? "Q665: firmware update completed"
                                         : "Q665: firmware recovery failed.");
}
