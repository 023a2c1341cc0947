// The Scalar sub-operator and the helpers every value sub-operator shares:
// sync-type names, the time-unit factor, controller sharing for E sockets,
// per-particle parameter reads, the common start of an evaluation and the
// making of output channels.
//
// The Scalar's evaluation decides once per call which of its fills applies
// (type, options, sampled or constant parameters, global or per-particle
// times) and then runs one loop over the particle span; constant results are
// written as one global value.
#include "suboperators/values/PFSubopValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamWire.h"
#include "host/params/WiredWords.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"
#include "suboperators/module/PFSubopClassDesc.h"

namespace SubOperators {

namespace {

const ResourceEntry kValueStrings[] = {
    StringResource(IDS_SYNC_PARTICLE_LIFESPAN, "Particle Lifespan"),
    StringResource(IDS_SYNC_ABSOLUTE_TIME, "Absolute Time"),
    StringResource(IDS_SYNC_PARTICLE_AGE, "Particle Age"),
    StringResource(IDS_SYNC_EVENT_DURATION, "Event Duration"),
    StringResource(IDS_SYNC_TIME_DATA_INPUT, "Time Data Input"),
    StringResource(IDS_NEW_RANDOM_SEED, "New Random Seed"),
    StringResource(IDS_EXPOSE_VALUE, "Value"),
    StringResource(IDS_EXPOSE_VARIATION, "Variation"),
    StringResource(IDS_EXPOSE_SYNC_BY_TYPE, "Sync By Type"),
    StringResource(IDS_EXPOSE_RANDOM_SEED, "Random Seed"),
    StringResource(IDS_UNITS_FRAME, "Frame"),
    StringResource(IDS_UNITS_SECOND, "Second"),
    StringResource(IDS_UNITS_TICK, "Tick"),
    StringResource(IDS_PARAMETER_CHANGE, "Parameter Change"),
    StringResource(IDS_SCALAR_DEFAULT_NAME, "Scalar"),
    StringResource(IDS_SCALAR_ANGLE, "Angle"),
    StringResource(IDS_SCALAR_BOOLEAN, "Boolean"),
    StringResource(IDS_SCALAR_FLOAT, "Float"),
    StringResource(IDS_SCALAR_INTEGER, "Integer"),
    StringResource(IDS_SCALAR_PERCENT, "Percent"),
    StringResource(IDS_SCALAR_TIME, "Time"),
    StringResource(IDS_SCALAR_WORLD_UNIT, "World Unit"),
    StringResource(IDS_V_OUTPUT_TYPE, "Output Type"),
    StringResource(IDS_V_ANGLE_VALUE, "Angle Value"),
    StringResource(IDS_V_ANGLE_VARIATION, "Angle Variation"),
    StringResource(IDS_V_BOOLEAN_VALUE, "Boolean Value"),
    StringResource(IDS_V_FLOAT_VALUE, "Float Value"),
    StringResource(IDS_V_FLOAT_VARIATION, "Float Variation"),
    StringResource(IDS_V_INTEGER_VALUE, "Integer Value"),
    StringResource(IDS_V_INTEGER_VARIATION, "Integer Variation"),
    StringResource(IDS_V_PERCENT_VALUE, "Percent Value"),
    StringResource(IDS_V_PERCENT_VARIATION, "Percent Variation"),
    StringResource(IDS_V_TIME_VALUE, "Time Value"),
    StringResource(IDS_V_TIME_VARIATION, "Time Variation"),
    StringResource(IDS_V_WORLD_VALUE, "World Value"),
    StringResource(IDS_V_WORLD_VARIATION, "World Variation"),
    StringResource(IDS_V_USE_AS_SPEED, "Use As Speed Or Spin Rate"),
    StringResource(IDS_V_TIME_ADDITION, "Use For Time Related Addition"),
    StringResource(IDS_V_TIME_MULTIPLICATION, "Use For Time Related Multiplication"),
    StringResource(IDS_V_UNITS_PER_TYPE, "Units Per Type"),
    StringResource(IDS_V_SYNC_TYPE, "Sync Type"),
    StringResource(IDS_V_RANDOM_SEED, "Random Seed"),
    StringResource(IDS_V_USE_E1, "Use E1"),
    StringResource(IDS_V_USE_E2, "Use E2"),
    StringResource(IDS_V_USE_E3, "Use E3"),
    StringResource(IDS_V_USE_E4, "Use E4"),
    StringResource(IDS_V_USE_AS_ACCELERATION, "Use As Acceleration"),
};
const ModuleResources g_valueStrings(kValueStrings, std::size(kValueStrings));

}  // namespace

// ---- shared helpers ----

const char* GetSyncTypeChoiceName(IParamBlock2* block, int choice) {
    if (!block) return nullptr;
    switch (choice) {
        case 0:
            return GetString(IDS_SYNC_ABSOLUTE_TIME);
        case 1:
            return GetString(IDS_SYNC_PARTICLE_AGE);
        case 2:
            return GetString(IDS_SYNC_PARTICLE_LIFESPAN);
        case 3:
            return GetString(IDS_SYNC_EVENT_DURATION);
        default:
            return nullptr;
    }
}

int SyncTypeChoiceCount(IParamBlock2* block, ParamID syncType, ParamID syncSocketUse) {
    if (!block || block->GetInt(syncSocketUse, 0) || block->GetInt(syncType, 0) == kSyncTimeDataInput) return 0;
    return kSyncTypeChoices;
}

const char* ExposedParamAt(std::span<const ExposedParam> exposed, int i, ParamID& id) {
    if (i < 0 || i >= static_cast<int>(exposed.size())) return nullptr;
    id = exposed[static_cast<std::size_t>(i)].id;
    return GetString(exposed[static_cast<std::size_t>(i)].name);
}

float TimeUnitFactor(int unitsPerType, bool acceleration) {
    float factor = 1.0f;
    if (unitsPerType == 1) {
        Interface* core = GetCOREInterface();
        int ticksPerFrame = core ? core->GetTicksPerFrame() : 160;
        factor = 1.0f / float(ticksPerFrame > 0 ? ticksPerFrame : 160);
    } else if (unitsPerType == 2) {
        factor = 1.0f / 4800.0f;
    }
    return acceleration ? factor * factor : factor;
}

bool ShareControllers(IParamBlock2* own, IParamBlock2* upstream, std::span<const ControllerLink> links) {
    if (!own || !upstream) return false;
    // The upstream controllers first, each made where there is none: one the
    // block refuses shares nothing, and those made before it go again (their
    // parameters keep the value they held), so a refusal changes nothing.
    std::vector<Control*> shared(links.size(), nullptr);
    std::vector<ParamID> made;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const ParamID id = links[k].upstream;
        if (upstream->IDtoIndex(id) < 0) continue;
        Control* controller = upstream->GetController(id);
        if (!controller) {
            Control* fresh = NewDefaultFloatController();
            if (upstream->SetController(id, 0, fresh, TRUE)) {
                made.push_back(id);
                controller = upstream->GetController(id);
            } else {
                fresh->MaybeAutoDelete();
            }
        }
        if (!controller) {
            for (ParamID back : made) upstream->SetController(back, 0, nullptr, FALSE);
            return false;
        }
        shared[k] = controller;
    }
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (!shared[k]) continue;
        own->SetController(links[k].own, 0, shared[k], FALSE);
        shared[k]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    return true;
}

