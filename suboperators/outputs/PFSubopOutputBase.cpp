// The common part of the output sub-operators (see the header).
#include "suboperators/outputs/PFSubopOutputBase.h"

#include <map>

#include "core/InterfaceCast.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

namespace {

// Computes and stores the data of a graph's output items and supplies their shared settings, copy
// routine and rollout parts. CalculateData comes first for a container: it checks the filter,
// pulls input 0 and keeps the resulting object beside a valid mark. A derived class's write step
// then reads that state through AssertValidData, StoredData and ContainerFilter and can hand it to
// CopyCustomData. The order settings live in the parameter block and are read through Common,
// while m_orderGuard tells the item's own setters from other edits. The rollout helpers reach the
// owning item by messages sent through its block.
ICVNSubOperator* SubOperatorOf(ReferenceTarget* target) {
    return target ? static_cast<ICVNSubOperator*>(target->GetInterface(CVNSUBOPERATOR_INTERFACE)) : nullptr;
}

}  // namespace

// Keeps "no amount channel" (-1) apart from "no particles" (0). CalculateData refuses both with
// its test for less than 1, but a write step can fail on -1 and treat 0 as nothing to do.
int ParticleCount(IObject* container) {
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    return amount ? amount->Count() : -1;
}

IChannelContainer* ChannelContainerOf(IObject* container) {
    return ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
}

// Stores the sourceName pointer without copying the text, so it must outlive the item; a string
// literal does.
PFSubopOutputBase::PFSubopOutputBase(const OutputParamIDs& ids, const SubopIcons& icons, const char* sourceName)
    : PFSubopBase(icons), m_ids(ids), m_sourceName(sourceName) {}

BaseInterface* PFSubopOutputBase::GetInterface(Interface_ID id) {
    // The cast picks the ICVNDataOutput base of this multiply derived object, so that a caller
    // casting the result back to that type gets the right address.
    if (id == CVNDATAOUTPUT_INTERFACE) return static_cast<ICVNDataOutput*>(this);
    return CVNSimpleSubOperator::GetInterface(id);
}

int PFSubopOutputBase::GetParam(ParamID id) const {
    // A negative id marks a parameter the class does not have. It gives the same -1 as a missing
    // block, so callers need no test of their own.
    if (!m_pblock || id < 0) return -1;
    return m_pblock->GetInt(id, 0);
}

const PFSubopOutputBase::CommonSettings& PFSubopOutputBase::Common() {
    return m_common.Get(m_pblock, [this] {
        CommonSettings read;
        read.proceedType = GetParam(m_ids.proceedType);
        // Read directly and not through GetParam, whose -1 for a missing block would count as true
        // here. Without a block the answer is false.
        read.historyDependent = m_pblock && m_pblock->GetInt(m_ids.historyDependent, 0) != 0;
        read.executionOrder = GetParam(m_ids.executionOrder);
        read.priorityOrder = GetParam(m_ids.priorityOrder);
        return read;
    });
}

int PFSubopOutputBase::GetProceedType() { return Common().proceedType; }

bool PFSubopOutputBase::IsHistoryDependent() { return Common().historyDependent; }

int PFSubopOutputBase::GetExecutionOrder() { return Common().executionOrder; }

int PFSubopOutputBase::GetPriorityOrder() { return Common().priorityOrder; }

bool PFSubopOutputBase::SetExecutionOrder(int order) {
    if (!m_pblock) return false;
    // The guard must be up around SetValue: the change message it causes arrives while the call
    // runs, and NotifyOrderChangeIfUser then stays silent. Without it, an order set through this
    // interface would be reported back as an edit.
    m_orderGuard = true;
    m_pblock->SetValue(m_ids.executionOrder, 0, order);
    m_orderGuard = false;
    return true;
}

bool PFSubopOutputBase::SetPriorityOrder(int order) {
    if (!m_pblock) return false;
    // Same bracket as in SetExecutionOrder. Both setters share one flag, so a change to either
    // order parameter is silenced while one of them runs.
    m_orderGuard = true;
    m_pblock->SetValue(m_ids.priorityOrder, 0, order);
    m_orderGuard = false;
    return true;
}

