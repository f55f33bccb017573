#ifndef HAL_CORE_THREADEDACTION_H
#define HAL_CORE_THREADEDACTION_H

namespace Hal {

// Runs a piece of work in a thread of its own that nobody joins.
class ThreadedAction {
public:
    // One unit of work; derived classes carry their own parameters.
    class Task {
    public:
        virtual ~Task() = default;
        virtual void run() = 0;
    };

    // Takes ownership of `task`, starts a thread that calls task->run() and
    // returns at once; the thread deletes the task when run() has returned.
    // The caller must not touch the task afterwards. If the thread cannot be
    // created, the threading library's exception reaches the caller and the
    // task is deleted.
    void run(Task* task);
};

}  // namespace Hal

#endif
