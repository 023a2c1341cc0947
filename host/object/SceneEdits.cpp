// Edits of scene data, counted for the scene's modified state (SceneEdits.h).
#include "host/object/SceneEdits.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_sceneEdits{0};
}

void NoteSceneEdit() { g_sceneEdits.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t SceneEditCount() { return g_sceneEdits.load(std::memory_order_relaxed); }