void PFSubopOutputBase::NotifyOrderChangeIfUser(ParamID id) {
    if (id != m_ids.executionOrder && id != m_ids.priorityOrder) return;
    // Without an open hold the change is not an undoable edit in progress, and with the guard up
    // it comes from this item's own setter; neither is reported.
    if (!theHold.Holding() || m_orderGuard) return;
    // The item goes along as the message part. It is cast to ReferenceTarget first because a
    // pointer to another base could hold a different address, and a receiver can't correct that
    // from a PartID.
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this)), kMsgOutputOrderChanged);
}

bool PFSubopOutputBase::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // Results or a valid mark still on the container mean that it was already computed for this
    // output. This is reported ahead of the argument checks.
    if (outputData(container) || validData(container)) HostAssert(m_sourceName, __LINE__);
    if (!container || !m_pblock || !ChannelContainerOf(container) || ParticleCount(container) < 1 || !globals)
        return false;
    // A refusal here leaves the container without a valid mark, unlike a closed filter, which
    // counts as a successful computation with no data.
    if (!CanCalculate(container)) return false;

    bool skip = false;
    ReferenceTarget* filterNode = GetFilterNode();
    IObject* filter = GetFilterData(container, globals);
    auto* filterRead = ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord));
    // One global false closes the filter for the whole container, so the upstream graph of input 0
    // need not be pulled. A per-particle filter does not skip, even if it should reject every
    // particle; the write step applies it later.
    if (filterRead && filterRead->IsGlobal() && !filterRead->GetValue()) skip = true;
    // A wired filter that yields no readable boolean channel counts as closed. With no filter
    // wired, filterNode is null and the data passes.
    if (filterNode && !filterRead) skip = true;

    // Marked valid even when skipped: the write step then passes AssertValidData, finds a null
    // StoredData and can tell "nothing to write" from "not computed".
    _validData(container) = true;
    IObject*& slot = _outputData(container);
    // The slot owns one reference to its object. It is given back and the slot cleared before the
    // pull, so a skipped run or an unwired input leaves null and not the previous object.
    if (slot) slot->ReleaseIObject();
    slot = nullptr;
    if (!skip) {
        if (ICVNSubOperator* input = SubOperatorOf(GetInputNode(0))) {
            IObject* data = input->GetData(container, globals);
            // The object still belongs to the input item, so the slot takes its own reference,
            // which the release above gives back on the next computation.
            if (data) data->AcquireIObject();
            _outputData(container) = data;
        }
        // Runs inside the open-filter branch, so a skipped container has no extra inputs computed,
        // and a write step should rely on them only when StoredData is not null.
        PullExtraInputs(container, globals);
    }
    return true;
}

void PFSubopOutputBase::AssertValidData(IObject* container) {
    // Checks the mark that CalculateData sets, so it catches a write made without a computation
    // first or after one that returned false.
    if (!validData(container)) HostAssert(m_sourceName, __LINE__);
}

FilterView PFSubopOutputBase::ContainerFilter(IObject* container, int n) const {
    // Uses the filter object already kept for this container and does not pull the filter node
    // again, so the write sees the same filter as the computation did.
    IObject* filter = filterData(container);
    return MakeFilterView(ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord)), n);
}

IObject* PFSubopOutputBase::InputData(int i, IObject* container) {
    ICVNSubOperator* input = SubOperatorOf(GetInputNode(i));
    // Passes no global data, since this is meant to fetch a result computed earlier. An input
    // needed here must first have been pulled with real globals, for input 0 by CalculateData and
    // for others by PullExtraInputs.
    return input ? input->GetData(container, nullptr) : nullptr;
}

// ---- custom data channels ----

