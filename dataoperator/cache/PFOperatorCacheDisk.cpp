// Cache Disk (PFOperatorCacheDisk.h): block and descriptor, frame objects
// and their names, the cache operations, playback, recording, the commands
// and the file-name check.
#include "dataoperator/cache/PFOperatorCacheDisk.h"

#include "dataoperator/cache/CacheDiskStrings.h"

#include "common/PluginCommon.h"
#include "dataoperator/cache/CacheSelectiveStrings.h"
#include "dataoperator/module/OperatorDepotAnswers.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "host/base/Assert.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/base/Profile.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "host/ui/WinDefs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace RADudeda {

namespace {

// Plays and records the particle states of events through files, with one CVNCacheFile per frame
// kept in frames_ under its frame index. Playback asks LatestStateTime for the nearest usable
// state and then GetState for its contents. An update hands the operator to RunCacheUpdate as the
// cache to record into: BeginRecording resets the bookkeeping, AddStateFrame and ClearPassedTimes
// fill and empty frames, and EndRecording writes what is left. The first file that fails is kept
// in failedPath_, which makes the rest of that update refuse. A new file name or number base drops
// the frame objects, since they carry their names.
constexpr int kMaxLimitK = 4194304;
constexpr int kReset = P_RESET_DEFAULT;
// Sent to dependents once the frame objects are dropped. It goes out with no changed parts, unlike
// the REFMSG_CHANGE of Clear, because the files are still there to be read again.
constexpr RefMessage kMsgCacheMemoryCleared = 70477;
constexpr RefMessage kMsgRolloutIgnored = 563;

constexpr const char* kCorvaneCaption = "Corvane";
constexpr const char* kCacheDiskCaption = "Cache Disk Operator";
constexpr const char* kInvalidName = "Invalid cache filename";
constexpr const char* kTruncatedName = "Cache filename is truncated to remove trailing numeric symbols.";
constexpr const char* kCollision = "Cache filename collision with operator";
constexpr const char* kCorrectName = "Correct filename to avoid cache data corruption.";

// Describes the operator class to the host. IsPublic answers 0, which keeps the class out of the
// host's public create lists, and Execute passes the questions put to an operator's descriptor on
// to depot_.
class CacheDiskDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    // An object made for loading gets no parameter block here, because the loader brings the saved
    // one and attaches it as reference 0.
    void* Create(BOOL loading) override { return new PFOperatorCacheDisk(loading != FALSE); }
    const TCHAR* ClassName() override { return "Cache Disk"; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return kCacheDiskClassID; }
    const TCHAR* Category() override { return "Riredove Zava"; }
    const TCHAR* InternalName() override { return "CacheDisk"; }
    HINSTANCE HInstance() override { return CorvaneShared::PluginModuleHandle(); }
    Class_ID SubClassID() override { return Class_ID(0x74f93a02, 0x1eb34000); }
    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) override {
        return depot_.Execute(cmd, arg1, arg2);
    }

private:
    OperatorDepotAnswers depot_{IDS_CD_DESCRIPTION, IDS_CD_DEPOT_NAME, kCacheDiskDepotBitmap};
};
// Must stay above the parameter block and the script descriptor: both take its address, and
// globals in one source file are built in the order they are defined.
CacheDiskDesc g_cacheDiskDesc;
PFOperatorCacheDiskDlgProc g_cacheDiskDlgProc;

// Ids 0 to 33; those without a name are reserved (read by nothing).
ParamBlockDesc2 g_cacheDiskBlock(
    0, "Parameters", 473, &g_cacheDiskDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, kCacheDiskDialog, 473, 0,
    &g_cacheDiskDlgProc,  //
    kCD_UseAt, "Use_At", TYPE_INT, kReset, 0, p_default, 0, p_range, 0, 2, p_ui, TYPE_INTLISTBOX, 1110, 3,
    IDS_CS_VIEWPORT, IDS_CS_RENDER, IDS_CS_VIEWPORT_RENDER, p_end, kCD_RangeType, "Range_Type", TYPE_INT, kReset, 0,
    p_default, 0, p_range, 0, 1, p_ui, TYPE_INTLISTBOX, 1170, 2, IDS_CS_ACTIVE_SEGMENT, IDS_CS_CUSTOM, p_end,  //
    kCD_StartTime, "Start_Time", TYPE_TIMEVALUE, kReset, 0, p_default, 0, p_range, -999999999, 999999999, p_ui,
    TYPE_SPINNER, EDITTYPE_TIME, 1232, 1165, 160.0f, p_end,  //
    kCD_EndTime, "End_Time", TYPE_TIMEVALUE, kReset, 0, p_default, 4800, p_range, -999999999, 999999999, p_ui,
    TYPE_SPINNER, EDITTYPE_TIME, 1239, 1240, 160.0f, p_end,  //
    kCD_SamplingType, "Sampling_Type", TYPE_INT, kReset, 0, p_default, 0, p_range, 0, 2, p_ui, TYPE_INTLISTBOX, 1171, 3,
    IDS_CS_EVERY_FRAME, IDS_CS_INTEGRATION_STEP, IDS_CS_NTH_FRAME, p_end,  //
    kCD_EveryNthFrame, "Every_Nth_Frame", TYPE_INT, kReset, 0, p_default, 5, p_range, 1, 999999999, p_ui, TYPE_SPINNER,
    EDITTYPE_INT, 1245, 1246, 0.2f, p_end,  //
    kCD_CacheTestResults, "Cache_Test_Results", TYPE_BOOL, kReset, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1167,
    p_end,  //
    kCD_WriteToFile, "Write_To_File", TYPE_FILENAME, kReset, 0, p_default, "", p_ui, TYPE_FILESAVEBUTTON, 1049,
    p_caption, IDS_CD_SELECT_FILE, p_file_types, IDS_CD_FILE_TYPES, p_end,  //
    kCD_Reserved8, "", TYPE_BOOL, kReset, 0, p_default, TRUE, p_end,        //
    kCD_Reserved9, "", TYPE_FILENAME, kReset, 0, p_caption, IDS_CD_SELECT_FILE, p_file_types, IDS_CD_FILE_TYPES,
    p_end,                                                                                     //
    kCD_FileNumberBase, "", TYPE_INT, kReset, 0, p_default, 0, p_range, -10000, 10000, p_end,  //
    kCD_Reserved11, "", TYPE_BOOL, kReset, 0, p_default, FALSE, p_end,                         //
    kCD_UpdateRangeType, "Update/Clear_Range_Type", TYPE_INT, kReset, 0, p_default, 0, p_range, 0, 1, p_ui,
    TYPE_INTLISTBOX, 1380, 2, IDS_CS_ACTIVE_SEGMENT, IDS_CS_CUSTOM, p_end,  //
    kCD_UpdateStartTime, "Update/Clear_Start_Time", TYPE_TIMEVALUE, kReset, 0, p_default, 0, p_range, -999999999,
    999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1383, 1384, 160.0f, p_end,  //
    kCD_UpdateEndTime, "Update/Clear_End_Time", TYPE_TIMEVALUE, kReset, 0, p_default, 4800, p_range, -999999999,
    999999999, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1385, 1386, 160.0f, p_end,  //
    kCD_UpdateViewports, "Update_Viewports", TYPE_BOOL, kReset, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1179,
    p_end,  //
    kCD_ExcludeShape, "Exclude_Shape", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1024,
    p_end,  //
    kCD_ExcludeScale, "Exclude_Scale", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1027,
    p_end,  //
    kCD_ExcludeMapping, "Exclude_Mapping", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1026,
    p_end,  //
    kCD_ExcludeScriptData, "Exclude_Script_Data", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX,
    1028, p_end,  //
    kCD_ExcludeMaterialID, "Exclude_Material_ID", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX,
    1025, p_end,  //
    kCD_ExcludeRotation, "Exclude_Rotation", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1022,
    p_end,  //
    kCD_UsePostCacheOperators, "Use_Post_Cache_Operators", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui,
    TYPE_SINGLECHECKBOX, 1390, p_end,  //
    kCD_PostCacheOperators, "Post_Cache_Operators", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_NODELISTBOX, 1391,
    0, 0, 1393, p_end,                                             //
    kCD_Reserved24, "", TYPE_INT, kReset, 0, p_default, 0, p_end,  //
    kCD_MemoryLimit, "Memory_Limit", TYPE_INT, kReset, 0, p_default, 100, p_range, 0, kMaxLimitK, p_ui, TYPE_SPINNER,
    EDITTYPE_POS_INT, 1251, 1252, SPIN_AUTOSCALE, p_end,                                                 //
    kCD_Reserved26, "", TYPE_INT, P_TRANSIENT | kReset, 0, p_default, 0, p_end,                          //
    kCD_Reserved27, "", TYPE_INT, P_ANIMATABLE | P_TRANSIENT | kReset, 0, p_default, 0, p_end,           //
    kCD_Reserved28, "", TYPE_INT, P_TRANSIENT | kReset, 0, p_default, 0, p_range, 0, kMaxLimitK, p_end,  //
    kCD_Reserved29, "", TYPE_INT, P_ANIMATABLE | P_TRANSIENT | kReset, 0, p_default, 0, p_range, 0, kMaxLimitK,
    p_end,                                                              //
    kCD_Reserved30, "", TYPE_BOOL, kReset, 0, p_default, FALSE, p_end,  //
    kCD_Reserved31, "", TYPE_INODE, 0, 0, p_end,                        //
    kCD_Reserved32, "", TYPE_PCNT_FRAC, P_ANIMATABLE | kReset, 0, p_default, 0.0f, p_range, -1000.0f, 1000.0f,
    p_end,                                                              //
    kCD_Reserved33, "", TYPE_BOOL, kReset, 0, p_default, FALSE, p_end,  //
    p_end);

