// A mutex-protected list; tasks run outside the lock so they may post more.
#include "host/base/IdleQueue.h"

#include <list>
#include <mutex>
#include <utility>

namespace {
// Posted tasks wait in one shared list that the mutex guards. A pass moves the whole list out,
// then tests and runs the tasks unlocked. Those whose test answers false go back to the front for
// the next pass.
struct IdleTask {
    std::function<void()> task;
    std::function<bool()> ready;
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::list<IdleTask>& Queue() {
    static std::list<IdleTask> queue;
    return queue;
}
}  // namespace

void PostIdleTask(std::function<void()> task, std::function<bool()> ready) {
    if (!task) return;
    std::lock_guard<std::mutex> guard(Lock());
    Queue().push_back({std::move(task), std::move(ready)});
}

int RunIdleTasks() {
    std::list<IdleTask> pass;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Leaves the queue empty, so a task that posts itself again cannot keep this pass going
        // for ever.
        pass.swap(Queue());
    }
    int ran = 0;
    std::list<IdleTask> waiting;
    for (auto it = pass.begin(); it != pass.end(); ++it) {
        if (it->ready && !it->ready()) {
            waiting.push_back(std::move(*it));
            continue;
        }
        it->task();
        ++ran;
    }
    if (!waiting.empty()) {
        // Waiting tasks keep their place ahead of tasks posted during this pass.
        std::lock_guard<std::mutex> guard(Lock());
        Queue().splice(Queue().begin(), waiting);
    }
    return ran;
}

std::size_t PendingIdleTasks() {
    std::lock_guard<std::mutex> guard(Lock());
    return Queue().size();
}

void ClearIdleTasks() {
    // Declared before the guard, so the tasks are destroyed after the unlock: a destructor that
    // posts a task would otherwise deadlock.
    std::list<IdleTask> dropped;
    std::lock_guard<std::mutex> guard(Lock());
    dropped.swap(Queue());
}
