#ifndef HAL_TESTS_COMMON_K657FIXTURE_H
#define HAL_TESTS_COMMON_K657FIXTURE_H

// A chassis blade for the sensor services: the host I2C bus with the
// multiplexer and the ADM1026 behind its channel 0x01, the simulated CAN
// daemon with this blade's PIC (slot 4, its CPLD), a peer at CAN id 13 that
// records power requests and the fan tray's PIC, and mega packets built from
// the version maps.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "SimAdm1026.h"
#include "SimBladePic.h"
#include "SimCanDaemon.h"
#include "SimFanTrayPic.h"
#include "base/HwBackend.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/sock/MoridPktHdr.h"
#include "svc/sensor/blade/K657MegaCache.h"
#include "svc/sensor/SensorSvc.h"

namespace K657Test {

typedef std::vector<uint8_t> Bytes;

// A packet of `version` with its length byte and zero readings; an unknown
// version gives the bare header.
inline Bytes packet(unsigned version) {
    std::size_t n = 0;
    const Hal::K657MegaCache::VersionMap* maps = Hal::K657MegaCache::versionMaps(n);
    Bytes p(Hal::K657MegaCache::kHeader, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (maps[i].number == version) {
            p.assign(maps[i].length, 0);
            p[2] = maps[i].length;
        }
    }
    p[3] = static_cast<uint8_t>(version & 0xFF);
    p[4] = static_cast<uint8_t>(version >> 8);
    return p;
}

// The payload byte of `version` that feeds cache entry `entry`, or 0.
inline std::size_t byteFor(unsigned version, std::size_t entry) {
    std::size_t n = 0;
    const Hal::K657MegaCache::VersionMap* maps = Hal::K657MegaCache::versionMaps(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (maps[i].number != version) {
            continue;
        }
        for (std::size_t r = 0; r < maps[i].runCount; ++r) {
            const auto& run = maps[i].runs[r];
            if (entry >= run.entry && entry <= std::size_t(run.entry) + std::size_t(run.last - run.first)) {
                return run.first + (entry - run.entry);
            }
        }
    }
    return 0;
}

// A packet of `version` carrying these readings by cache entry (each must be
// one the version carries).
inline Bytes packetWith(unsigned version, const std::map<std::size_t, uint8_t>& entries) {
    Bytes p = packet(version);
    for (const auto& e : entries) {
        std::size_t b = byteFor(version, e.first);
        if (b == 0) {
            ADD_FAILURE() << "V" << version << " carries no entry " << e.first;
            continue;
        }
        p[b] = e.second;
    }
    return p;
}

class Fixture : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    static constexpr uint8_t kOwnPic = 14;
    static constexpr uint8_t kHostPeer = 13;
    static constexpr unsigned kSlot = 4;

    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        root.write("/dev/i2c-0", "");
        bus0 = &hw.sim().i2cBus(root.file("/dev/i2c-0"));
        muxDev.attach(0x01, HalSim::SimAdm1026::kAddr, &admDev);
        setMuxAddr(0x70);
        daemon.attachPic(1, &ownPic);
        daemon.attachPic(1, &hostPeer);
        daemon.attachPic(1, &fanTray);
        ownPic.setCpld(cpldImage(0x24, kFourSlots));
        pic.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
    }
    // The service first, then the command device; the PICs go before the
    // daemon: stop it while they are alive.
    void TearDown() override {
        svc.reset();
        pic.reset();
        daemon.stop();
    }

    void setMuxAddr(unsigned addr) {
        bus0->attach(muxAddr, nullptr);
        muxAddr = addr;
        bus0->attach(muxAddr, &muxDev);
    }

    // Size bits of a CPLD from revision 18 on (bits 3 and 4 of byte 9).
    static constexpr uint8_t kFourSlots = 0x08;
    static constexpr uint8_t kEightSlots = 0x00;
    // A CPLD block: revision, size bits, power-present and power-good bytes.
    static Bytes cpldImage(uint8_t revision, uint8_t size, uint8_t present = 0, uint8_t good = 0) {
        Bytes b(16, 0);
        b[2] = present;
        b[3] = good;
        b[8] = revision;
        b[9] = size;
        return b;
    }

    // The host bus transfers as "mux <byte>", "w <reg> <value>", "r <reg>",
    // in lower-case hexadecimal; a failed one ends in " !".
    std::vector<std::string> i2cLog() {
        std::vector<std::string> out;
        char buf[32];
        for (const auto& t : bus0->trace()) {
            if (t.msgs.empty() || t.msgs[0].data.empty()) {
                continue;
            }
            const auto& m = t.msgs;
            if (m[0].addr == muxAddr) {
                std::snprintf(buf, sizeof(buf), "mux %02x", m[0].data[0]);
            } else if (m.size() > 1 && m[1].read()) {
                std::snprintf(buf, sizeof(buf), "r %02x", m[0].data[0]);
            } else if (m[0].data.size() > 1) {
                std::snprintf(buf, sizeof(buf), "w %02x %02x", m[0].data[0], m[0].data[1]);
            } else {
                std::snprintf(buf, sizeof(buf), "? %02x", m[0].data[0]);
            }
            out.push_back(std::string(buf) + (t.err != 0 ? " !" : ""));
        }
        return out;
    }

    // The speed command frames the fan tray got: the step sent in each.
    Bytes fanSteps() {
        Bytes out;
        for (const Bytes& f : fanTray.commands()) {
            if ((f[1] & 0x7f) == HalSim::SimFanTrayPic::kSpeedCmd && f.size() > 6) {
                out.push_back(f[6]);
            }
        }
        return out;
    }

    // Feeds packets to the service.
    void feed(const std::vector<Bytes>& packets) {
        for (const Bytes& p : packets) {
            svc->cacheMegaPacket(p, 0);
        }
    }

    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimI2cBus* bus0 = nullptr;
    HalSim::SimAdm1026 admDev;
    Hal::Hw::SimI2cMux muxDev;
    unsigned muxAddr = 0x70;
    HalSim::SimBladePic ownPic{kOwnPic};
    HalSim::SimBladePic hostPeer{kHostPeer};
    HalSim::SimFanTrayPic fanTray;
    HalTest::LogLines log;
    std::unique_ptr<Hal::CanPicCmdDev> pic;
    Hal::VoltraneCpldDev cpld;
    std::unique_ptr<Hal::SensorSvc> svc;
};

}  // namespace K657Test

#endif