namespace {

// Handles the types held in one channel. Both ends are resolved before the copy, so a missing or
// differently typed source or target returns false with nothing written.
template <class T>
bool CopySimple(IObject* inputData, ULONG word, BaseInterface* channelWrite, int n, const FilterView& filter) {
    auto* target = InterfaceCast<IParticleChannelValueW<T>>(channelWrite);
    ValueStream<T> source = StreamOf<T>(ReadOf<T>(inputData, word), n);
    if (!target || !source) return false;
    CopyValues<T>(target, source, n, filter);
    return true;
}

// One sub-channel of a Pair or Complex value: skipped (true) when the input
// lacks it and allParts is not set.
template <class T>
bool CopyPart(const IParticleChannelValueR<T>* read, IParticleChannelValueW<T>* write, int n, const FilterView& filter,
              bool allParts) {
    // A missing write part fails whatever allParts says; that flag excuses gaps in the input only.
    if (!write) return false;
    ValueStream<T> source = StreamOf<T>(read, n);
    if (!source) return !allParts;
    CopyValues<T>(write, source, n, filter);
    return true;
}

}  // namespace

// The codes are those of DataTypeText: 1 to 7 are single-channel types, 8 is Pair and 9 Complex.
// The single types ignore allParts and fail when their source is missing.
bool CopyCustomData(int dataType, IObject* inputData, BaseInterface* channelWrite, int n, const FilterView& filter,
                    bool allParts) {
    switch (dataType) {
        case 1:
            return CopySimple<bool>(inputData, kBoolChannelWord, channelWrite, n, filter);
        case 2:
            return CopySimple<int>(inputData, kIntChannelWord, channelWrite, n, filter);
        case 3:
            return CopySimple<float>(inputData, kFloatChannelWord, channelWrite, n, filter);
        case 4:
            return CopySimple<PreciseTimeValue>(inputData, kPTVChannelWord, channelWrite, n, filter);
        case 5:
            return CopySimple<Point3>(inputData, kPoint3ChannelWord, channelWrite, n, filter);
        case 6:
            return CopySimple<Quat>(inputData, kQuatChannelWord, channelWrite, n, filter);
        case 7:
            return CopySimple<Matrix3>(inputData, kMatrix3ChannelWord, channelWrite, n, filter);
        case 8: {
            auto* write = dynamic_cast<IParticleChannelPairW*>(channelWrite);
            if (!write || !write->GetIntChannel() || !write->GetPoint3Channel()) return false;
            auto* read = ChannelPart<IParticleChannelPairR>(inputData, ParticleReadID(kPairChannelWord));
            // The input holds no Pair at all. Without allParts that is a success that writes
            // nothing, as if both sub-channels had been skipped.
            if (!read) return !allParts;
            // All parts or none: nothing is written when one is missing.
            if (allParts &&
                (!StreamOf<int>(read->GetIntChannel(), n) || !StreamOf<Point3>(read->GetPoint3Channel(), n)))
                return false;
            bool ok = CopyPart<int>(read->GetIntChannel(), write->GetIntChannel(), n, filter, allParts);
            // The copy stands before "&& ok" on purpose: the other way round, a failed integer
            // part would keep the vector part from being copied.
            return CopyPart<Point3>(read->GetPoint3Channel(), write->GetPoint3Channel(), n, filter, allParts) && ok;
        }
        case 9: {
            auto* write = dynamic_cast<IParticleChannelComplexW*>(channelWrite);
            if (!write || !write->GetIntChannel() || !write->GetPoint3Channel() || !write->GetTimeChannel())
                return false;
            auto* read = ChannelPart<IParticleChannelComplexR>(inputData, ParticleReadID(kComplexChannelWord));
            if (!read) return !allParts;
            // Tests the three sources before the first write. If the time part were found missing
            // only at its own copy, the integers and vectors would already have been changed.
            if (allParts &&
                (!StreamOf<int>(read->GetIntChannel(), n) || !StreamOf<Point3>(read->GetPoint3Channel(), n) ||
                 !StreamOf<PreciseTimeValue>(read->GetTimeChannel(), n)))
                return false;
            // As for Pair, the copy is the left operand of each "&&", so a failure in one part
            // does not stop the later ones but still makes the result false.
            bool ok = CopyPart<int>(read->GetIntChannel(), write->GetIntChannel(), n, filter, allParts);
            ok = CopyPart<Point3>(read->GetPoint3Channel(), write->GetPoint3Channel(), n, filter, allParts) && ok;
            return CopyPart<PreciseTimeValue>(read->GetTimeChannel(), write->GetTimeChannel(), n, filter, allParts) &&
                   ok;
        }
        default:
            // Code 0 (undefined) and codes above 9 have no channel type to copy.
            return false;
    }
}

