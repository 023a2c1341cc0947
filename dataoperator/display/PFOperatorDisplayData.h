// Display Data: a particle operator that writes, beside every particle of its
// event in the viewports, its ID and the value one custom data channel holds
// for it (picked as the Output New that defines the channel), with a prefix,
// a colour, a screen offset and a precision, for all particles, the selected
// ones or those of a group selection.
//
// It never changes particle data. Its step (Proceed, at its place in the
// event: before the other operators, in list order or after them) copies the
// picked channel's value of every particle, converted to the chosen units,
// into six display channels of its own (Boolean, Integer, Real, Time,
// Vector, Quaternion) in the container; its viewport part (IPFViewport,
// PFOperatorDisplayDataViewport.cpp) reads them and draws the texts. The
// whole scene state is the "Parameters" block (reference 0).
//
// A display operator never stops the particle system: every step answers
// true, and a source it cannot read (nothing picked, a channel the container
// does not hold yet, a type that no longer matches, a missing Pair or
// Complex part) leaves no display channel of this operator in the
// container, so the texts show "???" rather than stale values; the first
// such step of an operator is logged.
#pragma once

#include <map>
#include <string>

#include "host/particles/PFInterfaces.h"
#include "host/particles/PFSimpleAction.h"
#include "host/params/ClassDesc2.h"
#include "host/scene/Interface.h"

class IParamBlock2;
class IParamMap2;
class FPInterfaceDesc;

namespace RADudeda {

constexpr Class_ID kDisplayDataClassID(0x73626c0e, 0x1eb34200);
constexpr BlockID kDisplayDataBlockID = 0;
constexpr int kDisplayDataDialog = 149;

// Ids of the "Parameters" block.
enum DisplayDataParam : ParamID {
    kDD_Color = 0,
    kDD_ShowNumbering = 1,
    kDD_AddPrefix = 2,
    kDD_PrefixText = 3,
    kDD_DataChannel = 4,
    kDD_DataType = 5,
    kDD_DataHandle = 6,
    kDD_RealShowAs = 7,
    kDD_VectorShowAs = 8,
    kDD_QuaternionShowAs = 9,
    kDD_MatrixShowAs = 10,
    kDD_ComplexShowAs = 11,
    kDD_PairShowAs = 12,
    kDD_RateValue = 13,
    kDD_UnitsPerType = 14,
    kDD_OffsetLeftRight = 15,
    kDD_OffsetUpDown = 16,
    kDD_OffsetInOut = 17,
    kDD_Precision = 18,
    kDD_FilterType = 19,
    kDD_GroupSelection = 20,
    kDD_ExecutionOrder = 21,
};

// Reference messages of the operator and its rollout.
constexpr RefMessage kMsgDisplayDataRolloutInit = 78815;
constexpr RefMessage kMsgDisplayDataPickChannel = 78816;
constexpr RefMessage kMsgDisplayDataPickGroup = 78817;
// Sent to the dependents when the name suffix changes (prefix, data type).
constexpr RefMessage kMsgPFDynamicNameChanged = 70474;
// The rollout's own refresh command.
constexpr WPARAM kDisplayDataUpdateCommand = 100;

// The first words of the display channels' interfaces (read: second word
// 0x1eb34500, write 0x1eb34501).
constexpr ULONG kDisplayBoolWord = 0x5f8078c7;
constexpr ULONG kDisplayIntWord = 0x4ce142cc;
constexpr ULONG kDisplayRealWord = 0x46e07bb0;
constexpr ULONG kDisplayTimeWord = 0x354e07d5;
constexpr ULONG kDisplayVectorWord = 0x79bb08de;
constexpr ULONG kDisplayQuatWord = 0x7f3c1cac;

class PFOperatorDisplayData : public PFSimpleOperator, public IPFViewport, public HitByNameDlgCallback {
public:
    PFOperatorDisplayData();
    ~PFOperatorDisplayData() override;
    PFOperatorDisplayData(const PFOperatorDisplayData&) = delete;
    PFOperatorDisplayData& operator=(const PFOperatorDisplayData&) = delete;

    // ---- identity ----
    ClassDesc* GetClassDesc() const override;
    void GetClassName(TSTR& s) override;
    const char* GetObjectName() override;
    // Exactly the action, operator, viewport and Particle View item parts.
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleOperator::GetInterface;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;