// Owned here for the life of the module; GetDescByID hands out the bare pointer. The true adds the
// four disk commands, which this operator overrides.
std::unique_ptr<FPInterfaceDesc> g_cacheDiskScriptDesc(MakeCacheScriptInterface(&g_cacheDiskDesc, true));

// Set while the file name is checked: the check's own change of the name is
// not checked again.
bool g_validating = false;

// The answer is at least 1, so a frame index can be computed by division whatever the host says.
// Without a host interface it is 160, one frame at 30 frames a second with 4800 ticks to the
// second.
std::int64_t TicksPerFrame() {
    Interface* ip = GetCOREInterface();
    return ip ? std::max(ip->GetTicksPerFrame(), 1) : 160;
}

// Frame times are computed in 64 bits and narrowed here. Frame 20000000 at 160 ticks starts at
// 3200000000, more than a 32-bit time can hold, and becomes TIME_PosInfinity instead of wrapping
// to a negative time.
TimeValue ClampTime(std::int64_t t) {
    return static_cast<TimeValue>(std::clamp<std::int64_t>(t, TIME_NegInfinity, TIME_PosInfinity));
}

// An event id is the handle of its particle-group node, and the engine is reached through the
// particle system on that node. The pointer is borrowed and looked up afresh on each call; null
// means the handle names no node or the node carries no particle system.
ParticleSystemEngine* EngineOfEvent(int eventID) {
    INode* node = GetSystemNodeByHandle(static_cast<ULONG>(eventID));
    auto* system = node ? dynamic_cast<PFSystemObject*>(GetPFObject(node->GetObjectRef())) : nullptr;
    return system ? &system->Engine() : nullptr;
}

// A warning box; in quiet mode (no user at hand) a log entry instead.
void Warn(const std::string& text, const char* caption) {
    if (IsHostQuietMode()) {
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, caption, "%s", text.c_str());
        return;
    }
    Interface* ip = GetCOREInterface();
    MessageBox(ip ? ip->GetMAXHWnd() : nullptr, text.c_str(), caption, MB_OK | MB_ICONWARNING);
}

// The class id is compared before the cast, so the static_cast is made only on an object of this
// class. A node without an object, or with another kind of operator, gives null.
PFOperatorCacheDisk* CacheDiskOf(INode* node) {
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object && object->ClassID() == kCacheDiskClassID ? static_cast<PFOperatorCacheDisk*>(object) : nullptr;
}

// Depth first, with a node visited before its children. An object that several nodes share is met
// once for each of those nodes, so visitors that collect objects can get duplicates.
template <class Visit>
void WalkNodes(INode* node, const Visit& visit) {
    if (!node) return;
    visit(node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) WalkNodes(node->GetChildNode(i), visit);
}

}  // namespace

ClassDesc2* GetPFOperatorCacheDiskDesc() { return &g_cacheDiskDesc; }

// Appends to the list without clearing it, and an operator shared by two nodes is listed twice.
// UpdateAll filters such repeats out before it runs anything.
void CollectCacheDiskOperators(INode* node, std::vector<PFOperatorCacheDisk*>& list) {
    WalkNodes(node, [&](INode* n) {
        if (PFOperatorCacheDisk* op = CacheDiskOf(n)) list.push_back(op);
    });
}

// Collects nodes rather than operators because the collision warning of the file-name check has to
// name the node.
void CollectCacheDiskNodes(INode* node, std::vector<INode*>& list) {
    WalkNodes(node, [&](INode* n) {
        if (CacheDiskOf(n)) list.push_back(n);
    });
}

// ---- construction ----

PFOperatorCacheDisk::PFOperatorCacheDisk() : PFOperatorCacheDisk(false) {}

PFOperatorCacheDisk::PFOperatorCacheDisk(bool loading) {
    // The block is made only for a fresh operator. While loading or cloning pblock_ is still null
    // here, so the budget starts from 100, and Load or Clone sets the real limit later.
    if (!loading) g_cacheDiskDesc.MakeAutoParamBlocks(this);
    const std::int64_t limitK = pblock_ ? pblock_->GetInt(kCD_MemoryLimit, 0) : 100;
    // The block's limit times 256 gives the budget's own units: the default of 100 becomes 25600.
    // The product is formed in 64 bits.
    budget_ = std::make_unique<CacheFileBudget>(limitK * 256);
    UpdateExclusionMask();
}

// Undo recording is suspended while the references go, so that the hold system keeps no record
// pointing back into an object being destroyed. It is resumed only if it was holding before.
PFOperatorCacheDisk::~PFOperatorCacheDisk() {
    {
        const bool holding = theHold.Holding();
        if (holding) theHold.Suspend();
        DeleteAllRefsFromMe();
        if (holding) theHold.Resume();
    }
    // The frame objects go before budget_ because they were given a pointer to it. They can still
    // write although the parameter block is already released, since each got its file name when it
    // was made.
    for (auto& [frame, object] : frames_)
        if (object) object->DeleteThis();  // writes unsaved data first
    frames_.clear();
    budget_.reset();
    DeletePostCacheCopies();
    if (activeIcon_) DeleteObject(activeIcon_);
    if (inactiveIcon_) DeleteObject(inactiveIcon_);
}

ClassDesc* PFOperatorCacheDisk::GetClassDesc() const { return &g_cacheDiskDesc; }

BaseInterface* PFOperatorCacheDisk::GetInterface(Interface_ID id) {
    // Both cache interfaces derive from FPMixinInterface, so the class holds that base more than
    // once. The cast picks which of them the caller gets; a plain this would not say which one is
    // meant.
    if (id == CVNCACHE_INTERFACE) return static_cast<ICVNCache*>(this);
    if (id == CVNCACHESCRIPT_INTERFACE) return static_cast<ICVNCacheScript*>(this);
    if (id == PFSTATECACHE_INTERFACE) return static_cast<IPFStateCache*>(this);
    if (id == CACHEUPDATEREPORT_INTERFACE) return static_cast<ICacheUpdateReport*>(this);
    return PFSimpleOperator::GetInterface(id);
}

FPInterfaceDesc* PFOperatorCacheDisk::GetDescByID(Interface_ID id) {
    if (id == CVNCACHESCRIPT_INTERFACE) return g_cacheDiskScriptDesc.get();
    return FPInterface::EmptyDesc();
}

RefTargetHandle PFOperatorCacheDisk::GetReference(int i) { return i == 0 ? pblock_ : nullptr; }

// Runs for ReplaceReference and when the references are deleted, so pblock_ can become null during
// the operator's life. That is why most methods test it first. A target of another type also
// leaves it null.
void PFOperatorCacheDisk::SetReference(int i, RefTargetHandle target) {
    if (i == 0) pblock_ = dynamic_cast<IParamBlock2*>(target);
}

ReferenceTarget* PFOperatorCacheDisk::Clone(RemapDir& remap) {
    // Frame objects, loaded data and post-cache copies stay with this one.
    auto* clone = new PFOperatorCacheDisk(true);
    // The clone is built as if loading, without a block of its own, so this copied block is the
    // only one it ever holds.
    clone->ReplaceReference(0, remap.CloneRef(pblock_));
    // The constructor saw no block and set the limit for 100, so the budget is set again from the
    // copied value.
    if (clone->pblock_)
        clone->budget_->SetLimit(static_cast<std::int64_t>(clone->pblock_->GetInt(kCD_MemoryLimit, 0)) * 256);
    // The mask is derived from the block and not copied, so it has to be worked out again here.
    clone->UpdateExclusionMask();
    BaseClone(this, clone, remap);
    return clone;
}

// rendering_ is what UseAtPasses reads to tell a render from the viewport. RunUpdate also calls
// this pair itself to record a cache that is set to render only.
int PFOperatorCacheDisk::RenderBegin(TimeValue, ULONG) {
    rendering_ = 1;
    return 0;
}

int PFOperatorCacheDisk::RenderEnd(TimeValue) {
    rendering_ = 0;
    return 0;
}

void PFOperatorCacheDisk::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    g_cacheDiskDesc.BeginEditParams(ip, this, flags, prev);
}

void PFOperatorCacheDisk::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    g_cacheDiskDesc.EndEditParams(ip, this, flags, next);
}

bool PFOperatorCacheDisk::Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) {
    UpdateExclusionMask();
    return true;
}

// Returned by reference, so the mask is a static that outlives the call. It is the same for any
// interval.
const ParticleChannelMask& PFOperatorCacheDisk::ChannelsUsed(const Interval&) const {
    static const ParticleChannelMask mask(0x510C5, 0);
    return mask;
}

// Rebuilt from zero each time, so clearing a checkbox drops its bit. Init, the constructor, Clone
// and a change of one of the six exclusion parameters call it; without a block the mask is left at
// zero.
void PFOperatorCacheDisk::UpdateExclusionMask() {
    exclusionMask_ = 0;
    if (!pblock_) return;
    const std::pair<short, unsigned> bits[] = {
        {kCD_ExcludeShape, kExcludeShape},           {kCD_ExcludeScale, kExcludeScale},
        {kCD_ExcludeMapping, kExcludeMapping},       {kCD_ExcludeScriptData, kExcludeScriptData},
        {kCD_ExcludeMaterialID, kExcludeMaterialID}, {kCD_ExcludeRotation, kExcludeRotation}};
    for (auto [id, bit] : bits)
        if (pblock_->GetInt(id, 0)) exclusionMask_ |= bit;
}

