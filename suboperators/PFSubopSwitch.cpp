// Switch: blocks, sockets, the relayed input, exposure, evaluation and the
// editing of the input names.
#include "suboperators/PFSubopSwitch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleChannels.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/CVNMessageRest.h"
#include "suboperators/PFSubopClassDesc.h"
#include "suboperators/SubOperators_GlobalFunctions.h"
#include "suboperators/SubOperators_Strings.h"

namespace SubOperators {
namespace {

using P = PFSubopSwitch;

// Hands on the data of one of up to eight named inputs unchanged. The names table decides how many
// inputs exist, and name i belongs to socket i, so AddInput and RemoveInput have to keep names and
// wires in step. CalculateData and CalculateFilter both pick their source through RelayedInput, so
// that data and filter come from the same input. Block edits return through NotifyRefChanged,
// which updates the rollout and, for a new type, tells the dependents.
enum : int {
    IDS_SWITCH_CLASS = 561,
    IDS_SWITCH_DESCRIPTION = 563,
    IDS_SWITCH_DEPOT = 564,
    IDS_SWITCH_ADD_INPUT = 566,
    IDS_SWITCH_EXISTING_NAME = 568,
    IDS_SWITCH_REMOVE_INPUT = 573,
};
// Only the first value is written out; the rest count on from it up to 7305, so an entry inserted
// in the middle renumbers those after it.
enum : int {
    IDS_SWITCH_TYPE = 7301,
    IDS_SWITCH_NAMES,
    IDS_SWITCH_ACTIVE_INPUT,
    IDS_SWITCH_RENDER_VIEWPORT,
    IDS_SWITCH_RENDER_VIEWPORT_SHOWN,
};
const ResourceEntry kSwitchStrings[] = {
    StringResource(IDS_SWITCH_ADD_INPUT, "Add Switch Input"),
    StringResource(IDS_SWITCH_EXISTING_NAME, "Can not add input with existing name."),
    StringResource(IDS_SWITCH_REMOVE_INPUT, "Remove Switch Input"),
    StringResource(IDS_SWITCH_TYPE, "Type"),
    StringResource(IDS_SWITCH_NAMES, "Input Names"),
    StringResource(IDS_SWITCH_ACTIVE_INPUT, "Active Input"),
    StringResource(IDS_SWITCH_RENDER_VIEWPORT, "Render/Viewport Switch"),
    StringResource(IDS_SWITCH_RENDER_VIEWPORT_SHOWN, "Render/Viewport"),
};
const ModuleResources& SwitchResources() {
    static ModuleResources resources(kSwitchStrings, std::size(kSwitchStrings));
    return resources;
}

constexpr int kIconActive = 811;
constexpr int kIconInvalid = 865;
constexpr int kIconInactive = 808;
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr WPARAM kRolloutUpdateControls = 100;
constexpr WPARAM kRolloutFillInputList = 101;

const SubopClassInfo kSwitchInfo{kPFSubopSwitchClassID,  "Switch", IDS_SWITCH_CLASS, IDS_SWITCH_DEPOT,
                                 IDS_SWITCH_DESCRIPTION, 809};

class PFSubopSwitchDesc : public PFSubopClassDesc {
public:
    PFSubopSwitchDesc() : PFSubopClassDesc(kSwitchInfo) {}
    void* Create(BOOL loading) override { return static_cast<ReferenceTarget*>(new PFSubopSwitch(loading != FALSE)); }
};

PFSubopSwitchDesc& TheSwitchDesc() {
    static PFSubopSwitchDesc desc;
    return desc;
}

// The type is stored as a position in the table of TypeOfCode, so its range 0 to 9 must match that
// table's ten entries. The active input's range is fixed at 0 to 7 whatever the number of names;
// GetRelayedInputNode narrows it on reading. Only the active input is animatable, which is why it
// is read at a time while the other parameters are read at 0.
ParamBlockDesc2& SwitchParamsDesc() {
    static ParamBlockDesc2 desc(0, "Parameters", IDS_PARAMETERS, &TheSwitchDesc(), P_AUTO_CONSTRUCT, 0, P::kType,
                                "Type", TYPE_INT, P_RESET_DEFAULT, IDS_SWITCH_TYPE, p_default, 6, p_range, 0, 9, p_end,
                                P::kNames, "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, IDS_SWITCH_NAMES, p_end,
                                P::kActiveInput, "Active_Input", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT,
                                IDS_SWITCH_ACTIVE_INPUT, p_default, 0, p_range, 0, 7, p_end, P::kRenderViewportSwitch,
                                "Render/Viewport_Switch", TYPE_BOOL, P_RESET_DEFAULT, IDS_SWITCH_RENDER_VIEWPORT,
                                p_default, FALSE, p_end, P::kRenderViewportDisplay, "", TYPE_INT, P_RESET_DEFAULT,
                                IDS_SWITCH_RENDER_VIEWPORT_SHOWN, p_default, 0, p_end, p_end);
    return desc;
}

ParamBlockDesc2& SwitchInputsDesc() {
    static std::unique_ptr<ParamBlockDesc2> desc = MakeInputsBlockDesc(&TheSwitchDesc(), P::kMaxInputs);
    return *desc;
}

}  // namespace

ClassDesc2* GetPFSubopSwitchDesc() {
    SwitchResources();
    return &TheSwitchDesc();
}

PFSubopSwitch::PFSubopSwitch(bool loading) {
    (void)loading;
    // As the blocks are made from the class descriptor, both descriptions have to be constructed
    // before MakeAutoParamBlocks runs.
    SwitchParamsDesc();
    SwitchInputsDesc();
    GetPFSubopSwitchDesc()->MakeAutoParamBlocks(this);
}

PFSubopSwitch::~PFSubopSwitch() {
    for (HBITMAP* icon : {&m_activeIcon, &m_inactiveIcon, &m_invalidIcon})
        if (*icon) DeleteObject(*icon), *icon = nullptr;
}

void PFSubopSwitch::GetClassName(TSTR& s) { s = TheSwitchDesc().ClassName(); }
ClassDesc* PFSubopSwitch::GetClassDesc() { return GetPFSubopSwitchDesc(); }
FPInterfaceDesc* PFSubopSwitch::GetDescByID(Interface_ID id) { return SubopDescByID(GetClassDesc(), id); }

void PFSubopSwitch::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    GetPFSubopSwitchDesc()->BeginEditParams(ip, this, flags, prev);
}
void PFSubopSwitch::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    GetPFSubopSwitchDesc()->EndEditParams(ip, this, flags, next);
}

