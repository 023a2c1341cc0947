// The cache recorder: systems holding the operator, the sampled times of the
// range, the state frames and records handed to the operator, progress and
// stopping.
#include "dataoperator/cache/CacheUpdate.h"

#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Tab.h"
#include "host/particles/PFStateCache.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "host/ui/WinDefs.h"

#include <algorithm>

namespace RADudeda {

namespace {

constexpr const char* kProgressTitle = "Cache Update Progress";
constexpr const char* kProgressText = "Cache update";
constexpr const char* kProgressComplete = "complete";
constexpr const char* kCancelQuestion = "Cancel cache update?";

PFSystemObject* SystemObjectOf(INode* node) {
    return node ? dynamic_cast<PFSystemObject*>(GetPFObject(node->GetObjectRef())) : nullptr;
}

bool HoldsAction(ParticleSystemEngine& engine, Object* action) {
    for (int e = 0; e < engine.NumEvents(); ++e) {
        ParticleEvent* event = engine.GetEvent(e);
        for (int a = 0; a < event->NumActions(); ++a)
            if (event->GetAction(a).object == action) return true;
    }
    return false;
}

void ReleaseObjects(PFEventState& state) {
    if (state.container) state.container->DeleteIObject();
    if (state.waiting) state.waiting->DeleteIObject();
    for (int i = 0; i < state.actionStates.Count(); ++i)
        if (state.actionStates[i]) state.actionStates[i]->DeleteIObject();
    state = PFEventState();
}

}  // namespace

std::vector<unsigned long> ExcludedChannelNumbers(unsigned mask) {
    std::vector<unsigned long> numbers;
    if (mask & kExcludeShape) numbers.push_back(PARTICLECHANNEL_SHAPE);
    if (mask & kExcludeScale) numbers.push_back(PARTICLECHANNEL_SCALE);
    if (mask & kExcludeMapping) numbers.push_back(PARTICLECHANNEL_MAPPING);
    if (mask & kExcludeScriptData)
        for (unsigned long n : {PARTICLECHANNEL_SCRIPTINTEGER, PARTICLECHANNEL_SCRIPTFLOAT, PARTICLECHANNEL_SCRIPTVECTOR,
                                PARTICLECHANNEL_SCRIPTMATRIX})
            numbers.push_back(n);
    if (mask & kExcludeMaterialID) numbers.push_back(PARTICLECHANNEL_MTLINDEX);
    if (mask & kExcludeRotation) numbers.push_back(PARTICLECHANNEL_ORIENTATION);
    return numbers;
}

void RemoveExcludedChannels(IObject* container, unsigned mask) {
    auto* cc = container ? static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE))
                         : nullptr;
    if (!cc || mask == 0) return;
    const std::vector<unsigned long> numbers = ExcludedChannelNumbers(mask);
    for (int i = cc->NumChannels() - 1; i >= 0; --i) {
        IObject* object = cc->GetChannel(i);
        auto* channel =
            object ? static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE)) : nullptr;
        if (!channel || channel->IsPrivateChannel()) continue;
        const Interface_ID id = channel->GetReadID();
        if (id.PartB() != kParticleReadWord) continue;
        if (std::find(numbers.begin(), numbers.end(), id.PartA()) != numbers.end()) cc->RemoveChannel(i);
    }
}

std::vector<INode*> SystemsHoldingAction(Object* action) {
    std::vector<INode*> systems;
    Interface* ip = GetCOREInterface();
    if (!action || !ip) return systems;
    Tab<INode*> nodes;
    CollectParticleSystemNodes(ip->GetRootNode(), nodes);
    for (int i = 0; i < nodes.Count(); ++i) {
        PFSystemObject* system = SystemObjectOf(nodes[i]);
        if (system && HoldsAction(system->Engine(), action) &&
            std::find(systems.begin(), systems.end(), nodes[i]) == systems.end())
            systems.push_back(nodes[i]);
    }
    return systems;
}

