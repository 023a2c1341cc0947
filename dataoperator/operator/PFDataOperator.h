// PFDataOperator: the one class behind the Data Operator, Data Icon, Data
// Test and Test Icon. An object is a particle-engine action that the user
// places in an event; it owns its graph of sub-operators and groups through
// its "Control" block (reference 0) and the exposed-parameter slots through
// its "Parameters" block (reference 1), and shares the class-level Data View
// clipboard block with every other Data Operator.
//
// The host reaches it through its interfaces: the operator part (or the test
// part for the test variants) runs the graph in every integration step, the
// ICVNDataOperator part serves the editor and the sub-operators, and the
// ICVNGlobalData part answers what sub-operators ask while they compute (step
// times, system values, the private Test channel). The object keeps per
// container what Init told it (system object and node) and the phase each
// container is in; these entries leave with the container at Release, so a
// container freed and allocated again at the same address starts clean.
#pragma once

#include "core/BlockRevisionCache.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "dataoperator/operator/ICVNProfileTools.h"
#include "dataoperator/operator/ExposureRules.h"
#include "dataoperator/operator/OperatorStep.h"
#include "host/base/Interval.h"
#include "host/object/ILoad.h"
#include "host/particles/PFInterfaces.h"
#include "host/params/IParamMap2.h"
#include "host/particles/PFSimpleAction.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"

class ICVNDataExposure;

#include <memory>
#include <string>
#include <vector>

class ClassDesc2;
class Mesh;
class IParamBlock2;
class ParamBlockDesc2;