RefTargetHandle PFSubopSwitch::Clone(RemapDir& remap) {
    auto* copy = new PFSubopSwitch(true);
    // References 0 and 1 are the two blocks; the clones replace the ones the constructor gave the
    // copy.
    copy->ReplaceReference(0, remap.CloneRef(GetReference(0)));
    copy->ReplaceReference(1, remap.CloneRef(GetReference(1)));
    copy->CopyPDViewProperties(this);
    BaseClone(this, copy, remap);
    return copy;
}

HBITMAP PFSubopSwitch::GetActiveIcon() {
    HINSTANCE module = PluginModuleHandle();
    // Validity is asked on each call and not cached with the bitmaps, so the icon follows it when
    // inputs or wires change.
    if (IsValid()) {
        if (!m_activeIcon) m_activeIcon = LoadBitmap(module, MAKEINTRESOURCE(kIconActive));
        return m_activeIcon;
    }
    if (!m_invalidIcon) m_invalidIcon = LoadBitmap(module, MAKEINTRESOURCE(kIconInvalid));
    return m_invalidIcon;
}

HBITMAP PFSubopSwitch::GetInactiveIcon() {
    if (!m_inactiveIcon) m_inactiveIcon = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(kIconInactive));
    return m_inactiveIcon;
}

bool PFSubopSwitch::GetDynamicName(CStr& name, bool& extra) {
    (void)name;
    extra = false;
    return false;
}

