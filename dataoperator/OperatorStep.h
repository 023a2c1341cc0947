// The integration step of a data operator: what happens between the host
// handing the operator a particle container with a time step and the graph's
// outputs having written their channels.
//
// The step decides whether the operator is active in the step at all (always,
// in an interval, or by an animated switch, clipping the step to the active
// part), repairs the data-channel links of its sub-operators, selects the
// outputs of the current phase that take part, orders them by execution then
// priority order, makes sure every standard channel they write exists with
// sound values for new particles, and lets them compute and write in runs of
// equal execution order: all releases, then all gets, then all writes, so that
// every member of a run reads the container as it stood before the run.
//
// The code is driven through IOperatorStepContext: the operator's settings,
// its list of sub-operators and the memory it keeps between calls (each
// container's phase, the step's times and action node, the creator of its
// group-selection entry, its profile). The operator object implements it and
// forwards the host's calls. Nothing here touches parameter blocks or
// windows, so the road can be run and tested with plain outputs and a plain
// container.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/Time.h"
#include "host/particles/PreciseTimeValue.h"

#include <functional>
#include <map>

class IObject;
class Object;
class INode;
class ReferenceTarget;
class ICVNGlobalData;

namespace RADudeda {

// Phases of a container within one integration step (the outputs' proceed types).
constexpr int kPhasePre = 0;
constexpr int kPhaseNormal = 1;
constexpr int kPhasePost = 2;

// "Activity_Type" values.
constexpr int kActiveAlways = 0;
constexpr int kActiveInInterval = 1;
constexpr int kActiveAnimatable = 2;

// What the step needs of its operator. The operator reads its "Control"
// block; times are ticks.
class IOperatorStepContext {
public:
    virtual ~IOperatorStepContext() = default;
    // An operator without its "Control" block cannot run: every step fails.
    virtual bool HasControlBlock() = 0;
    // "Activity_Type", "Time_On" and "Time_Off" (at time 0).
    virtual int GetActivityType() = 0;
    virtual TimeValue GetTimeOn() = 0;
    virtual TimeValue GetTimeOff() = 0;
    // "Animatable_Active" at time t.
    virtual bool IsActiveAt(TimeValue t) = 0;
    // "Repeats" at time t.
    virtual int GetRepeats(TimeValue t) = 0;
    // The operator's group-selection key (at time 0).
    virtual int GetSelectionKey() = 0;
    // The "SubOperators" list (at time 0); entries may be null.
    virtual int NumSubOperators() = 0;
    virtual ReferenceTarget* GetSubOperator(int index) = 0;
    // "Now" for the current-frame test: the render time while the operator
    // renders, the scene time otherwise.
    virtual TimeValue GetCurrentTime() = 0;
    // What the outputs ask while they compute (the step's times, the action
    // node, the private Test channel ids).
    virtual ICVNGlobalData* GetGlobalData() = 0;
    // The object that owns the operator's private Test channel.
    virtual Object* GetPrivateChannelOwner() = 0;

    // ---- what the operator keeps for the step ----
    // The container's phase (kPhasePre, kPhaseNormal, kPhasePost); normal
    // when none is recorded. Asking records nothing.
    virtual int GetPhase(IObject* container) = 0;
    // The step being evaluated, after activity clipping, and its action node;
    // the operator answers them to the sub-operators while they compute.
    virtual void SetStepTimes(PreciseTimeValue start, PreciseTimeValue end) = 0;
    virtual void SetActionNode(INode* actionNode) = 0;
    // The action node with which the operator last created the entry of its
    // selection key in a container's keyed group channel.
    virtual INode* GetGroupEntryCreator() = 0;
    virtual void SetGroupEntryCreator(INode* actionNode) = 0;
    // Profiling: whether it is on, and seconds added to a phase's frame.
    virtual bool IsProfiling() = 0;
    virtual void AddCalcTime(int phase, TimeValue tick, float seconds) = 0;
};

// ---- activity (pure) ----

// Clips [start, end] to [on, off]. False when nothing of the step is active.
bool ClipToInterval(PreciseTimeValue& start, PreciseTimeValue& end, TimeValue on, TimeValue off);
// Clips [start, end] at the tick where an animated switch changes between the
// ticks of start and end: the switch point lies half-way between the last
// tick with the start's state and the first tick with the end's. The search
// bisects in 64 bits, so ticks near the ends of the range do not overflow.
// False when nothing of the step is active.
bool ClipToSwitch(PreciseTimeValue& start, PreciseTimeValue& end, const std::function<bool(TimeValue)>& activeAt);

// ---- the step ----

// The operator step: evaluates "Repeats" times (stopping at the first failure)
// in the container's phase, with a fresh copy of timeStart each time; timeEnd
// is the host's and may be clipped. Adds the time taken to the profile.
bool ProceedOperatorStep(IOperatorStepContext& context, IObject* container, PreciseTimeValue timeStart,
                         PreciseTimeValue& timeEnd, INode* actionNode);

// One evaluation of the outputs of `phase`. False only for a missing block,
// container interface or channel; true for success and for nothing to do.
bool EvaluateOperatorStep(IOperatorStepContext& context, IObject* container, PreciseTimeValue& start,
                          PreciseTimeValue& end, INode* actionNode, int phase);

// ---- the data-handle map ----
//
// One map for the whole module from an Output New's data handle to the Output
// New. It holds no references: it is rebuilt from the scene when a link needs
// it, and used only within that rebuild's evaluation.

std::map<int, ReferenceTarget*>& DataHandleMap();
// Adds the handles of the data operators in the node's subtree (the first
// found wins).
void CollectSceneDataHandles(INode* node);
void CollectOperatorDataHandles(ReferenceTarget* dataOperator);
// Links every link whose stored handle is a key of the map (links already set
// stay as they are).
void RelinkSceneDataChannels(INode* node);
void RelinkOperatorDataChannels(ReferenceTarget* dataOperator);
// After a graph was loaded into dataOperator: rebuilds the map from the scene
// and the operator, and links every unlinked link whose handle is known.
void RebuildDataHandleMap(ReferenceTarget* dataOperator);

}  // namespace RADudeda