namespace RADudeda {

class ParticleDataView;

// The version of the operator's own scene chunks (always 1 after a load).
struct VersionInfo {
    int m_version = 1;
    int m_secondVersion = 0;
};

// The program's own base between the host's simple test and the operator:
// it remembers whether a render is running and opens its rollouts through
// its class descriptor.
class CorvaneTest : public PFSimpleTest {
public:
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    bool InRender() const { return m_inRender; }

protected:
    bool m_inRender = false;
};

// Ids of the "Control" block.
enum ControlParam : ParamID {
    kCtl_IsIcon = 0,
    kCtl_IsTest = 1,
    kCtl_IsPreset = 2,
    kCtl_IconType = 3,
    kCtl_IconParameter1 = 4,
    kCtl_IconParameter2 = 5,
    kCtl_IconParameter3 = 6,
    kCtl_ColorCoordinated = 7,
    kCtl_AutoUpdate = 8,
    kCtl_SubOperators = 9,
    kCtl_SelectedSubOperators = 10,
    kCtl_Groups = 11,
    kCtl_HasExposureHeader = 12,
    kCtl_HasExposableParameters = 13,
    kCtl_DisableByDependency = 14,
    kCtl_DefaultWidth = 15,
    kCtl_DefaultOffset = 16,
    kCtl_DefaultHeight = 17,
    kCtl_DefaultRangeType = 18,
    kCtl_DefaultRangeMin = 19,
    kCtl_DefaultRangeMax = 20,
    kCtl_ActivityType = 21,
    kCtl_TimeOn = 22,
    kCtl_TimeOff = 23,
    kCtl_AnimatableActive = 24,
    kCtl_DataViewLocked = 25,
    kCtl_DataViewPassword = 26,
    kCtl_PrivateChannelID = 27,
    kCtl_PresetName = 28,
    kCtl_PresetActiveIcon = 29,
    kCtl_PresetInactiveIcon = 30,
    kCtl_PresetDepotIcon = 31,
    kCtl_ExposeActivity = 32,
    kCtl_ExposeIcon = 33,
    kCtl_PresetCustomIcons = 34,
    kCtl_DataViewOpened = 35,
    kCtl_PDViewOriginX = 36,
    kCtl_PDViewOriginY = 37,
    kCtl_PDViewWidth = 38,
    kCtl_PDViewHeight = 39,
    kCtl_PDViewDivider = 40,
    kCtl_PDViewShowDepot = 41,
    kCtl_PDViewDescriptionType = 42,
    kCtl_PDViewShowParameters = 43,
    kCtl_PDViewScrollX = 44,
    kCtl_PDViewScrollY = 45,
    kCtl_PDViewZoom = 46,
    kCtl_UseDynamicNamesForNew = 47,
    kCtl_AutoUpdateOnDataViewClose = 48,
    kCtl_ExposeMaxWidth = 49,
    kCtl_ExposeEntryKind = 50,
    kCtl_ExposeAsCheckBox = 51,
    kCtl_SelectionKey = 52,
    kCtl_Repeats = 53,
    kCtl_ActivityMaster = 54,
};

// The range of "Control" "Repeats": what is stored or set outside it reads
// as its nearest end.
inline constexpr int kRepeatsMin = 0;
inline constexpr int kRepeatsMax = 1000;

// Block ids and reference numbers.
constexpr BlockID kControlBlockID = 0;
constexpr BlockID kParametersBlockID = 1;
constexpr BlockID kClipboardBlockID = 2;
constexpr int kControlRef = 0;
constexpr int kParametersRef = 1;

// "Parameters" bookkeeping list 0: the kind of each exposed entry.
constexpr ParamID kPar_EntryKind = 0;
constexpr ParamID kPar_EntryName = 4;
// The typed slots the routing treats alike.
constexpr ParamID kPar_FirstBoolSlot = 93;
constexpr ParamID kPar_LastListSlot = 116;
constexpr ParamID kPar_FirstNodeSlot = 117;
constexpr ParamID kPar_LastNodeSlot = 122;
constexpr ParamID kPar_LastNodeListSlot = 124;

// The chunks the operator writes itself.
constexpr USHORT kVersionChunk = 0x0123;
constexpr USHORT kSecondVersionChunk = 0x0124;

// The property through which the host hands the render time to the operator.
constexpr ULONG kRenderTimeProperty = 6510224;
// Sent to the dependents when Color_Coordinated changes.
constexpr RefMessage kMsgColorCoordinationChanged = 70463;

// The ids of the private Test channel: 0x5600000 + the 20-bit key.
constexpr int kPrivateChannelBase = 0x5600000;

class PFDataOperator : public VersionInfo,
                       public CorvaneTest,
                       public IPFOperator,
                       public ICVNDataOperator,
                       public ICVNGlobalData,
                       public HitByNameDlgCallback,
                       public ActionCallback,
                       public IPFGroupSelection,
                       public ICVNProfileTools {
public:
    // loading: the object is about to be read from a stream, which brings its
    // blocks and keys; a new object makes its blocks and draws its keys.
    PFDataOperator(bool icon, bool test, bool preset, bool loading = false);
    ~PFDataOperator() override;
    PFDataOperator(const PFDataOperator&) = delete;
    PFDataOperator& operator=(const PFDataOperator&) = delete;

    // ---- identity ----
    ClassDesc* GetClassDesc() const override;
    Class_ID ClassID() override;
    void GetClassName(TSTR& s) override;
    bool VariantIcon() const { return m_icon; }
    bool VariantTest() const { return m_test; }
    bool VariantPreset() const { return m_preset; }
    // Takes the icon and preset flags from "Control" 0 and 2 (after a scene
    // or preset file is read, and after a preset is loaded into the
    // operator): the class, its descriptor and the sub-operator classes
    // offered follow them. The test flag stays the one it was made with.
    void AdoptKindFromControl();

    using CorvaneTest::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;

    // ---- references, blocks, sub-anims ----
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumParamBlocks() override { return 2; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;
    IParamBlock2* ControlBlock() const { return m_control; }
    IParamBlock2* ParametersBlock() const { return m_parameters; }
    int NumSubs() override;
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    int HasSubElements(int type) override;
    BOOL IsAnimated() override;
    int SetProperty(ULONG id, void* data) override;

    // ---- scene files and cloning ----
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    // ---- rendering: passed on to every sub-operator ----
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    // The render time the host handed over (property 6510224).
    TimeValue RenderTime() const { return m_renderTime; }

    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // ---- IPFAction ----
    bool Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
              Tab<INode*>& actionNodes) override;
    bool Release(IObject* container) override;
    // The operator's own generator for the container, and after it, in the
    // "SubOperators" order, each sub-operator's (empty for one without), so
    // that a restored or loaded system draws what it would have drawn.
    IObject* GetCurrentState(IObject* container) override;
    void SetCurrentState(IObject* state, IObject* container) override;
    bool Has3dIcon() const override;
    bool IsColorCoordinated() const override;
    // Every variant answers the same mask: read bits 0xB, write bits 0x1800.
    const ParticleChannelMask& ChannelsUsed(const Interval& time) const override;

    // ---- the viewport (PFDataOperatorDisplay.cpp) ----
    // The icon variants draw their icon mesh in wireframe under the node's
    // object transform (in the node's wire, selection or frozen colour; with
    // the white material while selected), hit-test its visible edges and
    // report its boxes; the other variants draw and hit nothing.
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    // Adds the icon's box, carried into the world, to `box` (icon variants).
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    // Adds the icon's box to `box` (every variant).
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    // The icon variants are created with the mouse: the module's creation
    // callback bound to this operator, its "Control" block and
    // "Icon_Parameter_1". Null for the variants without icon.
    CreateMouseCallBack* GetCreateMouseCallBack() override;
    // "Data Operator ", "Data Test ", "Data Icon ", "Data Icon Test ", or a
    // preset's name and a blank (taken once).
    const char* GetObjectName() override;
    // Rebuilds the icon mesh unless t lies inside the validity of the last
    // build: the shape from "Icon_Type" at time 0, the sizes it uses at t.
    void UpdateIconMesh(TimeValue t);
    // The icon mesh (null before the first update) and how many times it was built.
    const Mesh* IconMesh() const { return m_iconMesh.get(); }
    int IconMeshBuilds() const { return m_iconMeshBuilds; }
    Interval IconValidity() const { return m_iconValidity; }

    // ---- IPViewItem: the Particle View icons, each made once ----
    HBITMAP GetActivePViewIcon() override;
    HBITMAP GetInactivePViewIcon() override;
    HBITMAP GetTruePViewIcon() override;
    HBITMAP GetFalsePViewIcon() override;

    // ---- IPFOperator ----
    bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                 INode* systemNode, INode* actionNode, IPFIntegrator* integrator) override;
    bool HasPreProceed(IObject*, PreciseTimeValue) override { return true; }
    void PreProceedBegin(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd) override;
    void PreProceedEnd(IObject* container, PreciseTimeValue time) override;
    bool HasPostProceed(IObject*, PreciseTimeValue) override { return true; }
    void PostProceedBegin(IObject* container, PreciseTimeValue time) override;
    void PostProceedEnd(IObject* container, PreciseTimeValue time) override;

