// Fuzz target of the guest configuration text. Each input is a segment's
// text: parsed into a map (every key and value non-empty, stripped, of
// printable bytes and inner blanks only, no "=" in a key), each value read
// as every kind of number (a failed read leaves its target; a good one
// began with a digit), as a MAC address (at most six bytes) and as a unit
// key (never more bytes than the room given); then handed to a
// configuration of its own, whose base MAC and bridges are read.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ScratchRoot.h"
#include "base/HalRoot.h"
#include "core/LogCallback.h"
#include "core/LogSvc.h"
#include "core/NumText.h"
#include "guest/NimboHalCfg.h"
#include "guest/SecurityHlprs.h"

namespace {

// Formats every log line, so that the log sites run too.
class Discard : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};

Discard g_discard;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool stripped(std::string const& s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') {
        return false;
    }
    for (char c : s) {
        if (c != ' ' && Hal::nonascii(static_cast<uint8_t>(c))) {
            return false;
        }
    }
    return true;
}

// Whether the text, past white space and a sign, begins with a digit.
bool beginsWithDigit(std::string const& v, bool hex) {
    std::size_t at = 0;
    while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at])) != 0) {
        ++at;
    }
    if (at < v.size() && (v[at] == '+' || v[at] == '-')) {
        ++at;
    }
    return at < v.size() && (hex ? std::isxdigit(static_cast<unsigned char>(v[at])) != 0
                                 : std::isdigit(static_cast<unsigned char>(v[at])) != 0);
}

template <class T>
void number(std::string const& value, bool hex) {
    const T preset = static_cast<T>(12345);
    T target = preset;
    bool ok = Hal::readNum(value, target, hex);
    check(ok || target == preset);
    check(!ok || beginsWithDigit(value, hex));
}

void value(std::string const& v) {
    for (bool hex : {false, true}) {
        number<int>(v, hex);
        number<unsigned int>(v, hex);
        number<unsigned short>(v, hex);
    }
    std::vector<uint8_t> mac;
    bool ok = Hal::readMacGroups(v, mac);
    check(mac.size() <= 6 && (ok || mac.size() == 6));
    std::string text = v;
    uint8_t key[32];
    int len = sizeof key;
    if (Hal::SecurityHlprs::instance().b64_decode(text, key, len)) {
        check(len > 0 && len <= static_cast<int>(sizeof key));
    } else {
        check(len == static_cast<int>(sizeof key));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No host device: the configuration's own reads fail at once, and the
    // text reaches it through its parser.
    std::string root = HalFuzz::makeScratchRoot("nimbocfg");
    setenv(Hal::kHalRootEnv, root.c_str(), 1);
    std::filesystem::create_directories(root + "/dev");
    std::filesystem::create_directories(root + "/proc/bus/pci");
    std::ofstream(root + "/dev/mem").put('\0');
    std::ofstream(root + "/proc/bus/pci/devices");
    Hal::LogSvc::setCallback(&g_discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buf(data, data + size);
    std::map<std::string, std::string> entries;
    Hal::findKeyVals(buf, entries);
    for (auto const& e : entries) {
        check(stripped(e.first) && stripped(e.second) && e.first.find('=') == std::string::npos);
        value(e.second);
    }
    // Up to the last line feed, the buffer holds printable bytes and blanks.
    std::size_t end = size;
    while (end > 0 && buf[end - 1] != '\n') {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        check(buf[i] == '\n' || buf[i] == ' ' || !Hal::nonascii(buf[i]));
    }

    Hal::NimboHalCfg cfg;
    std::vector<uint8_t> again(data, data + size);
    cfg.findKeyVals(again);
    try {
        check(cfg.getBaseMac().size() <= 6);
    } catch (Hal::NimboHalCfgNoSuchKeyErr const&) {
    }
    for (int n = 0; n < 3; ++n) {
        Hal::NimboHalCfg::Qbrx q;
        try {
            cfg.getQbrxInfo(q, n);
        } catch (Hal::NimboHalCfgNoSuchKeyErr const&) {
        }
    }
    return 0;
}
