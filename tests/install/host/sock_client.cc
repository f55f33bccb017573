// A program that links the daemon client sockets on their own, as a user
// writes it against the installed tree: with no CAN daemon listening, the
// query fails with the socket's own error.
#include <cstdio>
#include <vector>

#include "dev/sock/MoridClientSock.h"

int main() {
    try {
        MoridClientSock sock("/var/run/install-test.sock");
        morid::MoridPktHdr hdr(morid::MoridPktHdr::kGetCanIds, 1, 1040);
        std::vector<unsigned char> payload;
        std::vector<unsigned char> reply;
        sock.sendcmd(hdr, payload, reply);
        std::printf("answered\n");
    } catch (const MoridClientSockErr& e) {
        std::printf("no daemon: %s\n", e.what());
    }
    return 0;
}