    // ---- IPFTest ----
    bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                 INode* systemNode, INode* actionNode, IPFIntegrator* integrator, BitArray& testResult,
                 Tab<float>& testTime) override;

    // Phase notifications (the four begin and end calls above).
    void EnterPrePhase(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd);
    void LeavePrePhase(IObject* container);
    void EnterPostPhase(IObject* container);
    void LeavePostPhase(IObject* container, PreciseTimeValue time);
    // The recorded phase of a container: 0 pre, 1 normal, 2 post; -1 none.
    int RecordedPhase(IObject* container) const;

    // ---- ICVNGlobalData ----
    PreciseTimeValue GetTimeStart() override { return m_step.stepStart; }
    PreciseTimeValue GetTimeEnd() override { return m_step.stepEnd; }
    int GetSystemValueA(IObject* container) override;
    int GetSystemValueB(IObject* container) override;
    int GetSystemValueC(IObject* container) override;
    INode* GetActionNode() override { return m_step.actionNode; }
    IParamBlock2* GetControlBlock() override { return m_control; }
    ParamID GetIconTypeParamID() override { return kCtl_IconType; }
    ParamID GetIconParamID(int i) override { return ParamID(i + kCtl_IconParameter1); }
    INode* GetSystemNode(IObject* container) override;
    int GetPrivateChannelID() override;
    Interface_ID GetPrivateChannelReadID() override;
    Interface_ID GetPrivateChannelWriteID() override;
    // What the step keeps per operator and container.
    OperatorStepState& StepState() { return m_step; }

    // ---- IPFGroupSelection ----
    int GetSelectionHandle() override;

    // ---- ICVNProfileTools ----
    bool GetUseProfileTools() override { return m_step.useProfileTools; }
    void SetUseProfileTools(bool on) override { m_step.useProfileTools = on; }
    float GetPreCalcTime(TimeValue t) override { return m_step.GetPreCalcTime(t); }
    float GetNormalCalcTime(TimeValue t) override { return m_step.GetNormalCalcTime(t); }
    float GetPostCalcTime(TimeValue t) override { return m_step.GetPostCalcTime(t); }
    float GetCalcTime(TimeValue t) override { return m_step.GetCalcTime(t); }
    float GetCalcTimeForInterval(TimeValue start, TimeValue end) override {
        return m_step.GetCalcTimeForInterval(start, end);
    }

    // ---- HitByNameDlgCallback / ActionCallback ----
    // One callback for two picks: the activity master (single selection,
    // nodes the master validator accepts) and an exposed node list's "By
    // List" (the slot's exposure judges; the chosen nodes are appended).
    const char* dialogTitle() override;
    const char* buttonText() override;
    BOOL singleSelect() override { return m_pickingMaster ? TRUE : FALSE; }
    int filter(INode* node) override;
    void proc(INodeTab& nodes) override;
    // The exposed slot a "By List" pick is for and the exposure that judges
    // its nodes (recorded by the exposure code; none: no node is offered).
    void SetPickSlot(int slot, ICVNDataExposure* exposure) {
        m_pickSlot = slot;
        m_pickExposure = exposure;
    }
    BOOL ExecuteAction(int id) override;

    // ---- ICVNDataOperator ----
    void NotifyStructureChanged(CStr& name) override;
    bool IsIcon() override { return m_icon; }
    bool IsTest() override { return m_test; }
    bool IsPreset() override { return m_preset; }
    void MakeUniqueSubOperatorName(CStr& name) override;
    void MakeUniqueGroupName(CStr& name) override;
    // The layout values are read within the bounds a load holds stored ones
    // to (CheckLoadedLayout): a wire or a controller may give any value.
    int GetPDViewOriginX() override;
    int GetPDViewOriginY() override;
    int GetPDViewWidth() override;
    int GetPDViewHeight() override;
    int GetPDViewDivider() override;
    bool GetPDViewShowDepot() override { return GetControlInt(kCtl_PDViewShowDepot, 1) != 0; }
    int GetPDViewDescriptionType() override;
    bool GetPDViewShowParameters() override { return GetControlInt(kCtl_PDViewShowParameters, 1) != 0; }
    void SetPDViewOriginX(int value) override { SetControlInt(kCtl_PDViewOriginX, value); }
    void SetPDViewOriginY(int value) override { SetControlInt(kCtl_PDViewOriginY, value); }
    // The window's size stays within its declared range (the block stores
    // any value it is given).
    void SetPDViewWidth(int value) override { SetControlInt(kCtl_PDViewWidth, ClampViewSize(value)); }
    void SetPDViewHeight(int value) override { SetControlInt(kCtl_PDViewHeight, ClampViewSize(value)); }
    void SetPDViewDivider(int value) override {
        SetControlInt(kCtl_PDViewDivider, value < 0 ? 0 : value > kMaxViewSize ? kMaxViewSize : value);
    }
    void SetPDViewShowDepot(bool value) override { SetControlInt(kCtl_PDViewShowDepot, value ? 1 : 0); }
    void SetPDViewDescriptionType(int value) override { SetControlInt(kCtl_PDViewDescriptionType, value); }
    void SetPDViewShowParameters(bool value) override { SetControlInt(kCtl_PDViewShowParameters, value ? 1 : 0); }
    bool GetNewItemLocation(int& x, int& y) override;
    // Rebuilds the open editor after a paste and fits its view to the items.
    void ShowPastedItems();
    void HoldRedrawOnUndo() override;
    void HoldRedrawOnRedo() override;
    int GetPDViewScrollX() override;
    int GetPDViewScrollY() override;
    void SetPDViewScrollX(int x) override { SetControlInt(kCtl_PDViewScrollX, x); }
    void SetPDViewScrollY(int y) override { SetControlInt(kCtl_PDViewScrollY, y); }
    void SetPDViewScroll(int x, int y) override;
    float GetPDViewZoom() override { return 1.0f; }
    void SetPDViewZoom(float zoom) override;
    bool GetUseDynamicNamesForNew() override { return GetControlInt(kCtl_UseDynamicNamesForNew, 1) != 0; }
    void SetUseDynamicNamesForNew(bool on) override { SetControlInt(kCtl_UseDynamicNamesForNew, on ? 1 : 0); }
    bool GetAutoUpdateOnDataViewClose() override { return GetControlInt(kCtl_AutoUpdateOnDataViewClose, 1) != 0; }
    void SetAutoUpdateOnDataViewClose(bool on) override { SetControlInt(kCtl_AutoUpdateOnDataViewClose, on ? 1 : 0); }
    void UpdateDepotDescription() override;
    void RemoveParameterRollouts() override;
    void SuspendRolloutUpdate() override;
    void ResumeRolloutUpdate() override;
    void EnsureDeleteCatcher() override;
    void DisableDeleteCatcher() override;
    void EnableDeleteCatcher() override;
    void AutoUpdateOnDataViewClose() override;
    // Lets a change held back while Auto_Update is off through to the
    // dependents once; Auto_Update itself ends as it was.
    void ReleaseHeldBackUpdate();
    void CloseItemDialogs() override;
    bool IsOutputOrderListValid() override { return m_outputOrderListValid; }
    void SetOutputOrderListValid() override { m_outputOrderListValid = true; }
    int NumSubOperators() override;
    ReferenceTarget* GetSubOperator(int i) override;
    bool HasSubOperator(ReferenceTarget* item) override;
    bool AddSubOperator(ReferenceTarget* item) override;
    bool RemoveSubOperator(ReferenceTarget* item) override;
    int NumSelectedSubOperators() override;
    ReferenceTarget* GetSelectedSubOperator(int i) override;
    bool SetSubOperatorSelected(ReferenceTarget* item, bool selected) override;
    void OpenExposeDialog(ReferenceTarget* item) override;
    int NumGroups() override;
    ReferenceTarget* GetGroup(int i) override;
    bool HasGroup(ReferenceTarget* group) override;
    bool AddGroup(ReferenceTarget* group) override;
    bool RemoveGroup(ReferenceTarget* group) override;
    // Takes a group that became a member of another out of "Groups" without
    // announcing a deletion.
    void TakeOutOfTopLevel(ReferenceTarget* group);
    // A preset's own 16x16 picture from its colour list, else the class's
    // depot picture; null when neither can be had.
    HBITMAP GetDepotBitmap() override;
    bool CanPaste() override;
    bool HasCloneCopy() override;
    bool Copy(ReferenceTarget* item, bool withBlock) override;
    bool HasSelection() override;
    bool Paste(bool instanced, int x, int y) override;
    bool PasteAtFreeLocation(bool instanced) override;
    bool SelectAll() override;
    bool SelectOutputs() override;
    bool SelectNone() override;
    bool IsSelectionInstanced() override;
    bool CanGroup() override;
    bool GetTightenState(bool& mostly) override;
    bool GetTransparentState(bool& mostly) override;
    bool CanAttach() override;
    bool CanDetach() override;
    void SetTighten(bool on) override;
    void SetTransparent(bool on) override;
    void ActivateActionTable() override;
    void DeactivateActionTable() override;
    bool SaveDataViewPreferences() override;
    bool AdoptSelectedOutputType(ReferenceTarget* item) override;
    bool DoMakeCloneCopy(ReferenceTarget* item, bool withBlock) override;
    bool DoPasteClone(bool instanced, int dx, int dy) override;

    // ---- the Data View ----
    // The operator's one editor frame (lives as long as the operator; its
    // window only while the Data View is open).
    ParticleDataView* GetDataView() const { return m_dataView.get(); }
    // The open view's output-order list follows the outputs (while it shows).
    void RefreshOutputOrderList();

    // ---- graph editing of the operator's own ----
    // Moves the selection by amount along axis 1 (x, negated) or 0 (y); a
    // selected group moves with its members, nothing moves twice.
    void NudgeSelection(int axis, int amount);
    // Keeps "Selected_SubOperators" in step with the item whose self node is given.
    void SyncSelectedSubOperator(ReferenceTarget* selfNode);
    // Pushes the orders of the other outputs away from the item's orders.
    void ResolveOutputOrderCollision(ReferenceTarget* item);
    // Opens the host's parameter-wiring dialog between sub-animatable 2 of
    // block 0 of two sub-operators: the first two distinct selected ones (one
    // selected: itself twice), else the first two of the graph. Nothing
    // without sub-operators or without the host's wire manager.
    void OpenParamWireEditor();
    // The smallest execution order no output holds; the smallest no
    // amount-changing output holds; the smallest priority order no output of
    // the given execution order holds.
    int NextFreeExecutionOrder();
    int NextFreeAmountExecutionOrder();
    int NextFreePriorityOrder(int executionOrder);
    // Empties the scene-bound part of the class clipboard (copied entries,
    // wires, source operator); the copies stay pasteable.
    static void ClearDataViewClipboard();
    // The class-level clipboard block.
    static IParamBlock2* Clipboard();
    // The clone buffer (items in copy-set order and the recorded wires).
    struct CloneBuffer {
        std::vector<ReferenceTarget*> items;
        std::vector<ReferenceTarget*> wireSources;
        std::vector<ReferenceTarget*> wireTargets;
        std::vector<int> wireSockets;
    };
    const CloneBuffer& GetCloneBuffer() const { return m_cloneBuffer; }

    // ---- rollouts (PFDataOperatorRollouts.cpp) ----
    // Chooses the rollout templates first (NumPViewParamBlocks), then opens
    // the automatic rollouts; a preset variant without its own icons shows none.
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    // How many blocks the Particle View shows, setting the "Parameters" and
    // (preset variants) "Control" templates on the way; the block of an index.
    int NumPViewParamBlocks() const override;
    IParamBlock2* GetPViewParamBlock(int index) const override;
    // The exposed-parameters rollout height ("Parameters" 11, see
    // RolloutLayout.h). Each asserts when the "Control" block is missing.
    // Recalc sets the word from the tables when they are consistent.
    void RecalcExposureLayout();
    // The summed height, after a recalculation when the word needs one.
    int GetExposureRolloutHeight();
    // Adds an entry of counted height a whose bottom lies b below its top (b >= a).
    void AddExposureRolloutHeight(int a, int b);

    // ---- parameter exposure (PFDataOperatorExposure.cpp, ExposureRules.h) ----
    // A tree index names a sub-operator (its position in "SubOperators" << 8)
    // and its exposable parameter (number from 1 in the low byte; 0 for the
    // sub-operator itself). Every edit is one undo step and answers false,
    // recording nothing, when a check fails.
    // Some active sub-operator has a parameter to expose.
    bool HasExposableParameters();
    bool CanExposeParameter(int treeIndex, const char* label, int width, bool checkBox);
    // insertAt -1 appends; rangeType 0 none, 1 from the parameter, 2 custom.
    bool ExposeParameter(int treeIndex, const char* label, int width, int offset, int extraHeight, bool bySwitch,
                         int insertAt, int rangeType, float rangeMin, float rangeMax, bool checkBox);
    bool CanChangeEntryWidth(int index, int width);
    bool UpdateExposedParameter(int index, const char* label, int width, int offset, int extraHeight, bool bySwitch,
                                int rangeType, float rangeMin, float rangeMax);
    bool RemoveExposedParameter(int index);
    bool RemoveAllExposedParameters();
    bool MoveExposedParameter(int index, bool up);
    // Gives each controller entry's slot its source's controller (in table order).
    void RelinkExposedControllers();
    // Detaches or empties the slots no entry owns.
    void ResetUnusedExposureSlots();
    // Brings the copies of node and name entries in step with their sources
    // (push: the sources follow the slots). Acts only inside an undo hold;
    // true when nothing had to change.
    bool PullExposedValues(bool push);
    // The slot a new entry of the kind would own; -1 when the kind has no
    // slots or all are taken.
    int GetFreeSlotID(int kind);
    // The kind of the parameter a tree index names, for enabling controls (0: none).
    int GetExposedParamSlotType(int treeIndex);
    // The exposure of the source of the entry that owns a node, node-list,
    // string or string-list slot (117 to 128); null when no entry owns it.
    ICVNDataExposure* FindSlotExposure(int slot);
    // The slot owner's pick from a list, or removal of its row, as one step.
    bool ChangeParamWithUndo(int slot);
    bool RemoveParamItemWithUndo(int slot, int index);
    // The operator's name as the Expose window's status lines show it: its
    // node's name, else its object name.
    std::string GetDisplayName();
    // The entry selected in the Expose window (-1: none).
    int GetSelectedExposedEntry() const { return m_selectedEntry; }
    void SetSelectedExposedEntry(int index) { m_selectedEntry = index; }
    // The suspend-close flag: set while an exposure edit changes the tables
    // (forward or back), so that closing rollouts leave the Expose window open.
    bool IsExposureSuspendClose() const { return m_exposureUpdating; }
    void SetExposureSuspendClose(bool on) { m_exposureUpdating = on; }
    // Truncates unequal exposure tables to the smallest count (logged); run
    // after a load or a clone brought the tables in.
    void RepairExposureTables();

    // ---- the Expose Parameters window (PFDataOperatorExposeWindow.cpp) ----
    // Fills the window's tree with the active sub-operators (only `item`
    // when given) and their exposable parameters.
    void FillExposeList(HWND dialog, ReferenceTarget* item);
    // Fills the entry list and enables the buttons by the selected entry.
    void UpdateExposedListUI(HWND dialog);
    // Brings an open window's tree in step with the graph after its items
    // changed (deleted, restored, pasted, renamed, grouped, switched off):
    // it lists what a window opened now lists, keeping the selected
    // parameter selected while its item still offers it. `always` refills
    // even when the rows read the same (the exposure tables changed).
    void RefillExposeWindow(bool always = false);
    // Loads entry `index` into the window's settings; false outside the tables.
    bool QueryExposedParameter(int index, HWND dialog);
    // The messages of the window's frame and its child dialog.
    LRESULT ExposeDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- the "Control" rollout (PFDataOperatorControlRollout.cpp) ----
    // Sends the refresh command (100) to the open "Control" rollout.
    void RefreshControlRollout();
    // 80841: detaches a master, or picks one with the select-by-name dialog
    // (operator nodes made pickable meanwhile) and attaches it.
    bool PickActivityMaster();
    // Shares the master's Animatable_Active controller (made first when it
    // has none) and stores the node; one undo step "Select Activity Master".
    bool AttachActivityMaster(INode* node);
    // A follower (a master node stored) switches on its master's track
    // again; a clone's copy of that track is dropped for it.
    void ShareMasterActivityTrack();
    // Gives this operator a copy of the shared controller and clears the
    // master; one undo step. Also for the master's node being deleted.
    bool DetachActivityMaster();
    // 80820: locking asks for a new password twice, unlocking for the password.
    void ToggleDataViewLock();

    // ---- Data View lock ----
    // Stores a salted one-way digest of the text as the lock password.
    bool SetDataViewPassword(const char* password);
    // Whether the text is the lock password (a password an older scene kept as
    // plain text is compared as text).
    bool CheckDataViewPassword(const char* password);

    // ---- Data View hosting ----
    // Opens the operator's Data View (rollout message 80816); the first
    // opening marks Data_View_Opened.
    void OpenDataView();

    // ---- presets (PFDataOperatorPresets.cpp) ----
    // 80822: after a warning that the undo history goes, the preset chooser
    // offers the presets of this operator's kind; the chosen one replaces the
    // graph and exposed parameters. A preset that cannot be read changes
    // nothing and says so.
    void LoadPreset();
    // 80821: the password of a locked Data View, the save dialog (420) until
    // its entries are usable, then the preset file; reports with message boxes.
    void SavePreset();
    bool IsRolloutUpdateSuspended() const { return m_rolloutUpdateSuspended; }
    bool IsActionTableActive() const { return m_actionTableActive; }
    // The exposure code's two windows (the Expose Parameters window and its
    // second window): it hands their handles to the operator when it makes
    // them and clears them when they end, so that the operator can close
    // them with its item windows. Not saved.
    static constexpr int kNumExposeWindows = 2;
    void SetExposeWindow(int which, HWND window);
    HWND GetExposeWindow(int which) const;
    // Destroys the expose windows that still exist and forgets both handles.
    void DestroyExposeWindows();

    // ---- state the message routing keeps ----
    bool IsUpdatePending() const { return m_updatePending; }
    bool IconValid() const { return !m_iconValidity.Empty(); }
    void SetIconValidity(Interval valid) { m_iconValidity = valid; }

    // Draws the private channel key and the selection key (new objects and clones).
    void DrawKeys();
    // While set (a preset being written), changes of the "Control" block are
    // answered at once and refresh nothing.
    void SetPresetSaving(bool on) { m_presetSaving = on; }

    // The Data View window's smallest and largest width and height.
    static constexpr int kMinViewSize = 50;
    static constexpr int kMaxViewSize = 100000;
    static int ClampViewSize(int value) {
        return value < kMinViewSize ? kMinViewSize : value > kMaxViewSize ? kMaxViewSize : value;
    }

    // Puts each stored Data View layout value that lies outside what the
    // program writes (a damaged file) back to its default, with one load
    // warning each: they size the frame and feed the layout's arithmetic.
    void CheckLoadedLayout();
    // Empties each entry of the item lists (items, selected items) that
    // holds a Data View group and each entry of the group list that holds
    // anything else (a damaged file), with one load warning for each list:
    // both kinds are sub-operators, which the block's own check lets in.
    void CheckLoadedLists();

