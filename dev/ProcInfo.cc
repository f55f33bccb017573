/*
 * Groups the host's processor numbers into dies by reading the kernel's processor list, opened
 * through rootedPath, line by line. Each "processor" line waits for the next "physical id" line,
 * which names its die. A processor that meets another "processor" line or the end of the list
 * first gets a die of its own, numbered by a running counter. For example, "processor: 0" then
 * "processor: 1" with no ids yields die 0 {0} and die 1 {1}.
 */
#include "dev/ProcInfo.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/HalRoot.h"
#include "dev/CpuInfoErr.h"

namespace Hal {

namespace {

const char kCpuInfo[] = "/proc/cpuinfo";

// "key<tabs>: value": usable only when the line reaches past ": ".
bool splitLine(const std::string& line, std::string& key, std::string& value) {
    // The value starts two characters after the first colon, skipping ": ". "processor\t: 3" gives
    // key "processor\t" and value "3", while "flags\t:" is too short and is skipped.
    std::string::size_type p = line.find(':');
    if (p == std::string::npos || line.size() < p + 2) {
        return false;
    }
    key = line.substr(0, p);
    value = line.substr(p + 2);
    return true;
}

bool keyIs(const std::string& key, const char* word) {
    // A prefix match, so the tabs padding the key do not matter.
    return key.compare(0, std::string(word).size(), word) == 0;
}

void addCpu(std::map<int, CpuDie>& dies, int die, int cpu) {
    if (cpu == -1) {
        return;
    }
    auto it = dies.find(die);
    if (it == dies.end()) {
        CpuDie d;
        d.id = static_cast<unsigned>(die);
        d.cpus.push_back(static_cast<unsigned short>(cpu));
        dies.emplace(die, d);
    } else {
        it->second.cpus.push_back(static_cast<unsigned short>(cpu));
    }
}

}  // namespace

unsigned ProcInfo::getCpuDies(std::map<int, CpuDie>& dies) {
    std::ifstream file(rootedPath(kCpuInfo));
    if (!file) {
        throw CpuInfoErr();
    }
    bool expectPhysId = false;
    int pending = -1;
    int running = 0;
    std::string line, key, value;
    while (std::getline(file, line)) {
        if (!splitLine(line, key, value)) {
            continue;
        }
        if (!expectPhysId) {
            if (keyIs(key, "processor")) {
                pending = std::atoi(value.c_str());
                expectPhysId = true;
            }
        } else if (keyIs(key, "physical id")) {
            addCpu(dies, std::atoi(value.c_str()), pending);
            pending = -1;
            expectPhysId = false;
        } else if (keyIs(key, "processor")) {
            addCpu(dies, running++, pending);
            pending = std::atoi(value.c_str());
        }
    }
    // Flushes a processor still waiting for its package id when the list ends; pending is -1 when
    // none is waiting, and addCpu then does nothing.
    addCpu(dies, running, pending);
    return static_cast<unsigned>(dies.size());
}

}  // namespace Hal
