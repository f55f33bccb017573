/*
 * Keeps the debug switch that debug_note reads, and wraps the LOP daemon's sendcmd so that a
 * failed exchange reaches the user as a plain no-answer message while the client socket's own text
 * goes to the debug output.
 */
#include "tools/kelvor/DaemonTalk.h"

#include "dev/sock/TrelldClientSock.h"
#include "tools/common/Complain.h"

namespace Kelvor {

const char kCanDaemonName[] = "the CAN-bus daemon";
const char kLopDaemonName[] = "the lights-out-processor daemon";

namespace {

const uint16_t kPort = 1040;
bool debug_on = false;

}  // namespace

std::string no_answer(const char* daemon, const std::string& socket) {
    return std::string("no answer from ") + daemon + " at " + socket;
}

void set_debug_output(bool on) {
    debug_on = on;
}

bool debug_output() {
    return debug_on;
}

void debug_note(const std::string& text) {
    if (debug_on) {
        HalTools::complain("kelvor", "debug: %s", text.c_str());
    }
}

unsigned int lop_command(TrelldClientSock& sock, const morid::LopUdp& cmd,
                         std::vector<unsigned char>& reply) {
    // Every command goes out with the LOP command header on one fixed port, and its payload is the
    // command's own encoding.
    morid::TrelldPktHdr hdr(morid::TrelldPktHdr::kLopCmd, kPort);
    std::vector<unsigned char> payload = cmd.encode();
    try {
        return sock.sendcmd(hdr, payload, reply);
    } catch (const TrelldPktLenErr&) {
        // A reply too short for its headers is passed up as it is, not turned into the no-answer
        // message.
        throw;
    } catch (const TrelldClientSockErr& e) {
        debug_note(e.what());
        throw TrelldClientSockErr(no_answer(kLopDaemonName, sock.getServerAddr()));
    }
}

}  // namespace Kelvor
