#include "core/ThreadedAction.h"

#include <zthread/Runnable.h>
#include <zthread/Task.h>
#include <zthread/Thread.h>

#include <memory>

namespace Hal {

namespace {

// Owns the task for as long as the thread refers to it.
class DoAction : public ZThread::Runnable {
public:
    explicit DoAction(ThreadedAction::Task* task) : m_task(task) {}
    void run() override { m_task->run(); }

private:
    std::unique_ptr<ThreadedAction::Task> m_task;
};

}  // namespace

void ThreadedAction::run(Task* task) {
    std::unique_ptr<Task> owned(task);
    ZThread::Task handle(new DoAction(owned.get()));
    owned.release();  // the runnable owns it now, and the handle the runnable
    // The thread keeps its own reference to the runnable; dropping ours and the
    // thread handle leaves it running detached.
    ZThread::Thread thread(handle, false);
}

}  // namespace Hal