void ShareSocket(CVNSimpleSubOperator& item, int socket, ReferenceTarget* source, ReferenceTarget* before,
                 std::span<const ControllerLink> links, bool blockById) {
    // An instance that still wires the socket keeps the shared block sharing.
    ReferenceTarget* from = source ? source : item.InstanceInputNode(socket);
    if (!from) {
        CopyControllers(item.m_pblock, links);
        return;
    }
    IParamBlock2* upstream = blockById ? from->GetParamBlockByID(0) : from->GetParamBlock(0);
    if (upstream && !ShareControllers(item.m_pblock, upstream, links)) item.RefuseInputNode(socket, source, before);
}

void CopyControllers(IParamBlock2* own, std::span<const ControllerLink> links) {
    if (!own) return;
    // A shared wire becomes a plain value (a copy of it would be frozen);
    // any other controller is copied with its animation.
    for (const ControllerLink& link : links) TakeOwnController(own, link.own);
}

void SampledParam::Refresh(TimeValue t) {
    if (m_valid.InInterval(t)) return;
    m_valid = FOREVER;
    float f = 0.0f;
    int i = 0;
    if (IsIntParamType(m_block->GetParameterType(m_id))) {
        m_block->GetValue(m_id, t, i, m_valid);
        f = float(i);
    } else {
        m_block->GetValue(m_id, t, f, m_valid);
        i = int(std::lround(f));
    }
    m_float = f, m_int = i;
    // A value that holds for no time at all is read again at the next time.
    if (m_valid.Empty()) m_valid = NEVER;
}

bool ValueFrame::Passes(int i) const { return !filter || filter->GetValue(i); }

namespace {

template <class I>
I* InterfaceOf(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

}  // namespace

FrameOutcome OpenValueFrame(PFSubopValueBase& item, IObject* container, ICVNGlobalData* globals, int syncType,
                            int timeSocket, bool randomFirst, ValueFrame& frame) {
    if (!container || !item.m_pblock || !globals) return FrameOutcome::Failure;
    frame.channels = InterfaceOf<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    auto* amount = InterfaceOf<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!frame.channels || !amount) return FrameOutcome::Failure;
    frame.count = amount->Count();
    if (frame.count < 1) return FrameOutcome::Failure;
    for (int i = 0; i < item.NumInputs(); ++i)
        if (item.GetInputType(i) != CVNRawDataType::Undef && !item.GetInputNode(i)) return FrameOutcome::Failure;

    // A global true filter counts as none; a global false one, or a filter
    // item without Boolean data, leaves nothing to compute.
    ReferenceTarget* filterItem = item.GetFilterNode();
    IObject* filterData = item.GetFilterData(container, globals);
    auto* filter = InterfaceOf<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    if (filterItem && !filter) return FrameOutcome::NoData;
    frame.filter = nullptr;
    if (filter) {
        if (filter->IsGlobal()) {
            if (!filter->GetValue()) return FrameOutcome::NoData;
        } else {
            frame.filter = filter;
        }
    }

    auto takeRandom = [&] {
        frame.random = item.RandomStream(container);
        return frame.random != nullptr;
    };
    if (randomFirst && !takeRandom()) return FrameOutcome::Failure;
    frame.timeData = nullptr;
    if (syncType == kSyncTimeDataInput) {
        ICVNSubOperator* source = GetSubOperatorInterface(item.GetInputNode(timeSocket));
        IObject* data = source ? source->GetData(container, globals) : nullptr;
        frame.timeData = InterfaceOf<IParticleChannelPTVR>(data, ParticleReadID(kPTVChannelWord));
        if (!frame.timeData) return FrameOutcome::NoData;
    }
    if (!randomFirst && !takeRandom()) return FrameOutcome::Failure;

    frame.end = globals->GetTimeEnd();
    frame.t = frame.end.Tick();
    return FrameOutcome::Ready;
}

IObject* CreateSizedChannel(ULONG classWord, ULONG writeWord, int count, BaseInterface*& write) {
    write = nullptr;
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    if (!channel) return nullptr;
    BaseInterface* typed = channel->GetInterface(ParticleWriteID(writeWord));
    auto* amount = InterfaceOf<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
    if (!typed || !amount || !amount->SetCount(count)) {
        channel->ReleaseIObject();
        return nullptr;
    }
    write = typed;
    return channel;
}

int DrawIntUpTo(RandGenerator& random, std::int64_t n) {
    if (n <= 0x7fffffff) return random.Rand0X(int(n));
    std::uint64_t r = std::uint64_t(random.rand());
    return int(std::int64_t((r * (std::uint64_t(n) + 1)) >> 31));
}

int DrawNonZeroSeed(const std::function<int()>& draw) {
    int seed = draw();
    while (seed == 0) seed = draw();
    return seed;
}

int NewNonZeroRand(CVNSimpleSubOperator& item) {
    // 0 lies below every seed parameter's range; the draw mixes the clock
    // with a counter, so the next one differs.
    int seed = DrawNonZeroSeed(CVNDrawRandomSeed);
    bool began = false;
    if (!theHold.Holding()) {
        theHold.Begin();
        began = true;
    }
    item.SetRand(seed);
    if (began) theHold.Accept(GetString(IDS_NEW_RANDOM_SEED));
    return seed;
}

int PFSubopValueBase::GetRand() { return m_pblock ? m_pblock->GetInt(m_seedParam, 0) : 0; }

void PFSubopValueBase::SetRand(int seed) {
    if (m_pblock) m_pblock->SetValue(m_seedParam, 0, seed);
}

bool PFSubopValueBase::Init(IObject* container, Object* particleSystem, INode* systemNode) {
    if (container) m_streamSeeds[container] = GetRand();
    return PFSubopBase::Init(container, particleSystem, systemNode);
}

bool PFSubopValueBase::Release(IObject* container) {
    m_streamSeeds.erase(container);
    return PFSubopBase::Release(container);
}

