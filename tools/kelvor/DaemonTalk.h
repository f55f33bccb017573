// How kelvor speaks of its two daemons to the user, and the one way it sends
// a command to the lights-out processor. A daemon that does not answer is
// named with its socket in plain words; what its client socket had to say
// about it goes to the debug output (-d) only.
#ifndef HAL_TOOLS_KELVOR_DAEMONTALK_H
#define HAL_TOOLS_KELVOR_DAEMONTALK_H

#include <string>
#include <vector>

#include "dev/sock/LopUdp.h"
#include "dev/sock/MoridClientSock.h"

class TrelldClientSock;

namespace Kelvor {

// The daemons as the messages name them.
extern const char kCanDaemonName[];
extern const char kLopDaemonName[];

// "no answer from the CAN-bus daemon at /var/run/moridsvr".
std::string no_answer(const char* daemon, const std::string& socket);

// The debug output: off unless -d was given. A note is one line on standard
// error, shown only while it is on.
void set_debug_output(bool on);
bool debug_output();
void debug_note(const std::string& text);

// The CAN daemon's sendcmd (a frame or a payload after the header): the
// reply, empty when none came in the socket's wait. A failure of the
// exchange (the daemon's socket refuses the datagram, the wait or the receive
// fails) throws a MoridClientSockErr whose text is no_answer() for the
// daemon's socket. For the queries that meet the daemon first in a run.
template <class Body>
unsigned int can_query(MoridClientSock& sock, morid::MoridPktHdr& hdr, Body& body,
                       std::vector<unsigned char>& reply) {
    try {
        return sock.sendcmd(hdr, body, reply);
    } catch (const MoridClientSockErr& e) {
        debug_note(e.what());
        throw MoridClientSockErr(no_answer(kCanDaemonName, sock.getServerAddr()));
    }
}

// Sends `cmd` to the LOP daemon and receives its reply, skipping datagrams
// that answer another command (action, object, sub-object and node), until
// the socket's wait ends. A reply too short for its headers throws the
// socket's TrelldPktLenErr; any other failure of the exchange (the daemon's
// socket refuses the datagram, or no reply to this command comes) throws a
// TrelldClientSockErr whose text is no_answer() for the daemon's socket.
// Returns the reply's size.
unsigned int lop_command(TrelldClientSock& sock, const morid::LopUdp& cmd, std::vector<unsigned char>& reply);

}  // namespace Kelvor

#endif
