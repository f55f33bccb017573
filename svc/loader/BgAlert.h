#ifndef HAL_SVC_LOADER_BGALERT_H
#define HAL_SVC_LOADER_BGALERT_H

#include <zthread/Runnable.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace Hal {

// The body of the thread that repeats the firmware manager's current alert
// on standard error once a second, with the seconds since that text came,
// so that a console watcher sees that a long update still runs. Shared
// between its starter and its thread through a ZThread::Task handle.
//
// The pass's thread hands texts over and stops it; the alert thread reads
// them. Both sides go through one lock, and the one-second waits are on the
// system's time source, woken at once by stop().
class BgAlert : public ZThread::Runnable {
public:
    BgAlert() = default;
    ~BgAlert() override;
    BgAlert(BgAlert const&) = delete;
    BgAlert& operator=(BgAlert const&) = delete;

    void run() override;

    // Makes `text` the repeated text from the next second on, counting from 1
    // again; an empty text silences the repetition without ending the thread.
    void handOver(std::string const& text);
    // Makes run() return within the second it is waiting for.
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = true;
    bool m_newText = false;
    std::string m_alertText;
};

// Hands `text` to the running alert; false when none runs.
bool fwmgr_bg_alert_hand_over(std::string const& text);

}  // namespace Hal

#endif
