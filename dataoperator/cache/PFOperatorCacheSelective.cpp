// Cache Selective: its block and descriptor, the cache operations with their
// gates, the post-cache copies, playback and recording, memory counters and
// clearing, and its scene data.
#include "dataoperator/cache/PFOperatorCacheSelective.h"

#include "common/PluginCommon.h"
#include "dataoperator/cache/CacheSelectiveStrings.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/OperatorDepotAnswers.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFNotifications.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace RADudeda {

namespace {

// Counted in K, where one K is 256 words. The largest limit is 4194304 * 256 = 2^30 words; the
// sums are kept in 64 bits all the same, because the total can pass the limit.
constexpr int kMaxLimitK = 4194304;
constexpr int kReset = P_RESET_DEFAULT;

// One static instance describes the class to the host and owns its script interfaces. The
// parameter block is given its address, and the interfaces are made after both, so the order of
// the globals below matters.
class CacheSelectiveDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL loading) override {
        // The object has several base classes, so the pointer is turned into an Animatable before
        // it becomes a void*. A cast back to Animatable then yields the right address.
        return static_cast<Animatable*>(new PFOperatorCacheSelective(loading != FALSE));
    }
    const TCHAR* ClassName() override { return Text(className_, IDS_CS_CLASS_NAME); }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return kCacheSelectiveClassID; }
    const TCHAR* Category() override { return Text(category_, IDS_CATEGORY); }
    const TCHAR* InternalName() override { return "CacheSelective"; }
    HINSTANCE HInstance() override { return ModuleHandle(); }
    Class_ID SubClassID() override { return Class_ID(0x74f93a02, kOperatorSubClassWord); }
    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) override {
        return depot_.Execute(cmd, arg1, arg2);
    }

    FPInterfaceDesc* ScriptInterface(Interface_ID id) {
        // The entries are null until MakeScriptInterfaces has run, hence the test in the loop. An
        // unknown id gives null, which GetDescByID turns into the empty descriptor.
        for (auto& desc : interfaces_)
            if (desc && desc->ID == id) return desc.get();
        return nullptr;
    }
    void MakeScriptInterfaces() {
        interfaces_[0].reset(MakeActionInterface(this));
        interfaces_[1].reset(MakeOperatorInterface(this));
        interfaces_[2].reset(MakePViewItemInterface(this));
        interfaces_[3].reset(MakeCacheScriptInterface(this, false));
    }

private:
    // A text of the string table, loaded once into its own buffer.
    static const char* Text(std::string& kept, int id) {
        // The returned pointer stays valid because a filled buffer is not changed again. A string
        // that came back empty is asked for again at the next call.
        if (kept.empty()) kept = GetStringOrEmpty(id);
        return kept.c_str();
    }
    std::string className_, category_;
    OperatorDepotAnswers depot_{IDS_CS_DESCRIPTION, IDS_CS_DEPOT_NAME, 469};
    std::unique_ptr<FPInterfaceDesc> interfaces_[4];
};
CacheSelectiveDesc g_cacheSelectiveDesc;
PFOperatorCacheSelectiveDlgProc g_cacheSelectiveDlgProc;

constexpr float kSpin = 0.2f;
// Time spinners step one frame (at 30 frames a second) a click.
constexpr float kTimeSpin = 160.0f;

// The last four parameters are the memory counters: the total and the use per frame, in words and
// in K. They are transient, so RecountMemory rebuilds them from the stores after a load. The
// per-frame pair is animatable because it holds a key for a frame's words. The K values have a
// range, which the code that writes them clamps to; the words have none and are held to an int.
ParamBlockDesc2 g_cacheSelectiveBlock(
    0, "Parameters", IDS_PARAMETERS, &g_cacheSelectiveDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, kCacheSelectiveDialog,
    IDS_PARAMETERS, 0, &g_cacheSelectiveDlgProc,  //
    kCS_UseAt, "Use_At", TYPE_INT, kReset, IDS_CS_USE_AT, p_default, 0, p_range, 0, 2, p_ui, TYPE_INTLISTBOX, 1110, 3,
    IDS_CS_VIEWPORT, IDS_CS_RENDER, IDS_CS_VIEWPORT_RENDER, p_end,  //
    kCS_RangeType, "Range_Type", TYPE_INT, kReset, IDS_CS_RANGE_TYPE, p_default, 0, p_range, 0, 1, p_ui,
    TYPE_INTLISTBOX, 1170, 2, IDS_CS_ACTIVE_SEGMENT, IDS_CS_CUSTOM, p_end,  //
    kCS_StartTime, "Start_Time", TYPE_TIMEVALUE, kReset, IDS_CS_START_TIME, p_default, 0, p_range, -999999999,
    999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1232, 1165, kTimeSpin, p_end,  //
    kCS_EndTime, "End_Time", TYPE_TIMEVALUE, kReset, IDS_CS_END_TIME, p_default, 4800, p_range, -999999999,
    999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1239, 1240, kTimeSpin, p_end,  //
    kCS_SamplingType, "Sampling_Type", TYPE_INT, kReset, IDS_CS_SAMPLING_TYPE, p_default, 0, p_range, 0, 2, p_ui,
    TYPE_INTLISTBOX, 1171, 3, IDS_CS_EVERY_FRAME, IDS_CS_INTEGRATION_STEP, IDS_CS_NTH_FRAME, p_end,  //
    kCS_EveryNthFrame, "Every_Nth_Frame", TYPE_INT, kReset, IDS_CS_EVERY_NTH_FRAME, p_default, 5, p_range, 1,
    999999999, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1245, 1246, kSpin, p_end,  //
    kCS_CacheTestResults, "Cache_Test_Results", TYPE_BOOL, kReset, IDS_CS_CACHE_TEST_RESULTS, p_default, TRUE, p_ui,
    TYPE_SINGLECHECKBOX, 1167, p_end,  //
    kCS_SaveWithFile, "Save_Cache_With_File", TYPE_BOOL, kReset, IDS_CS_SAVE_WITH_FILE, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1174, p_end,  //
    kCS_SaveWithHold, "Save_Cache_With_Hold", TYPE_BOOL, kReset, IDS_CS_SAVE_WITH_HOLD, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1177, p_end,  //
    kCS_UpdateRangeType, "Update/Clear_Range_Type", TYPE_INT, kReset, IDS_CS_UPDATE_RANGE_TYPE, p_default, 0,
    p_range, 0, 1, p_ui, TYPE_INTLISTBOX, 1380, 2, IDS_CS_ACTIVE_SEGMENT, IDS_CS_CUSTOM, p_end,  //
    kCS_UpdateStartTime, "Update/Clear_Start_Time", TYPE_TIMEVALUE, kReset, IDS_CS_UPDATE_START_TIME, p_default, 0,
    p_range, -999999999, 999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1383, 1384, kTimeSpin, p_end,  //
    kCS_UpdateEndTime, "Update/Clear_End_Time", TYPE_TIMEVALUE, kReset, IDS_CS_UPDATE_END_TIME, p_default, 4800,
    p_range, -999999999, 999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1385, 1386, kTimeSpin, p_end,  //
    kCS_UpdateViewports, "Update_Viewports", TYPE_BOOL, kReset, IDS_CS_UPDATE_VIEWPORTS, p_default, TRUE, p_ui,
    TYPE_SINGLECHECKBOX, 1179, p_end,  //
    kCS_ExcludeShape, "Exclude_Shape", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_SHAPE, p_default, TRUE, p_ui,
    TYPE_SINGLECHECKBOX, 1024, p_end,  //
    kCS_ExcludeScale, "Exclude_Scale", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_SCALE, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1027, p_end,  //
    kCS_ExcludeMapping, "Exclude_Mapping", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_MAPPING, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1026, p_end,  //
    kCS_ExcludeScriptData, "Exclude_Script_Data", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_SCRIPT_DATA, p_default, FALSE,
    p_ui, TYPE_SINGLECHECKBOX, 1028, p_end,  //
    kCS_ExcludeMaterialID, "Exclude_Material_ID", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_MATERIAL_ID, p_default, FALSE,
    p_ui, TYPE_SINGLECHECKBOX, 1025, p_end,  //
    kCS_ExcludeRotation, "Exclude_Rotation", TYPE_BOOL, kReset, IDS_CS_EXCLUDE_ROTATION, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1022, p_end,  //
    kCS_UsePostCacheOperators, "Use_Post_Cache_Operators", TYPE_BOOL, kReset, IDS_CS_USE_POST_CACHE_OPERATORS,
    p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1390, p_end,  //
    kCS_PostCacheOperators, "Post_Cache_Operators", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_NODELISTBOX,
    1391, 0, 0, 1393, p_end,  //
    kCS_MemoryLimit, "Memory_Limit", TYPE_INT, kReset, IDS_CS_MEMORY_LIMIT, p_default, 100000, p_range, 0,
    kMaxLimitK, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1251, 1252, SPIN_AUTOSCALE, p_end,  //
    kCS_TotalWords, "", TYPE_INT, P_TRANSIENT | kReset, 0, p_default, 0, p_end,                                 //
    kCS_FrameWords, "", TYPE_INT, P_ANIMATABLE | P_TRANSIENT | kReset, 0, p_default, 0, p_end,                  //
    kCS_TotalK, "", TYPE_INT, P_TRANSIENT | kReset, 0, p_default, 0, p_range, 0, kMaxLimitK, p_end,             //
    kCS_FrameK, "", TYPE_INT, P_ANIMATABLE | P_TRANSIENT | kReset, 0, p_default, 0, p_range, 0, kMaxLimitK, p_end,
    p_end);

