/*
 * Holds what the host-board services share: the not-ready error, an index offset of 0 for their
 * records, and runHostSteps, which carries out a HostStep list on the given monitors.
 */
#include "svc/sensor/host/HostSensSvc.h"

#include <mutex>

#include "norv/SysExeCmd.h"

namespace Hal {

SensorNotRdy::~SensorNotRdy() = default;

HostSensSvc::~HostSensSvc() = default;

int HostSensSvc::idxOffset() const {
    return 0;
}

void runHostSteps(I2cDev* const* devs, HostStep const* steps, size_t count) {
    norvcpp::SysExeCmd runner;
    // Only one lock is held at a time. It changes only when a step names another monitor, and it
    // stays held through a pause.
    std::unique_lock<DevMutex> held;
    for (size_t i = 0; i < count; ++i) {
        HostStep const& s = steps[i];
        if (s.kind == HostStep::kPause) {
            runner.wait(s.seconds);
            continue;
        }
        I2cDev& dev = *devs[s.dev];
        // Comparing mutex addresses keeps a run of steps on the same monitor under the one lock
        // already taken.
        if (held.mutex() != &dev.instLock()) {
            held = std::unique_lock<DevMutex>(dev.instLock());
        }
        switch (s.kind) {
            case HostStep::kWrite:
                dev.smbWrite(s.reg, s.value, kHostRetries);
                break;
            case HostStep::kMerge: {
                int old = dev.smbRead(s.reg, kHostRetries);
                dev.smbWrite(s.reg, static_cast<unsigned char>((old & s.keep) | s.value), kHostRetries);
                break;
            }
            case HostStep::kEnsure: {
                int old = dev.smbRead(s.reg, kHostRetries);
                // For value 0x50 and keep 0x0F, an old 0x53 already has both bits and is left
                // alone. An old 0x03 is written as 0x53, and the pause follows.
                if ((old & s.value) != s.value) {
                    dev.smbWrite(s.reg, static_cast<unsigned char>((old & s.keep) | s.value), kHostRetries);
                    runner.wait(s.seconds);
                }
                break;
            }
            case HostStep::kRead:
                dev.smbRead(s.reg, kHostRetries);
                break;
            case HostStep::kPause:
                break;
        }
    }
}

}  // namespace Hal
