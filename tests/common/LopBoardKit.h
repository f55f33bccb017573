#ifndef HAL_TESTS_LOPBOARDKIT_H
#define HAL_TESTS_LOPBOARDKIT_H

// A board with a lights-out processor for its switch model, built in a
// forked child of its own (BoardKit.h): the LOP command device is a
// process-wide single instance that binds its socket once and keeps the slot
// it learnt. The child also runs the simulated LOP daemon, which answers the
// slot query as the board says.
//
//   LopKit::Board b = LopKit::board(3);
//   BoardKit::addBridge(b, 5, 8, 6, 7);
//   BoardKit::Outcome o = LopKit::run<MyModel>(b);
//   BOARD_RAN(o);

#include <cstdint>
#include <memory>
#include <string>

#include "BoardKit.h"
#include "SimLopDaemon.h"
#include "base/TimeSource.h"
#include "dev/lop/LopCmdDev.h"
#include "svc/sw/SwSvc.h"

namespace LopKit {

// Everything the child sets up for one case.
struct Board : BoardKit::Board {
    // The LOP's answer to the slot query: result 0 and one byte, the slot
    // counted from 0 (slot 1 unless set).
    HalSim::SimLopAnswer slotAnswer{0, 0, {0}};
    // The LOP daemon answers nothing: the model waits out its time-outs.
    bool silentLop = false;
};

// A board whose LOP reports `slot` (counted from 1).
inline Board board(unsigned slot) {
    Board b;
    b.slotAnswer.payload = {static_cast<uint8_t>(slot - 1)};
    return b;
}

// Builds `Model` (default-constructible, a switch model) on board `b` in a
// forked child and runs `steps` on it there.
template <class Model>
BoardKit::Outcome run(Board const& b, BoardKit::Steps<Model> const& steps = {}) {
    return BoardKit::inChild(b, [&](BoardKit::Outcome& o, Hal::Time::ScopedFakeSource& clock) -> std::string {
        HalSim::SimLopDaemon daemon;
        daemon.setAnswer(Hal::LopCmdDev::kSlotObj, Hal::LopCmdDev::kOwnLop, 0, b.slotAnswer);
        if (b.silentLop) {
            HalSim::SimLopFaults silent;
            silent.silent = true;
            daemon.setFaults(silent);
        }
        if (!daemon.start()) {
            return "the simulated LOP daemon did not start";
        }
        BoardKit::build<Model>(o, steps, b.silentLop ? &clock : nullptr);
        daemon.stop();
        return std::string();
    });
}

// The model `Model` builds on `b`, read back (BoardKit::modelOf).
template <class Model>
std::unique_ptr<Hal::SwSvc> builtModel(Board const& b) {
    return BoardKit::modelOf(run<Model>(b));
}

}  // namespace LopKit

#endif