// The script descriptors, made once the descriptor and the block exist.
const bool g_interfacesMade = (g_cacheSelectiveDesc.MakeScriptInterfaces(), true);

// Saturates instead of wrapping, so a sum too large for the block reads as the largest int and not
// as a negative number.
int ClampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The words curve is an animated integer, keyed through a float controller,
// which holds every integer up to 2^24 and past it only the nearest it can.
// The block refuses a value its controller would change, so a frame of more
// words keys that nearest value (what the curve always read), and the curve
// is exact only up to 2^24: below it a frame taking off more than its key
// holds is broken bookkeeping, above it rounding.
constexpr std::int64_t kExactCurveWords = 16777216;
int CurveWords(std::int64_t v) {
    // 16777217 comes back as 16777216, the float next to it. 2147483647 would round to 2^31, which
    // no int holds, so it is caught while still a double and replaced by 2147483520, the largest
    // float below 2^31.
    const double held = static_cast<double>(static_cast<float>(ClampInt(v)));
    // The nearest float to the largest int is 2^31, one past it.
    return held >= 2147483647.0 ? 2147483520 : static_cast<int>(held);
}

int TicksPerFrame() {
    Interface* ip = GetCOREInterface();
    // Held to at least 1, because the result is used as a divisor and as a loop step. Without an
    // interface it is 160.
    return ip ? std::max(ip->GetTicksPerFrame(), 1) : 160;
}

// Counters are written without undo records and without script lines.
class QuietWrite {
public:
    // Remembers what was on and undoes just that. A QuietWrite inside another finds the recorder
    // already off and leaves it off, so the outer one stays quiet to its end. Copies are
    // forbidden, since a second destructor would resume the hold twice.
    QuietWrite() : holding_(theHold.Holding()) {
        if (holding_) theHold.Suspend();
        MacroRecorder* recorder = GetMacroRecorder();
        recorderWasOn_ = recorder && recorder->Enabled();
        if (recorderWasOn_) recorder->Disable();
    }
    ~QuietWrite() {
        if (recorderWasOn_) GetMacroRecorder()->Enable();
        if (holding_) theHold.Resume();
    }
    QuietWrite(const QuietWrite&) = delete;
    QuietWrite& operator=(const QuietWrite&) = delete;

private:
    bool holding_;
    bool recorderWasOn_ = false;
};

ParticleSystemEngine* EngineOfEvent(int eventID) {
    // The result is null when the handle finds no node or the node's object is no particle system,
    // for instance for a cache whose system has been deleted. Callers have to allow for that.
    INode* node = GetSystemNodeByHandle(static_cast<ULONG>(eventID));
    auto* system = node ? dynamic_cast<PFSystemObject*>(GetPFObject(node->GetObjectRef())) : nullptr;
    return system ? &system->Engine() : nullptr;
}

// The frames a cache holds as an Update counts them: the times that hold
// data, per particle system.
std::size_t RecordedFrames(const std::vector<CacheStore*>& stores) {
    // The set merges what belongs to one moment of one system: two events of a system that both
    // hold a state and a record at time 320 make four entries but one frame. A store whose system
    // is not found stands for itself, so its times are still counted.
    std::set<std::pair<const void*, TimeValue>> frames;
    for (const CacheStore* store : stores) {
        const void* system = EngineOfEvent(store->eventID);
        if (!system) system = store;
        for (const CacheStateFrame* frame : store->stateFrames) frames.emplace(system, frame->time);
        for (const CacheRecord* record : store->records) frames.emplace(system, record->time);
    }
    return frames.size();
}

// Whether a change of the parameter clears recorded data, and what an
// Update then brings back, in words.
const char* ClearingWords(ParamID id) {
    switch (id) {
        case kCS_UseAt:
        case kCS_CacheTestResults:
        case kCS_ExcludeShape:
        case kCS_ExcludeScale:
        case kCS_ExcludeMapping:
        case kCS_ExcludeScriptData:
        case kCS_ExcludeMaterialID:
        case kCS_ExcludeRotation: return "changed; an Update records them again";
        case kCS_RangeType:
        case kCS_StartTime:
        case kCS_EndTime:
        case kCS_SamplingType:
        case kCS_EveryNthFrame:
            return "changed and they lie outside its range or sampling now; an Update records its range again";
        case kCS_MemoryLimit: return "is below what it held; an Update records what fits the limit again";
        default: return nullptr;
    }
}

}  // namespace

// Gives the key that collects a time's words, rounding up to a multiple of f. With f = 160, the
// times 0 to 160 share key 160, 161 goes to 320 and -161 to -160. Adding and taking off must both
// use this function, or a frame's words would be taken from another frame's key. The 64-bit steps
// and the clamp keep times near the infinities from wrapping.
TimeValue FrameKeyTime(TimeValue t, TimeValue f) {
    if (f < 1) f = 1;
    const std::int64_t ticks = t;
    const std::int64_t key = ticks < 0 ? f * (ticks / f) : f * ((ticks - 1) / f + 1);
    return static_cast<TimeValue>(std::clamp<std::int64_t>(key, TIME_NegInfinity, TIME_PosInfinity));
}

ClassDesc2* GetPFOperatorCacheSelectiveDesc() { return &g_cacheSelectiveDesc; }

// ---- construction ----

PFOperatorCacheSelective::PFOperatorCacheSelective() : PFOperatorCacheSelective(false) {}

// With loading set no block is made, because the caller supplies one: the scene through reference
// 0, or Clone. The exclusion mask is then 0 until it is worked out again from the block.
PFOperatorCacheSelective::PFOperatorCacheSelective(bool loading) {
    if (!loading) g_cacheSelectiveDesc.MakeAutoParamBlocks(this);
    UpdateExclusionMask();
}

PFOperatorCacheSelective::~PFOperatorCacheSelective() {
    // The time callback goes first, so no time change reaches a half-destroyed object. The
    // references are dropped while the hold is suspended, which keeps the teardown out of undo.
    if (followingTime_) GetCOREInterface()->UnRegisterTimeChangeCallback(this);
    if (activeIcon_) DeleteObject(activeIcon_);
    if (inactiveIcon_) DeleteObject(inactiveIcon_);
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
    for (CacheStore* store : stores_) delete store;
    stores_.clear();
    DeletePostCacheCopies();
}

ClassDesc* PFOperatorCacheSelective::GetClassDesc() const { return &g_cacheSelectiveDesc; }

void PFOperatorCacheSelective::GetClassName(TSTR& s) { s = GetStringOrEmpty(IDS_CS_CLASS_NAME); }

const char* PFOperatorCacheSelective::GetObjectName() {
    text_ = GetStringOrEmpty(IDS_CS_OBJECT_NAME);
    return text_.c_str();
}

BaseInterface* PFOperatorCacheSelective::GetInterface(Interface_ID id) {
    // The casts choose which of the object's bases is handed out: each interface lies at its own
    // address inside the object, and the caller casts the result back to the interface it asked
    // for.
    if (id == CVNCACHE_INTERFACE) return static_cast<ICVNCache*>(this);
    if (id == CVNCACHESCRIPT_INTERFACE) return static_cast<ICVNCacheScript*>(this);
    if (id == PFSTATECACHE_INTERFACE) return static_cast<IPFStateCache*>(this);
    if (id == CACHEUPDATEREPORT_INTERFACE) return static_cast<ICacheUpdateReport*>(this);
    return PFSimpleOperator::GetInterface(id);
}

FPInterfaceDesc* PFOperatorCacheSelective::GetDescByID(Interface_ID id) {
    FPInterfaceDesc* desc = g_cacheSelectiveDesc.ScriptInterface(id);
    return desc ? desc : FPInterface::EmptyDesc();
}

// Reference 0 is the parameter block; 1 and 2 are the controllers of the per-frame counters, which
// the block owns as well and HoldCounterControllers keeps in step.
RefTargetHandle PFOperatorCacheSelective::GetReference(int i) {
    switch (i) {
        case 0: return pblock_;
        case 1: return frameWordsControl_;
        case 2: return frameKControl_;
        default: return nullptr;
    }
}