// ---- names and frame objects ----

CacheFileParts PFOperatorCacheDisk::FileParts() const {
    // Split anew on each call and not stored, because the result depends on the scene's current
    // path as well as on the parameter. Without a block the parts are default ones.
    if (!pblock_) return {};
    const char* name = pblock_->GetStr(kCD_WriteToFile, 0);
    Interface* ip = GetCOREInterface();
    return SplitCacheFileName(name ? name : "", DefaultCacheFolder(ip ? ip->GetCurFilePath() : std::string()));
}

// The number base is added between frame and file number, and the listings subtract it again: with
// a base of 1000, the file numbered 1010 belongs to frame 10. An empty answer means there is no
// file to use.
std::string PFOperatorCacheDisk::CacheFileNameOfFrame(std::int64_t frame) const {
    return BuildCacheFileName(FileParts(), frame, pblock_ ? pblock_->GetInt(kCD_FileNumberBase, 0) : 0);
}

std::int64_t PFOperatorCacheDisk::FrameIndexOf(TimeValue t) const { return FrameIndexOfTime(t, TicksPerFrame()); }

// Only looks up. Null stands both for a frame that was not asked for yet and for an empty slot,
// and callers that want the object made go on to CreateFrameObject.
CVNCacheFile* PFOperatorCacheDisk::FrameObject(std::int64_t frame) const {
    auto it = frames_.find(static_cast<int>(frame));
    return it == frames_.end() ? nullptr : it->second;
}

Corvane::CacheFileForm PFOperatorCacheDisk::FileForm() const {
    const std::string path = ConfigFilePath();
    // Read when a frame object is made, so a changed setting reaches objects made afterwards. No
    // configuration file, a missing key or 0 all give the store-only form.
    const bool compress = !path.empty() && GetPrivateProfileInt("Cache", "CompressFrameFiles", 0, path.c_str()) != 0;
    return compress ? Corvane::CacheFileForm::Compressed : Corvane::CacheFileForm::StoreOnly;
}

// Makes the object for the frame that holds t and puts it into frames_, which owns it. The name is
// fixed at this point, so later changes of the name parameter need new objects, as
// NotifyRefChanged sees to.
CVNCacheFile* PFOperatorCacheDisk::CreateFrameObject(TimeValue t) {
    const std::int64_t frame = FrameIndexOf(t);
    const std::string name = CacheFileNameOfFrame(frame);
    if (name.empty()) return nullptr;  // no file to read or write: nothing is cached
    // A folder of the frames that is a plain file holds no frame: a replay
    // says so, once per folder, instead of playing nothing without a word.
    if (!recording_) {
        const CacheFileParts parts = FileParts();
        const std::string folder = HostPath(parts.folder.c_str());
        std::error_code ec;
        const auto status = std::filesystem::status(folder, ec);
        // A folder that does not exist, or whose status cannot be read, gives no warning here;
        // only something that exists and is not a folder does.
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            // Only the last folder is remembered, so a switch from one such folder to another and
            // back logs three entries, while a long replay in one folder logs a single one.
            if (folder != warnedFolder_) {
                warnedFolder_ = folder;
                GetHostLog().LogEntry(
                    SYSLOG_WARN, NO_DIALOG, "Cache Disk",
                    "The cache folder \"%s\" is a file, not a folder; the cache has no frames to play", folder.c_str());
            }
        }
    }
    auto* object = new CVNCacheFile(name, name, static_cast<int>(frame), budget_.get(), FileForm());
    // During an update, what is found wrong in a file is held back until EndRecording knows
    // whether the update recorded into that frame.
    if (HoldsReportsOf(frame)) object->HoldReports();
    // What the file could not say for itself: a store of an event the scene
    // does not have, a state at a time its system never stops at (the
    // recorder writes states only where a straight run stops; such a state
    // never plays back). Either is a damaged word, or a file of another
    // scene, setting or recorder: one warning names the file and says why.
    object->SetStoreCheck([](unsigned event, const std::vector<std::int64_t>& times) -> std::string {
        // The check captures nothing and finds the engine by handle when it runs, so it does not
        // depend on a particle system staying alive as long as the frame object. An empty text
        // means no objection.
        const ParticleSystemEngine* engine = EngineOfEvent(static_cast<int>(event));
        if (!engine) return "holds a store of event " + std::to_string(event) + ", which names no event of the scene";
        for (std::int64_t t : times)
            if (!IsResumableTime(*engine, t, TicksPerFrame()))
                return "holds a state of event " + std::to_string(event) + " at tick " + std::to_string(t) +
                       ", where its particle system never stops (a damaged time, another integration step, or an "
                       "older recorder)";
        return std::string();
    });
    // The recorder writes a store of every event of a system it records at
    // a frame: a file with stores of some of a system's events and not of
    // another lost that one (a removed chunk, a damaged event id). That
    // event would be computed again without a word.
    object->SetFileCheck([](const std::vector<unsigned>& events) -> std::string {
        // For each event stored in the file, all events of its system are looked for in the same
        // list. If a system has events 11, 12 and 13 and the file holds 11 and 13, the answer
        // names 12 as missing. Events without a group node have no handle to look for and are
        // skipped, as are stores whose system is not found.
        for (unsigned event : events) {
            ParticleSystemEngine* engine = EngineOfEvent(static_cast<int>(event));
            for (int e = 0; engine && e < engine->NumEvents(); ++e) {
                INode* group = engine->GetEvent(e)->GetGroupNode();
                const unsigned handle = group ? static_cast<unsigned>(group->GetHandle()) : 0u;
                if (handle != 0 && std::find(events.begin(), events.end(), handle) == events.end())
                    return "holds no store of event " + std::to_string(handle) + ", which is written with event " +
                           std::to_string(event) + " of the same particle system";
            }
        }
        return std::string();
    });
    // The subscript adds an empty slot for a new frame, and the reference then serves both cases.
    // An object already there is replaced.
    CVNCacheFile*& slot = frames_[static_cast<int>(frame)];
    if (slot) {
        // The budget lets go of the object before it is deleted, so it is not left with a pointer
        // to freed memory.
        budget_->RemoveFile(slot);
        slot->DeleteThis();
    }
    slot = object;
    return object;
}

// With no start time (TIME_NegInfinity) the reports of any frame are held while recording.
// Otherwise the frame of recordingFrom_ is the first that counts, so a state at the very start of
// the range is covered.
bool PFOperatorCacheDisk::HoldsReportsOf(std::int64_t frame) const {
    // An Update reads the frame files of its range to take its systems'
    // states out of them; it judges only those it records into. Frames
    // before its range are those it plays from, judged as any playback does.
    return recording_ && (recordingFrom_ == TIME_NegInfinity || frame >= FrameIndexOf(recordingFrom_));
}

// Deleting the object writes its unsaved data, so a caller that wants the data gone must call
// DiscardChanges first. The iterator is invalid afterwards; a loop has to take the next one before
// the call.
void PFOperatorCacheDisk::DropFrameObject(std::map<int, CVNCacheFile*>::iterator it) {
    if (CVNCacheFile* object = it->second) {
        budget_->RemoveFile(object);
        object->DeleteThis();
    }
    frames_.erase(it);
}

// Writes the frame recorded last once another frame is asked for. While t stays in the marked
// frame nothing is written, so several states of one frame go to disk together.
void PFOperatorCacheDisk::FlushWriteMark(TimeValue t) {
    if (writeMark_ == TIME_NegInfinity) return;
    const std::int64_t marked = FrameIndexOf(writeMark_);
    if (marked == FrameIndexOf(t)) return;
    CVNCacheFile* object = FrameObject(marked);
    // While an update records, a frame that cannot be written stops it (the
    // next frame offered is refused).
    if (object && !object->SaveIfChanged() && recording_)
        NoteFailure("written", object->WriteFileName(), object->WriteFailureCause(), writeMark_);
    // The mark goes even if the write failed. The data stays unsaved in its object, and
    // EndRecording finds it there and tries again.
    writeMark_ = TIME_NegInfinity;
}

// ---- gates ----

bool PFOperatorCacheDisk::UseAtPasses() const {
    // Reads the block without testing it, so callers must have made sure of pblock_ first. A value
    // other than viewport or render passes in both uses.
    switch (pblock_->GetInt(kCD_UseAt, 0)) {
        case kDiskUseAtViewport:
            return rendering_ == 0;
        case kDiskUseAtRender:
            return rendering_ != 0;
        default:
            return true;
    }
}

// Also needs a block. Both ends count as inside: with 0 to 4800, time 4800 passes and 4801 does
// not. For an active-segment cache this passes any time, and the recording methods test the
// animation range themselves.
bool PFOperatorCacheDisk::CustomRangePasses(TimeValue t) const {
    if (pblock_->GetInt(kCD_RangeType, 0) != kDiskRangeCustom) return true;
    return t >= pblock_->GetTimeValue(kCD_StartTime, 0) && t <= pblock_->GetTimeValue(kCD_EndTime, 0);
}