RandGenerator* PFSubopValueBase::RandomStream(IObject* container) {
    RandGenerator* stream = m_randLinker.GetRandGenerator(container);
    auto started = m_streamSeeds.find(container);
    if (!stream || started == m_streamSeeds.end()) return stream;
    const int seed = GetRand();
    if (started->second != seed) {
        m_randLinker.Init(container, seed);
        started->second = seed;
        stream = m_randLinker.GetRandGenerator(container);
    }
    return stream;
}

RefResult HandleValueRolloutMessages(CVNSimpleSubOperator& item, PartID& part, RefMessage message, bool& handled) {
    handled = true;
    if (message == kMsgSubOperatorRolloutBase) {
        item.RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(part));
        return REF_STOP;
    }
    if (message == kMsgSubOperatorRolloutBase + 1) {
        // "New" on a seed that follows a wire: nothing would change; the
        // person is told why.
        if (auto* valued = dynamic_cast<PFSubopValueBase*>(&item); valued && valued->TellSeedFollowsWire())
            return REF_STOP;
        theHold.Begin();
        item.NewRand();
        theHold.Accept(GetString(IDS_NEW_RANDOM_SEED));
        return REF_STOP;
    }
    handled = false;
    return REF_SUCCEED;
}

void InputTypesChanged(CVNSimpleSubOperator& item, bool holding) {
    if (holding) item.VerifyInputIntegrity(true);
    item.NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(&item)),
                          kMsgInputTypesChanged);
    item.VerifyValidity();
}

void SyncTypeChanged(CVNSimpleSubOperator& item, bool holding, bool syncFromInput) {
    if (!syncFromInput) {
        if (holding) item.VerifyInputIntegrity(true);
        item.NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(&item)),
                              kMsgInputTypesChanged);
    }
    item.VerifyValidity();
}

// ---- rollouts ----

// ---- the Scalar's blocks ----

bool ScalarValueParams(int outputType, ParamID& value, ParamID& variation) {
    switch (outputType) {
        case kScalarBoolean:
            value = kValueBooleanValue, variation = -1;
            return true;
        case kScalarInteger:
            value = kValueIntegerValue, variation = kValueIntegerVariation;
            return true;
        case kScalarFloat:
            value = kValueFloatValue, variation = kValueFloatVariation;
            return true;
        case kScalarTime:
            value = kValueTimeValue, variation = kValueTimeVariation;
            return true;
        case kScalarWorld:
            value = kValueWorldValue, variation = kValueWorldVariation;
            return true;
        case kScalarPercent:
            value = kValuePercentValue, variation = kValuePercentVariation;
            return true;
        case kScalarAngle:
            value = kValueAngleValue, variation = kValueAngleVariation;
            return true;
        default:
            return false;
    }
}

namespace {

constexpr const char* kSourceName = "PFSubopValue";

const SubopClassInfo kValueInfo{kPFSubopValueClassID, "Value", 221, 224, 222, 796};

PFSubopClassDescFor<PFSubopValue>& ValueDesc() {
    static PFSubopClassDescFor<PFSubopValue> desc(kValueInfo);
    return desc;
}

// Dialog 363, the rollout (positions in dialog units; the layout is ours).
// Each type's value and variation spinners lie at the same place; the
// update shows the pair of the current type.
const DialogTemplate& ScalarRolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(168);
        auto spinner = [&t](int edit, int spin, short y) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, edit, WS_TABSTOP, "", 42, y, 40, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, spin, 0, "", 82, y, 7, 10));
        };
        t.items = {
            RolloutControl(WC_STATIC, 1135, SS_RIGHT, "Output Type:", 2, 4, 44, 8),
            RolloutControl(WC_COMBOBOX, 1136, CBS_DROPDOWNLIST | WS_TABSTOP, "", 48, 2, 58, 80),
            RolloutControl(WC_STATIC, 1099, SS_RIGHT, "Value:", 2, 20, 38, 8),
            RolloutControl(WC_BUTTON, 1379, BS_AUTORADIOBUTTON | WS_GROUP, "False", 42, 19, 30, 10),
            RolloutControl(WC_BUTTON, 1378, BS_AUTORADIOBUTTON, "True", 74, 19, 30, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1501, 0, "E1", 92, 19, 14, 10),
            RolloutControl(WC_STATIC, 1036, SS_RIGHT, "Variation:", 2, 34, 38, 8),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1502, 0, "E2", 92, 33, 14, 10),
        };
        for (auto [edit, spin] :
             {std::pair{1109, 1110}, {1382, 1383}, {1107, 1108}, {1112, 1111}, {1114, 1113}, {1116, 1115}})
            spinner(edit, spin, 19);
        for (auto [edit, spin] :
             {std::pair{1043, 1243}, {1096, 1097}, {1044, 1244}, {1045, 1246}, {1046, 1247}, {1047, 1248}})
            spinner(edit, spin, 33);
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1387, BS_AUTOCHECKBOX | WS_TABSTOP, "Use As Acceleration Value", 4, 48, 100, 10));
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1384, BS_AUTOCHECKBOX | WS_TABSTOP, "Use As Speed Value", 4, 60, 100, 10));
        t.items.push_back(RolloutControl(WC_STATIC, 1137, SS_RIGHT, "Units Per:", 2, 74, 40, 8));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1138, CBS_DROPDOWNLIST | WS_TABSTOP, "", 44, 72, 60, 60));
        t.items.push_back(RolloutControl(WC_BUTTON, 1249, BS_GROUPBOX, "Use For Time Related:", 2, 86, 104, 24));
        t.items.push_back(RolloutControl(WC_BUTTON, 1385, BS_AUTOCHECKBOX | WS_TABSTOP, "Addition", 6, 96, 44, 10));
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1386, BS_AUTOCHECKBOX | WS_TABSTOP, "Multiplication", 52, 96, 52, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation Sync:", 2, 112, 104, 26));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1210, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 122, 80, 60));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1506, 0, "E3", 90, 122, 14, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 140, 104, 26));
        t.items.push_back(RolloutControl(WC_STATIC, 1039, SS_RIGHT, "Seed:", 4, 152, 20, 8));
        t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, 1040, WS_TABSTOP, "", 26, 150, 34, 10));
        t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, 1041, 0, "", 60, 150, 7, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 70, 150, 18, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1500, 0, "E4", 90, 150, 14, 10));
        return t;
    }();
    return tmpl;
}

const ResourceEntry kScalarDialogs[] = {{RT_DIALOG, 363, &ScalarRolloutTemplate(), 1}};
const ModuleResources g_scalarDialogs(kScalarDialogs, std::size(kScalarDialogs));