void PFOperatorCacheSelective::SetReference(int i, RefTargetHandle target) {
    switch (i) {
        case 0: pblock_ = dynamic_cast<IParamBlock2*>(target); break;
        case 1: frameWordsControl_ = target; break;
        case 2: frameKControl_ = target; break;
        default: break;
    }
}

// References the controllers of the two per-frame counters directly, so that their change messages
// arrive with the controller as target and NotifyRefChanged can tell them from a user's edit. It
// runs after counter writes, since the block may have other controllers by then, and replaces a
// reference only when it differs.
void PFOperatorCacheSelective::HoldCounterControllers() {
    if (!pblock_) return;
    HoldSuspendGuard guard;
    ReferenceTarget* words = pblock_->GetController(kCS_FrameWords);
    ReferenceTarget* k = pblock_->GetController(kCS_FrameK);
    if (words != frameWordsControl_) ReplaceReference(1, words);
    if (k != frameKControl_) ReplaceReference(2, k);
}

ReferenceTarget* PFOperatorCacheSelective::Clone(RemapDir& remap) {
    // A clone starts with an empty cache.
    auto* clone = new PFOperatorCacheSelective(true);
    // The clone was built without a block, so it takes the cloned one as its reference 0. That has
    // to come before the mask, which is read from the block.
    clone->ReplaceReference(0, remap.CloneRef(pblock_));
    clone->UpdateExclusionMask();
    BaseClone(this, clone, remap);
    return clone;
}

int PFOperatorCacheSelective::RenderBegin(TimeValue, ULONG) {
    // A flag, not a count: the first RenderEnd ends the render state however often it was begun.
    // RunUpdate therefore enters the state only when it is not already set.
    inRender_ = 1;
    return 0;
}

int PFOperatorCacheSelective::RenderEnd(TimeValue) {
    inRender_ = 0;
    return 0;
}

void PFOperatorCacheSelective::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    g_cacheSelectiveDesc.BeginEditParams(ip, this, flags, prev);
}

void PFOperatorCacheSelective::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    g_cacheSelectiveDesc.EndEditParams(ip, this, flags, next);
}

bool PFOperatorCacheSelective::Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) {
    UpdateExclusionMask();
    return true;
}

const ParticleChannelMask& PFOperatorCacheSelective::ChannelsUsed(const Interval&) const {
    static const ParticleChannelMask mask(331973, 0);
    return mask;
}

void PFOperatorCacheSelective::UpdateExclusionMask() {
    // Built up from zero, so a box that was unchecked loses its bit. Frames recorded under another
    // mask hold other data, which is why a change of an Exclude parameter also clears the stores.
    exclusionMask_ = 0;
    if (!pblock_) return;
    const std::pair<short, unsigned> bits[] = {{kCS_ExcludeShape, kExcludeShape},
                                               {kCS_ExcludeScale, kExcludeScale},
                                               {kCS_ExcludeMapping, kExcludeMapping},
                                               {kCS_ExcludeScriptData, kExcludeScriptData},
                                               {kCS_ExcludeMaterialID, kExcludeMaterialID},
                                               {kCS_ExcludeRotation, kExcludeRotation}};
    for (auto [id, bit] : bits)
        if (pblock_->GetInt(id, 0)) exclusionMask_ |= bit;
}

// There is at most one store per event: the recording methods make one just when this returns
// null, and Load drops an older double. A store emptied by clearing stays in the list, so a store
// found here may hold nothing.
CacheStore* PFOperatorCacheSelective::FindStore(int eventID) const {
    for (CacheStore* store : stores_)
        if (store->eventID == eventID) return store;
    return nullptr;
}

// ---- gates ----

bool PFOperatorCacheSelective::UseAtPasses() const {
    // Needs the block; the callers test for it first. Viewport and render are told apart by
    // inRender_ alone, which RenderBegin and RenderEnd set.
    switch (pblock_->GetInt(kCS_UseAt, 0)) {
        case kUseAtViewport: return inRender_ == 0;
        case kUseAtRender: return inRender_ != 0;
        default: return true;
    }
}

bool PFOperatorCacheSelective::RangePasses(TimeValue t, bool recording) const {
    // A custom range, both ends included, holds for playback and recording alike. With the active
    // segment only recording is limited: frames outside the animation range still play back if the
    // cache has them.
    if (pblock_->GetInt(kCS_RangeType, 0) == kRangeCustom)
        return t >= pblock_->GetTimeValue(kCS_StartTime, 0) && t <= pblock_->GetTimeValue(kCS_EndTime, 0);
    if (!recording) return true;
    Interval range = GetCOREInterface()->GetAnimRange();
    return t >= range.Start() && t <= range.End();
}

bool PFOperatorCacheSelective::SamplingGrid(int eventID, CacheSamplingGrid& grid) {
    if (!pblock_) return false;
    ParticleSystemEngine* engine = EngineOfEvent(eventID);
    // The integration step belongs to the particle system, so there is no grid without its engine.
    // IsSampledTime then answers false and RecordCacheFrame takes nothing.
    if (!engine) return false;
    grid = SamplingGridOf(pblock_->GetInt(kCS_SamplingType, 0), pblock_->GetInt(kCS_EveryNthFrame, 0), TicksPerFrame(),
                          engine->GetIntegrationStep(), pblock_->GetTimeValue(kCS_StartTime, 0));
    return true;
}

bool PFOperatorCacheSelective::IsSampledTime(int eventID, TimeValue t) {
    CacheSamplingGrid grid;
    return SamplingGrid(eventID, grid) && grid.Contains(t);
}

// ---- ICVNCache ----

bool PFOperatorCacheSelective::HasCachedData(int eventID, TimeValue& t) {
    // On the way in t is the time asked for; on the way out it is the time of the frame found, or
    // TIME_NegInfinity with a false result. The gates are tested against the time asked for.
    if (!pblock_ || !UseAtPasses() || !RangePasses(t, false)) {
        t = TIME_NegInfinity;
        return false;
    }
    CacheStore* store = FindStore(eventID);
    if (!store || clearing_) {
        t = TIME_NegInfinity;
        return false;
    }
    const TimeValue asked = t;
    // HasFrame moves t back to the latest earlier frame when there is none at t itself, so the
    // time asked for was kept aside. In real-time playback such a frame will do if it is less than
    // one frame old: with 160 ticks a frame, a request for 1000 accepts 900 but not 800. The
    // difference is taken in 64 bits because t may lie very far back.
    if (store->HasFrame(t)) return true;
    Interface* ip = GetCOREInterface();
    if (t != TIME_NegInfinity && static_cast<std::int64_t>(asked) - t < TicksPerFrame() && ip->IsAnimPlaying() &&
        ip->GetRealTimePlayback())
        return true;
    t = TIME_NegInfinity;
    return false;
}

// Returns the stored container itself or, when post-cache operators apply, a copy they have worked
// on. Either stays the property of this cache. A copy lives until the same container is asked for
// again, another time is asked for with post-cache operators, data is cleared or a recording
// begins, so callers must not keep or delete it.
IObject* PFOperatorCacheSelective::GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates,
                                                      int& aux) {
    if (!pblock_) return nullptr;
    CacheStore* store = FindStore(eventID);
    if (!store || !UseAtPasses() || !RangePasses(t, false)) return nullptr;
    IObject* container = store->GetFrame(t, actionStates, aux);
    if (!container || !pblock_->GetInt(kCS_UsePostCacheOperators, t)) return container;

    Tab<Object*> objects;
    Tab<INode*> nodes;
    for (int i = 0; i < pblock_->Count(kCS_PostCacheOperators); ++i) {
        INode* node = pblock_->GetINode(kCS_PostCacheOperators, t, i);
        Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
        // Deleted nodes and objects that are not operators are left out.
        if (!object || !object->GetInterface(PFACTION_INTERFACE) || !object->GetInterface(PFOPERATOR_INTERFACE))
            continue;
        // The two tables grow together, so that index i names an operator and its node in both of
        // them, in the loop that runs them and in Init.
        objects.Append(1, &object);
        nodes.Append(1, &node);
    }
    // With no usable operator the stored container is handed out as it is, and the cost of a copy
    // is saved.
    if (nodes.Count() == 0) return container;
    INode* systemNode = GetSystemNodeByHandle(static_cast<ULONG>(eventID));
    Object* system = systemNode ? GetPFObject(systemNode->GetObjectRef()) : nullptr;

    auto found = postCacheCopies_.find(container);
    // An earlier copy of this container is replaced. Its entry is set to null after the deletion
    // because DeletePostCacheCopies, just below, may walk the map and would delete it a second
    // time.
    if (found != postCacheCopies_.end()) {
        if (found->second) found->second->DeleteIObject();
        found->second = nullptr;
    }
    // Copies are kept for one time only. At that time the copies made for other containers stay
    // valid, so several events can be shown together; a request for another time drops them all.
    if (!hasPostCacheTime_ || t != postCacheTime_) {
        DeletePostCacheCopies();
        postCacheTime_ = t;
        hasPostCacheTime_ = true;
    }
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    IObject* copy = cc ? cc->Clone() : nullptr;
    if (!copy) return nullptr;
    // The copy is entered in the map before the operators run, so it is owned from the start and
    // is deleted with the others.
    postCacheCopies_[container] = copy;
    const PreciseTimeValue at(t);
    for (int i = 0; i < nodes.Count(); ++i) {
        Object* object = objects[i];
        auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
        auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE));
        if (!action || !op) continue;  // not an operator: passed over
        action->Init(copy, system, systemNode, objects, nodes);
        // The step has no length: it begins and ends at the frame's time, and no integrator is
        // given. The operators change the copy, not the recorded frame, so a changed post-cache
        // operator does not call for an Update.
        PreciseTimeValue end = at;
        op->Proceed(copy, at, end, system, systemNode, nodes[i], nullptr);
        action->Release(copy);
    }
    return copy;
}

