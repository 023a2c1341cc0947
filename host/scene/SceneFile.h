// Scene files (.zvs): the host's compound file holding the scene as one
// chunked stream, written and read through the objects' own Save and Load
// (the host's object stream: class directory, objects with their references
// and AppData, roots). Every node of the tree is a root of the object stream,
// so nodes keep their handles, children order, groups and user properties,
// and everything they reference is saved once and re-shared on load.
//
// Loading builds the new scene beside the open one and replaces the open one
// only when the file was read whole; a damaged file gives IO_ERROR with a log
// entry and leaves the open scene as it was. An object whose own Load fails
// is logged and loading goes on. Nothing is held for undo while a scene
// loads, and the undo history is left as it is.
#pragma once

#include <string>
#include <vector>

#include "host/base/Interval.h"
#include "host/object/IOResult.h"

// What loading a scene had to say, one line per problem ("title: text"), in
// the order met: for a refused file the reasons, the most particular first;
// for a file that loaded, the parts it lost (an object left with its
// defaults, a class kept as a placeholder, data an object skipped). Taken
// from the errors and warnings logged while the file loaded.
struct SceneLoadReport {
    std::vector<std::string> problems;
};

// Writes the open scene to path, through a scratch file beside it renamed into
// place, so that a failed save leaves the file there as it was. A file the
// user may not write is not replaced ("the file is read-only"); one that is
// replaced keeps its permissions. A failed save is logged and, with `why`,
// its cause handed to the caller: the system's error text ("No such file or
// directory", "Permission denied") or the save's own ("the file is
// read-only", "an object could not be saved").
IOResult SaveSceneFile(const std::string& path, std::string* why = nullptr);
// Replaces the open scene with the one in path. Broadcasts NOTIFY_FILE_PRE_OPEN
// before the open scene is replaced and NOTIFY_FILE_POST_OPEN after.
// With a report, what the load logged is also handed to the caller.
IOResult LoadSceneFile(const std::string& path, SceneLoadReport* report = nullptr);

// Stored times are held to what the program itself can make. The most
// frames it takes for a run or a picture ("--frames", "--frame") bound an
// animation range: a stored range that reaches farther than kMaxSceneFrames
// from frame 0, spans more than kMaxSceneFrames, or ends before it starts,
// is one no person made. The bound is counted in ticks, at the frames a new
// scene has (kMaxSceneTicks): a stored ticks-per-frame value cannot widen
// what a load or a view steps a particle system over. It is
// damage: the scene opens with the default range (kDefaultSceneFrames from
// frame 0) and one warning, before anything (the current time, a running
// state's start) is checked against it.
constexpr int kMaxSceneFrames = 100000;
constexpr int kDefaultSceneFrames = 100;
constexpr int kNewSceneTicksPerFrame = 160;
constexpr TimeValue kMaxSceneTicks = kMaxSceneFrames * kNewSceneTicksPerFrame;
// Why the stored range [start, end] (ticks, at ticksPerFrame) is none the
// program makes ("" when it is one).
std::string AnimRangeDamage(TimeValue start, TimeValue end, int ticksPerFrame);
// The range a new scene has at ticksPerFrame: frame 0 to kDefaultSceneFrames.
Interval DefaultAnimRange(int ticksPerFrame);

// The current times a scene with this (bounded) range can be saved at and
// opened at without a word: any time this build or an earlier one writes.
// Before the range, down to kMaxSceneFrames before frame 0: Cache Disk's
// Clear moves the time to the start of its own range, and a time before
// every system's start costs nothing to reach. After the range (widened to
// take in time 0), by as much again as the range is long and at least
// kDefaultSceneFrames: earlier builds' Right key stepped past the end, and
// reaching such a time costs about what running the range does. Never more
// than kMaxSceneTicks past the earliest start a system may have (the range
// widened to take in time 0), nor past kMaxSceneTicks from time 0: no system
// is stepped farther than a run of the program's. A stored
// time beyond these is damage: the scene opens at the start of its range,
// with a warning, so that nothing runs the particle systems to a time no
// person could have put the scene at.
Interval ReachableSceneTimes(Interval animRange, int ticksPerFrame);
// The times the editor's Left and Right keys step within: the animation
// range widened to take in time 0 (where a scene starts).
Interval SceneKeyTimes(Interval animRange);

// The name of the scene stream inside the compound file.
constexpr const wchar_t* kSceneStreamName = L"ZavaScene";
// Version of the scene stream's header chunk.
constexpr unsigned kSceneFormatVersion = 1;
