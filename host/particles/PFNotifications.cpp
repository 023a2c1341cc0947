// The engine's notification switch. Atomic because a worker may poll it
// while the host thread suspends and resumes.
#include "host/particles/PFNotifications.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {
std::atomic<bool> registered{false};
std::atomic<int> suspensions{0};
std::mutex pendingMutex;
std::vector<std::function<void()>> pending;  // waiting for the resume

// Runs what waits, unless a new suspension began in the meantime (then the
// resume that ends it runs them).
void RunPending() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (suspensions.load() > 0) return;
        ready.swap(pending);
    }
    for (auto& action : ready) action();
}
}  // namespace

void RegisterParticleFlowNotification() { registered = true; }
bool IsParticleFlowNotificationRegistered() { return registered; }
void SuspendParticleFlowNotification() { ++suspensions; }
void ResumeParticleFlowNotification() {
    int current = suspensions.load();
    // An unmatched resume changes nothing.
    while (current > 0 && !suspensions.compare_exchange_weak(current, current - 1)) {
    }
    if (current == 1) RunPending();  // this resume ended the last suspension
}
bool IsParticleFlowNotificationSuspended() { return suspensions.load() > 0; }

void RunWhenParticleFlowNotificationResumes(std::function<void()> action) {
    if (!action) return;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (suspensions.load() > 0) {
            pending.push_back(std::move(action));
            return;
        }
    }
    action();
}