// The grid depends on the event, since the integration step comes from its particle system. It is
// filled only when the answer is true; an event without a system has no grid.
bool PFOperatorCacheDisk::SamplingGrid(int eventID, CacheSamplingGrid& grid) {
    if (!pblock_) return false;
    ParticleSystemEngine* engine = EngineOfEvent(eventID);
    if (!engine) return false;
    grid = SamplingGridOf(pblock_->GetInt(kCD_SamplingType, 0), pblock_->GetInt(kCD_EveryNthFrame, 0), TicksPerFrame(),
                          engine->GetIntegrationStep(), pblock_->GetTimeValue(kCD_StartTime, 0));
    return true;
}

// An event whose system cannot be found has no sampled times, so RecordCacheFrame refuses it.
bool PFOperatorCacheDisk::IsSampledTime(int eventID, TimeValue t) {
    CacheSamplingGrid grid;
    return SamplingGrid(eventID, grid) && grid.Contains(t);
}

// ---- ICVNCache ----

bool PFOperatorCacheDisk::HasCachedData(int eventID, TimeValue& t) {
    if (!pblock_) {
        // A false answer with t at TIME_NegInfinity tells the caller that there is nothing here to
        // go back to. With any other t, the frame object has moved it to an earlier state, which
        // LatestCachedTime uses.
        t = TIME_NegInfinity;
        return false;
    }
    FlushWriteMark(t);
    if (!UseAtPasses() || !CustomRangePasses(t)) {
        t = TIME_NegInfinity;
        return false;
    }
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    // The object is made on demand here, even if its frame has no file. GetCachedContainer only
    // finds existing objects, so this question has to come first for a frame not yet touched.
    if (!object) object = CreateFrameObject(t);
    if (!object) {
        t = TIME_NegInfinity;
        return false;
    }
    return object->HasCachedData(eventID, t);
}

IObject* PFOperatorCacheDisk::GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) {
    if (!pblock_) return nullptr;
    FlushWriteMark(t);
    if (!UseAtPasses() || !CustomRangePasses(t)) return nullptr;
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    if (!object) return nullptr;
    IObject* container = object->GetCachedContainer(eventID, t, actionStates, aux);
    // The container handed out belongs to the cache. With post-cache operators in use the caller
    // gets an altered copy instead, which this operator owns as well.
    if (!container || !pblock_->GetInt(kCD_UsePostCacheOperators, t)) return container;
    return RunPostCacheOperators(eventID, t, container);
}

// Runs the listed operators on a clone of the cached container, so the stored state stays as
// recorded and a later playback starts from the same data.
IObject* PFOperatorCacheDisk::RunPostCacheOperators(int eventID, TimeValue t, IObject* container) {
    INode* systemNode = GetSystemNodeByHandle(static_cast<ULONG>(eventID));
    Object* system = systemNode ? GetPFObject(systemNode->GetObjectRef()) : nullptr;
    const PreciseTimeValue at(t);
    Tab<Object*> objects;
    Tab<INode*> nodes;
    for (int i = 0; i < pblock_->Count(kCD_PostCacheOperators); ++i) {
        INode* node = pblock_->GetINode(kCD_PostCacheOperators, t, i);
        Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
        // List entries whose node is gone or carries no object are skipped. If none remain, the
        // cached container itself is returned and no clone is made.
        if (!object) continue;
        objects.Append(1, &object);
        nodes.Append(1, &node);
    }
    if (nodes.Count() == 0) return container;

    auto found = postCacheCopies_.find(container);
    // A second call for the same container deletes the copy handed out by the first, so a caller
    // must not keep that pointer across calls.
    if (found != postCacheCopies_.end()) {
        if (found->second) found->second->DeleteIObject();
        postCacheCopies_.erase(found);
    }
    // Copies for several events at one time live side by side. The first request for another time
    // deletes them all, which bounds the memory they take during playback.
    if (t != postCacheTime_) {
        DeletePostCacheCopies();
        postCacheTime_ = t;
    }
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    IObject* copy = cc ? cc->Clone() : nullptr;
    // A container that cannot be cloned gives no result at all, rather than the cached state
    // without the operators' changes.
    if (!copy) return nullptr;
    postCacheCopies_[container] = copy;

    struct Kept {
        IPFAction* action;
        IPFOperator* op;
        INode* node;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < nodes.Count(); ++i) {
        auto* action = static_cast<IPFAction*>(objects[i]->GetInterface(PFACTION_INTERFACE));
        auto* op = static_cast<IPFOperator*>(objects[i]->GetInterface(PFOPERATOR_INTERFACE));
        // Only entries that are both action and operator are run, yet Init below is given the full
        // lists of objects and nodes.
        if (action && op) kept.push_back({action, op, nodes[i]});
    }
    auto proceed = [&](const Kept& k) {
        // The step starts and ends at the same time: the operators act on the state at t and do
        // not advance it. The end time is set afresh for each call.
        PreciseTimeValue end = at;
        k.op->Proceed(copy, at, end, system, systemNode, k.node, nullptr);
    };
    // The phases run across all operators, one phase after another, so every Init is done before
    // the first Proceed. If A has a pre-pass and B has none, the sequence of Proceed calls is A,
    // A, B.
    for (const Kept& k : kept) k.action->Init(copy, system, systemNode, objects, nodes);
    for (const Kept& k : kept)
        if (k.op->HasPreProceed(copy, at)) {
            k.op->PreProceedBegin(copy, at, at);
            proceed(k);
            k.op->PreProceedEnd(copy, at);
        }
    for (const Kept& k : kept) proceed(k);
    // The post-pass comes when all operators have had their normal turn, so it sees the combined
    // result. Release waits until no Proceed is left to run.
    for (const Kept& k : kept)
        if (k.op->HasPostProceed(copy, at)) {
            k.op->PostProceedBegin(copy, at);
            proceed(k);
            k.op->PostProceedEnd(copy, at);
        }
    for (const Kept& k : kept) k.action->Release(copy);
    return copy;
}

// Ends the life of containers GetCachedContainer may have handed out. Called when playback moves
// to another time, an update begins, memory is cleared, the file name or number base changes, or
// the operator is destroyed.
void PFOperatorCacheDisk::DeletePostCacheCopies() {
    for (auto& [container, copy] : postCacheCopies_)
        if (copy) copy->DeleteIObject();
    postCacheCopies_.clear();
}

bool PFOperatorCacheDisk::ValidateCacheTime(int, TimeValue t, void* pointer) {
    if (!pblock_) return false;
    if (t == TIME_NegInfinity || t == TIME_PosInfinity) HostAssert("PFOperatorCacheDisk", __LINE__);
    // With a block present the answer depends on the pointer alone; the time is only checked for
    // being finite.
    return pointer != nullptr;
}

// Takes no part in clearing and answers false whatever the interval. The Clear commands go through
// ClearFilesInInterval instead.
bool PFOperatorCacheDisk::ClearCachedInterval(int, Interval, int) { return false; }

bool PFOperatorCacheDisk::RemoveCacheRecord(int eventID, TimeValue t) {
    // Works on a frame that already has its object; none is made and no file is opened just to
    // remove a record.
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    return object && object->RemoveCacheRecord(eventID, t) != 0;
}

bool PFOperatorCacheDisk::RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) {
    if (!pblock_) return false;
    if (t == TIME_NegInfinity || t == TIME_PosInfinity) HostAssert("PFOperatorCacheDisk", __LINE__);
    if (!UseAtPasses()) return false;
    // A custom range replaces the animation range here, so a cache may record times outside the
    // active segment. In both cases the ends are included.
    if (pblock_->GetInt(kCD_RangeType, 0) == kDiskRangeCustom) {
        if (!CustomRangePasses(t)) return false;
    } else {
        const Interval range = GetCOREInterface()->GetAnimRange();
        if (t < range.Start() || t > range.End()) return false;
    }
    // Times off the sampling grid are refused here. AddStateFrame has no such test and leaves the
    // choice of times to its caller.
    if (!IsSampledTime(eventID, t)) return false;
    if (!pblock_->GetInt(kCD_CacheTestResults, t)) return false;
    // The size goes to the frame object together with the container. AddStateFrame measures its
    // containers with the same function.
    const std::int64_t size = ContainerSizeWords(container);
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    if (!object) object = CreateFrameObject(t);
    return object && object->RecordCacheFrame(eventID, t, node, container, size) != 0;
}

// Does nothing for a frame without an object, where there is no cursor to put back.
void PFOperatorCacheDisk::ResetRecordCursor(int eventID, TimeValue t) {
    if (CVNCacheFile* object = FrameObject(FrameIndexOf(t))) object->ResetRecordCursor(eventID, t);
}

IObject* PFOperatorCacheDisk::GetRecordedContainer(int eventID, TimeValue t, INode* node) {
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    return object ? object->GetRecordedContainer(eventID, t, node) : nullptr;
}

// ---- playback ----

bool PFOperatorCacheDisk::LatestStateTime(ULONG groupHandle, TimeValue t, TimeValue& stateTime) {
    if (!pblock_ || !UseAtPasses()) return false;
    // While Update records, only what lies before its range plays back.
    if (recording_) {
        // An update without a start time replaces everything, so no earlier state may be used as a
        // starting point.
        if (recordingFrom_ == TIME_NegInfinity) return false;
        // For an update from time 960 the latest state that may be used is at 959, even if the
        // caller asks for a later time. States inside the range are about to be replaced and must
        // not feed the new ones.
        t = std::min<TimeValue>(t, recordingFrom_ - 1);
    }
    const int event = static_cast<int>(groupHandle);
    // Only a state the system continues from as a straight run would
    // (CacheUpdate.h): one elsewhere (named when its file was read) is
    // passed over for an earlier one.
    const ParticleSystemEngine* engine = EngineOfEvent(event);
    // Each round steps back past one state that cannot be resumed from: if the state at 480 is
    // passed over, the next search starts at 479. The limit of 1000 rounds keeps a cache full of
    // such states from stalling playback.
    for (int passed = 0; passed < 1000; ++passed) {
        TimeValue at = TIME_NegInfinity;
        if (!LatestCachedTime(event, t, at)) return false;
        // If the event's system cannot be found there is nothing to check the time against, and
        // the first state found is taken.
        if (!engine || IsResumableTime(*engine, at, TicksPerFrame())) {
            stateTime = at;
            return true;
        }
        // Stops before the subtraction, which would go below the lowest time value.
        if (at == TIME_NegInfinity) return false;
        t = at - 1;
    }
    return false;
}

