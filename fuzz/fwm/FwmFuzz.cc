// Fuzz target of the firmware manager's readers of outside text: hex-32
// lines, version texts in image names and device answers, BIOS and CPLD
// image names, PCI device lines, quarantine lists and last-update records.
// Every line of an input goes through every line reader, the whole input
// through the file readers and the run-length encoder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fwm/fwm_internal.h"

namespace {

void quiet(FWM_LOG_T, const char*) {}

void eachLine(std::string const& line) {
    // Exactly the line's bytes, unterminated, as a length-bounded reader sees them.
    std::vector<char> exact(line.begin(), line.end());
    FWM_HEX32_RECORD_T rec;
    uint16_t sum = 0;
    convert_hex32_line(exact.data(), static_cast<int>(exact.size()), &rec, &sum);

    char const* text = line.c_str();
    for (FWM_FPGA_T kind = 1; kind <= 7; ++kind) {
        extract_fpga_build_ver(kind, text, get_fpga_ver_delimiter(kind));
    }
    extract_major_minor_ver(text, "-", "%hhd.%hhd");
    extract_major_minor_ver(text, "_v", "%hhd.%hhd");
    extract_major_minor_ver(text, "_", "%hhd_%hhd");

    uint32_t version = 0;
    Hal::Fwm::biosNameVersion(text, version);
    Hal::Fwm::cpldNameVersion(text, version);
    FWM_PCI_DEV_T dev;
    Hal::Fwm::parsePciLine(text, dev);
}

void fileReaders(std::string const& text) {
    if (text.empty()) {
        return;
    }
    std::string copy = text;
    if (std::FILE* in = fmemopen(&copy[0], copy.size(), "r")) {
        int n = 0;
        Hal::Fwm::readHexValues(in, [&n](uint32_t) { return ++n < 1000; });
        std::fclose(in);
    }
    if (std::FILE* in = fmemopen(&copy[0], copy.size(), "r")) {
        uint32_t version = 0, slot = 0;
        Hal::Fwm::readUpdateRecord(in, version, slot);
        std::fclose(in);
    }
}

void encode(std::string const& text) {
    std::vector<uint8_t> in(text.begin(), text.end());
    for (size_t capacity : {in.size(), in.size() / 2, size_t(3)}) {
        std::vector<uint8_t> out(capacity);
        bitstream_run_length_encode(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                    static_cast<uint32_t>(capacity));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fwm_install_log(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string const text(reinterpret_cast<const char*>(data), size);
    std::string::size_type pos = 0;
    while (pos <= text.size()) {
        std::string::size_type end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        eachLine(text.substr(pos, end - pos));
        pos = end + 1;
    }
    fileReaders(text);
    encode(text);
    return 0;
}