// Shows, hides, enables and labels the rollout's controls for the current
// parameters (command 100).
void ScalarRolloutUpdate(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    const int a = block->GetInt(kValueOutputType, 0);
    const bool boolean = a == kScalarBoolean;
    const bool useE1 = block->GetInt(kValueUseE1, 0), useE2 = block->GetInt(kValueUseE2, 0);
    for (int id : {1379, 1378}) ShowControl(dialog, id, boolean), EnableControl(dialog, id, boolean);
    ShowControl(dialog, 1099, !boolean);
    EnableControl(dialog, 1036, !boolean);
    ShowControl(dialog, 1501, !boolean);
    EnableControl(dialog, 1501, !boolean);
    EnableControl(dialog, 1502, !boolean);
    // E1 and E2 take a Parameter of the value's own kind.
    const CVNRawDataType valueSocket = a == kScalarInteger ? CVNRawDataType::EqualInt
                                       : a == kScalarTime  ? CVNRawDataType::EqualTime
                                                           : CVNRawDataType::EqualReal;
    for (int id : {1501, 1502}) ColorSocketButton(dialog, id, valueSocket);

    struct Pair {
        int type, edit, spin;
    };
    static const Pair kValues[] = {{kScalarInteger, 1109, 1110}, {kScalarFloat, 1382, 1383},
                                   {kScalarTime, 1107, 1108},    {kScalarWorld, 1112, 1111},
                                   {kScalarPercent, 1114, 1113}, {kScalarAngle, 1116, 1115}};
    static const Pair kVariations[] = {{kScalarInteger, 1043, 1243}, {kScalarFloat, 1096, 1097},
                                       {kScalarTime, 1044, 1244},    {kScalarWorld, 1045, 1246},
                                       {kScalarPercent, 1046, 1247}, {kScalarAngle, 1047, 1248}};
    for (const Pair& p : kValues) {
        bool mine = p.type == a;
        for (int id : {p.edit, p.spin}) ShowControl(dialog, id, mine), EnableControl(dialog, id, mine && !useE1);
    }
    for (const Pair& p : kVariations) {
        // The Integer pair also stands for Boolean, disabled.
        bool mine = p.type == a, shown = mine || (boolean && p.type == kScalarInteger);
        for (int id : {p.edit, p.spin}) ShowControl(dialog, id, shown), EnableControl(dialog, id, mine && !useE2);
    }

    const bool accelerationEnabled = a == kScalarWorld;
    const bool speedEnabled = a == kScalarWorld || a == kScalarAngle;
    const bool multiplicationEnabled = a == kScalarFloat || a == kScalarTime || a == kScalarPercent;
    const bool additionEnabled = multiplicationEnabled || a == kScalarWorld || a == kScalarAngle;
    EnableControl(dialog, 1387, accelerationEnabled);
    EnableControl(dialog, 1384, speedEnabled);
    SetControlText(dialog, 1384, a == kScalarAngle ? "Use As Spin Rate" : "Use As Speed Value");
    EnableControl(dialog, 1386, multiplicationEnabled);
    EnableControl(dialog, 1385, additionEnabled);
    EnableControl(dialog, 1249, additionEnabled);

    const bool addition = additionEnabled && block->GetInt(kValueTimeRelatedAddition, 0);
    const bool multiplication = multiplicationEnabled && block->GetInt(kValueTimeRelatedMultiplication, 0);
    const bool optionOn = addition || multiplication || (speedEnabled && block->GetInt(kValueUseAsSpeed, 0)) ||
                          (accelerationEnabled && block->GetInt(kValueUseAsAcceleration, 0));
    EnableControl(dialog, 1137, !useE1 && optionOn);
    EnableControl(dialog, 1138, !useE1 && optionOn);
    SetControlText(dialog, 1137, addition || multiplication ? "Time Unit:" : "Units Per:");

    EnableControl(dialog, 1210, !block->GetInt(kValueUseE3, 0));
    const bool useE4 = block->GetInt(kValueUseE4, 0);
    for (int id : {1038, 1039, 1500}) EnableControl(dialog, id, !boolean);
    for (int id : {1040, 1041, 1042}) EnableControl(dialog, id, !boolean && !useE4);
}

ParamMap2UserDlgProc* ValueDlgProc() {
    static SubopRolloutProc proc(ScalarRolloutUpdate,
                                 {{1506, CVNRawDataType::EqualSync}, {1500, CVNRawDataType::EqualSeed}},
                                 {{1042, kMsgSubOperatorRolloutBase + 1}});
    return &proc;
}

const float kLimit = 1e9f;
const int kIntLimit = 134213632;