bool PFOperatorCacheDisk::LatestCachedTime(int event, TimeValue t, TimeValue& stateTime) {
    // The frame of t, then earlier frames, as far back as one sampling step
    // reaches (a frame without a state there has none before it either,
    // unless the cache has a gap, which plays from the earlier state).
    std::int64_t back = 2;
    // For Every_Nth_Frame 5 the walk goes up to 6 frames back, one more than the distance between
    // two samples. The cap of 10000 below bounds the search when the spinner holds a huge value.
    if (pblock_->GetInt(kCD_SamplingType, t) == kDiskSampleNthFrame)
        back = static_cast<std::int64_t>(pblock_->GetInt(kCD_EveryNthFrame, t)) + 1;
    back = std::min<std::int64_t>(back, 10000);
    const std::int64_t frame = FrameIndexOf(t);
    for (std::int64_t k = 0; k <= back; ++k) {
        // The first look is at t itself; an earlier frame is asked at its last tick, so that any
        // state in it lies at or before the time asked for.
        TimeValue at = k == 0 ? t : ClampTime(FrameLastTick(frame - k, TicksPerFrame()));
        if (at > t) continue;
        // HasCachedData changes at: either it holds at that time, or it was moved to an earlier
        // state in the frame. Both count as found. TIME_NegInfinity after a false answer means the
        // frame has none, and the walk goes on.
        if (HasCachedData(event, at) || at != TIME_NegInfinity) {
            if (at == TIME_NegInfinity) return false;
            stateTime = at;
            return true;
        }
        // Outside a custom range HasCachedData finds nothing, so the walk ends as soon as the next
        // frame back would end there.
        if (!CustomRangePasses(ClampTime(FrameLastTick(frame - k - 1, TicksPerFrame())))) return false;
    }
    return false;
}

// Expects a time that LatestStateTime answered, because the frame's object must already exist. The
// container stays the cache's property, or is a post-cache copy.
bool PFOperatorCacheDisk::GetState(ULONG groupHandle, INode* eventNode, TimeValue stateTime, PFEventState& state) {
    const int event = static_cast<int>(groupHandle);
    Tab<IObject*> actionStates;
    int aux = 0;
    IObject* container = GetCachedContainer(event, stateTime, actionStates, aux);
    if (!container) return false;
    state.container = container;
    state.actionStates = actionStates;
    state.generated = aux;
    // The cursor is put back before the record is read. An event with nothing waiting leaves
    // state.waiting null, and the state is still usable.
    ResetRecordCursor(event, stateTime);
    state.waiting = GetRecordedContainer(event, stateTime, eventNode);
    return true;
}

// ---- recording ----

Interval PFOperatorCacheDisk::RecordableTimes() {
    // Makes the same choice of range as AddStateFrame does for each frame, so a time taken from
    // here passes the range test there while the settings stay the same.
    if (!pblock_) return NEVER;
    if (pblock_->GetInt(kCD_RangeType, 0) == kDiskRangeCustom)
        return Interval(pblock_->GetTimeValue(kCD_StartTime, 0), pblock_->GetTimeValue(kCD_EndTime, 0));
    return GetCOREInterface()->GetAnimRange();
}

CacheFrameTake PFOperatorCacheDisk::AddStateFrame(int eventID, TimeValue t, IObject* container,
                                                  const std::vector<IObject*>& states, int generated) {
    // Ownership follows the answer. For a dropped frame the container and action states are
    // deleted here and the reason is kept in dropReason_; for a refused one nothing is deleted and
    // they remain the caller's.
    auto drop = [&](const char* why) {
        if (container) container->DeleteIObject();
        for (IObject* state : states)
            if (state) state->DeleteIObject();
        dropReason_ = why;
        return kFrameDropped;
    };
    // Use_At and the file name were asked before the update began
    // (CannotRecordReason): a drop here means the stored frame is wrong now.
    if (!pblock_) return drop("the cache has no parameters");
    if (!pblock_->GetInt(kCD_CacheTestResults, t)) return drop("Cache Test Results is off");
    if (pblock_->GetInt(kCD_RangeType, 0) == kDiskRangeCustom) {
        if (!CustomRangePasses(t)) return drop("outside the cache's range");
    } else {
        const Interval range = GetCOREInterface()->GetAnimRange();
        if (t < range.Start() || t > range.End()) return drop("outside the cache's range");
    }
    // Comes after the tests that drop, so a frame the settings exclude is still dropped, not
    // refused, once a write has failed.
    if (!failedPath_.empty()) return kFrameRefused;  // a frame of this update could not be written
    const std::int64_t frame = FrameIndexOf(t);
    CVNCacheFile* object = FrameObject(frame);
    if (!object) object = CreateFrameObject(t);
    if (!object) return drop("the cache has no file name");
    // The frame the recorder leaves is written now; one that cannot be
    // written stops the update (this frame is refused, the caller keeps it).
    if (writeMark_ != TIME_NegInfinity && FrameIndexOf(writeMark_) != frame) {
        CVNCacheFile* marked = FrameObject(FrameIndexOf(writeMark_));
        if (marked && !marked->SaveIfChanged()) {
            NoteFailure("written", marked->WriteFileName(), marked->WriteFailureCause(), writeMark_);
            return kFrameRefused;
        }
    }
    object->AddStateFrame(eventID, t, container, states, generated, ContainerSizeWords(container));
    // Remembered for EndRecording, which tells the held reports only of frames recorded into.
    framesWritten_.insert(frame);
    // The mark moves only when a frame is taken. After a refusal it still names the frame that
    // could not be written.
    writeMark_ = t;
    return kFrameTaken;
}

// Adds the waiting particles to a frame that already has its object, so AddStateFrame for that
// time comes first. False means that nothing was stored.
bool PFOperatorCacheDisk::AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) {
    CVNCacheFile* object = FrameObject(FrameIndexOf(t));
    if (!object) return false;
    object->AddRecord(eventID, t, eventNode, waiting);
    return true;
}

// Removes an event's old states from the times an update passes without storing one. False stops
// the update, as a file could not be written or deleted.
bool PFOperatorCacheDisk::ClearPassedTimes(int eventID, TimeValue from, TimeValue to) {
    if (!failedPath_.empty()) return false;  // a frame of this update could not be written
    // An update replaces its range, whether or not the cache takes frames
    // now: what it passed over does not play back.
    if (!pblock_ || from > to) return true;
    const std::int64_t first = FrameIndexOf(from), last = FrameIndexOf(to);
    // The frames that can hold anything there: those with an object and
    // those that had a file when the update began (not every frame of a
    // long range).
    std::set<std::int64_t> frames(framesOnDisk_.lower_bound(first), framesOnDisk_.upper_bound(last));
    // The map's keys are int while frame indices are 64-bit, so the lower bound is raised to
    // INT_MIN before the cast. Null slots are left out of the set.
    for (auto it = frames_.lower_bound(static_cast<int>(std::max<std::int64_t>(first, INT_MIN)));
         it != frames_.end() && it->first <= last; ++it)
        if (it->second) frames.insert(it->first);
    // If the tick after the cleared span still lies in the last frame, the recorder may store a
    // state there next. That frame is left unsaved for now, which avoids writing the same file
    // twice.
    const std::int64_t nextFrame = FrameIndexOf(ClampTime(static_cast<std::int64_t>(to) + 1));
    for (std::int64_t frame : frames) {
        CVNCacheFile* object = FrameObject(frame);
        if (!object) object = CreateFrameObject(ClampTime(FrameLastTick(frame, TicksPerFrame())));
        if (!object) continue;
        // A frame file that gave no data (damaged) is passed over like the
        // data it should have held: it goes too.
        if (!object->RemoveTimes(eventID, from, to) && !object->Unreadable()) continue;
        // The changes are discarded before the file is deleted; otherwise dropping the object
        // later would write the file back.
        if (object->IsEmpty()) {
            // Nothing left: the frame has no file.
            object->DiscardChanges();
            const std::string& name = object->WriteFileName();
            // Cleared first, so that an error left by some earlier call is not reported as the
            // cause of this one. A file that is already gone counts as deleted.
            errno = 0;
            if (DoesFileExist(name.c_str()) && !HostDeleteFile(name.c_str())) {
                // A pipe or a device under a frame's name is not removed.
                std::string cause = KindOfNonFile(HostPath(name.c_str()));
                if (cause.empty() && errno) cause = std::generic_category().message(errno);
                NoteFailure("deleted", name, cause, ClampTime(FrameLastTick(frame, TicksPerFrame())));
                return false;
            }
            // Later calls then no longer look for this file, and EndRecording does not count it as
            // data from before the update. The loop runs over its own set, so this erase does not
            // disturb it.
            framesOnDisk_.erase(frame);
            continue;
        }
        // A frame the recorder will not come back to is written now.
        if (frame != nextFrame && !object->SaveIfChanged()) {
            NoteFailure("written", object->WriteFileName(), object->WriteFailureCause(),
                        ClampTime(FrameLastTick(frame, TicksPerFrame())));
            return false;
        }
    }
    return true;
}

