#ifndef HAL_TESTS_CPLDPLATFORM_CPLDBOARD_H
#define HAL_TESTS_CPLDPLATFORM_CPLDBOARD_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CpldBusFixture.h"
#include "dev/sys/ClusterDev.h"
#include "svc/platform/CpldStatusBits.h"

namespace CpldTest {

typedef std::vector<uint8_t> Bytes;

// The board's CPLD bus with a processor list under the fixture root and
// the chassis file read afresh for each service.
class CpldBoard : public HalTest::CpldBusFixture {
protected:
    CpldBoard() {
        root.write("/proc/cpuinfo",
                   "processor\t: 0\nmodel name\t: Test CPU\ncpu MHz\t\t: 2000.000\ncache size\t: 4096 KB\n"
                   "physical id\t: 0\ncpu cores\t: 1\n");
    }

    // The family's cleared registers latch their cleared bits, as on the
    // board; `regs` loads registers from 0.
    void board(Hal::CpldFamily const& family, Bytes const& regs) {
        for (size_t r = 0; r < family.clearSize; ++r) {
            cpld.setStatus(uint8_t(r), family.clearMask[r]);
        }
        for (size_t r = 0; r < 16; ++r) {
            cpld.set(uint8_t(r), r < regs.size() ? regs[r] : 0);
        }
        cpld.clearAccesses();
    }

    // A chassis file with `text` (none for null), read by a new reader.
    Hal::ClusterDev& chassis(char const* text) {
        if (text != nullptr) {
            root.write("/CHASSIS", text);
        }
        m_chassis.reset(new Hal::ClusterDev);
        return *m_chassis;
    }

    // The service's own lines (table lines have no source) as
    // "<level> <source>: <text>", the device layer's left out.
    std::vector<std::string> svcLines() const {
        std::vector<std::string> out;
        for (auto const& l : log.all()) {
            if (!l.source.empty() && l.source.compare(0, 9, "platform/") != 0) {
                continue;
            }
            std::string t = l.text;
            if (!t.empty() && t.back() == '\n') {
                t.pop_back();
            }
            out.push_back(std::to_string(l.level) + " " + l.source + ": " + t);
        }
        return out;
    }

    // The register bytes written, which must be one image from register 0.
    Bytes image() const {
        Bytes out;
        for (auto const& w : cpld.writes()) {
            EXPECT_EQ(out.size(), w.first) << "write out of order";
            out.push_back(w.second);
        }
        return out;
    }

private:
    std::unique_ptr<Hal::ClusterDev> m_chassis;
};

}  // namespace CpldTest

#endif