// ---- texts ----

namespace {

// The texts only the outputs use: item names, words of their dynamic names,
// undo labels and message box texts.
const ResourceEntry kOutputStrings[] = {
    StringResource(168, "Output Standard "),
    StringResource(613, "Amount Change "),
    StringResource(616, "Delete"),
    StringResource(617, "Spawn"),
    StringResource(661, "Output New "),
    StringResource(664, "New Data Handle"),
    StringResource(669, "Output Custom "),
    StringResource(675, "Output Test "),
    StringResource(1003, "Additive"),
    StringResource(1004, "Amount"),
    StringResource(1005, "True"),
    StringResource(1006, "False"),
    StringResource(1086, "Create Missing Data Channels"),
    StringResource(1087, "Is Current Parent "),
    StringResource(1088, "Is Current Spawn "),
    StringResource(1089, "Parent ID "),
    StringResource(1090, "Last Spawn ID "),
    StringResource(1091, "First Spawn ID "),
    StringResource(1092, "Current First Spawn ID "),
    StringResource(1093, "Older Sibling ID "),
    StringResource(1094, "Current Spawn Count "),
    StringResource(1095, "Total Spawn Count "),
    StringResource(1096, "Current Spawn Order "),
    StringResource(1097, "Corvane"),
    // Rollout texts: type names, list entries, radio labels, pick dialogs.
    StringResource(619, "False To Delete"),
    StringResource(620, "True To Delete"),
    StringResource(621, "Integer As Amount"),
    StringResource(622, "Integer As Additive"),
    StringResource(1081, "Viewport/Render"),
};

// Adds the texts above to the module's string table during static initialization, which lets
// OutputText find them through GetString. The count is computed from the array, so a new row needs
// no other change.
ModuleResources g_outputStrings(kOutputStrings, sizeof kOutputStrings / sizeof kOutputStrings[0]);

}  // namespace

// Returns the fallback pointer itself when the id is unknown, so a caller passing a temporary
// buffer must keep it alive as long as the result.
const char* OutputText(int id, const char* fallback) {
    const char* text = GetString(id);
    return text ? text : fallback;
}

// ---- rollouts ----

bool AddOrderParams(ParamBlockDesc2& desc, const OutputParamIDs& ids) {
    // The stored value is the index into the radio ids that follow, so their order matters: 0 is
    // 1322 (Pre), 1 is 1074 (Normal) and 2 is 1021 (Post). The default 1 therefore means Normal.
    bool added = desc.AddParam(ids.proceedType, "Proceed_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1,
                               p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1322, 1074, 1021, p_end);
    // "&=" evaluates its right side even after a failure, so the remaining parameters are still
    // added and the result tells whether all four succeeded.
    added &= desc.AddParam(ids.historyDependent, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 1, p_ui,
                           TYPE_SINGLECHECKBOX, 1351, p_end);
    added &= desc.AddParam(ids.executionOrder, "Execution_Order", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_range,
                           1, 1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1099, 1100, 0.25f, p_end);
    added &= desc.AddParam(ids.priorityOrder, "Priority_Order", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_range, 1,
                           1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1097, 1098, 0.25f, p_end);
    return added;
}