private:
    int GetControlInt(ParamID id, int fallback);
    // A layout value as the control block gives it, within its stored bounds.
    int LayoutInt(ParamID id, int fallback);
    void SetControlInt(ParamID id, int value);
    // The rollout of the "Control" block (map 0), or null.
    IParamMap2* ControlMap();
    void Refresh(WPARAM command);
    // The number of exposed entries whose kind is animatable, and the slot id
    // of exposed animatable entry i.
    int NumExposedAnimatables();
    // The kinds and widths of the exposure entries (empty on unequal tables).
    std::vector<ExposureEntryShape> ExposureShapes();
    // Keeps "Control" 13 equal to HasExposableParameters inside holds.
    void SyncHasExposableParameters();
    // Refills an open Expose window, pulls and refreshes the rollouts.
    void ExposureTablesChanged();
    // Enables the exposed-parameters rollout's controls by their entries
    // (an entry whose item is out of the graph is greyed).
    void RefreshExposedControls();
    RefResult RouteControlChange(ParamID id);
    RefResult RouteParametersChange(ParamID id);
    bool ThroughSubOperators(RefTargetHandle target);
    // The "Control" parameter a change message is about; a sub-operator of
    // the graph's own change counts as SubOperators' whichever lists hold it.
    ParamID ControlChangeParam();

    // Copy-set building shared by Copy and DoMakeCloneCopy.
    friend struct CopySink;
    void BuildCopySet(ReferenceTarget* item, bool withBlock, struct CopySink& sink);
    void AddToCopySet(ReferenceTarget* candidate, const std::vector<ReferenceTarget*>& groups, bool selectionMode,
                      bool withBlock, ReferenceTarget* given, struct CopySink& sink);
    static void CollectSelectedGroups(ReferenceTarget* group, std::vector<ReferenceTarget*>& groups);
    // Clears the selection of every sub-operator and top-level group.
    void ClearAllSelection();
    // The selection commands' shared bracket.
    void SelectionStep(const char* label, void (*change)(PFDataOperator&));
    // Whether the object is still in this operator's graph (listed or nested).
    bool InGraph(ReferenceTarget* object);
    void OutputListChanged();

    bool m_icon;
    bool m_test;
    bool m_preset;
    IParamBlock2* m_control = nullptr;
    IParamBlock2* m_parameters = nullptr;

    // What the integration step asks of the operator: its settings from the
    // "Control" block, its sub-operators, "now", and its global data.
    class StepContext : public IOperatorStepContext {
    public:
        explicit StepContext(PFDataOperator& op) : op(op) {}
        bool HasControlBlock() override { return op.m_control != nullptr; }
        int GetActivityType() override;
        TimeValue GetTimeOn() override;
        TimeValue GetTimeOff() override;
        bool IsActiveAt(TimeValue t) override;
        int GetRepeats(TimeValue t) override;
        int GetSelectionKey() override { return ControlReads().selectionKey; }
        int NumSubOperators() override { return static_cast<int>(ControlReads().subOperators.size()); }
        ReferenceTarget* GetSubOperator(int index) override;
        TimeValue GetCurrentTime() override;
        ICVNGlobalData* GetGlobalData() override { return &op; }
        Object* GetPrivateChannelOwner() override { return &op; }

    private:
        // What every step reads of the "Control" block at time 0, read
        // once per revision of the block.
        struct ControlSettings {
            int activityType = kActiveAlways;
            int selectionKey = 0;
            std::vector<ReferenceTarget*> subOperators;
        };
        const ControlSettings& ControlReads();

        PFDataOperator& op;
        BlockRevisionCache<ControlSettings> control_;
        // "Repeats" at the time of the key.
        BlockRevisionCache<int, TimeValue> repeats_;
    };

    // Evaluation state (none of it saved).
    TimeValue m_renderTime = TimeValue(0x80000000u);
    OperatorStepState m_step;
    StepContext m_stepContext{*this};

    // Routing flags.
    bool m_updatePending = false;
    bool m_presetSaving = false;
    bool m_exposureUpdating = false;  // the exposure's suspend-close flag
    bool m_exposurePulling = false;   // PullExposedValues and relinking are running
    int m_selectedEntry = -1;
    // Checks the exposure tables after a load.
    struct ExposureCheck : PostLoadCallback {
        explicit ExposureCheck(PFDataOperator& op) : op(op) {}
        void proc(ILoad*) override {
            op.RepairExposureTables();
            op.AdoptKindFromControl();
            op.CheckLoadedLists();
            op.CheckLoadedLayout();
        }
        PFDataOperator& op;
    } m_exposureCheck{*this};
    bool m_outputOrderListValid = false;
    struct DataViewDeleter {
        void operator()(ParticleDataView* view) const;
    };
    std::unique_ptr<ParticleDataView, DataViewDeleter> m_dataView;
    bool m_pickingMaster = false;
    INode* m_pickedMaster = nullptr;
    int m_pickSlot = 0;
    ICVNDataExposure* m_pickExposure = nullptr;
    bool m_replacingSlotNode = false;
    // Data View hosting (not saved).
    bool m_rolloutUpdateSuspended = false;
    bool m_actionTableActive = false;
    HWND m_exposeWindows[kNumExposeWindows] = {nullptr, nullptr};
    // The Expose window's tree by item: each tree item with the sub-operator
    // and the parameter it stands for. The tree index a tree item carries
    // is the item's place in the list when the tree was filled; an Add
    // finds the item itself and its place now, or refuses with words.
    struct ExposeTreeRow {
        HTREEITEM handle = nullptr;
        ReferenceTarget* sub = nullptr;
        ObjectLifeToken life;
        int number = 0;  // exposable-parameter number from 1; 0 for the item's own row
        int code = 0;    // block id << 8 | parameter id of that parameter
        int treeIndex = 0;
        std::string text;
        bool SameRow(const ExposeTreeRow& o) const {
            return sub == o.sub && number == o.number && code == o.code && treeIndex == o.treeIndex && text == o.text;
        }
    };
    std::vector<ExposeTreeRow> ExposeTreeRows(ReferenceTarget* item);
    const ExposeTreeRow* SelectedExposeRow(HWND dialog);
    // The tree index the selected tree item stands for now; false, with
    // the reason in words, when its item left the graph or no longer
    // offers the parameter.
    bool ResolveExposeSelection(HWND dialog, int& treeIndex, std::string& why);
    std::vector<ExposeTreeRow> m_exposeTree;
    // The item the window was opened for (none: the whole graph); the
    // window lists it alone while it is in the graph.
    ReferenceTarget* m_exposeItem = nullptr;
    ObjectLifeToken m_exposeItemLife;
    bool m_exposeRefilling = false;  // a refill puts the selection back: no settings change
    // The icon mesh and the interval over which it stays as built (emptied
    // when the shape or a size changes); never saved.
    Interval m_iconValidity = NEVER;
    struct MeshDeleter {
        void operator()(Mesh* mesh) const;
    };
    std::unique_ptr<Mesh, MeshDeleter> m_iconMesh;
    int m_iconMeshBuilds = 0;
    // Names and pictures, made on first request and kept.
    std::string m_objectName;
    HBITMAP m_pviewIcons[4] = {nullptr, nullptr, nullptr, nullptr};  // active, inactive, true, false
    HBITMAP m_depotBitmap = nullptr;
    // A size x size picture from a colour list of the "Control" block.
    HBITMAP PictureFromColors(ParamID list, int size);
    void FreePictures();
    CloneBuffer m_cloneBuffer;
};

// The procedure of the "Control" rollout (every variant's): the lock and
// master buttons become check buttons with their pictures, the opening and
// closing tell the operator (80815, 80824), command 100 runs
// UpdateRolloutUI, and the buttons send 80816, 80817, 80819-80822 and 80841.
class PFDataOperatorDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
PFDataOperatorDlgProc& TheDataOperatorDlgProc();
// Enables, shows and labels the "Control" rollout's controls from its block:
// the activity rows, the icon rows by Icon_Type, the lock and editing buttons.
void UpdateRolloutUI(HWND hWnd, IParamBlock2* pb);

// Whether the exposure tables ("Parameters" 0 to 10) all hold the same
// number of entries; false for no block.
bool IsExposureBlockConsistent(IParamBlock2* block);

// The descriptor of a variant (non-preset variants; null for the others
// until the preset classes are registered).
ClassDesc2* DataOperatorDescFor(bool icon, bool test, bool preset);

// The "Control" and "Parameters" parameters shared by every variant.
void AddControlBlockParams(::ParamBlockDesc2& desc);
void AddParametersBlockParams(class ParamBlockDesc2& desc);

}  // namespace RADudeda