ParamBlockDesc2& ValueParamsDesc() {
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &ValueDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        363, IDS_PARAMETERS, 0, ValueDlgProc(),                                          //
        kValueOutputType, "Output_Type", TYPE_INT, 0, IDS_V_OUTPUT_TYPE, p_default, 4,   //
        p_ui, TYPE_INTCOMBOBOX, 1136, 7, IDS_SCALAR_ANGLE, IDS_SCALAR_BOOLEAN, IDS_SCALAR_FLOAT, IDS_SCALAR_INTEGER,
        IDS_SCALAR_PERCENT, IDS_SCALAR_TIME, IDS_SCALAR_WORLD_UNIT, p_vals, 6, 0, 2, 1, 5, 3, 4, p_end,  //
        kValueAngleValue, "Angle_Value", TYPE_ANGLE, P_ANIMATABLE, IDS_V_ANGLE_VALUE, p_default, 1.5707964f, p_range,
        -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1116, 1115, 0.25f, p_end,  //
        kValueAngleVariation, "Angle_Variation", TYPE_ANGLE, P_ANIMATABLE, IDS_V_ANGLE_VARIATION, p_default, 0.0f,
        p_range, -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1047, 1248, 0.25f, p_end,           //
        kValueBooleanValue, "Boolean_Value", TYPE_BOOL, P_ANIMATABLE, IDS_V_BOOLEAN_VALUE, p_default, 1,  //
        p_ui, TYPE_RADIO, 2, 1379, 1378, p_vals, 0, 1, p_end,                                             //
        kValueFloatValue, "Float_Value", TYPE_FLOAT, P_ANIMATABLE, IDS_V_FLOAT_VALUE, p_default, 1.0f, p_range, -kLimit,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1382, 1383, SPIN_AUTOSCALE, p_end,  //
        kValueFloatVariation, "Float_Variation", TYPE_FLOAT, P_ANIMATABLE, IDS_V_FLOAT_VARIATION, p_default, 0.0f,
        p_range, -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1096, 1097, SPIN_AUTOSCALE, p_end,  //
        kValueIntegerValue, "Integer_Value", TYPE_INT, P_ANIMATABLE, IDS_V_INTEGER_VALUE, p_default, 1, p_range,
        -kIntLimit, kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1109, 1110, 0.25f, p_end,  //
        kValueIntegerVariation, "Integer_Variation", TYPE_INT, P_ANIMATABLE, IDS_V_INTEGER_VARIATION, p_default, 0,
        p_range, -kIntLimit, kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1043, 1243, 0.25f, p_end,  //
        kValuePercentValue, "Percent_Value", TYPE_PCNT_FRAC, P_ANIMATABLE, IDS_V_PERCENT_VALUE, p_default, 1.0f,
        p_range, -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1114, 1113, 0.5f, p_end,  //
        kValuePercentVariation, "Percent_Variation", TYPE_PCNT_FRAC, P_ANIMATABLE, IDS_V_PERCENT_VARIATION, p_default,
        0.0f, p_range, -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1046, 1247, 0.5f, p_end,  //
        kValueTimeValue, "Time_Value", TYPE_TIMEVALUE, P_ANIMATABLE, IDS_V_TIME_VALUE, p_default, 4800, p_range,
        -kIntLimit, kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1107, 1108, 80.0f, p_end,  //
        kValueTimeVariation, "Time_Variation", TYPE_TIMEVALUE, P_ANIMATABLE, IDS_V_TIME_VARIATION, p_default, 0,
        p_range, -kIntLimit, kIntLimit, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1044, 1244, 80.0f, p_end,  //
        kValueWorldValue, "World_Value", TYPE_WORLD, P_ANIMATABLE, IDS_V_WORLD_VALUE, p_default, 1.0f, p_range, -kLimit,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1112, 1111, SPIN_AUTOSCALE, p_end,  //
        kValueWorldVariation, "World_Variation", TYPE_WORLD, P_ANIMATABLE, IDS_V_WORLD_VARIATION, p_default, 0.0f,
        p_range, -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1045, 1246, SPIN_AUTOSCALE, p_end,  //
        kValueUseAsSpeed, "Use_As_Speed_Or_Spin_Rate", TYPE_BOOL, 0, IDS_V_USE_AS_SPEED, p_default, 0,       //
        p_ui, TYPE_SINGLECHECKBOX, 1384, p_end,                                                              //
        kValueTimeRelatedAddition, "Use_For_Time_Related_Addition", TYPE_BOOL, 0, IDS_V_TIME_ADDITION, p_default, 0,
        p_ui, TYPE_SINGLECHECKBOX, 1385, p_end,  //
        kValueTimeRelatedMultiplication, "Use_For_Time_Related_Multiplication", TYPE_BOOL, 0, IDS_V_TIME_MULTIPLICATION,
        p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1386, p_end,                                   //
        kValueUnitsPerType, "Units_Per_Type", TYPE_INT, 0, IDS_V_UNITS_PER_TYPE, p_default, 2,  //
        p_ui, TYPE_INTCOMBOBOX, 1138, 3, IDS_UNITS_FRAME, IDS_UNITS_SECOND, IDS_UNITS_TICK, p_vals, 1, 2, 0, p_end,
        kValueSyncType, "Sync_Type", TYPE_INT, P_ANIMATABLE, IDS_V_SYNC_TYPE, p_default, 0,  //
        p_ui, TYPE_INTCOMBOBOX, 1210, 5, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION, IDS_SYNC_PARTICLE_AGE,
        IDS_SYNC_PARTICLE_LIFESPAN, IDS_SYNC_TIME_DATA_INPUT, p_vals, 0, 3, 1, 2, 4, p_end,  //
        kValueRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE, IDS_V_RANDOM_SEED, p_default, 68940, p_range, 1,
        999999999, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end,                              //
        kValueUseE1, "Use_E1", TYPE_BOOL, 0, IDS_V_USE_E1, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1501, p_end,  //
        kValueUseE2, "Use_E2", TYPE_BOOL, 0, IDS_V_USE_E2, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1502, p_end,  //
        kValueUseE3, "Use_E3", TYPE_BOOL, 0, IDS_V_USE_E3, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1506, p_end,  //
        kValueUseE4, "Use_E4", TYPE_BOOL, 0, IDS_V_USE_E4, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1500, p_end,  //
        kValueUseAsAcceleration, "Use_As_Acceleration", TYPE_BOOL, 0, IDS_V_USE_AS_ACCELERATION, p_default, 0, p_ui,
        TYPE_SINGLECHECKBOX, 1387, p_end,  //
        p_end);
    return desc;
}

// Built at module load in the order descriptor, "Parameters", "Inputs".
const SubopBlockDescs g_valueBlocks(ValueParamsDesc, &ValueDesc(), 4);

// Links of the E sockets: the Parameter sub-operator's value ids to the
// Scalar's values (E1) and variations (E2), its sync type (E3), its seed (E4).
constexpr ControllerLink kE1Links[] = {{1, kValueAngleValue},   {2, kValueFloatValue}, {3, kValueIntegerValue},
                                       {4, kValuePercentValue}, {5, kValueTimeValue},  {6, kValueWorldValue}};
constexpr ControllerLink kE2Links[] = {{1, kValueAngleVariation},   {2, kValueFloatVariation},
                                       {3, kValueIntegerVariation}, {4, kValuePercentVariation},
                                       {5, kValueTimeVariation},    {6, kValueWorldVariation}};
constexpr ControllerLink kE3Links[] = {{9, kValueSyncType}};
constexpr ControllerLink kE4Links[] = {{10, kValueRandomSeed}};

}  // namespace

ClassDesc2* GetPFSubopValueDesc() { return &ValueDesc(); }

// ---- the Scalar ----

PFSubopValue::PFSubopValue(BOOL loading) : PFSubopValueBase({795, 853, 794}, kValueRandomSeed) {
    if (loading) return;
    ValueDesc().MakeAutoParamBlocks(this);
    NewRand();
}

ClassDesc* PFSubopValue::GetClassDesc() { return &ValueDesc(); }

RefTargetHandle PFSubopValue::Clone(RemapDir& remap) { return CloneInto(new PFSubopValue(TRUE), remap); }

const char* PFSubopValue::GetDefaultName() { return GetString(IDS_SCALAR_DEFAULT_NAME); }

bool PFSubopValue::IsNumeric() { return m_pblock && m_pblock->GetInt(kValueOutputType, 0) != kScalarBoolean; }

CVNRawDataType PFSubopValue::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    switch (m_pblock->GetInt(kValueOutputType, 0)) {
        case kScalarBoolean:
            return CVNRawDataType::Bool;
        case kScalarInteger:
            return CVNRawDataType::Int;
        case kScalarTime:
            return CVNRawDataType::Time;
        case kScalarFloat:
        case kScalarWorld:
        case kScalarPercent:
        case kScalarAngle:
            return CVNRawDataType::Real;
        default:
            return CVNRawDataType::Undef;
    }
}