CacheUpdateResult RunCacheUpdate(Object* cacheOperator, ICacheUpdateSink& sink, const CacheUpdateOptions& options) {
    CacheUpdateResult result;
    const std::vector<INode*> systems = SystemsHoldingAction(cacheOperator);
    result.systems = static_cast<int>(systems.size());
    if (systems.empty() || options.to < options.from) return result;

    // The sampled times of each system, for the progress total.
    struct Plan {
        ParticleSystemEngine* engine;
        std::vector<int> handles;  // per event its group node's handle (0: none)
        std::vector<TimeValue> times;
    };
    std::vector<Plan> plans;
    size_t total = 0;
    for (INode* node : systems) {
        ParticleSystemEngine& engine = SystemObjectOf(node)->Engine();
        Plan plan{&engine, {}, {}};
        for (int e = 0; e < engine.NumEvents(); ++e) {
            INode* group = engine.GetEvent(e)->GetGroupNode();
            plan.handles.push_back(group ? static_cast<int>(group->GetHandle()) : 0);
        }
        for (long long t = options.from; t <= options.to; ++t) {
            const auto tick = static_cast<TimeValue>(t);
            bool sampled = false;
            for (int handle : plan.handles) sampled = sampled || (handle != 0 && sink.IsSampledTime(handle, tick));
            if (sampled) plan.times.push_back(tick);
        }
        total += plan.times.size();
        plans.push_back(std::move(plan));
    }

    Interface* ip = GetCOREInterface();
    const bool window = options.progressWindow && ip && ip->ProgressStart(kProgressTitle, true);
    // Cancel asks first; "No" goes on.
    auto report = [&](int percent, const std::string& text) {
        if (options.progressLine) options.progressLine(text);
        if (!window || ip->ProgressUpdate(percent, text)) return true;
        if (MessageBox(ui::ProgressWindow(), kCancelQuestion, kProgressText, MB_YESNO | MB_ICONQUESTION) == IDYES)
            return false;
        ip->SetCancel(false);
        return true;
    };

    sink.BeginRecording(options.from);
    size_t done = 0;
    bool stop = false;
    for (Plan& plan : plans) {
        for (TimeValue t : plan.times) {
            plan.engine->UpdateToTime(t);
            for (int e = 0; e < plan.engine->NumEvents() && !stop; ++e) {
                const int handle = plan.handles[static_cast<size_t>(e)];
                if (handle == 0 || !sink.IsSampledTime(handle, t)) continue;
                PFEventState state;
                if (!plan.engine->CaptureEventState(e, state)) continue;
                RemoveExcludedChannels(state.container, sink.ExclusionMask());
                std::vector<IObject*> states;
                for (int i = 0; i < state.actionStates.Count(); ++i) states.push_back(state.actionStates[i]);
                if (sink.AddStateFrame(handle, t, state.container, states, state.generated)) {
                    state.container = nullptr;  // the sink's now
                    state.actionStates.SetCount(0);
                    sink.AddRecord(handle, t, plan.engine->GetEvent(e)->GetNode(), state.waiting);
                } else {
                    result.refused = true;
                    result.stopReason = sink.RefusalText();
                    stop = true;
                    report(total ? static_cast<int>(done * 100 / total) : 100, result.stopReason);
                }
                ReleaseObjects(state);
            }
            if (stop) break;
            ++result.framesRecorded;
            ++done;
            const int percent = total ? static_cast<int>(done * 100 / total) : 100;
            std::string text = std::string(kProgressText) + ": " + (ip ? ip->TimeToString(t) : std::to_string(t));
            if (!report(percent, text)) {
                result.cancelled = true;
                result.stopReason = "cancelled";
                stop = true;
                break;
            }
        }
        if (stop) break;
    }
    sink.EndRecording();
    if (!stop) report(100, std::string(kProgressText) + " " + kProgressComplete);
    if (window) ip->ProgressEnd();
    return result;
}

}  // namespace RADudeda
