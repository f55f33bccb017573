#ifndef HAL_TESTS_CAN_CANFIXTURE_H
#define HAL_TESTS_CAN_CANFIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "SimCanDaemon.h"
#include "dev/can/CanDevErr.h"

namespace CanTest {

typedef std::vector<uint8_t> Bytes;
using HalTest::thrownText;

// The simulated CAN daemon (host id 13, slot 4) with this blade's own PIC
// (id 14) and a remote PIC (id 0x21) on bus 1.
class Fixture : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    static constexpr uint8_t kOwnPic = 14;
    static constexpr uint8_t kRemotePic = 0x21;

    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        daemon.attachPic(1, &ownPic);
        daemon.attachPic(1, &remotePic);
    }
    // The PICs go before the daemon: stop it while they are alive.
    void TearDown() override { daemon.stop(); }

    HalSim::SimCanPic ownPic{kOwnPic};
    HalSim::SimCanPic remotePic{kRemotePic};
};

struct Thrown {
    std::string text;
    int code;
};

// The text and code of the CanDevErr that `f` throws.
template <class F>
Thrown canErr(F f) {
    try {
        f();
    } catch (const Hal::CanDevErr& e) {
        return {e.what(), e.getCode()};
    }
    ADD_FAILURE() << "no CanDevErr thrown";
    return {"", -2};
}

}  // namespace CanTest

#endif
