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
// The code is driven through IOperatorStepContext (the operator's settings and
// its list of sub-operators), and keeps its per-operator memory in
// OperatorStepState; the operator object owns both and forwards the host's
// calls. Nothing here touches parameter blocks or windows, so the road can be
// run and tested with plain outputs and a plain container.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/Time.h"
#include "host/particles/PreciseTimeValue.h"

#include <functional>
#include <map>
#include <vector>

class IObject;
class Object;
class INode;
class ReferenceTarget;
class ICVNGlobalData;
class ICVNDataOutput;
class ICVNSubOperator;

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
};

// One output taking part in a step, in the order the step runs them.
struct SelectedOutput {
    ICVNDataOutput* output;
    ICVNSubOperator* subOperator;
    int executionOrder;
    int priorityOrder;
};

// The per-operator memory of the step. None of it is saved with the scene.
// Per-container entries (system, node, phase) leave at Release and are looked
// up without inserting, so a container freed and made again at the same
// address starts clean.
class OperatorStepState {
public:
    // The lists a step fills (its outputs, the map channels they ask for),
    // kept from step to step so that a steady step allocates nothing. A step
    // that starts while another runs (the operator evaluated again from
    // inside its own step) uses lists of its own.
    std::vector<SelectedOutput> selectedOutputs;
    std::vector<int> mapChannels;
    bool stepListsInUse = false;

    // The step being evaluated, after activity clipping, and its action node;
    // the operator answers them to the sub-operators that compute.
    PreciseTimeValue stepStart = PreciseTimeValue::NegativeInfinity();
    PreciseTimeValue stepEnd = PreciseTimeValue::NegativeInfinity();
    INode* actionNode = nullptr;
    // The action node with which this operator last created the entry of its
    // selection key in a container's keyed group channel (cleared by Init).
    INode* groupEntryCreator = nullptr;

    // ---- containers ----
    void Init(IObject* container, Object* system, INode* systemNode);
    // Forgets the container. Containers are freed and their addresses reused,
    // so nothing recorded for one may survive its release.
    void Release(IObject* container);
    // Recorded at Init; null for a container never initialised. Look-ups add
    // no entries.
    Object* FindSystem(IObject* container) const;
    INode* FindSystemNode(IObject* container) const;
    // The container's phase; normal when none is recorded.
    int PhaseOf(IObject* container) const;
    bool HasRecordedPhase(IObject* container) const { return phases_.count(container) != 0; }

    // ---- phase notifications ----
    void EnterPrePhase(IObject* container, PreciseTimeValue stepStart, PreciseTimeValue stepEnd);
    void LeavePrePhase(IObject* container);
    void EnterPostPhase(IObject* container);
    void LeavePostPhase(IObject* container, PreciseTimeValue time);

    // ---- profiling: seconds of calculation per frame tick and phase ----
    bool useProfileTools = false;
    // Adds to the map of the phase (pre, post, anything else normal).
    void AddCalcTime(int phase, TimeValue tick, float seconds);
    // All getters answer 0 while profiling is off and for ticks without data.
    float GetPreCalcTime(TimeValue tick) const;
    float GetNormalCalcTime(TimeValue tick) const;
    float GetPostCalcTime(TimeValue tick) const;
    float GetCalcTime(TimeValue tick) const;
    // Every entry of the three maps whose tick lies in [from, to].
    float GetCalcTimeForInterval(TimeValue from, TimeValue to) const;

private:
    std::map<IObject*, Object*> systems_;
    std::map<IObject*, INode*> systemNodes_;
    std::map<IObject*, int> phases_;
    // Absent counts as pending: the first pre-proceed pass over a frame
    // starts its totals afresh.
    std::map<TimeValue, bool> resetPending_;
    std::map<TimeValue, float> preTimes_;
    std::map<TimeValue, float> normalTimes_;
    std::map<TimeValue, float> postTimes_;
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

// Sub-operators take the container on (Init) or let it go (Release); the
// state records or forgets the container's system.
bool InitSubOperators(IOperatorStepContext& context, OperatorStepState& state, IObject* container, Object* system,
                      INode* systemNode);
bool ReleaseSubOperators(IOperatorStepContext& context, OperatorStepState& state, IObject* container);

// The operator step: evaluates "Repeats" times (stopping at the first failure)
// in the container's phase, with a fresh copy of timeStart each time; timeEnd
// is the host's and may be clipped. Adds the time taken to the profile.
bool ProceedOperatorStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                         PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, INode* actionNode);

// One evaluation of the outputs of `phase`. False only for a missing block,
// container interface or channel; true for success and for nothing to do.
bool EvaluateOperatorStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                          PreciseTimeValue& start, PreciseTimeValue& end, INode* actionNode, int phase);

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
