#ifndef HAL_DEV_DORPCACTION_H
#define HAL_DEV_DORPCACTION_H

#include <string>

#include "core/ThreadedAction.h"

namespace Hal {
class LumoctlClntDev;
}

// One repair command of the management processor client, run in a thread of
// its own; the thread deletes it when done.
class DoRpcAction : public Hal::ThreadedAction::Task {
public:
    DoRpcAction(const std::string& cmd, Hal::LumoctlClntDev* client) : cmd(cmd), client(client) {}
    ~DoRpcAction() override;
    void run() override;

private:
    std::string cmd;
    Hal::LumoctlClntDev* client;
};

#endif
