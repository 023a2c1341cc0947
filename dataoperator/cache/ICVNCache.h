// The cache interfaces both cache operators implement.
//
// ICVNCache is the program interface by which a component of the particle
// system asks a cache operator of an event whether it holds particles for a
// time, takes the cached container, records particles and removes them
// again; it publishes no script descriptor. ICVNCacheScript is the script
// interface "cache" with the operators' commands (update, clear, and for a
// disk cache the four "all"/"memory" commands). Its dispatch is shared: a
// function id k (0..5) runs operation k with the host's macro recorder
// switched off for the call (so a command run from a script records no script
// line), and answers the operation's bool; any other id answers
// no-such-function.
//
// Events are named by the handle of their particle-group node; what the
// operations hand out stays the operator's.
#pragma once

#include "host/base/Interval.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/object/FPInterface.h"

class IObject;
class INode;
class ClassDesc;

namespace RADudeda {

constexpr Interface_ID CVNCACHE_INTERFACE(0x686f3828, 0x30ac4044);
constexpr Interface_ID CVNCACHESCRIPT_INTERFACE(0x43260e11, 0x030b3a19);

class ICVNCache : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNCACHE_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return nullptr; }

    // True when a state frame of the event is held at t (t is then the time
    // GetCachedContainer uses); otherwise false, with t moved as the
    // operator's rules say.
    virtual bool HasCachedData(int eventID, TimeValue& t) = 0;
    virtual IObject* GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) = 0;
    virtual bool ValidateCacheTime(int eventID, TimeValue t, void* pointer) = 0;
    virtual bool ClearCachedInterval(int flag, Interval interval, int mode) = 0;
    virtual bool RemoveCacheRecord(int eventID, TimeValue t) = 0;
    // Stores a copy of the container under the node; the caller keeps its own.
    virtual bool RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) = 0;
    virtual void ResetRecordCursor(int eventID, TimeValue t) = 0;
    virtual IObject* GetRecordedContainer(int eventID, TimeValue t, INode* node) = 0;
};

enum CacheScriptFunction : FunctionID {
    kCacheScript_Update = 0,
    kCacheScript_Clear = 1,
    kCacheScript_UpdateAll = 2,
    kCacheScript_ClearAll = 3,
    kCacheScript_ClearMemory = 4,
    kCacheScript_ClearMemoryAll = 5,
};

class ICVNCacheScript : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNCACHESCRIPT_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNCACHESCRIPT_INTERFACE); }

    virtual bool Update() = 0;
    virtual bool Clear() = 0;
    // Commands of a disk cache; an operator without them answers false.
    virtual bool UpdateAll() { return false; }
    virtual bool ClearAll() { return false; }
    virtual bool ClearMemory() { return false; }
    virtual bool ClearMemoryAll() { return false; }

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// The "cache" descriptor of a class: update and clear, and with diskCommands
// also updateAll, clearAll, clearMemory and clearMemoryAll.
FPInterfaceDesc* MakeCacheScriptInterface(ClassDesc* cd, bool diskCommands);

// The cache interface of the particle-engine object on the node; null when
// the node, its object or the interface is missing.
ICVNCache* GetCacheInterfaceOfNode(INode* node);

// The script lines a cache command run from its rollout leaves in the macro
// recorder: "-- Script prototype:", then the command's line.
void RecordCacheCommandLines(const char* commandLine);

// The commands' lines.
inline constexpr const char* kCacheLineUpdate = "-- $'Cache Operator Name'.Update()";
inline constexpr const char* kCacheLineClear = "-- $'Cache Operator Name'.Clear()";
inline constexpr const char* kCacheLineUpdateAll = "-- $'Cache Operator Name'.UpdateAll()";
inline constexpr const char* kCacheLineClearAll = "-- $'Cache Operator Name'.ClearAll()";
inline constexpr const char* kCacheLineClearMemory = "-- $'Cache Operator Name'.ClearMemory()";
inline constexpr const char* kCacheLineClearMemoryAll = "-- $'Cache Operator Name'.ClearMemoryAll()";

}  // namespace RADudeda
