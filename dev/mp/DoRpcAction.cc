/*
 * Runs the stored command through the client's rpcControl when the thread calls run.
 */
#include "dev/mp/DoRpcAction.h"

#include "dev/mp/LumoctlClntDev.h"

DoRpcAction::~DoRpcAction() = default;

void DoRpcAction::run() {
    client->rpcControl(cmd);
}
