// Fuzz target of the udev readers: every input is read as the query tool's
// output (handed over by a recording command runner) and as a kernel uevent.
// The event is copied into a buffer of its own size, so a reader that looks
// past the length it was given is caught by the address sanitizer.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/CommandRunner.h"
#include "dev/udev/UdevDevice.h"
#include "dev/udev/Uevent.h"

namespace {

Hal::Cmd::RecordingRunner* g_rec = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_rec = new Hal::Cmd::RecordingRunner;
    Hal::Cmd::setRunner(g_rec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<char const*>(data), size);
    g_rec->clear();
    g_rec->setResult(0, text);
    Hal::UdevDevice dev;
    if (!dev.initializeFromDevPath("/dev/sdb1")) {
        __builtin_trap();
    }
    // No parsed value can span two lines.
    std::vector<std::string> links;
    dev.getSymLinkList(links);
    links.push_back(dev.getDevNodeName());
    links.push_back(dev.getSysFsPath());
    std::map<std::string, std::string> vars;
    dev.getEnvVarTable(vars);
    for (auto const& v : vars) {
        if (v.first.find('=') != std::string::npos) {
            __builtin_trap();
        }
        links.push_back(v.first + v.second);
    }
    for (auto const& l : links) {
        if (l.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }

    std::unique_ptr<char[]> msg(new char[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(msg.get(), data, size);
    }
    Hal::Uevent ev;
    ev.initializeWithMessage(msg.get(), static_cast<int>(size));
    ev.getEventVarTable(vars);
    for (auto const& v : vars) {
        if (v.first.find('=') != std::string::npos || v.first.find('\0') != std::string::npos ||
            v.second.find('\0') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
