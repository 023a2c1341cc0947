// The engine's notification switch. Atomic because a worker may poll it
// while the host thread suspends and resumes.
#include "host/particles/PFNotifications.h"

#include <atomic>

namespace {
std::atomic<bool> registered{false};
std::atomic<int> suspensions{0};
}  // namespace

void RegisterParticleFlowNotification() { registered = true; }
bool IsParticleFlowNotificationRegistered() { return registered; }
void SuspendParticleFlowNotification() { ++suspensions; }
void ResumeParticleFlowNotification() {
    int current = suspensions.load();
    // An unmatched resume changes nothing.
    while (current > 0 && !suspensions.compare_exchange_weak(current, current - 1)) {
    }
}
bool IsParticleFlowNotificationSuspended() { return suspensions.load() > 0; }
