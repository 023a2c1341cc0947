// The particle engine's notifications: the reference messages its objects
// exchange, and the switch with which the host suspends its particle
// notifications (while it rebuilds or loads systems) that other code polls.
#pragma once

#include <functional>

// Sent by an operator to its dependents when what it shows changed (a
// redraw, no recomputation).
constexpr int kMsgPFDisplayChanged = 70474;
// Sent by an operator whose stored particle data was dropped: the systems
// that run it start again from their start time at the next update.
constexpr int kMsgPFCacheCleared = 70477;
// Host messages that selection code answers with "stop".
constexpr int kMsgPFSelectionChanged = 70419;
constexpr int kMsgPFEventChanged = 70464;
constexpr int kMsgPFActionChanged = 70469;

// Registers the caller for the engine's notifications. Idempotent.
void RegisterParticleFlowNotification();
bool IsParticleFlowNotificationRegistered();
// Suspension nests: notifications are suspended while any suspension is open.
void SuspendParticleFlowNotification();
void ResumeParticleFlowNotification();
bool IsParticleFlowNotificationSuspended();
// Runs `action` once the engine's notifications are no longer suspended: at
// once when they are not; otherwise on the thread whose resume ends the last
// suspension (the host's own), after that resume, in the order the actions
// came. A worker that must act after the host resumed hands its action here
// instead of polling the switch and calling into the host itself.
void RunWhenParticleFlowNotificationResumes(std::function<void()> action);