    // ---- references, blocks, sub-anims ----
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;
    IParamBlock2* Block() const { return m_pblock; }
    BOOL IsAnimated() override;
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    // ---- IPFAction ----
    bool Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
              Tab<INode*>& actionNodes) override;
    // Forgets the container's phase flags, so that a new container at the
    // same address starts clean.
    bool Release(IObject* container) override;
    const ParticleChannelMask& ChannelsUsed(const Interval& time) const override;
    bool IsNonExecutable() const override { return true; }
    bool SupportRand() const override { return false; }

    // ---- IPFOperator ----
    bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                 INode* systemNode, INode* actionNode, IPFIntegrator* integrator) override;
    bool HasPreProceed(IObject* container, PreciseTimeValue time) override;
    void PreProceedBegin(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd) override;
    void PreProceedEnd(IObject* container, PreciseTimeValue time) override;
    bool HasPostProceed(IObject* container, PreciseTimeValue time) override;
    void PostProceedBegin(IObject* container, PreciseTimeValue time) override;
    void PostProceedEnd(IObject* container, PreciseTimeValue time) override;

    // ---- IPViewItem ----
    int NumPViewParamBlocks() const override { return 1; }
    IParamBlock2* GetPViewParamBlock(int index) const override { return index == 0 ? m_pblock : nullptr; }
    HBITMAP GetActivePViewIcon() override;
    HBITMAP GetInactivePViewIcon() override;
    bool HasDynamicName(TSTR& nameSuffix) override;
    // The suffix the Particle View adds to the operator's name: prefix and
    // ": " (when on), the data type's name, then "For Selected" or "For " and
    // the group-selection node's name. Always answers true.
    bool GetNameSuffix(TSTR& suffix);

    // ---- IPFViewport (PFOperatorDisplayDataViewport.cpp) ----
    int Display(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode, ViewExp* vpt,
                int flags) override;
    int HitTest(IObject*, TimeValue, Object*, INode*, INode*, ViewExp*, int, int, int, IPoint2*) override { return 0; }
    void GetWorldBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                          ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                          ViewExp* vpt, Box3& box) override;
    DWORD GetWireColor() const override;
    void SetWireColor(DWORD color) override;
    void MaybeEnlargeViewportRect(IObject* container, TimeValue time, ViewExp* vpt, RECT& rect) override;

    // ---- HitByNameDlgCallback (the group-selection pick) ----
    const char* dialogTitle() override;
    const char* buttonText() override;
    BOOL singleSelect() override { return TRUE; }
    int filter(INode* node) override;
    void proc(INodeTab& nodeTab) override;

    // ---- the rollout's services ----
    // Sends the command to the map's window; without a map to the rollout's.
    void RefreshUI(WPARAM command, IParamMap2* map = nullptr);
    void UpdatePViewUI(ParamID id);
    // The data channel pick (button 1082) and the group-selection pick
    // (button 1081); each change is one undo step.
    void PickDataChannel();
    void PickGroupSelection();

    // The per-container phase flags (for tests): entries made on first query.
    bool IsPreProceedPhase(IObject* container) { return m_prePhase[container]; }
    bool IsPostProceedPhase(IObject* container) { return m_postPhase[container]; }
    int NumPhaseEntries() const { return static_cast<int>(m_prePhase.size() + m_postPhase.size()); }
    // Whether a step already logged an unreadable source.
    bool LoggedMissingSource() const { return m_loggedMissing; }

private:
    // True when the step runs in the current phase of the container.
    bool PhaseOpen(IObject* container);
    // Copies the source channel into the display channels; false when a
    // source part is missing or a display channel cannot be made.
    bool CopyToDisplayChannels(IObject* container, IObject* source, Interface_ID readID, int dataType, int n,
                               INode* actionNode);
    // Removes this operator's display channels from the container.
    void DropDisplayChannels(IObject* container);
    void NoteMissingSource(const char* what);
    void SetNewVisibility(IObject* container, int n, INode* actionNode);

    IParamBlock2* m_pblock = nullptr;
    std::map<IObject*, bool> m_prePhase;
    std::map<IObject*, bool> m_postPhase;
    HBITMAP m_activeIcon = nullptr;
    HBITMAP m_inactiveIcon = nullptr;
    std::string m_nameText;
    bool m_loggedMissing = false;
    bool m_picking = false;
};

ClassDesc2* GetPFOperatorDisplayDataDesc();
ParamBlockDesc2* GetPFOperatorDisplayDataBlockDesc();

// The rollout's dialog procedure; UpdateControls refreshes the controls of
// an open rollout from the block (command 100).
class PFOperatorDisplayDataDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    static void UpdateControls(HWND hWnd, IParamBlock2* block);
};

}  // namespace RADudeda
