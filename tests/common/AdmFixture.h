#ifndef HAL_TESTS_ADMSENSOR_ADMFIXTURE_H
#define HAL_TESTS_ADMSENSOR_ADMFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "I2cFixture.h"
#include "base/SimI2c.h"
#include "dev/i2c/I2CMux.h"

namespace AdmTest {

using Hal::Hw::SimI2cBus;
using Hal::Hw::SimI2cMux;
using Hal::Hw::SimI2cRegisters;

// A register-file chip that answers as an ADM1026 identifies itself.
struct Adm1026 : SimI2cRegisters {
    Adm1026() { set(0x16, 0x41); }
};

// The host bus "/dev/i2c-0" with the two multiplexers in front of the
// monitors: 0x70 (Caldrix boards) and 0x71 (Pendrax boards).
class AdmFixture : public I2cTest::I2cFixture {
protected:
    AdmFixture() {
        bus0.attach(0x70, &mux70);
        bus0.attach(0x71, &mux71);
    }

    // The transfers on the host bus as short words, without the
    // multiplexers' wake-up reads: "70<10" a channel byte sent to the
    // multiplexer at 0x70, "2c:r16" a register read, "2c:w60=e1" a register
    // write; a failed transfer ends in "!".
    std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (auto const& t : bus0.trace()) {
            char buf[32];
            auto const& m = t.msgs[0];
            bool mux = m.addr == 0x70 || m.addr == 0x71;
            if (mux && t.msgs.size() == 2) {
                continue;
            }
            if (mux) {
                std::snprintf(buf, sizeof buf, "%02x<%02x", m.addr, m.data.at(0));
            } else if (t.msgs.size() == 2) {
                std::snprintf(buf, sizeof buf, "%02x:r%02x", m.addr, m.data.at(0));
            } else {
                std::snprintf(buf, sizeof buf, "%02x:w%02x=%02x", m.addr, m.data.at(0), m.data.at(1));
            }
            out.push_back(std::string(buf) + (t.err != 0 ? "!" : ""));
        }
        return out;
    }

    // The same, each device transfer led by the channel byte the
    // multiplexer at 0x70 held when it ran: "10/2c:r16".
    std::vector<std::string> onChannels() {
        std::vector<std::string> out;
        unsigned channel = 0;
        for (auto const& t : bus0.trace()) {
            auto const& m = t.msgs[0];
            char buf[40];
            if (m.addr == 0x70 || m.addr == 0x71) {
                if (t.msgs.size() == 2) {
                    continue;
                }
                if (t.err == 0 && m.addr == 0x70) {
                    channel = m.data.at(0);
                }
                std::snprintf(buf, sizeof buf, "%02x<%02x", m.addr, m.data.at(0));
            } else if (t.msgs.size() == 2) {
                std::snprintf(buf, sizeof buf, "%02x/%02x:r%02x", channel, m.addr, m.data.at(0));
            } else {
                std::snprintf(buf, sizeof buf, "%02x/%02x:w%02x=%02x", channel, m.addr, m.data.at(0),
                              m.data.at(1));
            }
            out.push_back(std::string(buf) + (t.err != 0 ? "!" : ""));
        }
        return out;
    }

    // The multiplexer's class lock is free: another thread takes it at once.
    static void expectMuxLockFree() {
        std::thread other([] {
            Hal::StaticLockable<Hal::I2CMux>::lock_.lock();
            Hal::StaticLockable<Hal::I2CMux>::lock_.unlock();
        });
        other.join();
    }

    SimI2cMux mux70;
    SimI2cMux mux71;
};

// The faults a query can meet on its way to a monitor behind a multiplexer.
enum class Fault { MuxAddress, MuxWrite, Device };

inline char const* name(Fault f) {
    switch (f) {
        case Fault::MuxAddress:
            return "multiplexer address";
        case Fault::MuxWrite:
            return "multiplexer write";
        default:
            return "device";
    }
}

}  // namespace AdmTest

#endif