int PFSubopValue::NumInputs() {
    if (!m_pblock) return 0;
    bool numeric = IsNumeric();
    if (m_pblock->GetInt(kValueUseE4, 0) && numeric) return 4;
    if (m_pblock->GetInt(kValueUseE3, 0)) return 3;
    if (m_pblock->GetInt(kValueSyncType, 0) == kSyncTimeDataInput) return 3;
    if (m_pblock->GetInt(kValueUseE2, 0) && numeric) return 2;
    if (m_pblock->GetInt(kValueUseE1, 0) && numeric) return 1;
    return 0;
}

CVNRawDataType PFSubopValue::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    bool numeric = IsNumeric();
    switch (i) {
        case 3:
            if (m_pblock->GetInt(kValueUseE4, 0) && numeric) return CVNRawDataType::EqualSeed;
            break;
        case 2:
            if (m_pblock->GetInt(kValueUseE3, 0)) return CVNRawDataType::EqualSync;
            if (m_pblock->GetInt(kValueSyncType, 0) == kSyncTimeDataInput) return CVNRawDataType::Time;
            break;
        case 0:
        case 1:
            if (!numeric || !m_pblock->GetInt(i == 0 ? kValueUseE1 : kValueUseE2, 0)) break;
            switch (m_pblock->GetInt(kValueOutputType, 0)) {
                case kScalarInteger:
                    return CVNRawDataType::EqualInt;
                case kScalarTime:
                    return CVNRawDataType::EqualTime;
                default:
                    return CVNRawDataType::EqualReal;
            }
        default:
            break;
    }
    return CVNRawDataType::Undef;
}

void PFSubopValue::SetInputNode(int i, ReferenceTarget* source) {
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    if (source == before || !m_pblock) return;
    std::span<const ControllerLink> links;
    switch (i) {
        case 0:
            links = kE1Links;
            break;
        case 1:
            links = kE2Links;
            break;
        case 2:
            if (source && !m_pblock->GetInt(kValueUseE3, 0)) return;
            // The socket carried the time data input: nothing was shared.
            if (!source && !m_pblock->GetInt(kValueUseE3, 0) &&
                m_pblock->GetInt(kValueSyncType, 0) == kSyncTimeDataInput)
                return;
            links = kE3Links;
            break;
        case 3:
            if (source && !m_pblock->GetInt(kValueUseE4, 0)) return;
            links = kE4Links;
            break;
        default:
            return;
    }
    ShareSocket(*this, i, source, before, links);
}

// ---- box text ----

TimeValue CurrentTime() {
    Interface* core = GetCOREInterface();
    return core ? core->GetTime() : 0;
}

std::string RealText(float value) {
    Interface* core = GetCOREInterface();
    const char* text = FloatToText(value, core ? core->GetSpinnerPrecision() : 3);
    return text ? text : "";
}

std::string WorldText(float value) {
    Interface* core = GetCOREInterface();
    return core ? core->FormatUniverseValue(value) : RealText(value);
}

std::string TimeText(TimeValue value) {
    const char* text = TimeToText(value);
    return text ? text : "";
}

bool PFSubopValue::GetDynamicName(CStr& name, bool& timeDependent) {
    timeDependent = false;
    if (!m_pblock) return false;
    TimeValue now = CurrentTime();
    int type = m_pblock->GetInt(kValueOutputType, now);
    ParamID valueID = 0, variationID = -1;
    if (!ScalarValueParams(type, valueID, variationID)) return true;
    bool valueAnimated = IsAnimatedController(m_pblock->GetController(valueID));
    bool variationAnimated = variationID >= 0 && IsAnimatedController(m_pblock->GetController(variationID));
    timeDependent = valueAnimated || variationAnimated;
    auto mark = [](bool animated) { return std::string(animated ? kAnimatedMark : ""); };

    std::string text;
    if (type == kScalarBoolean) {
        text = (m_pblock->GetInt(valueID, now) ? "true " : "false ") + mark(valueAnimated);
        name = text.c_str();
        return true;
    }
    auto number = [&](ParamID id) -> std::string {
        switch (type) {
            case kScalarInteger:
                return std::to_string(m_pblock->GetInt(id, now));
            case kScalarTime:
                return TimeText(m_pblock->GetInt(id, now));
            case kScalarWorld:
                return WorldText(m_pblock->GetFloat(id, now));
            case kScalarPercent:
                return RealText(m_pblock->GetFloat(id, now) * 100.0f);
            case kScalarAngle:
                return RealText(m_pblock->GetFloat(id, now) * kDegreesPerRadian);
            default:
                return RealText(m_pblock->GetFloat(id, now));
        }
    };
    text = number(valueID) + mark(valueAnimated);
    bool variationShown = variationAnimated || (type == kScalarInteger || type == kScalarTime
                                                    ? m_pblock->GetInt(variationID, now) != 0
                                                    : m_pblock->GetFloat(variationID, now) != 0.0f);
    if (variationShown) text += kVariationSeparator + number(variationID) + mark(variationAnimated);
    if (type == kScalarPercent) text += "%";
    if (type == kScalarAngle) text += " deg";
    name = text.c_str();
    return true;
}

// ---- exposure ----

int PFSubopValue::NumExposedParams() {
    if (!m_pblock) return 0;
    bool syncInUse = m_pblock->GetInt(kValueUseE3, 0) || m_pblock->GetInt(kValueSyncType, 0) == kSyncTimeDataInput;
    if (!IsNumeric()) return syncInUse ? 1 : 2;
    int n = 4;
    if (m_pblock->GetInt(kValueUseE1, 0)) --n;
    if (m_pblock->GetInt(kValueUseE2, 0)) --n;
    if (m_pblock->GetInt(kValueUseE4, 0)) --n;
    if (syncInUse) --n;
    return n;
}

const char* PFSubopValue::GetExposedParam(int i, BlockID& block, ParamID& id) {
    block = 0;
    if (!m_pblock) return nullptr;
    if (!IsNumeric()) {
        if (i == 0) return id = kValueBooleanValue, GetString(IDS_EXPOSE_VALUE);
        if (i == 1) return id = kValueSyncType, GetString(IDS_EXPOSE_SYNC_BY_TYPE);
        return nullptr;
    }
    int k = i;
    if (m_pblock->GetInt(kValueUseE1, 0)) ++k;
    if (m_pblock->GetInt(kValueUseE2, 0) && k > 0) ++k;
    if ((m_pblock->GetInt(kValueUseE3, 0) || m_pblock->GetInt(kValueSyncType, 0) == kSyncTimeDataInput) && k > 1) ++k;
    ParamID value = 0, variation = 0;
    ScalarValueParams(m_pblock->GetInt(kValueOutputType, 0), value, variation);
    switch (k) {
        case 0:
            return id = value, GetString(IDS_EXPOSE_VALUE);
        case 1:
            return id = variation, GetString(IDS_EXPOSE_VARIATION);
        case 2:
            return id = kValueSyncType, GetString(IDS_EXPOSE_SYNC_BY_TYPE);
        case 3:
            return id = kValueRandomSeed, GetString(IDS_EXPOSE_RANDOM_SEED);
        default:
            return nullptr;
    }
}