// Turns the stored list position into a raw data type: code 6, the block's default, gives
// kTypes[6], which is 3. Codes below 0 or above 9 give Undef. Reordering the table would change
// the type of switches already saved.
CVNRawDataType PFSubopSwitch::TypeOfCode(int code) {
    static constexpr int kTypes[10] = {1, 9, 2, 7, 8, 6, 3, 4, 5, 10};
    return code >= 0 && code < 10 ? CVNRawDataType(kTypes[code]) : CVNRawDataType::Undef;
}

CVNRawDataType PFSubopSwitch::GetOutputType() {
    return m_pblock ? TypeOfCode(m_pblock->GetInt(kType, 0)) : CVNRawDataType::Undef;
}

// Every socket has the output's type, because the chosen input's data is passed on without
// conversion.
CVNRawDataType PFSubopSwitch::GetInputType(int socket) {
    (void)socket;
    return GetOutputType();
}

// A names table edited by a script may hold more entries than there are
// sockets: the ones past the eighth are treated as absent.
int PFSubopSwitch::NumInputs() { return m_pblock ? std::min(m_pblock->Count(kNames), kMaxInputs) : 0; }

// ---- exposure ----

int PFSubopSwitch::NumExposedParams() { return NumInputs() > 1 ? 1 : 0; }

// The index is ignored since NumExposedParams never reports more than one parameter. Without a
// block the two output arguments keep their old values.
const char* PFSubopSwitch::GetExposedParam(int i, BlockID& block, ParamID& id) {
    (void)i;
    if (!m_pblock) return nullptr;
    block = 0;
    id = kActiveInput;
    return GetString(IDS_SWITCH_ACTIVE_INPUT);
}

int PFSubopSwitch::NumChoices() { return NumInputs(); }

const char* PFSubopSwitch::GetChoiceName(int i) {
    // NumInputs is 0 without a block, so this test also keeps the next line from using a null
    // m_pblock.
    if (i < 0 || i >= NumInputs()) return nullptr;
    return m_pblock->GetStr(kNames, 0, i);
}

ReferenceTarget* PFSubopSwitch::GetRelayedInputNode(TimeValue t) {
    if (!m_pblock) return nullptr;
    const int n = NumInputs();
    if (n == 0) return nullptr;
    // In this mode the time alone does not settle the input, since it depends on whether a render
    // is running; RelayedInput decides that case.
    if (m_pblock->GetInt(kRenderViewportSwitch, 0) && n == 2) return nullptr;
    // The stored value may exceed the inputs present: with three names a 7 becomes 2. The test for
    // n == 0 above must come first, as clamp needs an upper bound not below the lower one.
    const int k = std::clamp(m_pblock->GetInt(kActiveInput, t), 0, n - 1);
    return GetInputNode(k);
}

ReferenceTarget* PFSubopSwitch::RelayedInput(TimeValue t) {
    if (!m_pblock) return nullptr;
    // The first input serves the render and the second the viewport. With the switch on but any
    // other number of inputs, the active input counts as usual.
    if (m_pblock->GetInt(kRenderViewportSwitch, 0) && NumInputs() == 2) return GetInputNode(m_inRender ? 0 : 1);
    return GetRelayedInputNode(t);
}

bool PFSubopSwitch::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    // The result tells whether the type is Object, not whether nodes were found: an Object switch
    // with nothing wired returns true and adds none.
    if (GetOutputType() != CVNRawDataType::Object) return false;
    if (ICVNDataExposure* exposure = GetDataExposureInterface(RelayedInput(t))) exposure->GetNodeList(nodes, t);
    return true;
}

// ---- evaluation ----