void PFOperatorCacheDisk::NoteFailure(const char* what, const std::string& path, const std::string& cause,
                                      TimeValue at) {
    if (!failedPath_.empty()) return;  // the first one tells
    failedWhat_ = what;
    // A filled failedPath_ is itself the sign of failure: AddStateFrame, ClearPassedTimes and
    // RefusedAt test it. It stays set until the next BeginRecording.
    failedPath_ = HostPath(path.c_str());
    failedCause_ = cause;
    failedAt_ = at;
}

bool PFOperatorCacheDisk::RefusedAt(TimeValue& at) {
    // The update stops at the frame whose file failed, not at the frame
    // offered after it.
    // Named by its frame file's frame.
    if (failedPath_.empty() || failedAt_ == TIME_NegInfinity) return false;
    // The last tick of the failed frame is answered, so any failure time within one frame names
    // the same moment.
    at = ClampTime(FrameLastTick(FrameIndexOf(failedAt_), TicksPerFrame()));
    return true;
}

std::string PFOperatorCacheDisk::RefusalText() {
    // The general text stands in when no failure was noted. Otherwise the action, the path and, if
    // the system gave one, the cause are joined with colons.
    if (failedPath_.empty()) return "cache files could not be written";
    // The system's cause, as a scene save names it ("Permission denied").
    return "cache files could not be " + failedWhat_ + ": " + failedPath_ +
           (failedCause_.empty() ? std::string() : ": " + failedCause_);
}

// Answers from the result of the last EndRecording, until the next BeginRecording clears it. A
// frame counts as kept unless its write failed at the end.
bool PFOperatorCacheDisk::KeptAt(TimeValue t) { return lostFrames_.count(FrameIndexOf(t)) == 0; }

// True only for a frame whose new data was lost but which had a file when recording ended, so that
// what plays there may be older data.
bool PFOperatorCacheDisk::EarlierDataAt(TimeValue t) {
    auto it = lostFrames_.find(FrameIndexOf(t));
    return it != lostFrames_.end() && it->second;
}

void PFOperatorCacheDisk::BeginRecording(TimeValue from) {
    // Both members are set before the loop over frames_ below, because HoldsReportsOf reads them
    // to decide which frames hold their reports back.
    recording_ = true;
    recordingFrom_ = from;
    // The copies were made from states that the update may replace, so they go first.
    DeletePostCacheCopies();
    failedWhat_.clear();
    failedPath_.clear();
    failedCause_.clear();
    failedAt_ = TIME_NegInfinity;
    lostFrames_.clear();
    framesWritten_.clear();
    for (auto& [frame, object] : frames_)
        if (object && HoldsReportsOf(frame)) object->HoldReports();
    // The frames that have a file now, listed once: what the update passes
    // over is looked for there.
    framesOnDisk_.clear();
    const CacheFileParts parts = FileParts();
    const std::string mask = BuildCacheFileMask(parts);
    const int numberBase = pblock_ ? pblock_->GetInt(kCD_FileNumberBase, 0) : 0;
    if (!mask.empty())
        for (const FoundFile& file : FindFiles(mask.c_str(), FindWhat::Files)) {
            std::string title = file.name;
            if (const std::size_t dot = title.find_last_of('.'); dot != std::string::npos) title.resize(dot);
            // The number read from the title minus the number base gives the frame: file number
            // 1010 with base 1000 is frame 10. Files whose title does not fit the name pattern are
            // passed over.
            std::int64_t number = 0;
            if (ParseCacheFileTitle(parts, title, number)) framesOnDisk_.insert(number - numberBase);
        }
}

bool PFOperatorCacheDisk::EndRecording() {
    // Cleared before the writes, so later lookups are treated as plain playback again and no
    // longer stop short of the update's start.
    recording_ = false;
    // The last frame, and any whose write failed before (the end of an
    // update is a retry point), are written now. What still cannot be
    // written is no data of the update.
    bool written = true;
    for (auto& [frame, object] : frames_)
        if (object && object->HasUnsavedData() && !object->RetryWrite()) {
            NoteFailure("written", object->WriteFileName(), object->WriteFailureCause(),
                        ClampTime(FrameLastTick(frame, TicksPerFrame())));
            // The value records whether the frame still had a file on disk, which EarlierDataAt
            // reports. The loop goes on after a failure, so one bad file does not keep other
            // frames from being written.
            lostFrames_[frame] = framesOnDisk_.count(frame) > 0;
            written = false;
        }
    // A frame file the Update recorded into was damaged before: that is
    // told. What it read of frames it passed over (their files gone, or
    // holding only other systems' states now) is not its to judge.
    for (auto& [frame, object] : frames_) {
        if (!object) continue;
        if (framesWritten_.count(frame))
            object->TellHeldReports();
        else
            object->DropHeldReports();
    }
    framesWritten_.clear();
    framesOnDisk_.clear();
    // Each unsaved frame has been tried by now, so no mark is left pending.
    writeMark_ = TIME_NegInfinity;
    return written;
}

// The range of the Update and Clear commands, set apart from the range in which the cache plays
// and records. An update reaching beyond the latter has its extra frames dropped by AddStateFrame.
Interval PFOperatorCacheDisk::UpdateClearInterval() const {
    if (pblock_ && pblock_->GetInt(kCD_UpdateRangeType, 0) == kDiskRangeCustom)
        return Interval(pblock_->GetTimeValue(kCD_UpdateStartTime, 0), pblock_->GetTimeValue(kCD_UpdateEndTime, 0));
    return GetCOREInterface()->GetAnimRange();
}

// An empty text means recording may start. RunUpdate switches a render-only operator to its render
// state beforehand, so such a cache is not turned away here during its own update.
std::string PFOperatorCacheDisk::CannotRecordReason() {
    if (!pblock_) return "the cache has no parameters";
    if (!FileParts().valid) return "the cache has no file name";
    // Outside the use it is set to, the cache takes nothing; what it holds
    // is right for that use and stays.
    if (!UseAtPasses())
        return rendering_ ? "the cache is used in the viewport only" : "the cache is used at render only";
    return std::string();
}

// Walks the states of one event held between two times, frame by frame in
// order (a frame's own times in the order it lists them); `visit` answers
// false to stop after the frame it is told of.
bool PFOperatorCacheDisk::ForEachStateTimeIn(int eventID, TimeValue from, TimeValue to,
                                             const std::function<bool(std::vector<TimeValue>&)>& visit) {
    // The answer says whether the visitor stopped the walk, not whether states exist: a visitor
    // that accepts everything gets false at the end. An empty span or a missing block also gives
    // false.
    if (!pblock_ || from > to) return false;
    const std::int64_t tpf = TicksPerFrame();
    const std::int64_t first = FrameIndexOf(from), last = FrameIndexOf(to);
    // The frames that can hold a state there (as ClearPassedTimes finds
    // them), in order.
    std::set<std::int64_t> frames(framesOnDisk_.lower_bound(first), framesOnDisk_.upper_bound(last));
    // The objects in memory are added because a frame recorded in this update may have no file
    // yet.
    for (auto it = frames_.lower_bound(static_cast<int>(std::max<std::int64_t>(first, INT_MIN)));
         it != frames_.end() && it->first <= last; ++it)
        if (it->second) frames.insert(it->first);
    std::vector<TimeValue> inFrame;
    for (std::int64_t frame : frames) {
        CVNCacheFile* object = FrameObject(frame);
        if (!object) object = CreateFrameObject(ClampTime(FrameLastTick(frame, tpf)));
        if (!object) continue;
        // The time index answers for a loaded or unloaded object; one never
        // loaded reads its file first.
        if (object->LoadState() == kCacheFileNeverLoaded && !object->LoadFromFile()) continue;
        // An event id missing from the index means that the frame holds no state of that event.
        auto held = object->TimeIndex().find(static_cast<unsigned>(eventID));
        if (held == object->TimeIndex().end()) continue;
        inFrame.clear();
        for (TimeValue relative : held->second) {
            // Stored times are relative to the frame's start: with 160 ticks to a frame, 40 in
            // frame 10 is 10 * 160 + 40 = 1640. The sum is tested against the span in 64 bits
            // before it is narrowed.
            const std::int64_t t = frame * tpf + relative;
            if (t >= from && t <= to) inFrame.push_back(ClampTime(t));
        }
        // The vector is reused for the next frame, so a visitor must copy what it wants to keep.
        if (!inFrame.empty() && !visit(inFrame)) return true;
    }
    return false;
}

bool PFOperatorCacheDisk::EarliestStateIn(int eventID, TimeValue from, TimeValue to, TimeValue& at) {
    // The first frame that holds a state there holds the earliest.
    return ForEachStateTimeIn(eventID, from, to, [&](std::vector<TimeValue>& times) {
        // Times within one frame come in no promised order, so the smallest is searched for. When
        // nothing is found, at is left unchanged.
        at = *std::min_element(times.begin(), times.end());
        return false;
    });
}