bool PFOperatorCacheSelective::ValidateCacheTime(int, TimeValue t, void* pointer) {
    if (!pblock_) return false;
    // An infinite time is reported by an assert but does not alter the answer, which depends on
    // the block and the pointer.
    if (t == TIME_NegInfinity || t == TIME_PosInfinity) HostAssert("PFOperatorCacheSelective", __LINE__);
    return pointer != nullptr;
}

bool PFOperatorCacheSelective::ClearCachedInterval(int flag, Interval interval, int) {
    // Refused with any nonzero flag, and while Use_At does not cover the present use: a cache
    // meant for the render is not emptied by a viewport change. ClearAllStores has no such gate.
    if (pblock_ && !UseAtPasses()) return false;
    if (flag) return false;
    bool any = false;
    std::vector<int> events;
    for (CacheStore* store : stores_) events.push_back(store->eventID);
    // The call stands before "|| any" on purpose. The other way round, the first event that lost
    // something would keep the remaining events from being cleared.
    for (int event : events) any = ClearCacheInterval(event, interval) || any;
    return any;
}

bool PFOperatorCacheSelective::RemoveCacheRecord(int eventID, TimeValue t) {
    CacheStore* store = FindStore(eventID);
    if (!store) return false;
    // Without the recount the total of a freshly loaded cache would still leave out its stores,
    // and taking 300 words off a total of 0 would give -300.
    if (!countersValid_) RecountMemory();  // loaded stores: counted first
    const std::int64_t size = store->RemoveRecord(t);
    if (size == 0) return false;
    UpdateMemoryCounters(t, -size, totalWords_ - size);
    return true;
}

bool PFOperatorCacheSelective::RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) {
    if (!pblock_) return false;
    if (t == TIME_NegInfinity || t == TIME_PosInfinity) HostAssert("PFOperatorCacheSelective", __LINE__);
    if (!UseAtPasses() || !RangePasses(t, true)) return false;
    if (!IsSampledTime(eventID, t)) return false;
    if (!pblock_->GetInt(kCS_CacheTestResults, t)) return false;
    if (!countersValid_) RecountMemory();  // loaded stores: counted first
    // The limit is in K, so the default of 100000 stands for 25600000 words. It is tested before
    // the record goes in: a total exactly at the limit still takes one more, and the record that
    // passes it is kept.
    if (totalWords_ > static_cast<std::int64_t>(pblock_->GetInt(kCS_MemoryLimit, 0)) * 256) return false;
    const std::int64_t size = ContainerSizeWords(container);
    CacheStore* store = FindStore(eventID);
    if (!store) {
        store = new CacheStore(eventID);
        stores_.push_back(store);
    }
    store->AddRecord(t, node, container, size);
    UpdateMemoryCounters(t, size, totalWords_ + size);
    return true;
}

void PFOperatorCacheSelective::ResetRecordCursor(int eventID, TimeValue t) {
    if (CacheStore* store = FindStore(eventID)) store->ResetRecordCursor(t);
}

IObject* PFOperatorCacheSelective::GetRecordedContainer(int eventID, TimeValue t, INode* node) {
    CacheStore* store = FindStore(eventID);
    return store ? store->GetRecordedContainer(t, node) : nullptr;
}

// ---- playback ----

bool PFOperatorCacheSelective::LatestStateTime(ULONG groupHandle, TimeValue t, TimeValue& stateTime) {
    // Finds the latest state at or before t that playback may continue from. A false result leaves
    // stateTime untouched. While Clear notifies its dependents the cache acts as if it were empty.
    if (!pblock_ || clearing_ || !UseAtPasses()) return false;
    CacheStore* store = FindStore(static_cast<int>(groupHandle));
    if (!store) return false;
    // While Update records, only what lies before its range plays back.
    if (recording_) {
        // A recording that starts at TIME_NegInfinity has nothing before it, and leaving here also
        // keeps the subtraction below in range. For an Update from 1600, a request for 2000 sees
        // states up to 1599.
        if (recordingFrom_ == TIME_NegInfinity) return false;
        t = std::min<TimeValue>(t, recordingFrom_ - 1);
    }
    // Only a state the system continues from as a straight run would
    // (CacheUpdate.h): one between two integration steps that is no frame
    // (recorded by an older recorder) is passed over for an earlier one.
    const ParticleSystemEngine* engine = EngineOfEvent(static_cast<int>(groupHandle));
    // Each round looks at one stored state and goes on from the tick before it. The count bounds
    // the search, so after 1000 unusable states the answer is that there is none.
    for (int passed = 0; passed < 1000; ++passed) {
        TimeValue at = t;
        // False from HasFrame with a finite time still means that an earlier frame was found; just
        // TIME_NegInfinity says that nothing is left.
        if (!store->HasFrame(at) && at == TIME_NegInfinity) return false;
        if (!RangePasses(at, false)) return false;
        if (!engine || IsResumableTime(*engine, at, TicksPerFrame())) {
            stateTime = at;
            return true;
        }
        if (at == TIME_NegInfinity) return false;
        t = at - 1;
    }
    return false;
}

bool PFOperatorCacheSelective::GetState(ULONG groupHandle, INode* eventNode, TimeValue stateTime,
                                        PFEventState& state) {
    const int eventID = static_cast<int>(groupHandle);
    Tab<IObject*> actionStates;
    int aux = 0;
    // The gates and the post-cache operators apply here as in any other read, so a state that
    // LatestStateTime found comes back empty-handed if Use_At no longer covers the present use.
    // The containers placed in state remain the cache's.
    IObject* container = GetCachedContainer(eventID, stateTime, actionStates, aux);
    if (!container) return false;
    state.container = container;
    state.actionStates = actionStates;
    state.generated = aux;
    // The cursor is set to the state's time before the record is fetched, so the lookup does not
    // go on from where an earlier one stopped.
    ResetRecordCursor(eventID, stateTime);
    state.waiting = GetRecordedContainer(eventID, stateTime, eventNode);
    return true;
}

// ---- recording ----

Interval PFOperatorCacheSelective::RecordableTimes() {
    // NEVER tells the recorder that there is no time to record. The custom range is returned as it
    // is set; otherwise the animation range applies, the same choice RangePasses makes for
    // recording.
    if (!pblock_) return NEVER;
    if (pblock_->GetInt(kCS_RangeType, 0) == kRangeCustom)
        return Interval(pblock_->GetTimeValue(kCS_StartTime, 0), pblock_->GetTimeValue(kCS_EndTime, 0));
    return GetCOREInterface()->GetAnimRange();
}


