// Work for the main thread when it is idle.
//
// The host has one thread. Work that must wait for a condition (for instance
// until particle notifications resume) is posted here instead of polling on a
// thread of its own: the host's main loop calls RunIdleTasks() whenever it is
// idle, and each task runs there, in posting order, once its readiness test
// answers true (at once when it has none). Posting is safe from any thread;
// tasks only ever run on the thread that calls RunIdleTasks().
#pragma once

#include <cstddef>
#include <functional>

// Queues `task`; `ready`, when given, is asked on each idle pass.
void PostIdleTask(std::function<void()> task, std::function<bool()> ready = nullptr);
// Runs every queued task that is ready; tasks posted while the pass runs wait
// for the next pass. Answers how many ran.
int RunIdleTasks();
// Tasks still waiting.
std::size_t PendingIdleTasks();
// Drops every waiting task without running it (host shut-down, tests).
void ClearIdleTasks();