std::vector<TimeValue> PFOperatorCacheDisk::StateTimesIn(int eventID, TimeValue from, TimeValue to) {
    std::vector<TimeValue> times;
    ForEachStateTimeIn(eventID, from, to, [&](std::vector<TimeValue>& inFrame) {
        times.insert(times.end(), inFrame.begin(), inFrame.end());
        return true;
    });
    // The visitor gathers frame by frame in stored order, so the list is sorted and repeats
    // removed before it is returned.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

CacheUpdateResult PFOperatorCacheDisk::RunUpdate(const CacheUpdateOptions& base) {
    CacheUpdateOptions options = base;
    const Interval range = UpdateClearInterval();
    options.from = range.Start();
    options.to = range.End();
    // A cache used at render only records the frames a render plays: with
    // the operator in its render state, which it is left in as it was.
    const bool renderState = pblock_ && pblock_->GetInt(kCD_UseAt, 0) == kDiskUseAtRender && !rendering_;
    if (renderState) RenderBegin(GetCOREInterface()->GetTime(), 0);
    // The operator goes in twice: as the object to update and as the cache that takes the frames.
    // The result stays in lastUpdate_ as well as being returned.
    lastUpdate_ = RunCacheUpdate(this, *this, options);
    if (renderState) RenderEnd(GetCOREInterface()->GetTime());
    // The name is also checked where it is set; a user who pressed Update
    // without one is told again, once the progress window has gone (unless
    // the Update's outcome said so on screen).
    if (pblock_ && !FileParts().valid && !CacheOutcomeOnScreen::Active()) Warn(kInvalidName, kCorvaneCaption);
    return lastUpdate_;
}

// Answers true even if the run recorded nothing; the outcome is found in lastUpdate_.
bool PFOperatorCacheDisk::Update() {
    RunUpdate(CacheUpdateOptions());
    return true;
}

bool PFOperatorCacheDisk::UpdateAll() {
    std::vector<PFOperatorCacheDisk*> ops;
    CollectCacheDiskOperators(GetCOREInterface()->GetRootNode(), ops);
    std::vector<PFOperatorCacheDisk*> done;
    for (PFOperatorCacheDisk* op : ops) {
        // Without this test an operator with two nodes would run its whole update twice.
        if (std::find(done.begin(), done.end(), op) != done.end()) continue;  // shared by several nodes
        done.push_back(op);
        op->Update();
    }
    return true;
}

// ---- clearing ----

bool PFOperatorCacheDisk::ClearFilesInInterval(Interval interval) {
    const std::int64_t tpf = TicksPerFrame();
    // A frame counts as covered if any of its ticks lies in the interval, so one that is only
    // touched at an end is cleared as a whole.
    auto covers = [&](std::int64_t frame) {
        return FrameFirstTick(frame, tpf) <= interval.End() && FrameLastTick(frame, tpf) >= interval.Start();
    };
    for (auto it = frames_.begin(); it != frames_.end();) {
        // Taken before the frame is dropped, since erasing the entry makes the current iterator
        // invalid.
        auto next = std::next(it);
        if (covers(it->first)) {
            // The frame is cleared: what it held unwritten goes with it.
            if (it->second) it->second->DiscardChanges();
            // A mark on a cleared frame would point at an object that no longer exists.
            if (writeMark_ != TIME_NegInfinity && FrameIndexOf(writeMark_) == it->first) writeMark_ = TIME_NegInfinity;
            // The discarded changes come before this call because dropping an object writes what
            // is unsaved, which would bring the cleared file back.
            DropFrameObject(it);
        }
        it = next;
    }
    // Starts empty on each call and collects the paths that stayed on disk. The answer is true in
    // either case, so the list is what tells of a failure.
    undeleted_.clear();
    const CacheFileParts parts = FileParts();
    const std::string mask = BuildCacheFileMask(parts);
    if (mask.empty()) return true;
    const int numberBase = pblock_ ? pblock_->GetInt(kCD_FileNumberBase, 0) : 0;
    // Listed once, each file deleted once; one that stays is logged.
    for (const FoundFile& file : FindFiles(mask.c_str(), FindWhat::Files)) {
        std::string title = file.name;
        if (const std::size_t dot = title.find_last_of('.'); dot != std::string::npos) title.resize(dot);
        std::int64_t number = 0;
        if (!ParseCacheFileTitle(parts, title, number)) continue;
        if (!covers(number - numberBase)) continue;
        // The listing is a snapshot, and a file that has gone since then is no failure.
        if (!DoesFileExist(file.fullPath.c_str())) continue;
        if (!HostDeleteFile(file.fullPath.c_str())) {
            undeleted_.push_back(HostPath(file.fullPath.c_str()));
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Cache Disk", "The cache file \"%s\" could not be deleted",
                                  undeleted_.back().c_str());
        }
    }
    return true;
}

void PFOperatorCacheDisk::MoveTimeOutOf(Interval interval) {
    Interface* ip = GetCOREInterface();
    const TimeValue now = ip->GetTime();
    // Does nothing unless the current time lies in the interval, ends included. For 0 to 4800 and
    // a current time of 3200 it goes to 0, provided that is among the reachable times.
    if (now < interval.Start() || now > interval.End()) return;
    // To the interval's start, held to the times a saved scene opens at: the
    // spinners take starts far before any range, which would save a scene
    // whose time reads as damage.
    const Interval reachable = ReachableSceneTimes(ip->GetAnimRange(), ip->GetTicksPerFrame());
    ip->SetTime(std::clamp(interval.Start(), reachable.Start(), reachable.End()), TRUE);
}

bool PFOperatorCacheDisk::Clear() {
    RecordCacheCommandLines(kCacheLineClear);
    const Interval interval = UpdateClearInterval();
    // With both ends at TIME_NegInfinity there is no range to clear, and the files stay. The
    // notification still goes out.
    const bool empty = interval.Start() == TIME_NegInfinity && interval.End() == TIME_NegInfinity;
    if (!empty) ClearFilesInInterval(interval);
    MoveTimeOutOf(interval);
    // Sent last, so that dependents which evaluate again find the cleared state and the new time.
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return true;
}

bool PFOperatorCacheDisk::ClearAll() {
    RecordCacheCommandLines(kCacheLineClearAll);
    const Interval interval = UpdateClearInterval();
    if (interval.Start() == TIME_NegInfinity && interval.End() == TIME_NegInfinity) return true;
    std::vector<PFOperatorCacheDisk*> ops;
    CollectCacheDiskOperators(GetCOREInterface()->GetRootNode(), ops);
    // The interval is that of the operator the command was given to; it applies to the other
    // operators too, whatever their own update range is.
    for (PFOperatorCacheDisk* op : ops) op->ClearFilesInInterval(interval);
    if (!ops.empty()) MoveTimeOutOf(interval);
    // A second loop, so no dependent is told of a change while other caches still hold their old
    // frames.
    for (PFOperatorCacheDisk* op : ops) op->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return true;
}

// Empties memory but not the disk: unsaved data is written as the objects go, and the next lookup
// makes them again from the files. ClearMemoryAll passes false so that it can notify after all
// operators are done.
bool PFOperatorCacheDisk::ClearMemory(bool notify) {
    RecordCacheCommandLines(kCacheLineClearMemory);
    while (!frames_.empty()) DropFrameObject(frames_.begin());  // each writes its unsaved data first
    writeMark_ = TIME_NegInfinity;
    DeletePostCacheCopies();
    if (notify) NotifyDependents(FOREVER, 0, kMsgCacheMemoryCleared);
    return true;
}

bool PFOperatorCacheDisk::ClearMemoryAll() {
    RecordCacheCommandLines(kCacheLineClearMemoryAll);
    std::vector<PFOperatorCacheDisk*> ops;
    CollectCacheDiskOperators(GetCOREInterface()->GetRootNode(), ops);
    for (PFOperatorCacheDisk* op : ops) op->ClearMemory(false);
    for (PFOperatorCacheDisk* op : ops) op->NotifyDependents(FOREVER, 0, kMsgCacheMemoryCleared);
    return true;
}

// ---- the file-name check ----

void PFOperatorCacheDisk::ValidateCacheFileName() {
    // The name set further down comes back through NotifyRefChanged into this method. The flag
    // ends that inner call, and each way out below has to lower it again.
    if (g_validating || !pblock_) return;
    g_validating = true;
    const char* raw = pblock_->GetStr(kCD_WriteToFile, 0);
    const std::string name = raw ? raw : "";
    const std::size_t sep = name.find_last_of("\\/");
    // Leaves the bare title: a folder part up to the last slash or backslash goes, then the last
    // extension, so smoke.pfc gives smoke.
    std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
    if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    // A path that ends in a separator has no title. The user is warned, the parameter stays as it
    // is, and no collision is looked for.
    if (base.empty()) {
        Warn(kInvalidName, kCorvaneCaption);
        g_validating = false;
        return;
    }
    const std::string trimmed = TrimCacheBaseName(base);
    if (trimmed != base) {
        const std::string folder = sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
        // Written back only when the title changed, and then with the extension .pfc whatever it
        // was before. A name that needs no trimming keeps its own extension.
        pblock_->SetValue(kCD_WriteToFile, 0, (folder + trimmed + ".pfc").c_str());
        Warn(kTruncatedName, kCacheDiskCaption);
    }
    // Another Cache Disk writing the same files: same folder, base and
    // number base.
    const CacheFileParts mine = FileParts();
    const int myBase = pblock_->GetInt(kCD_FileNumberBase, 0);
    std::vector<INode*> nodes;
    CollectCacheDiskNodes(GetCOREInterface()->GetRootNode(), nodes);
    for (INode* node : nodes) {
        PFOperatorCacheDisk* other = CacheDiskOf(node);
        if (!other || other == this || !other->pblock_) continue;
        const CacheFileParts theirs = other->FileParts();
        // The folders are normalised first, so two spellings of one folder compare as equal.
        // Different number bases are taken as no collision, even with equal folder and title.
        if (!theirs.valid || theirs.base != mine.base ||
            NormalisedCacheFolder(theirs.folder) != NormalisedCacheFolder(mine.folder) ||
            other->pblock_->GetInt(kCD_FileNumberBase, 0) != myBase)
            continue;
        // A long node name is cut to fit the buffer. Only the first colliding operator found is
        // reported.
        char text[1024];
        std::snprintf(text, sizeof text, "%s %s.\n%s", kCollision, node->GetName(), kCorrectName);
        Warn(text, kCacheDiskCaption);
        break;
    }
    g_validating = false;
}