// The result says who owns the arguments. kFrameTaken: the store keeps the container and the
// states. kFrameDropped: they were deleted here and DropReason says why. kFrameRefused, at the
// memory limit: they have not been touched.
CacheFrameTake PFOperatorCacheSelective::AddStateFrame(int eventID, TimeValue t, IObject* container,
                                                       const std::vector<IObject*>& states, int generated) {
    // Not this cache's time: dropped, and the recorder is told why.
    auto drop = [&](const char* why) {
        if (container) container->DeleteIObject();
        for (IObject* state : states)
            if (state) state->DeleteIObject();
        dropReason_ = why;
        return kFrameDropped;
    };
    // Use_At was asked before the update began (CannotRecordReason): a drop
    // here means the stored frame is wrong now.
    if (!pblock_) return drop("the cache has no parameters");
    if (!pblock_->GetInt(kCS_CacheTestResults, t)) return drop("Cache Test Results is off");
    if (!RangePasses(t, true)) return drop("outside the cache's range");
    // The limit is tested before the frame goes in, so one frame can carry
    // the total past it; after that the cache takes no more. What the update
    // replaces is not counted (the earlier frames and records of its range
    // at or after the times it has reached): an Update over a full cache,
    // again over an unchanged scene or after an edit, records what fits from
    // empty. Counters not yet recounted (after a load) are recounted first.
    if (!countersValid_) RecountMemory();
    const std::int64_t limit = static_cast<std::int64_t>(pblock_->GetInt(kCS_MemoryLimit, 0)) * 256;
    // The sum over the replaced ranges is worked out only when the plain total is over the limit.
    // With a limit of 1024 words, 1500 held and 700 of them still to be replaced, 800 count and
    // the frame goes in.
    if (totalWords_ > limit && totalWords_ - WordsReplacedBy(eventID, t) > limit) return kFrameRefused;
    CacheStore* store = FindStore(eventID);
    if (!store) {
        store = new CacheStore(eventID);
        stores_.push_back(store);
    }
    const std::int64_t size = ContainerSizeWords(container);
    // The old frame at this time is taken out and its words off the counters before the new one is
    // added, or both would be counted. Replacing 300 words by 350 in a total of 1000 goes by way
    // of 700 to 1050.
    const std::int64_t replaced = store->RemoveStateFrame(t);
    if (replaced) UpdateMemoryCounters(t, -replaced, totalWords_ - replaced);
    store->AddStateFrame(t, container, states, generated, size);
    UpdateMemoryCounters(t, size, totalWords_ + size);
    return kFrameTaken;
}

bool PFOperatorCacheSelective::AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) {
    // The state frame has to come first: AddStateFrame makes the store, and without one the record
    // is turned down. The memory limit is not tested again, so a record can follow the state frame
    // that was let in.
    CacheStore* store = FindStore(eventID);
    if (!store) return false;
    // An Update replaces the record at its time.
    const std::int64_t replaced = store->RemoveRecord(t);
    if (replaced) UpdateMemoryCounters(t, -replaced, totalWords_ - replaced);
    const std::int64_t size = ContainerSizeWords(waiting);
    store->AddRecord(t, eventNode, waiting, size);
    if (size) UpdateMemoryCounters(t, size, totalWords_ + size);
    return true;
}

// Words that the running Update is going to replace: what lies in the ranges it has yet to reach,
// and what is held at t. AddStateFrame takes them off the total before it compares with the limit.
std::int64_t PFOperatorCacheSelective::WordsReplacedBy(int eventID, TimeValue t) const {
    // Both lists are sorted by time: a range's entries are found by bisection.
    auto wordsIn = [](const auto& list, TimeValue from, TimeValue to) {
        auto first = std::lower_bound(list.begin(), list.end(), from,
                                      [](const auto* entry, TimeValue at) { return entry->time < at; });
        std::int64_t words = 0;
        for (auto it = first; it != list.end() && (*it)->time <= to; ++it) words += (*it)->sizeWords;
        return words;
    };
    // An event without a store and a range whose start lies after its end both count as 0.
    auto heldIn = [&](int event, TimeValue from, TimeValue to) -> std::int64_t {
        const CacheStore* store = FindStore(event);
        return store && from <= to ? wordsIn(store->stateFrames, from, to) + wordsIn(store->records, from, to) : 0;
    };
    std::int64_t words = 0;
    bool coversT = false;
    for (const CacheReplacedRange& range : stillToReplace_) {
        words += heldIn(range.eventID, range.from, range.to);
        // Notes whether t was already counted within a range of its own event. With the range 320
        // to 1600 a frame at 480 is included in the sum, and adding it again below would count it
        // twice.
        coversT = coversT || (range.eventID == eventID && range.from <= t && t <= range.to);
    }
    // The frame replaces what is held at its own time in any case.
    if (!coversT) words += heldIn(eventID, t, t);
    return words;
}

void PFOperatorCacheSelective::BeginRecording(TimeValue from) {
    // From here until EndRecording, LatestStateTime shows just what lies before `from`, so a
    // recording that is begun must also be ended. The post-cache copies go because their keys are
    // containers that the recording may delete.
    recording_ = true;
    recordingFrom_ = from;
    stillToReplace_.clear();
    DeletePostCacheCopies();
}

bool PFOperatorCacheSelective::ClearPassedTimes(int eventID, TimeValue from, TimeValue to) {
    // An update replaces its range, whether or not the cache takes frames
    // now: what it passed over does not play back.
    if (!pblock_) return true;
    // True even if the interval held nothing: clearing memory has no failure to report to the
    // recorder.
    ClearCacheInterval(eventID, Interval(from, to));
    return true;
}

bool PFOperatorCacheSelective::EndRecording() {
    recording_ = false;
    stillToReplace_.clear();
    return true;
}

std::string PFOperatorCacheSelective::CannotRecordReason() {
    // An empty string means that the cache can record. A cache set to render only passes during
    // its own Update, because RunUpdate has put the operator into the render state before the
    // recorder runs.
    if (!pblock_) return "the cache has no parameters";
    // Outside the use it is set to, the cache takes nothing; what it holds
    // is right for that use and stays.
    if (!UseAtPasses())
        return inRender_ ? "the cache is used in the viewport only" : "the cache is used at render only";
    return std::string();
}

bool PFOperatorCacheSelective::EarliestStateIn(int eventID, TimeValue from, TimeValue to, TimeValue& at) {
    const CacheStore* store = FindStore(eventID);
    if (!store) return false;
    // A loaded store keeps its file's order: every frame is looked at.
    bool found = false;
    for (const CacheStateFrame* frame : store->stateFrames)
        if (frame && frame->time >= from && frame->time <= to && (!found || frame->time < at)) {
            at = frame->time;
            found = true;
        }
    return found;
}

std::vector<TimeValue> PFOperatorCacheSelective::StateTimesIn(int eventID, TimeValue from, TimeValue to) {
    std::vector<TimeValue> times;
    if (const CacheStore* store = FindStore(eventID))
        for (const CacheStateFrame* frame : store->stateFrames)
            if (frame && frame->time >= from && frame->time <= to) times.push_back(frame->time);
    // unique removes equal neighbours only, so the sort has to come first; a loaded store may not
    // be in order.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool PFOperatorCacheSelective::OverLimit() {
    if (!pblock_) return false;
    if (!countersValid_) RecountMemory();
    return totalWords_ > static_cast<std::int64_t>(pblock_->GetInt(kCS_MemoryLimit, 0)) * 256;
}

Interval PFOperatorCacheSelective::UpdateRange() const {
    // The range an Update steps over or Clear empties, with its own parameters. It does not widen
    // the recording range: a time inside this range but outside Range_Type's is still dropped by
    // AddStateFrame.
    if (pblock_ && pblock_->GetInt(kCS_UpdateRangeType, 0) == kRangeCustom)
        return Interval(pblock_->GetTimeValue(kCS_UpdateStartTime, 0), pblock_->GetTimeValue(kCS_UpdateEndTime, 0));
    return GetCOREInterface()->GetAnimRange();
}

CacheUpdateResult PFOperatorCacheSelective::RunUpdate(const CacheUpdateOptions& base) {
    CacheUpdateOptions options = base;
    // The range always comes from this cache's parameters and replaces whatever times the caller
    // put into base.
    const Interval range = UpdateRange();
    options.from = range.Start();
    options.to = range.End();
    // A cache used at render only records the frames a render plays: with
    // the operator in its render state, which it is left in as it was.
    const bool renderState = pblock_ && pblock_->GetInt(kCS_UseAt, 0) == kUseAtRender && !inRender_;
    // Entered only if no render is running, so the RenderEnd after the update cannot end a real
    // one. The state must be set before RunCacheUpdate, as UseAtPasses reads it.
    if (renderState) RenderBegin(GetCOREInterface()->GetTime(), 0);
    lastUpdate_ = RunCacheUpdate(this, *this, options);
    if (renderState) RenderEnd(GetCOREInterface()->GetTime());
    return lastUpdate_;
}

bool PFOperatorCacheSelective::Update() {
    // The outcome is kept in lastUpdate_; the return value is true whether or not anything was
    // recorded.
    RunUpdate(CacheUpdateOptions());
    return true;
}

// ---- memory and clearing ----

void PFOperatorCacheSelective::WriteTotals(std::int64_t total) {
    // totalWords_ is the exact total, and the limit is tested against it. The block gets copies
    // for display: the words held to an int and the K rounded down, so 700 words show as 2 K.
    // Callers make sure that there is a block and that the writes are quiet.
    totalWords_ = total;
    pblock_->SetValue(kCS_TotalWords, 0, ClampInt(total));
    pblock_->SetValue(kCS_TotalK, 0, ClampInt(std::clamp<std::int64_t>(total >> 8, 0, kMaxLimitK)));
}

