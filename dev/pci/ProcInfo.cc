/*
 * Reads processor facts from /proc/cpuinfo and a count from the provisioning file. Every line is
 * split by splitLine into key and value, keys are matched by prefix with keyIs, and numbers go
 * through toInt. The file forms open the re-rooted path and hand the stream to the istream forms,
 * which hold all the parsing. getCpuDies runs a small state machine pairing each "processor" line
 * with the "physical id" that follows it.
 */
#include "dev/pci/ProcInfo.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "dev/pci/CpuInfoErr.h"

namespace Hal {

namespace {

const char kCpuInfo[] = "/proc/cpuinfo";
const char kQuasp[] = "/var/db/quasp";
const unsigned kCpuRecordKind = 7;

// "key<sep>value": usable only when the line reaches past the separator and
// the one character after it ("key<tabs>: value" in the processor list).
bool splitLine(const std::string& line, char sep, std::string::size_type skip, std::string& key,
               std::string& value) {
    std::string::size_type p = line.find(sep);
    // At least one character must follow the separator: "key:" is rejected, while "key: " gives an
    // empty value when two characters are skipped.
    if (p == std::string::npos || line.size() < p + 2) {
        return false;
    }
    key = line.substr(0, p);
    // With `skip` 2, "processor\t: 3" gives the value "3"; with `skip` 1, "quasp_pmx_count=4"
    // gives "4".
    value = line.substr(p + skip);
    return true;
}

bool cpuLine(const std::string& line, std::string& key, std::string& value) {
    return splitLine(line, ':', 2, key, value);
}

// The kernel pads keys with tabs, so a key matches by its beginning.
bool keyIs(const std::string& key, const char* word) {
    // "physical id\t" matches "physical id"; so would any longer key starting with the word.
    return key.compare(0, std::string(word).size(), word) == 0;
}

// Leading blanks and a sign, digits up to the first other character, 0 when
// there are none; out-of-range values are clamped instead of overflowing.
int toInt(const std::string& s) {
    // Text without digits, such as "abc", yields 0.
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

void openCpuInfo(std::ifstream& file) {
    file.open(rootedPath(kCpuInfo));
    if (!file) {
        throw CpuInfoErr();
    }
}

void addCpu(std::map<int, CpuDie>& dies, int die, int cpu) {
    // A pending processor value of -1 means nothing is waiting to be added.
    if (cpu == -1) {
        return;
    }
    auto it = dies.find(die);
    if (it == dies.end()) {
        CpuDie d;
        d.id = static_cast<unsigned>(die);
        d.cpus.push_back(static_cast<unsigned short>(cpu));
        // The first processor seen for a die creates it; later ones are appended in file order.
        dies.emplace(die, d);
    } else {
        it->second.cpus.push_back(static_cast<unsigned short>(cpu));
    }
}

}  // namespace

int ProcInfo::getNumCpus() {
    std::ifstream file;
    openCpuInfo(file);
    return getNumCpus(file);
}

int ProcInfo::getNumCpus(std::istream& cpuinfo) {
    int n = 0;
    std::string line, key, value;
    while (std::getline(cpuinfo, line)) {
        if (cpuLine(line, key, value) && keyIs(key, "processor")) {
            ++n;
        }
    }
    return n;
}

int ProcInfo::getNumPmxs() {
    std::ifstream file(rootedPath(kQuasp));
    if (!file) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, __FILE__, __LINE__, true) << "Can not open " << kQuasp << "." << std::endl;
        return 0;
    }
    return getNumPmxs(file);
}

int ProcInfo::getNumPmxs(std::istream& quasp) {
    std::string line, key, value;
    while (std::getline(quasp, line)) {
        // The first matching line decides; later ones are not read.
        if (splitLine(line, '=', 1, key, value) && keyIs(key, "quasp_pmx_count")) {
            return toInt(value);
        }
    }
    return 0;
}

unsigned ProcInfo::getCpuDies(std::map<int, CpuDie>& dies) {
    std::ifstream file;
    openCpuInfo(file);
    return getCpuDies(file, dies);
}

unsigned ProcInfo::getCpuDies(std::istream& cpuinfo, std::map<int, CpuDie>& dies) {
    bool expectPhysId = false;
    int pending = -1;
    int running = 0;
    std::string line, key, value;
    while (std::getline(cpuinfo, line)) {
        if (!cpuLine(line, key, value)) {
            continue;
        }
        // Between a "processor" line and its "physical id", `pending` holds the processor number.
        if (!expectPhysId) {
            if (keyIs(key, "processor")) {
                pending = toInt(value);
                expectPhysId = true;
            }
        } else if (keyIs(key, "physical id")) {
            // With package ids, "processor: 0 / physical id: 0 / processor: 1 / physical id: 0"
            // puts both processors into die 0 and returns 1.
            addCpu(dies, toInt(value), pending);
            pending = -1;
            expectPhysId = false;
        } else if (keyIs(key, "processor")) {
            // A second "processor" line before any package id gives the pending processor a die of
            // its own, numbered by `running`.
            addCpu(dies, running++, pending);
            pending = toInt(value);
        }
    }
    // The last pending processor is added here; "processor: 0 / processor: 1" gives die 0 holding
    // 0 and die 1 holding 1.
    addCpu(dies, running, pending);
    return static_cast<unsigned>(dies.size());
}

void ProcInfo::getCpuInfo(std::vector<HwVerInfo::Device>& devices) {
    std::ifstream file;
    openCpuInfo(file);
    getCpuInfo(file, devices);
}

void ProcInfo::getCpuInfo(std::istream& cpuinfo, std::vector<HwVerInfo::Device>& devices) {
    HwVerInfo::Device rec;
    rec.name = "cpus";
    rec.kind = kCpuRecordKind;
    rec.description = "Norv";
    unsigned count = 0;
    std::string coresPerCpu;
    std::string line, key, value;
    while (std::getline(cpuinfo, line)) {
        if (!cpuLine(line, key, value)) {
            continue;
        }
        if (keyIs(key, "processor")) {
            ++count;
            continue;
        }
        // Only the first processor's block describes the record.
        if (count > 1) {
            continue;
        }
        if (keyIs(key, "model name")) {
            rec.description = value;
        } else if (keyIs(key, "cpu MHz")) {
            rec.attributes.insert(std::make_pair("cpu MHz", value));
        } else if (keyIs(key, "cache size")) {
            rec.attributes.insert(std::make_pair("cache size", value));
        } else if (keyIs(key, "cpu cores")) {
            coresPerCpu = value;
        }
    }
    // Eight processors with "cpu cores" 4 give "8  (cores/cpu:4)"; without that key just "8".
    std::string cores = std::to_string(count);
    if (!coresPerCpu.empty()) {
        cores += "  (cores/cpu:" + coresPerCpu + ")";
    }
    rec.attributes["cores"] = cores;
    devices.push_back(rec);
}

}  // namespace Hal