bool PFSubopSwitch::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        // The caller must come with an empty output slot and the valid mark cleared.
        HostCheck(outputData(container) == nullptr, "PFSubopSwitch", 600);
        HostCheck(!validData(container), "PFSubopSwitch", 601);
    }
    if (!container || !m_pblock || !globals) return false;
    IObject*& slot = _outputData(container);
    if (slot) slot->ReleaseIObject(), slot = nullptr;

    // The active input may be animated, so it is read at the end of the interval; CalculateFilter
    // takes the same time, or both could pick different inputs.
    const TimeValue t = globals->GetTimeEnd().Tick();
    IObject* filter = GetFilterData(container, globals);
    auto* filterRead = ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord));
    // The switch passes nothing when the filter is one global false, or when a filter is wired but
    // yields no readable bool channel. A per-particle filter does not close it, and neither does
    // the lack of both filter node and filter data.
    const bool closed =
        (filterRead && filterRead->IsGlobal() && !filterRead->GetValue()) || (GetFilterNode() && !filterRead);
    if (!closed) {
        ICVNSubOperator* relayed = GetSubOperatorInterface(RelayedInput(t));
        IObject* data = relayed ? relayed->GetData(container, globals) : nullptr;
        if (data) {
            // The slot owns a reference, which the release above gives back on a later
            // calculation. The object itself is shared with the relayed input, not copied.
            data->AcquireIObject();
            slot = data;
        }
    }
    // Set for an empty slot too: a closed filter or a missing input is a finished result, not a
    // failure.
    _validData(container) = true;
    UpdateShowData(t);
    return true;
}

bool PFSubopSwitch::CalculateFilter(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(filterData(container) == nullptr, "PFSubopSwitch", 700);
        HostCheck(!validFilter(container), "PFSubopSwitch", 701);
    }
    IObject*& slot = _filterData(container);
    if (slot) slot->ReleaseIObject(), slot = nullptr;
    auto isBool = [](IObject* data) {
        return ChannelPart<IParticleChannelBoolR>(data, ParticleReadID(kBoolChannelWord)) != nullptr;
    };
    // At most two entries: the switch's own filter and that of the relayed input. Whatever offers
    // no bool channel is left out.
    std::vector<IObject*> sources;
    if (ICVNSubOperator* filterItem = GetSubOperatorInterface(GetFilterNode())) {
        IObject* data = filterItem->GetData(container, globals);
        if (isBool(data)) sources.push_back(data);
    }
    const TimeValue t = globals ? globals->GetTimeEnd().Tick() : 0;
    if (ICVNSubOperator* relayed = GetSubOperatorInterface(RelayedInput(t))) {
        // The input's filter is fetched, not its data, so that its restriction travels along with
        // the data the switch relays.
        IObject* data = relayed->GetFilterData(container, globals);
        if (isBool(data)) sources.push_back(data);
    }
    return StoreCombinedFilter(container, sources);
}

bool PFSubopSwitch::IsValid() {
    // A switch without inputs is settled as invalid before the base class looks at it. A validity
    // already determined is not touched here, so edits have to have it checked anew.
    if (m_validity == kValidityUndetermined && NumInputs() == 0) m_validity = kValidityInvalid;
    return CVNSimpleSubOperator::IsValid();
}

// ---- editing ----

bool PFSubopSwitch::AddInput(const char* name) {
    if (!m_pblock || NumInputs() >= kMaxInputs) return false;
    if (!name) name = "";
    // As the test above lets fewer than eight names through, the raw count equals NumInputs here
    // and is also the index of the socket the new name gets.
    const int count = m_pblock->Count(kNames);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(m_pblock->GetStr(kNames, 0, i), name) == 0) {
            MessageBox(GetActiveWindow(), GetString(IDS_SWITCH_EXISTING_NAME), GetString(IDS_CATEGORY), MB_OK);
            return false;
        }
    auto* self = static_cast<ReferenceTarget*>(this);
    theHold.Begin();
    // Undo plays the records backwards and redo forwards. The undo messages therefore go in before
    // the edit and the redo messages after it, in opposite order: either way they follow the
    // restored values, input types first, then validity.
    theHold.Put(new CVNUndoMessageRest(self, kMsgValidityChanged));
    theHold.Put(new CVNUndoMessageRest(self, kMsgInputTypesChanged));
    // A wire left on the new socket by an older edit is not revived.
    if (GetInputNode(count)) SetInputNode(count, nullptr);
    m_pblock->Append(kNames, 1, &name);
    theHold.Put(new CVNRedoMessageRest(self, kMsgInputTypesChanged));
    theHold.Put(new CVNRedoMessageRest(self, kMsgValidityChanged));
    theHold.Accept(GetString(IDS_SWITCH_ADD_INPUT));
    // NotifyRefChanged leaves validity alone for a names change made under a hold, so it is
    // checked here once the hold is closed.
    VerifyValidity();
    return true;
}