// Books a change at time t: `added` goes onto the key of t's frame and is negative for a removal,
// while newTotal replaces the total. Callers pass both because the total is known to them exactly
// and the curve is rounded above 2^24.
void PFOperatorCacheSelective::UpdateMemoryCounters(TimeValue t, std::int64_t added, std::int64_t newTotal) {
    if (!pblock_) return;
    QuietWrite quiet;
    WriteTotals(newTotal);
    const TimeValue f = TicksPerFrame();
    const TimeValue k = FrameKeyTime(t, f);
    // With animation on, SetValue sets a key at the given time instead of changing the whole
    // curve.
    AnimateOnGuard animate;
    const int v = pblock_->GetInt(kCS_FrameWords, k);
    // A frame that had nothing is about to rise from 0. Neighbours that read 0 get a key that says
    // so, or the curve would slope into them: for 5000 words at 320 with 160 ticks a frame, the
    // keys at 160 and 480 hold it at 0. A neighbour with words of its own is left alone.
    if (v == 0) {
        if (pblock_->GetInt(kCS_FrameWords, k - f) == 0) pblock_->SetValue(kCS_FrameWords, k - f, 0);
        if (pblock_->GetInt(kCS_FrameWords, k + f) == 0) pblock_->SetValue(kCS_FrameWords, k + f, 0);
    }
    pblock_->SetValue(kCS_FrameWords, k, CurveWords(v + added));
    // The K curve is derived again at all three times, since the neighbours may just have been
    // keyed. The shift by 8 divides by 256 words a K.
    for (TimeValue at : {k - f, k, k + f})
        pblock_->SetValue(kCS_FrameK, at, std::clamp(pblock_->GetInt(kCS_FrameWords, at) >> 8, 0, kMaxLimitK));
    HoldCounterControllers();
}

// Deletes the state frames and records of one event whose times lie in the interval, both ends
// included, and takes their words off the counters. False means that nothing lay inside. The bulk
// of the clearing and trimming in this class comes down to this method, so the bookkeeping has to
// be right here.
bool PFOperatorCacheSelective::ClearCacheInterval(int eventID, Interval interval) {
    CacheStore* store = FindStore(eventID);
    if (!store || !pblock_) return false;
    // Loaded stores are not counted yet: counted first, the counters cover
    // what is taken off them.
    if (!countersValid_) RecountMemory();
    // Both lists are sorted by time: only the entries inside the interval
    // are visited (an update clears many small intervals of a long cache).
    auto inside = [&](auto& list) {
        auto first = std::lower_bound(list.begin(), list.end(), interval.Start(),
                                      [](const auto* entry, TimeValue t) { return entry->time < t; });
        auto last = std::upper_bound(first, list.end(), interval.End(),
                                     [](TimeValue t, const auto* entry) { return t < entry->time; });
        return std::make_pair(first, last);
    };
    auto [framesFirst, framesLast] = inside(store->stateFrames);
    auto [recordsFirst, recordsLast] = inside(store->records);
    if (framesFirst == framesLast && recordsFirst == recordsLast) return false;
    QuietWrite quiet;
    const TimeValue f = TicksPerFrame();
    std::int64_t removed = 0;
    {
        AnimateOnGuard animate;
        // Takes one entry off the key of its frame and adds its size to the sum for the total. The
        // key is held at 0 or above. Falling below 0 asserts only if the key read 2^24 or less,
        // where the curve is exact; beyond that, rounding can leave a key smaller than its entries
        // together.
        auto unkey = [&](TimeValue time, std::int64_t size) {
            const TimeValue k = FrameKeyTime(time, f);
            const int keyed = pblock_->GetInt(kCS_FrameWords, k);
            const std::int64_t d = std::max<std::int64_t>(std::int64_t{keyed} - size, 0);
            if (keyed - size < 0 && keyed <= kExactCurveWords) HostAssert("PFOperatorCacheSelective", __LINE__);
            pblock_->SetValue(kCS_FrameWords, k, CurveWords(d));
            pblock_->SetValue(kCS_FrameK, k, std::clamp(ClampInt(d >> 8), 0, kMaxLimitK));
            removed += size;
        };
        // The counters come first because they need the time and size of entries that are deleted
        // just below.
        for (auto it = framesFirst; it != framesLast; ++it) unkey((*it)->time, (*it)->sizeWords);
        for (auto it = recordsFirst; it != recordsLast; ++it) unkey((*it)->time, (*it)->sizeWords);
    }
    // The lists hold bare pointers: the objects are deleted, then their places erased. Erasing
    // frames does not disturb the record iterators, which belong to the other list.
    for (auto it = framesFirst; it != framesLast; ++it) delete *it;
    store->stateFrames.erase(framesFirst, framesLast);
    for (auto it = recordsFirst; it != recordsLast; ++it) delete *it;
    store->records.erase(recordsFirst, recordsLast);
    DeletePostCacheCopies();  // their keys are addresses that may come back
    if (removed > 0) {
        const std::int64_t total = totalWords_ - removed;
        if (total < 0) HostAssert("PFOperatorCacheSelective", __LINE__);
        WriteTotals(total);
    }
    return true;
}

// Clears the interval in the stores of all events without asking Use_At, for commands and
// parameter changes that mean the cache as a whole. The event ids are gathered first, so the walk
// does not depend on the list while data is cleared.
void PFOperatorCacheSelective::ClearAllStores(Interval interval) {
    std::vector<int> events;
    for (CacheStore* store : stores_) events.push_back(store->eventID);
    for (int event : events) ClearCacheInterval(event, interval);
}

void PFOperatorCacheSelective::RecountMemory() {
    if (!pblock_) return;
    QuietWrite quiet;
    // The counters are not saved: counting them again (when a loaded
    // cache's rollout opens) is no edit of the scene.
    Interface* ip = GetCOREInterface();
    const bool wasModified = ip && ip->IsSceneModified();
    const TimeValue f = TicksPerFrame();
    std::int64_t sum = 0;
    {
        AnimateOnGuard animate;
        // Zeroing is a pass of its own because entries share keys: a frame at 150 and a record at
        // 160 both use key 160, and zeroing while adding would wipe out the first one's words. The
        // neighbours are zeroed too, so the curve falls to 0 beside a lone frame; those with
        // entries are filled again in the second pass.
        auto zero = [&](TimeValue time) {
            const TimeValue k = FrameKeyTime(time, f);
            for (TimeValue at : {k, k - f, k + f}) {
                pblock_->SetValue(kCS_FrameWords, at, 0);
                pblock_->SetValue(kCS_FrameK, at, 0);
            }
        };
        for (CacheStore* store : stores_) {
            for (CacheStateFrame* frame : store->stateFrames) zero(frame->time);
            for (CacheRecord* record : store->records) zero(record->time);
        }
        // Sizes are taken as the stores hold them and not measured again. The sum is exact, while
        // the keys may be rounded above 2^24.
        auto add = [&](TimeValue time, std::int64_t size) {
            if (size == 0) return;
            const TimeValue k = FrameKeyTime(time, f);
            const std::int64_t words = pblock_->GetInt(kCS_FrameWords, k) + size;
            pblock_->SetValue(kCS_FrameWords, k, CurveWords(words));
            pblock_->SetValue(kCS_FrameK, k, std::clamp(ClampInt(words >> 8), 0, kMaxLimitK));
            sum += size;
        };
        for (CacheStore* store : stores_) {
            for (CacheStateFrame* frame : store->stateFrames) add(frame->time, frame->sizeWords);
            for (CacheRecord* record : store->records) add(record->time, record->sizeWords);
        }
    }
    WriteTotals(sum);
    HoldCounterControllers();
    countersValid_ = true;
    // The counter writes may have marked the scene as changed. The mark is taken back only if it
    // was not there before, so a user's own unsaved change keeps it.
    if (ip && !wasModified) ip->SetSceneModified(false);
}

bool PFOperatorCacheSelective::Clear() {
    RecordCacheCommandLines(kCacheLineClear);
    if (!pblock_) return true;
    ClearAllStores(UpdateRange());
    // While the dependents react, the cache reports no data even for times outside the cleared
    // range, which it still holds. They therefore evaluate afresh instead of reading the cache in
    // the middle of a clear.
    clearing_ = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    clearing_ = false;
    return true;
}