int PFSubopValue::NumChoices() { return SyncTypeChoiceCount(m_pblock, kValueSyncType, kValueUseE3); }

// ---- parameter changes ----

RefResult PFSubopValue::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message) {
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        bool holding = theHold.Holding();
        switch (id) {
            case kValueOutputType: {
                WireCutScope words(ParamWords(m_pblock, id) + " changed and");
                RefreshUI(kRolloutCommandLayout);
                // The E sockets' types follow the output type (a Boolean has
                // none): wires that no longer fit go, and unwire their values.
                InputTypesChanged(*this, holding);
                // No parameter wire stays on a value or variation the rollout
                // no longer shows: each moves to the one shown in its place.
                if (holding) {
                    ParamID value = -1, variation = -1;
                    ScalarValueParams(m_pblock->GetInt(kValueOutputType, 0), value, variation);
                    std::vector<HiddenField> hidden;
                    for (int type = kScalarBoolean; type <= kScalarAngle; ++type) {
                        ParamID v = -1, w = -1;
                        if (!ScalarValueParams(type, v, w)) continue;
                        if (v != value) hidden.push_back({v, value});
                        if (w >= 0 && w != variation) hidden.push_back({w, variation});
                    }
                    FollowShownFields(m_pblock, hidden);
                }
                break;
            }
            case kValueUseAsSpeed:
            case kValueTimeRelatedAddition:
            case kValueTimeRelatedMultiplication:
            case kValueUseAsAcceleration:
                // The four options exclude each other: the last one switched on stays.
                if (holding && m_pblock->GetInt(id, 0)) {
                    for (ParamID other : {kValueUseAsAcceleration, kValueUseAsSpeed, kValueTimeRelatedAddition,
                                          kValueTimeRelatedMultiplication})
                        if (other != id && m_pblock->GetInt(other, 0)) m_pblock->SetValue(other, 0, 0);
                }
                RefreshUI(kRolloutCommandLayout);
                break;
            case kValueSyncType:
                SyncTypeChanged(*this, holding, m_pblock->GetInt(kValueUseE3, 0) != 0);
                break;
            case kValueUseE1:
            case kValueUseE2:
            case kValueUseE3:
            case kValueUseE4:
                RefreshUI(kRolloutCommandLayout);
                InputTypesChanged(*this, holding);
                break;
            default:
                if (id >= kValueAngleValue && id <= kValueWorldVariation)
                    NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
                break;
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else {
        bool handled = false;
        RefResult result = HandleValueRolloutMessages(*this, partID, message, handled);
        if (handled) return result;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

// ---- evaluation ----

namespace {

// How the value depends on the particle's remaining time.
enum class TimeRelation { None, Addition, Multiplication };

// The remaining times D_i = max(0, (T - t_i) x H), or one D for all.
struct RemainingTimes {
    const PreciseTimeValue* times = nullptr;  // null: `single` for every particle
    PreciseTimeValue end;
    float factor = 1.0f;
    float single = 0.0f;
    bool global = true;
    float At(int i) const {
        if (global) return single;
        return std::max(0.0f, (end - times[i]).AsFloatTicks() * factor);
    }
};

// The power with the cap that keeps time-related growth finite: the base is
// made positive, 0 and 1 pass unchanged, and a power whose magnitude would
// reach 10^6 gives 10^6.
float CappedPower(float base, float exponent) {
    float b = base < 0.0f ? -base : base;
    if (b == 0.0f || b == 1.0f) return b;
    if (std::log10(b) * exponent >= 6.0f) return 1000000.0f;
    return std::pow(b, exponent);
}

}  // namespace

bool PFSubopValue::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (outputData(container)) HostAssert(kSourceName, __LINE__);
    if (validData(container)) HostAssert(kSourceName, __LINE__);
    if (!container || !m_pblock || !globals) return false;

    ValueFrame frame;
    int syncType = m_pblock->GetInt(kValueSyncType, 0);
    FrameOutcome outcome = OpenValueFrame(*this, container, globals, syncType, 2, false, frame);
    if (outcome == FrameOutcome::Failure) return false;
    if (outcome == FrameOutcome::NoData) {
        _validData(container) = true;
        return true;
    }
    const TimeValue t = frame.t;
    const int count = frame.count;

    int type = m_pblock->GetInt(kValueOutputType, 0);
    ParamID valueID = 0, variationID = -1;
    if (!ScalarValueParams(type, valueID, variationID)) {
        _validData(container) = true;
        return false;
    }
    bool valueAnimated = IsAnimatedController(m_pblock->GetController(valueID));
    bool variationAnimated = variationID >= 0 && IsAnimatedController(m_pblock->GetController(variationID));

    bool real = type == kScalarFloat || type == kScalarWorld || type == kScalarPercent || type == kScalarAngle;
    bool addition = (real || type == kScalarTime) && m_pblock->GetInt(kValueTimeRelatedAddition, t);
    bool multiplication = (type == kScalarFloat || type == kScalarTime || type == kScalarPercent) &&
                          m_pblock->GetInt(kValueTimeRelatedMultiplication, t);
    bool speed = (type == kScalarWorld || type == kScalarAngle) && m_pblock->GetInt(kValueUseAsSpeed, t);
    bool acceleration = type == kScalarWorld && m_pblock->GetInt(kValueUseAsAcceleration, t);
    bool timeRelated = addition || multiplication;
    TimeRelation relation =
        addition ? TimeRelation::Addition : (multiplication ? TimeRelation::Multiplication : TimeRelation::None);

    IParticleChannelPTVR* particleTimes = nullptr;
    if (timeRelated) {
        particleTimes =
            static_cast<IParticleChannelPTVR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME)));
        if (!particleTimes) return false;
    }

    int units = m_pblock->GetInt(kValueUnitsPerType, t);
    float H = 1.0f;
    if (speed || acceleration || timeRelated) H = TimeUnitFactor(units, acceleration && !timeRelated);
    bool scaled = (speed || acceleration) && (units == 1 || units == 2);

    // Per-particle sync times, only when an animated parameter needs them.
    std::vector<TimeValue> syncTimes;
    bool sampling = syncType != kSyncAbsoluteTime && (valueAnimated || variationAnimated);
    if (sampling) {
        Tab<TimeValue> table;
        if (!GetSyncTimes(syncType, container, frame.channels, globals->GetActionNode(), count, table, frame.filter,
                          frame.timeData)) {
            _validData(container) = true;
            return true;
        }
        syncTimes.assign(table.Addr(0), table.Addr(0) + table.Count());
    }
    bool valueSampled = sampling && valueAnimated;
    bool variationSampled = sampling && variationAnimated;

    RemainingTimes remaining;
    if (timeRelated) {
        remaining.end = frame.end;
        remaining.factor = H;
        remaining.global = particleTimes->IsGlobal() && !frame.filter;
        if (remaining.global)
            remaining.single = std::max(0.0f, (frame.end - particleTimes->GetValue()).AsFloatTicks() * H);
        else
            remaining.times = particleTimes->GetValues().data();
    }

    static constexpr ULONG kClassWords[] = {kBoolChannelClassWord, kIntChannelClassWord, kFloatChannelClassWord,
                                            kPTVChannelClassWord};
    static constexpr ULONG kWriteWords[] = {kBoolChannelWord, kIntChannelWord, kFloatChannelWord, kPTVChannelWord};
    int kind = type == kScalarBoolean ? 0 : type == kScalarInteger ? 1 : type == kScalarTime ? 3 : 2;
    BaseInterface* write = nullptr;
    IObject* channel = CreateSizedChannel(kClassWords[kind], kWriteWords[kind], count, write);
    if (!channel) {
        _validData(container) = true;
        return false;
    }

    RandGenerator& random = *frame.random;
    SampledParam value(m_pblock, valueID);
    SampledParam variation(m_pblock, variationID >= 0 ? variationID : valueID);
    const TimeValue* times = syncTimes.empty() ? nullptr : syncTimes.data();
    auto timeOf = [times, t](int i) { return times ? times[i] : t; };

    switch (kind) {
        case 0: {
            auto* out = static_cast<IParticleChannelBoolW*>(write);
            if (!valueSampled) {
                out->SetValue(m_pblock->GetInt(kValueBooleanValue, t) != 0);
                break;
            }
            std::span<bool> values = out->GetWritableValues();
            for (int i = 0; i < count; ++i)
                if (frame.Passes(i)) values[std::size_t(i)] = value.Int(times[i]) != 0;
            break;
        }
        case 1: {
            auto* out = static_cast<IParticleChannelIntW*>(write);
            int V = m_pblock->GetInt(valueID, t), W = m_pblock->GetInt(variationID, t);
            if (!valueSampled && !variationSampled && W == 0) {
                out->SetValue(V);
                break;
            }
            bool varies = variationSampled || W != 0;
            std::span<int> values = out->GetWritableValues();
            if (!valueSampled && !variationSampled && !frame.filter && W > 0) {
                const std::int64_t span = 2 * std::int64_t(W);
                for (int& v : values)
                    v = int(std::uint32_t(V) +
                            std::uint32_t(std::int32_t(std::int64_t(DrawIntUpTo(random, span)) - W)));
                break;
            }
            for (int i = 0; i < count; ++i) {
                if (!frame.Passes(i)) continue;
                int v = valueSampled ? value.Int(times[i]) : V;
                int w = variationSampled ? variation.Int(times[i]) : W;
                if (varies && w > 0) {
                    // Two's complement wrap, as every integer sum of the graph.
                    std::int64_t offset = std::int64_t(DrawIntUpTo(random, 2 * std::int64_t(w))) - w;
                    v = int(std::uint32_t(v) + std::uint32_t(std::int32_t(offset)));
                }
                values[std::size_t(i)] = v;
            }
            break;
        }
        case 3: {
            auto* out = static_cast<IParticleChannelPTVW*>(write);
            int V = m_pblock->GetInt(valueID, t), W = m_pblock->GetInt(variationID, t);
            if (!valueSampled && !variationSampled && W == 0) {
                if (!addition) {
                    out->SetValue(PreciseTimeValue(V));
                    break;
                }
                if (remaining.global) {
                    out->SetValue(PreciseTimeValue(V) * remaining.single);
                    break;
                }
            }
            bool varies = variationSampled || W != 0;
            std::span<PreciseTimeValue> values = out->GetWritableValues();
            for (int i = 0; i < count; ++i) {
                if (!frame.Passes(i)) continue;
                PreciseTimeValue v(valueSampled ? value.Int(times[i]) : V);
                int w = variationSampled ? variation.Int(times[i]) : W;
                if (varies && w > 0) v += PreciseTimeValue(random.Rand11() * float(w));
                if (addition) v = v * remaining.At(i);
                values[std::size_t(i)] = v;
            }
            break;
        }
        default: {
            auto* out = static_cast<IParticleChannelFloatW*>(write);
            float V = m_pblock->GetFloat(valueID, t), W = m_pblock->GetFloat(variationID, t);
            if (!valueSampled && !variationSampled && W == 0.0f) {
                if (relation == TimeRelation::None) {
                    out->SetValue(scaled ? V * H : V);
                    break;
                }
                if (relation == TimeRelation::Multiplication) {
                    float b = V < 0.0f ? -V : V;
                    if (b == 0.0f || b == 1.0f) {
                        out->SetValue(b);
                        break;
                    }
                }
                if (remaining.global) {
                    out->SetValue(relation == TimeRelation::Addition ? V * remaining.single
                                                                     : CappedPower(V, remaining.single));
                    break;
                }
                std::span<float> values = out->GetWritableValues();
                for (int i = 0; i < count; ++i) {
                    if (!frame.Passes(i)) continue;
                    float d = remaining.At(i);
                    values[std::size_t(i)] = relation == TimeRelation::Addition ? V * d : CappedPower(V, d);
                }
                break;
            }
            bool varies = variationSampled || W != 0.0f;
            std::span<float> values = out->GetWritableValues();
            if (!valueSampled && !variationSampled && !frame.filter && relation == TimeRelation::None) {
                // The common case in one tight loop: constant value and
                // variation, every particle draws (multiplying by 1 is exact).
                const float factor = scaled ? H : 1.0f;
                if (W > 0.0f)
                    for (float& v : values) v = (V + random.Rand11() * W) * factor;
                else
                    std::fill(values.begin(), values.end(), V * factor);
                break;
            }
            for (int i = 0; i < count; ++i) {
                if (!frame.Passes(i)) continue;
                float v = valueSampled ? value.Float(timeOf(i)) : V;
                float w = variationSampled ? variation.Float(timeOf(i)) : W;
                if (varies && w > 0.0f) v += random.Rand11() * w;
                if (scaled)
                    v *= H;
                else if (relation == TimeRelation::Addition)
                    v *= remaining.At(i);
                else if (relation == TimeRelation::Multiplication)
                    v = CappedPower(v, remaining.At(i));
                values[std::size_t(i)] = v;
            }
            break;
        }
    }

    _validData(container) = true;
    _outputData(container) = channel;
    UpdateShowData(t);
    return true;
}

}  // namespace SubOperators