bool PFSubopSwitch::RemoveInput(int index) {
    if (!m_pblock || index < 0 || index >= NumInputs()) return false;
    auto* self = static_cast<ReferenceTarget*>(this);
    // The wires move with their names: the removed input's wire goes, the
    // later inputs keep theirs one socket up, and nothing stays behind past
    // the last name.
    std::array<ReferenceTarget*, kMaxInputs> wires{};
    // All wires are copied before the first write, because the loop below overwrites sockets it
    // would otherwise still have to read.
    for (int i = 0; i < kMaxInputs; ++i) wires[static_cast<std::size_t>(i)] = GetInputNode(i);
    // Taken before the deletion; the loop below reckons with the old number of names.
    const int count = m_pblock->Count(kNames);
    theHold.Begin();
    theHold.Put(new CVNUndoMessageRest(self, kMsgValidityChanged));
    theHold.Put(new CVNUndoMessageRest(self, kMsgInputTypesChanged));
    m_pblock->Delete(kNames, index, 1);
    for (int i = index; i < kMaxInputs; ++i) {
        // With three names, wires A, B, C and index 0 removed, sockets 0 and 1 get B and C, and
        // socket 2 gets null since 3 < 3 fails. The min keeps i + 1 inside the array when a script
        // left more than eight names.
        ReferenceTarget* wire = i + 1 < std::min(count, kMaxInputs) ? wires[static_cast<std::size_t>(i + 1)] : nullptr;
        // Socket i is parameter i + 1 of the inputs block. Sockets that already hold the right
        // wire are not written, which spares needless change messages and undo records.
        if (m_inputsPBlock && m_inputsPBlock->GetReferenceTarget(static_cast<ParamID>(i + 1)) != wire)
            m_inputsPBlock->SetValue(static_cast<ParamID>(i + 1), 0, wire);
    }
    theHold.Put(new CVNRedoMessageRest(self, kMsgInputTypesChanged));
    theHold.Put(new CVNRedoMessageRest(self, kMsgValidityChanged));
    theHold.Accept(GetString(IDS_SWITCH_REMOVE_INPUT));
    VerifyValidity();
    return true;
}

// ---- reactions ----

RefResult PFSubopSwitch::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message) {
    auto* self = static_cast<ReferenceTarget*>(this);
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        // Read once at the start: the SetValue below raises a change of its own, after which the
        // block would name a different parameter than the one being handled.
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kType:
                RefreshUI(kRolloutUpdateControls);
                // Run only while an edit is being recorded, so that changes to the wires join the
                // same undo step.
                if (theHold.Holding()) VerifyInputIntegrity(true);
                // The item passes itself as the part ID, so a dependent can tell which input's
                // types changed.
                NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
                VerifyValidity();
                break;
            case kNames:
                RefreshUI(kRolloutFillInputList);
                RefreshUI(kRolloutUpdateControls);
                // Under a hold AddInput and RemoveInput verify validity themselves when done; a
                // names change outside one, such as an undo, has to drop the old result here.
                if (!theHold.Holding()) InvalidateValid();
                break;
            case kActiveInput:
                // Neither validity nor types are touched: all inputs share one type, whichever is
                // active.
                RefreshUI(kRolloutUpdateControls);
                break;
            case kRenderViewportSwitch:
                if (theHold.Holding()) {
                    Interface* ip = GetCOREInterface();
                    // Turning the mode on or off copies the active input at the current time, or
                    // at 0 without an interface, into the display parameter. Only a recorded edit
                    // does so.
                    m_pblock->SetValue(kRenderViewportDisplay, 0,
                                       m_pblock->GetInt(kActiveInput, ip ? ip->GetTime() : 0));
                }
                RefreshUI(kRolloutUpdateControls);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // For this message partID carries the rollout's map, so just that one is filled. It ends
        // here, as it concerns no dependent.
        auto* map = reinterpret_cast<IParamMap2*>(partID);
        RefreshUI(kRolloutUpdateControls, map);
        RefreshUI(kRolloutFillInputList, map);
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