bool PFOperatorCacheSelective::TrimToRangeAndSampling() {
    if (!pblock_) return true;
    const TimeValue f = TicksPerFrame();
    const bool custom = pblock_->GetInt(kCS_RangeType, 0) == kRangeCustom;
    const Interval anim = GetCOREInterface()->GetAnimRange();
    const std::int64_t start = custom ? pblock_->GetTimeValue(kCS_StartTime, 0) : anim.Start();
    const std::int64_t end = custom ? pblock_->GetTimeValue(kCS_EndTime, 0) : anim.End();
    auto clampTick = [](std::int64_t v) {
        return static_cast<TimeValue>(std::clamp<std::int64_t>(v, TIME_NegInfinity, TIME_PosInfinity));
    };
    // Data less than one frame outside the range stays. For a range of 0 to 4800 with 160 ticks a
    // frame, times up to -160 and from 4960 on are cleared. The sums are made in 64 bits and
    // clamped, so a range set near the infinities does not wrap.
    ClearAllStores(Interval(TIME_NegInfinity, clampTick(start - f)));
    ClearAllStores(Interval(clampTick(end + f), TIME_PosInfinity));

    std::vector<int> events;
    for (CacheStore* store : stores_) events.push_back(store->eventID);
    for (int event : events) {
        CacheStore* store = FindStore(event);
        if (!store || store->stateFrames.empty()) continue;
        // The grid the recorder samples (one rule for both), so what stays
        // is what an Update would write.
        ParticleSystemEngine* engine = EngineOfEvent(event);
        const CacheSamplingGrid grid =
            SamplingGridOf(pblock_->GetInt(kCS_SamplingType, 0), pblock_->GetInt(kCS_EveryNthFrame, 0), f,
                           engine ? engine->GetIntegrationStep() : f, pblock_->GetTimeValue(kCS_StartTime, 0));
        const std::int64_t step = grid.step;
        const std::int64_t origin = grid.base;
        // Walk the stored frames, not the grid: each frame off the grid is
        // cleared with everything of its grid cell.
        std::vector<std::int64_t> cells;
        for (CacheStateFrame* frame : store->stateFrames) {
            const std::int64_t offset = frame->time - origin;
            // Division rounds toward zero, so a negative remainder moves the cell down by one.
            // With origin 0 and step 800, a frame at 1000 lies in the cell that starts at 800, and
            // one at -200 in the cell that starts at -800. A remainder of 0 means that the frame
            // is on the grid and stays.
            std::int64_t cell = offset / step;
            if (offset % step < 0) --cell;
            if (offset - cell * step != 0) cells.push_back(origin + cell * step);
        }
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        // The cells are cleared after the walk, since clearing erases from the list that was
        // walked. The grid times at both ends are spared: for the cell at 800 with step 800, the
        // interval is 801 to 1599.
        for (std::int64_t a : cells) ClearCacheInterval(event, Interval(clampTick(a + 1), clampTick(a + step - 1)));
    }
    return true;
}

bool PFOperatorCacheSelective::EnforceMemoryLimit() {
    if (!pblock_) return true;
    if (!countersValid_) RecountMemory();  // loaded stores: counted first
    const std::int64_t limit = static_cast<std::int64_t>(pblock_->GetInt(kCS_MemoryLimit, 0)) * 256;
    if (totalWords_ <= limit) return true;
    // The bounds start the wrong way round so that the first store sets both. They cover the state
    // frames of all events, so the oldest data goes first whichever event it belongs to.
    std::int64_t first = TIME_PosInfinity, last = TIME_NegInfinity;
    bool any = false;
    for (CacheStore* store : stores_) {
        if (store->stateFrames.empty()) continue;
        any = true;
        first = std::min<std::int64_t>(first, store->stateFrames.front()->time);
        last = std::max<std::int64_t>(last, store->stateFrames.back()->time);
    }
    if (!any) return true;
    const TimeValue f = TicksPerFrame();
    // Steps down to a frame boundary at or below the first state: 250 starts at 160 and -200 at
    // -320. An exact negative multiple starts one frame lower still, where no state frame lies.
    std::int64_t e = first >= 0 ? f * (first / f) : f * (first / f - 1);
    // Whole frames go, from all events together, until the total is at or below the limit. The
    // counter is 64-bit because e + f may pass the largest time.
    for (; e <= last && totalWords_ > limit; e += f) {
        // Only cells that hold frames are cleared, so the walk stays short.
        ClearAllStores(Interval(static_cast<TimeValue>(e), static_cast<TimeValue>(std::min<std::int64_t>(
                                                            e + f - 1, TIME_PosInfinity))));
    }
    return true;
}

// The map owns the copies. Its keys, the stored containers, belong to the stores and are not
// deleted here. Forgetting the time makes the next request start over.
void PFOperatorCacheSelective::DeletePostCacheCopies() {
    for (auto& [container, copy] : postCacheCopies_)
        if (copy) copy->DeleteIObject();
    postCacheCopies_.clear();
    hasPostCacheTime_ = false;
}

// ---- notifications ----

RefResult PFOperatorCacheSelective::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID,
                                                     RefMessage message) {
    // Writing a counter changes its controller, which reports back here through reference 1 or 2.
    // Stopping the message keeps the bookkeeping from spreading as a change of the scene; the K
    // curve also refreshes the number on show.
    if (message == REFMSG_CHANGE && hTarget && hTarget == frameWordsControl_) return REF_STOP;
    if (message == REFMSG_CHANGE && hTarget && hTarget == frameKControl_) {
        RefreshUI(kCacheShowFrameCommand);
        return REF_STOP;
    }
    if (message == REFMSG_CHANGE) {
        // Changes of anything but the block pass through unhandled. Past this line the change is
        // one of the parameters, and the block names which.
        if (!pblock_ || hTarget != pblock_) return REF_SUCCEED;
        const ParamID id = pblock_->LastNotifyParamID();
        // A change that throws recorded frames away says how many: nothing
        // else shows that they went (the Total just reads less).
        const char* clearing = ClearingWords(id);
        // Counted before the switch, because the cases clear the data. For parameters that clear
        // nothing the count is skipped.
        const std::size_t framesBefore = clearing ? RecordedFrames(stores_) : 0;
        switch (id) {
            case kCS_UseAt:
                NotifyDependents(FOREVER, PART_ALL, kMsgPFDisplayChanged);
                ClearAllStores(FOREVER);
                break;
            case kCS_RangeType:
            case kCS_SamplingType:
                RefreshUI(kCacheUpdateControlsCommand);
                TrimToRangeAndSampling();
                break;
            case kCS_StartTime:
            case kCS_EndTime:
            case kCS_EveryNthFrame: TrimToRangeAndSampling(); break;
            case kCS_CacheTestResults: ClearAllStores(FOREVER); break;
            case kCS_UpdateRangeType:
            case kCS_UsePostCacheOperators:
            case kCS_PostCacheOperators:  // Remove applies to a list that holds nodes
                RefreshUI(kCacheUpdateControlsCommand);
                break;
            case kCS_ExcludeShape:
            case kCS_ExcludeScale:
            case kCS_ExcludeMapping:
            case kCS_ExcludeScriptData:
            case kCS_ExcludeMaterialID:
            case kCS_ExcludeRotation:
                UpdateExclusionMask();
                ClearAllStores(FOREVER);
                break;
            case kCS_MemoryLimit: EnforceMemoryLimit(); break;
            case kCS_TotalK: RefreshUI(kCacheShowTotalCommand); break;
            case kCS_FrameK: RefreshUI(kCacheShowFrameCommand); break;
            default: break;
        }
        if (const std::size_t framesAfter = clearing ? RecordedFrames(stores_) : 0; framesAfter < framesBefore) {
            const std::size_t gone = framesBefore - framesAfter;
            const std::string title =
                std::to_string(gone) + (gone == 1 ? " recorded frame cleared" : " recorded frames cleared");
            const char* name = pblock_->GetLocalName(id);
            std::string words = std::string(name && *name ? name : "A setting") + " of " +
                                ShownObjectNameForUser(this) + " " + clearing + ".";
            // The words are written for several frames; for a single one "records them again"
            // becomes "records it again".
            if (gone == 1)
                if (const size_t them = words.find(" them "); them != std::string::npos) words.replace(them, 6, " it ");
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, title.c_str(), "%s", words.c_str());
        }
        // Maps shown in Particle View are separate from the block's own map, so they are told to
        // redraw the parameter as well.
        for (int i = 0; i < NumPViewParamMaps(); ++i)
            if (IParamMap2* view = GetPViewParamMap(i)) view->Invalidate(id);
        return REF_STOP;
    }
    switch (message) {
        case REFMSG_NODE_HANDLE_CHANGED:
            // For this message partID carries a pointer to the merge manager. The stores refer to
            // nodes by handle and follow the new numbers; the hold is suspended so that undo does
            // not bring back the old ones.
            if (!hTarget) {
                HoldSuspendGuard guard;
                auto* merge = reinterpret_cast<IMergeManager*>(partID);
                for (CacheStore* store : stores_) store->RemapHandles(merge);
            }
            return REF_STOP;
        case kMsgCacheRolloutInit: {
            auto* map = reinterpret_cast<IParamMap2*>(partID);
            RefreshUI(kCacheUpdateControlsCommand, map);
            // The counters of a loaded cache are still unfilled, so they are counted before the
            // two numbers are shown. Passing the map refreshes just the rollout that opened.
            if (!countersValid_) RecountMemory();
            RefreshUI(kCacheShowTotalCommand, map);
            RefreshUI(kCacheShowFrameCommand, map);
            // The flag keeps the callback registered once, even if a second rollout opens, and
            // tells the destructor whether there is one to take away.
            if (!followingTime_) {
                GetCOREInterface()->RegisterTimeChangeCallback(this);
                followingTime_ = true;
            }
            return REF_STOP;
        }
        case kMsgCacheClear:
            Clear();
            return REF_STOP;
        case kMsgCacheUpdate: {
            // Update() writes no command line of its own, unlike Clear(), so the button's command
            // is recorded here.
            RecordCacheCommandLines(kCacheLineUpdate);
            const CacheOutcomeOnScreen shown;  // the rollout's button: the outcome stays on screen
            Update();
            return REF_STOP;
        }
        case kMsgCacheAddByList:
            AddByList();
            return REF_STOP;
        case kMsgCacheRolloutClose:
            if (followingTime_) {
                GetCOREInterface()->UnRegisterTimeChangeCallback(this);
                followingTime_ = false;
            }
            return REF_STOP;
        default: return REF_SUCCEED;
    }
}