// The control ids must match those named in AddOrderParams, which ties the parameters to them.
// Positions count from y: with y = 46 the box spans 46 to 95 and the radio buttons sit at 57.
void AppendOrderGroup(std::vector<DialogItemTemplate>& items, short y, bool phaseEnabled, bool priorityEnabled) {
    const DWORD radio = BS_AUTORADIOBUTTON;
    items.push_back(RolloutControl(WC_BUTTON, 1413, BS_GROUPBOX, "Priority And Execution Order:", 2, y, 104, 49));
    // WS_GROUP on the first button alone makes the three one group, in which choosing one clears
    // the others.
    items.push_back(RolloutControl(WC_BUTTON, 1322, radio | WS_GROUP | WS_TABSTOP, "Pre", 6, short(y + 11), 24, 10,
                                   true, phaseEnabled));
    items.push_back(RolloutControl(WC_BUTTON, 1074, radio, "Normal", 34, short(y + 11), 35, 10, true, phaseEnabled));
    items.push_back(RolloutControl(WC_BUTTON, 1021, radio, "Post", 74, short(y + 11), 27, 10, true, phaseEnabled));
    items.push_back(RolloutControl(WC_BUTTON, 1351, BS_AUTOCHECKBOX | WS_TABSTOP, "History-Dependent", 6, short(y + 22),
                                   75, 10, false, false));
    items.push_back(RolloutControl(WC_STATIC, 1352, SS_RIGHT, "Execution Order:", 16, short(y + 24), 54, 8));
    items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, 1099, WS_TABSTOP, "", 72, short(y + 23), 30, 10));
    // The hidden spinner lies over the right end of its edit field: 94 + 8 and 72 + 30 both end at
    // 102.
    items.push_back(RolloutControl(SPINNERWINDOWCLASS, 1100, 0, "", 94, short(y + 23), 8, 10, false, false));
    // Right-aligned to end where the execution order's label ends; wide
    // enough for the text in the host's dialog font.
    items.push_back(
        RolloutControl(WC_STATIC, 1350, SS_RIGHT, "Priority Order:", 16, short(y + 36), 54, 8, true, priorityEnabled));
    items.push_back(
        RolloutControl(CUSTEDITWINDOWCLASS, 1097, WS_TABSTOP, "", 72, short(y + 35), 30, 10, true, priorityEnabled));
    items.push_back(RolloutControl(SPINNERWINDOWCLASS, 1098, 0, "", 94, short(y + 35), 8, 10, false, false));
}

bool IsPhaseFixed(IParamBlock2* block) {
    if (!block) return false;
    int fixed = 0;
    // The part is the address of the local variable, and a dependent answers by writing to it
    // before the call returns. If none answers, it stays 0 and the phase counts as free.
    block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&fixed), kMsgQueryPhaseFixed);
    return fixed != 0;
}

void DisablePhaseControls(HWND dialog) {
    for (int id : {1322, 1074, 1021, 1351}) EnableControl(dialog, id, false);
}

void OpenOutputRollout(IParamMap2* map, HWND dialog, RefMessage init, bool askPhase) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    if (!block) return;
    // The map travels as the message part, so the item can refresh just the rollout being opened.
    // The phase controls are disabled after that refresh.
    block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), init);
    if (askPhase && IsPhaseFixed(block)) DisablePhaseControls(dialog);
}

void SendRolloutCommand(IParamMap2* map, RefMessage message) {
    // The item depends on its block, so a message sent from the block reaches the item's
    // NotifyRefChanged without the dialog having to know the item.
    if (IParamBlock2* block = map ? map->GetParamBlock() : nullptr) block->NotifyDependents(FOREVER, 3, message);
}

const char* DataTypeText(int code) {
    static constexpr struct {
        int id;
        const char* fallback;
    } kNames[] = {{250, "<Undefined>"}, {159, "Boolean"},    {141, "Integer"}, {162, "Real"}, {220, "Time"},
                  {119, "Vector"},      {161, "Quaternion"}, {160, "Matrix"},  {558, "Pair"}, {559, "Complex"}};
    // Entry 0 doubles as the answer for codes out of range: 4 gives "Time", while 0 and 12 both
    // give "<Undefined>".
    const auto& name = kNames[code >= 1 && code <= 9 ? code : 0];
    return OutputText(name.id, name.fallback);
}

}  // namespace SubOperators