// ---- Add By List ----

int PFOperatorCacheDisk::filter(INode* node) {
    if (!node) return FALSE;
    // Refuses a node that already depends on this operator, since a reference to it would close a
    // loop.
    if (node->TestForLoop(FOREVER, this) != REF_SUCCEED) return FALSE;
    Object* object = GetPFObject(node->GetObjectRef());
    if (!object) return FALSE;
    auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
    auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE));
    // The list runs through Proceed only, so actions that are not operators are turned away, along
    // with fertile and non-executable ones.
    if (!action || !op || action->IsFertile() || action->IsNonExecutable()) return FALSE;
    // An operator that offers the cache interface is itself a cache and cannot run as a post-cache
    // operator.
    return GetCacheInterfaceOfNode(node) ? FALSE : TRUE;
}

void PFOperatorCacheDisk::proc(INodeTab& nodeTab) {
    if (!pblock_ || nodeTab.Count() == 0) return;
    // One hold spans the whole loop, so a single undo removes everything added by one use of the
    // dialog.
    theHold.Begin();
    for (int i = 0; i < nodeTab.Count(); ++i) {
        INode* node = nodeTab[i];
        pblock_->Append(kCD_PostCacheOperators, 1, &node);
    }
    theHold.Accept("Parameter Change");
}

// ---- Particle View item ----

HBITMAP PFOperatorCacheDisk::GetActivePViewIcon() {
    // Loaded on first use and kept; the destructor frees it. If loading fails the member stays
    // null, and the next call tries again.
    if (!activeIcon_) activeIcon_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kCacheDiskActiveIcon));
    return activeIcon_;
}

HBITMAP PFOperatorCacheDisk::GetInactivePViewIcon() {
    if (!inactiveIcon_) inactiveIcon_ = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kCacheDiskInactiveIcon));
    return inactiveIcon_;
}

bool PFOperatorCacheDisk::HasDynamicName(TSTR& nameSuffix) {
    static const int names[] = {IDS_CS_VIEWPORT, IDS_CS_RENDER, IDS_CS_VIEWPORT_RENDER};
    // The clamp keeps a damaged value from indexing outside the three names, whose order must
    // match the values of Use_At.
    const int useAt = pblock_ ? std::clamp(pblock_->GetInt(kCD_UseAt, 0), 0, 2) : 0;
    nameSuffix = GetStringOrEmpty(names[useAt]);
    return true;
}

// ---- notifications ----

void PFOperatorCacheDisk::RefreshUI(IParamMap2* map) { PFSimpleAction::RefreshUI(kCacheDiskUpdateCommand, map); }

RefResult PFOperatorCacheDisk::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    if (message == REFMSG_CHANGE && hTarget == pblock_ && pblock_) {
        // One message serves the whole block, so the id of the parameter last changed decides what
        // has to be brought up to date.
        const ParamID id = pblock_->LastNotifyParamID();
        switch (id) {
            case kCD_WriteToFile:
            case kCD_FileNumberBase:
                // Frame objects name their files: those of the old name are
                // written and dropped, so lookups follow the new one.
                while (!frames_.empty()) DropFrameObject(frames_.begin());
                writeMark_ = TIME_NegInfinity;
                DeletePostCacheCopies();
                // Done after the old objects are dropped, because the check may change the name
                // once more. That inner change finds frames_ already empty.
                if (id == kCD_WriteToFile) ValidateCacheFileName();
                RefreshUI();
                break;
            case kCD_RangeType:
            case kCD_SamplingType:
            case kCD_UpdateRangeType:
            case kCD_UsePostCacheOperators:
                RefreshUI();
                break;
            case kCD_ExcludeShape:
            case kCD_ExcludeScale:
            case kCD_ExcludeMapping:
            case kCD_ExcludeScriptData:
            case kCD_ExcludeMaterialID:
            case kCD_ExcludeRotation:
                UpdateExclusionMask();
                break;
            case kCD_MemoryLimit:
                // The same factor as in the constructor: a limit of 4194304, the highest the
                // spinner allows, gives 1073741824. The product is formed in 64 bits.
                budget_->SetLimit(static_cast<std::int64_t>(pblock_->GetInt(kCD_MemoryLimit, 0)) * 256);
                break;
            default:
                break;
        }
        // Views in Particle View are refreshed for any parameter, including those the switch above
        // ignores.
        for (int i = 0; i < NumPViewParamMaps(); ++i)
            if (IParamMap2* view = GetPViewParamMap(i)) view->Invalidate(id);
        // The change is handled here; it goes no further up.
        return REF_STOP;
    }
    switch (message) {
        case kMsgCacheDiskRolloutOpen: {
            // The rollout sends its parameter map through the part id, so this cast fits only this
            // message.
            auto* map = reinterpret_cast<IParamMap2*>(partID);
            RefreshUI(map);
            RefreshUI(map);
            return REF_STOP;
        }
        case kMsgCacheDiskRolloutClose:
            return REF_STOP;
        case kMsgCacheDiskClear:
            Clear();
            return REF_STOP;
        case kMsgCacheDiskUpdate: {
            // The line is recorded here and not in Update, which UpdateAll calls once per
            // operator. Clear and the memory commands record their own.
            RecordCacheCommandLines(kCacheLineUpdate);
            const CacheOutcomeOnScreen shown;  // the rollout's button: the outcome stays on screen
            Update();
            return REF_STOP;
        }
        case kMsgCacheDiskClearAll:
            ClearAll();
            return REF_STOP;
        case kMsgCacheDiskUpdateAll: {
            RecordCacheCommandLines(kCacheLineUpdateAll);
            const CacheOutcomeOnScreen shown;
            UpdateAll();
            return REF_STOP;
        }
        case kMsgCacheDiskAddByList: {
            Interface* ip = GetCOREInterface();
            // Operator nodes are made pickable just for the time of the dialog. It uses filter to
            // choose what is listed and hands the selection to proc.
            MarkOperatorNodesPickable(ip->GetRootNode(), true);
            ip->DoHitByNameDialog(this);
            MarkOperatorNodesPickable(ip->GetRootNode(), false);
            return REF_STOP;
        }
        case kMsgCacheDiskClearMemory:
            ClearMemory(true);
            return REF_STOP;
        case kMsgCacheDiskClearMemoryAll:
            ClearMemoryAll();
            return REF_STOP;
        case kMsgRolloutIgnored:
            return REF_STOP;
        default:
            return REF_SUCCEED;
    }
}

// ---- scene data: the memory limit ----

IOResult PFOperatorCacheDisk::Save(ISave* isave) {
    isave->BeginChunk(kCacheDiskLimitChunk);
    // Stored in the budget's units, not the block's. The highest block value gives 1073741824,
    // which fits 32 bits; the clamp covers anything outside that range.
    const auto limit = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(budget_->Limit(), 0, std::numeric_limits<std::int32_t>::max()));
    ULONG written = 0;
    const IOResult result = isave->Write(&limit, sizeof limit, &written);
    isave->EndChunk();
    return result;
}

// Runs as the post-load callback, since the block's loaded values cannot be relied on while Load
// itself is still running.
void PFOperatorCacheDisk::HoldLoadedTimes() {
    HoldLoadedRangeTimes(this, pblock_, {kCD_StartTime, kCD_EndTime, kCD_UpdateStartTime, kCD_UpdateEndTime},
                         "Cache Disk");
    HoldLoadedSettings(this, pblock_, {kCD_SamplingType, kCD_EveryNthFrame}, "Cache Disk");
}

IOResult PFOperatorCacheDisk::Load(ILoad* iload) {
    // Made once and owned by the operator, because the loader is given a bare pointer and calls it
    // later. The life token is asked before anything of the operator is used.
    if (!timesCheck_) {
        const ObjectLifeToken life = GetLifeToken();
        timesCheck_ = std::make_unique<CacheLoadCheck>([this, life] {
            if (life.Alive()) HoldLoadedTimes();
        });
    }
    iload->RegisterPostLoadCallback(timesCheck_.get());
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kCacheDiskLimitChunk) {
            std::int32_t limit = 0;
            ULONG read = 0;
            const IOResult r = iload->Read(&limit, sizeof limit, &read);
            // A short read counts as an error too. The chunk is closed before leaving, so that
            // each opened chunk is matched by a close.
            if (r != IO_OK || read != sizeof limit) {
                iload->CloseChunk();
                return IO_ERROR;
            }
            budget_->SetLimit(std::max<std::int32_t>(limit, 0));
        }
        // A chunk with another id is closed unread, so it is skipped rather than treated as an
        // error.
        iload->CloseChunk();
    }
    // The loop ends on any answer but IO_OK. The normal end of the chunks is one of these, so only
    // IO_ERROR is passed on as a failure.
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

}  // namespace RADudeda