// ---- rollout ----

void PFOperatorCacheSelective::RefreshUI(WPARAM code, IParamMap2* map) {
    // SendMessage returns after the dialog has handled the command, so the controls are up to date
    // when this returns. A map without a window is passed over. With a map given, that one alone
    // is refreshed; otherwise the block's own and those in Particle View are.
    auto send = [&](IParamMap2* to) {
        if (!to) return;
        if (HWND hwnd = to->GetHWnd()) SendMessage(hwnd, WM_COMMAND, code, reinterpret_cast<LPARAM>(this));
    };
    if (map) {
        send(map);
        return;
    }
    if (pblock_) send(pblock_->GetMap());
    for (int i = 0; i < NumPViewParamMaps(); ++i) send(GetPViewParamMap(i));
}

// The per-frame number belongs to the current time, so it is shown again when the time moves. The
// callback is registered by the rollout's open message.
void PFOperatorCacheSelective::TimeChanged(TimeValue) { RefreshUI(kCacheShowFrameCommand); }

void PFOperatorCacheSelective::AddByList() {
    Interface* ip = GetCOREInterface();
    // The operator nodes are made pickable for the length of the dialog and set back afterwards.
    // The dialog asks filter() which of them to list and hands the choice to proc().
    MarkOperatorNodesPickable(ip->GetRootNode(), true);
    ip->DoHitByNameDialog(this);
    MarkOperatorNodesPickable(ip->GetRootNode(), false);
}

const char* PFOperatorCacheSelective::dialogTitle() { return GetStringOrEmpty(IDS_CS_SELECT_POST_CACHE_OPERATORS); }

const char* PFOperatorCacheSelective::buttonText() { return GetStringOrEmpty(IDS_CS_SELECT); }

int PFOperatorCacheSelective::filter(INode* node) {
    // A node that depends on this cache would close a reference loop once it was added to the
    // list, so it is not offered.
    if (!node || node->TestForLoop(FOREVER, this) != REF_SUCCEED) return FALSE;
    Object* object = GetPFObject(node->GetObjectRef());
    if (!object || !object->GetInterface(PFOPERATOR_INTERFACE)) return FALSE;
    auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
    // Left out as well are operators that are fertile or non-executable and, in the last line,
    // nodes that hold a cache: post-cache operators run for a single moment on a copy of one
    // frame.
    if (!action || action->IsFertile() || action->IsNonExecutable()) return FALSE;
    return GetCacheInterfaceOfNode(node) == nullptr ? TRUE : FALSE;
}

void PFOperatorCacheSelective::proc(INodeTab& nodeTab) {
    if (!pblock_ || nodeTab.Count() == 0) return;
    // All the chosen nodes go into one hold, so a single undo removes them together.
    theHold.Begin();
    for (int i = 0; i < nodeTab.Count(); ++i) {
        ReferenceTarget* node = nodeTab[i];
        pblock_->Append(kCS_PostCacheOperators, 1, &node);
    }
    theHold.Accept(GetStringOrEmpty(IDS_CS_PARAMETER_CHANGE));
}

// ---- Particle View item ----

HBITMAP PFOperatorCacheSelective::GetActivePViewIcon() {
    // Loaded when first asked for and then kept. The destructor deletes the bitmap, so callers
    // must not.
    if (!activeIcon_) activeIcon_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(468));
    return activeIcon_;
}

HBITMAP PFOperatorCacheSelective::GetInactivePViewIcon() {
    if (!inactiveIcon_) inactiveIcon_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(465));
    return inactiveIcon_;
}

bool PFOperatorCacheSelective::HasDynamicName(TSTR& nameSuffix) {
    static const int names[] = {IDS_CS_VIEWPORT, IDS_CS_RENDER, IDS_CS_VIEWPORT_RENDER};
    // Clamped because the value indexes a table of three names. Without a block the first one is
    // used.
    const int useAt = pblock_ ? std::clamp(pblock_->GetInt(kCS_UseAt, 0), 0, 2) : 0;
    nameSuffix = GetStringOrEmpty(names[useAt]);
    return true;
}

// ---- scene data ----

IOResult PFOperatorCacheSelective::Save(ISave* isave) {
    if (!pblock_) return IO_OK;
    // A save for the hold and a save to a file have separate switches. With its switch off no
    // store is written, and what loads from it starts with an empty cache. The counters are left
    // out in either case.
    const bool hold = isave->Execute(kSaveCommandIsHoldSave) != 0;
    if (!pblock_->GetInt(hold ? kCS_SaveWithHold : kCS_SaveWithFile, 0)) return IO_OK;
    for (CacheStore* store : stores_) {
        isave->BeginChunk(kCacheChunks::kStore);
        IOResult result = store->Save(isave);
        if (result != IO_OK) return result;
        isave->EndChunk();
    }
    return IO_OK;
}

IOResult PFOperatorCacheSelective::Load(ILoad* iload) {
    // The range times decide where the cache records and how far its Update
    // steps, the sampling what it records: one no control sets is held once
    // the block has its values.
    if (!timesCheck_) {
        // The check runs after the load, when this operator may already be gone, so it holds a
        // token and looks at that before it touches any member.
        const ObjectLifeToken life = GetLifeToken();
        timesCheck_ = std::make_unique<CacheLoadCheck>([this, life] {
            if (!life.Alive()) return;
            HoldLoadedRangeTimes(this, pblock_, {kCS_StartTime, kCS_EndTime, kCS_UpdateStartTime, kCS_UpdateEndTime},
                                 "Cache Selective");
            HoldLoadedSettings(this, pblock_, {kCS_SamplingType, kCS_EveryNthFrame}, "Cache Selective");
        });
    }
    // The loader is given a bare pointer. The callback is therefore a member, which stays in place
    // after Load has returned.
    iload->RegisterPostLoadCallback(timesCheck_.get());
    IOResult result;
    // One round per chunk; a chunk with another id is closed unread.
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kCacheChunks::kStore) {
            auto* store = new CacheStore;
            if (store->Load(iload) == IO_OK) {
                if (store->repairedSizes > 0)
                    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Cache Selective",
                                          "the cache store of event %d held %d damaged size%s; %s what "
                                          "the particles measure",
                                          store->eventID, store->repairedSizes, store->repairedSizes == 1 ? "" : "s",
                                          store->repairedSizes == 1 ? "it counts" : "they count");
                // Two stores of one event: the later one stays.
                if (CacheStore* older = FindStore(store->eventID)) {
                    // The older store leaves the list before it is deleted, so the list holds no
                    // dead pointer, and the new one is appended below.
                    stores_.erase(std::find(stores_.begin(), stores_.end(), older));
                    delete older;
                }
                stores_.push_back(store);
            } else {
                // A damaged store is dropped; the others and the scene load.
                // The entry's title names the cache; the text does not again.
                GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Cache Selective",
                                      "a damaged cache store (event %d) was skipped", store->eventID);
                delete store;
            }
        }
        iload->CloseChunk();
    }
    // The loaded sizes are not in the counters yet. The first use that needs them, such as
    // recording, clearing or opening the rollout, runs RecountMemory, so loading a scene does not
    // pay for it.
    countersValid_ = false;
    return IO_OK;
}

}  // namespace RADudeda
