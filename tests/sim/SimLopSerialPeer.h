#ifndef HAL_TESTS_SIM_SIMLOPSERIALPEER_H
#define HAL_TESTS_SIM_SIMLOPSERIALPEER_H

// The own LOP's boot loader on the host's serial line: a real pty whose
// slave side is linked at the rooted "/dev/ttyS0", served by a thread on the
// master side. It takes what the host writes as lines; after each
// "download" line every line but an empty one is an image line, answered
// "OK\r\n" and handed to the LOP's model (optional), whose end record
// restarts it. Fault switches,
// from a chosen image line on: "OK\n", garbage, silence. The peer keeps a
// slave descriptor of its own, so that the line's settings (raw at start)
// outlive each open by the host. Absent until started.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimPtyLink.h"

namespace HalSim {

class SimLopProcessors;

class SimLopSerialPeer {
public:
    enum class Reply { Ok, OkLineFeed, Garbage, Silent };
    // The garbage answer, a whole line.
    static const char kGarbage[];

    // Image lines go to `lop` at `node` when a model is given (it must
    // outlive the peer).
    explicit SimLopSerialPeer(SimLopProcessors* lop = nullptr, uint8_t node = 0xFF);
    ~SimLopSerialPeer();
    SimLopSerialPeer(SimLopSerialPeer const&) = delete;
    SimLopSerialPeer& operator=(SimLopSerialPeer const&) = delete;

    // Opens the pty, links it at the rooted path and starts serving; false
    // when the machine gives no pty.
    bool start();
    void stop();

    // Image lines from `fromLine` (1 the first) on are answered this way.
    void setReply(Reply reply, unsigned int fromLine = 1);

    // Every line the host wrote, without its line end, the preamble too.
    std::vector<std::string> received();
    // The line's settings as the host's side has them, now and when the
    // last "download" line came.
    bool attrs(termios& out);
    termios downloadAttrs();

private:
    void run();
    void serveLine(std::string line);

    SimLopProcessors* m_p_lop;
    uint8_t m_node;
    SimPtyLink m_pty;
    std::thread m_thread;
    std::mutex m_mutex;
    Reply m_reply = Reply::Ok;
    unsigned int m_faultFrom = 1;
    bool m_downloading = false;
    unsigned int m_imageLines = 0;
    std::vector<std::string> m_received;
    termios m_downloadAttrs{};
};

}  // namespace HalSim

#endif
