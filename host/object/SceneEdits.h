// Whether the scene has changed since it was last saved, loaded or reset.
//
// Every change of scene data through a parameter block (a value set, whatever
// its owner answers, or a table edit) or a controller (a key set or the curve
// moved) counts as an edit. These layers sit below the scene, so they only
// count; the scene's interface compares the count with the one it noted
// when the scene was last clean.
#pragma once

#include <cstdint>

// Counts one edit of scene data. Thread-safe.
void NoteSceneEdit();

// The number of edits noted since the process started.
std::uint64_t SceneEditCount();
