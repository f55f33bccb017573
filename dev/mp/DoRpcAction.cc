#include "dev/DoRpcAction.h"

#include "dev/LumoctlClntDev.h"

DoRpcAction::~DoRpcAction() = default;

void DoRpcAction::run() {
    client->rpcControl(cmd);
}
