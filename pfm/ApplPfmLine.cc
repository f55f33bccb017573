#include "pfm/ApplPfmLine.h"

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/LogDev.h"
#include "core/SvcFtry.h"
#include "pfm/PfmDtctHlprs.h"
#include "svc/store/StoreSvc.h"

namespace Hal {

// clang-format off
ApplPfmLine const applPfmLineTbl[] = {
    {"Caldrix", "CaldrixHost", {"K586", "K651", "K916", nullptr}, "Caldrix"},
    {"Pendrax", "PendraxHost", {"R363", "R728", "R651", nullptr}, "Pendrax"},
    {"Galmuth", nullptr,       {"R549", "R385", nullptr},         "Galmuth"},
    {nullptr,   nullptr,       {nullptr},                         nullptr},
};
// clang-format on

namespace {

// Where the system-information record keeps the two values, and how many
// bytes are read for each; the last byte read is always replaced by a NUL.
constexpr uint32_t kIdOffset = 440;
constexpr ssize_t kIdLen = 5;
constexpr uint32_t kRevOffset = 288;
constexpr ssize_t kRevLen = 21;

bool accepts(ApplPfmLine const& line, std::string const& id) {
    for (char const* const* a = line.accepted; *a != nullptr; ++a) {
        if (id == *a) {
            return true;
        }
    }
    return false;
}

// The text before the first NUL of `len` bytes from `offset`.
std::string seepromText(StoreSvc& store, uint32_t offset, ssize_t len) {
    ByteStream buf(static_cast<size_t>(len), 0);
    store.read(buf, offset, len);
    // A store that delivered fewer bytes leaves zeros, never a short buffer.
    buf.resize(static_cast<size_t>(len), 0);
    buf.back() = 0;
    return std::string(reinterpret_cast<char const*>(buf.data()));
}

}  // namespace

ApplPfmLine const& applPfmLine(char const* family) {
    for (ApplPfmLine const* row = applPfmLineTbl; row->family != nullptr; ++row) {
        if (family != nullptr && std::strcmp(family, row->family) == 0) {
            return *row;
        }
    }
    throw std::logic_error(std::string("no appliance line named ") + (family != nullptr ? family : "(null)"));
}

bool applHwFileRead(PfmDtctHlprs& det, ApplPfmLine const& line) {
    std::map<std::string, std::string> keys;
    if (!det.rdHwFileHlpr(keys)) {
        return false;
    }
    det.board = keys["board"];
    auto type = keys.find("type");
    if (type == keys.end()) {
        return false;
    }
    Hal::LogDev::Ostream os;
    if (accepts(line, type->second)) {
        det.pfmFullName = type->second;
        os(LOG_LVL_INFO, nullptr, 0, true)
            << line.logName << ": pfm detected from " << det.hwFile << ": " << det.pfmFullName << std::endl;
        return true;
    }
    det.pfmFullName.clear();
    os(LOG_LVL_INFO, nullptr, 0, true)
        << line.logName << ": unknown platform type in " << det.hwFile << ": " << type->second << std::endl;
    return false;
}

void applReadSeeprom(PfmDtctHlprs& det, ApplPfmLine const& line, std::string& revText) {
    if (line.ftryKey == nullptr) {
        throw std::logic_error(std::string(line.logName) + ": no SEEPROM to probe");
    }
    // Declared in this order so that the factory goes first, then the store.
    std::unique_ptr<StoreSvc> store;
    std::unique_ptr<SvcFtry> fty(createSvcFtry(line.ftryKey));
    store.reset(fty->DoCreate(Type2Type<StoreSvc>()));
    if (!store) {
        throw std::logic_error(std::string(line.ftryKey) + " created no store");
    }
    det.pfmFullName = seepromText(*store, kIdOffset, kIdLen);
    revText = seepromText(*store, kRevOffset, kRevLen);
}

}  // namespace Hal
