// Fuzz target of the parsers of kernel and provisioning text files. Every
// input goes through every parser: the seeds of one file kind are fair
// inputs for the others, and a parser joins by one row of the table.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dev/pci/PciDev.h"
#include "dev/pci/ProcInfo.h"
#include "dev/net/ProcNetDev.h"

namespace {

void pciDevicesLines(std::string const& text) {
    std::istringstream in(text);
    Hal::PciDevInfo rec;
    for (std::string line; std::getline(in, line);) {
        Hal::PciDev::parseDevicesLine(line, rec);
    }
}

void cpuinfo(std::string const& text) {
    std::istringstream a(text), b(text), c(text);
    Hal::ProcInfo::getNumCpus(a);
    std::map<int, Hal::CpuDie> dies;
    Hal::ProcInfo::getCpuDies(b, dies);
    std::vector<Hal::HwVerInfo::Device> devs;
    Hal::ProcInfo::getCpuInfo(c, devs);
}

void quasp(std::string const& text) {
    std::istringstream in(text);
    Hal::ProcInfo::getNumPmxs(in);
}

void procNetDev(std::string const& text) {
    std::istringstream in(text);
    Hal::_mgmt_if_counter_stat stats;
    Hal::ProcNetDev::scan(in, "eth0", stats);
}

void (*const kParsers[])(std::string const&) = {
    pciDevicesLines,
    cpuinfo,
    quasp,
    procNetDev,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (auto parse : kParsers) {
        parse(text);
    }
    return 0;
}
