#ifndef HAL_TESTS_SCCPSVC_SCCPBOARDFIXTURE_H
#define HAL_TESTS_SCCPSVC_SCCPBOARDFIXTURE_H

// The switch card's bus "/dev/i2c/0" in the program-wide simulation: the two
// multiplexers 0x70 and 0x71 with an SFP module's EEPROM at 0x50 behind the
// channel of each port the test plugs, the ADM1026 at 0x2E, the SDRAM's SPD
// EEPROM at 0x55 and the packet ASIC at 0x60; the card's CPLD. Models are
// taken off and the CPLD's registers put back after each test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "ProcessSim.h"
#include "SimAdm1026.h"
#include "base/SimCpld.h"
#include "base/SimI2c.h"
#include "base/TimeSource.h"

namespace SccpTest {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::string> Ops;

class SccpBoard : public ::testing::Test {
protected:
    static constexpr unsigned kModule = 0x50;
    static constexpr unsigned kAdm = 0x2E;
    static constexpr unsigned kSpd = 0x55;
    static constexpr unsigned kAsic = 0x60;

    SccpBoard() : ps(HalTest::ProcessSim::get()) {
        bus().attach(0x70, &mux70);
        bus().attach(0x71, &mux71);
        bus().attach(kAdm, &adm);
        bus().attach(kSpd, &spd);
        bus().attach(kAsic, &asic);
        bus().clearTrace();
    }
    ~SccpBoard() override {
        for (unsigned a : {0x70u, 0x71u, kAdm, kSpd, kAsic}) {
            bus().attach(a, nullptr);
            bus().failTransfers(a, 0);
        }
        bus().failSelect(kModule, 0);
        cpld().fail(0);
        for (unsigned r = 0; r < 16; ++r) {
            cpld().setReg(r, 0);
        }
    }

    Hal::Hw::SimI2cBus& bus() { return ps.sccpBus(); }
    Hal::Hw::SimCpld& cpld() { return ps.sim().cpld(); }
    std::chrono::nanoseconds slept() { return clock.fake().slept(); }

    // Plugs a module into `port` (1 to 16) whose register r holds
    // (port << 4 | r) & 0xFF.
    Hal::Hw::SimI2cRegisters& plug(unsigned port) {
        std::unique_ptr<Hal::Hw::SimI2cRegisters>& m = modules[port];
        m.reset(new Hal::Hw::SimI2cRegisters);
        for (unsigned r = 0; r < 256; ++r) {
            m->set(static_cast<uint8_t>(r), static_cast<uint8_t>(port << 4 | r));
        }
        (port <= 8 ? mux70 : mux71).attach(static_cast<uint8_t>(1u << ((port - 1) % 8)), kModule, m.get());
        return *m;
    }
    static Bytes moduleBytes(unsigned port, unsigned offset, unsigned n) {
        Bytes b;
        for (unsigned i = 0; i < n; ++i) {
            b.push_back(static_cast<uint8_t>(port << 4 | ((offset + i) & 0xFF)));
        }
        return b;
    }

    // The bus's transfers: "70<01" a byte sent to a multiplexer, "50:r05" a
    // register read, "2e:w0a=aa" a register write, "60:w02a3602...": a raw
    // write's bytes; a failed one ends in "!".
    Ops ops() {
        Ops out;
        for (auto const& t : bus().trace()) {
            if (t.msgs.empty()) {
                continue;
            }
            auto const& m = t.msgs[0];
            char buf[64];
            if (t.msgs.size() == 2 && !m.data.empty()) {
                std::snprintf(buf, sizeof buf, "%02x:r%02x", m.addr, m.data[0]);
            } else if (m.data.size() == 1) {
                std::snprintf(buf, sizeof buf, "%02x<%02x", m.addr, m.data[0]);
            } else if (m.data.size() == 2) {
                std::snprintf(buf, sizeof buf, "%02x:w%02x=%02x", m.addr, m.data[0], m.data[1]);
            } else {
                std::string hex;
                for (uint8_t b : m.data) {
                    char h[4];
                    std::snprintf(h, sizeof h, "%02x", b);
                    hex += h;
                }
                std::snprintf(buf, sizeof buf, "%02x:w%s", m.addr, hex.c_str());
            }
            out.push_back(std::string(buf) + (t.err != 0 ? "!" : ""));
        }
        return out;
    }

    HalTest::ProcessSim& ps;
    Hal::Time::ScopedFakeSource clock;
    HalTest::LogLines log;
    Hal::Hw::SimI2cMux mux70;
    Hal::Hw::SimI2cMux mux71;
    HalSim::SimAdm1026 adm;
    Hal::Hw::SimI2cRegisters spd;
    Hal::Hw::SimI2cRegisters asic;
    std::map<unsigned, std::unique_ptr<Hal::Hw::SimI2cRegisters>> modules;
};

}  // namespace SccpTest

#endif
