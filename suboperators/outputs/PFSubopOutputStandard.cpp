// Output Standard: its block, rollout, sockets, names, channel mask, the pick
// of a viewport or render operator, and the write step.
//
// The write step decides everything once: the target channel, the read
// interfaces of the input and of the channels the value is computed from, the
// filter, and whether one global value suffices. The per-particle loops then
// only apply one conversion over the target's span.
#include "suboperators/outputs/PFSubopOutputStandard.h"

#include <cstdio>
#include <limits>

#include "core/InterfaceCast.h"
#include "host/base/Assert.h"
#include "host/math/AffineParts.h"
#include "host/math/Quat.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopOutputStandard";

const SubopClassInfo kInfo{kOutputStandardClassID, "OutputStandard", 166, 170, 169, 776};

// Statics of one source file are initialised from top to bottom, so the class descriptor is
// constructed before the block descriptors further down that take its address. Moving it below
// them would hand them an object that does not exist yet.
PFSubopClassDescFor<PFSubopOutputStandard> g_desc(kInfo);

// Dialog 343, the rollout: one radio button per Data_Type with the list of
// its sub-type beside it (the visibility's on a row of its own below, as
// its longest choice needs more than the column's width), the map channel with its E2 switch, the T2 switch,
// the viewport/render operator button and the common order group.
const DialogTemplate& RolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(373);
        const DWORD radio = BS_AUTORADIOBUTTON;
        const DWORD list = kDropDownList | WS_TABSTOP;
        // 1320 alone among the radio buttons carries WS_GROUP, and the other fifteen follow it
        // directly, so Windows treats the sixteen as one group in which a click clears the rest. A
        // control with WS_GROUP put between them would split the group, and two data types could
        // then show as chosen.
        t.items = {
            RolloutControl(WC_STATIC, 1348, SS_RIGHT, "Input Type:", 8, 3, 37, 8),
            RolloutControl(WC_STATIC, 1349, SS_LEFT, "<Undefined>", 49, 3, 54, 8),
            RolloutControl(WC_BUTTON, 1320, radio | WS_GROUP | WS_TABSTOP, "     Accel:", 3, 17, 42, 10),
            RolloutControl(WC_BUTTON, 1026, radio, "Mapping:", 3, 32, 42, 10),
            RolloutControl(WC_BUTTON, 1336, radio, "Mass", 3, 59, 31, 10),
            RolloutControl(WC_BUTTON, 1335, radio, "Material Index", 3, 74, 58, 10),
            RolloutControl(WC_BUTTON, 1007, radio, "  Position:", 3, 89, 43, 10),
            RolloutControl(WC_BUTTON, 1022, radio, " Rotation:", 3, 104, 43, 10),
            RolloutControl(WC_BUTTON, 1332, radio, "     Scale:", 3, 119, 42, 10),
            RolloutControl(WC_BUTTON, 1339, radio, "     Script:", 3, 134, 42, 10),
            RolloutControl(WC_BUTTON, 1338, radio, "Selected By Group", 3, 149, 73, 10),
            RolloutControl(WC_BUTTON, 1337, radio, "Selected By Particle System", 3, 175, 102, 10),
            RolloutControl(WC_BUTTON, 1020, radio, "    Speed:", 3, 190, 43, 10),
            RolloutControl(WC_BUTTON, 1331, radio, "       Spin:", 3, 205, 42, 10),
            RolloutControl(WC_BUTTON, 1321, radio, "      Time:", 3, 220, 42, 10),
            RolloutControl(WC_BUTTON, 1341, radio, "        TM:", 3, 235, 42, 10),
            RolloutControl(WC_BUTTON, 1342, radio, "Vertex Color Channel", 3, 250, 81, 10),
            RolloutControl(WC_BUTTON, 1343, radio, " Visibility :", 3, 265, 42, 10),
            RolloutControl(WC_COMBOBOX, 1252, list, "", 47, 15, 59, 204),
            RolloutControl(WC_COMBOBOX, 1147, list, "", 47, 30, 59, 204),
            RolloutControl(WC_STATIC, 1134, SS_RIGHT, "Channel #", 11, 46, 34, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1095, WS_TABSTOP, "", 47, 45, 33, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1096, 0, "", 82, 45, 8, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1500, WS_TABSTOP, "E2", 92, 45, 13, 10),
            RolloutControl(WC_COMBOBOX, 1192, list, "", 47, 87, 59, 204),
            RolloutControl(WC_COMBOBOX, 1210, list, "", 47, 102, 59, 204),
            RolloutControl(WC_COMBOBOX, 1193, list, "", 47, 117, 59, 204),
            RolloutControl(WC_COMBOBOX, 1261, list, "", 47, 132, 59, 204),
            RolloutControl(WC_BUTTON, 1455, BS_AUTOCHECKBOX | WS_TABSTOP, "Use T2 As Select Timing", 12, 162, 93, 10),
            RolloutControl(WC_COMBOBOX, 1255, list, "", 47, 188, 59, 204),
            RolloutControl(WC_COMBOBOX, 1257, list, "", 47, 203, 59, 204),
            RolloutControl(WC_COMBOBOX, 1251, list, "", 47, 218, 59, 204),
            RolloutControl(WC_COMBOBOX, 1262, list, "", 47, 232, 59, 204),
            RolloutControl(WC_COMBOBOX, 1263, list, "", 14, 277, 92, 204),
            RolloutControl(WC_BUTTON, 1323, BS_GROUPBOX, "Viewport/Render Operator:", 2, 293, 104, 26),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1081, WS_TABSTOP, "None", 6, 303, 95, 12),
        };
        // The order group begins at 322, three units under the operator group box (293 + 26 = 319)
        // and 51 less than the 373 given to RolloutDialog. Output New keeps the same 51 (95 and
        // 44). A row inserted above therefore has to raise both 322 and 373 by its height.
        AppendOrderGroup(t.items, 322);
        return t;
    }();
    return tmpl;
}

// The call builds the template during static initialisation, and the entry keeps its address; that
// address stays good because the template is a function-local static. The 343 is also the dialog
// number in the parameter descriptor below, so the two have to change together.
const ResourceEntry kDialogs[] = {{RT_DIALOG, 343, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

class PFSubopOutputStandardDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
// One handler serves the whole class. It has no fields and takes the block from the map it is
// called with, so several open rollouts of different items do not disturb each other.
PFSubopOutputStandardDlgProc g_dlgProc;

// Parameter 18 is declared second, as stored scenes hold it.
ParamBlockDesc2 g_paramsDesc(
    0, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 343, IDS_PARAMETERS, 0, &g_dlgProc,  //
    kOSParamDataType, "Data_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1, p_range, 0, 15, p_ui,
    TYPE_RADIO, 16, 1321, 1007, 1020, 1022, 1331, 1332, 1339, 1341, 1335, 1026, 1342, 1337, 1338, 1320, 1336, 1343,
    p_end,  //
    kOSParamAccelerationType, "Acceleration_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 7, p_ui, TYPE_INTCOMBOBOX,
    1252, 5, 124, 119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end,  //
    kOSParamTimeType, "Time_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 2, p_ui, TYPE_INTCOMBOBOX, 1251, 6, 114,
    235, 115, 116, 117, 118, p_vals, 0, 2, 5, 4, 1, 3, p_end,  //
    kOSParamPositionType, "Position_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1192, 4,
    119, 120, 121, 122, p_vals, 0, 4, 5, 6, p_end,  //
    kOSParamSpeedType, "Speed_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 7, p_ui, TYPE_INTCOMBOBOX, 1255, 5, 124,
    119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end,  //
    kOSParamRotationType, "Rotation_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 13, p_ui, TYPE_INTCOMBOBOX, 1210, 4,
    125, 126, 298, 161, p_vals, 12, 11, 13, 14, p_end,  //
    kOSParamSpinType, "Spin_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 15, p_ui, TYPE_INTCOMBOBOX, 1257, 3, 126,
    161, 165, p_vals, 11, 14, 15, p_end,  //
    kOSParamScaleType, "Scale_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 8, p_ui, TYPE_INTCOMBOBOX, 1193, 5, 129,
    119, 120, 121, 122, p_vals, 8, 0, 4, 5, 6, p_end,  //
    kOSParamScriptType, "Script_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1261, 11,
    140, 141, 160, 142, 143, 144, 145, 119, 146, 147, 148, p_vals, 1, 0, 6, 10, 7, 8, 9, 2, 3, 4, 5, p_end,  //
    kOSParamTMType, "TM_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1262, 4, 160, 143,
    144, 145, p_vals, 0, 1, 2, 3, p_end,  //
    kOSParamMappingType, "Mapping_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1147, 4,
    119, 149, 150, 151, p_vals, 0, 1, 2, 3, p_end,  //
    kOSParamMapChannel, "Map_Channel", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_range, 1, 99, p_ui, TYPE_SPINNER,
    EDITTYPE_INT, 1095, 1096, 0.5f, p_end,                                  //
    kOSParamUnused, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end,  //
    p_end);

// Used twice: AddOrderParams appends these ids to the descriptor, and the constructor passes the
// same table to the base class. Keeping one table makes sure that both speak of the same
// parameters.
constexpr OutputParamIDs kOrderParams{kOSParamProceedType, kOSParamHistory, kOSParamExecutionOrder,
                                      kOSParamPriorityOrder};

// The order group, then the parameters added after it, in stored order.
const bool g_laterParams = [] {
    // The results are joined with &=, which does not short-circuit as && would, so each AddParam
    // call runs even after an earlier one failed. The lambda changes g_paramsDesc and so has to
    // stay below its definition.
    bool added = AddOrderParams(g_paramsDesc, kOrderParams);
    added &= g_paramsDesc.AddParam(kOSParamUseT2, "Use_T2", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_ui,
                                   TYPE_SINGLECHECKBOX, 1455, p_end);
    added &= g_paramsDesc.AddParam(kOSParamUseE2, "Use_E2", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_ui,
                                   TYPE_CHECKBUTTON, 1500, p_end);
    added &=
        g_paramsDesc.AddParam(kOSParamVisibilityType, "Visibility_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1,
                              p_ui, TYPE_INTCOMBOBOX, 1263, 4, 1077, 1029, 1030, 1081, p_vals, 0, 1, 2, 3, p_end);
    // This parameter has no p_ui part. Button 1081 is labelled by ApplyEnabling and its click is
    // handled by the dialog procedure, which leads to the pick dialog instead of a control bound
    // to the parameter.
    added &= g_paramsDesc.AddParam(kOSParamViewportRenderOperator, "Viewport_Render_Operator", TYPE_INODE, 0, 0, p_end);
    return added;
}();

// Two is the largest number NumInputs answers. The block is described for both sockets whatever
// the settings are; whether the second one shows is decided by NumInputs from Use_T2 and Use_E2.
std::unique_ptr<ParamBlockDesc2> g_inputsDesc = MakeInputsBlockDesc(&g_desc, 2);

// ---- channel access ----

// Typed parts are taken with a checked cast: a channel found by id must
// really hold the value type it is read or written as (see InterfaceCast).
template <class I>
I* TypedPart(IObject* object, Interface_ID id) {
    // A null object gives null as well, so callers need one test for a lacking object, a lacking
    // part and a part of the wrong value type.
    return object ? InterfaceCast<I>(object->GetInterface(id)) : nullptr;
}

template <class T>
const IParticleChannelValueR<T>* ChannelRead(IObject* container, ULONG number) {
    return TypedPart<IParticleChannelValueR<T>>(container, ParticleReadID(number));
}

// Everything one write needs, decided once.
struct WriteContext {
    IObject* container = nullptr;
    IChannelContainer* channels = nullptr;
    // At least 1 whenever a writer runs, since WriteData returns before that for an empty
    // container. The writers rely on it when they read element 0 of a global input.
    int n = 0;
    // Closed lets no particle through, Open lets all through, and PerParticle asks pass[i]. Code
    // that stores one value for the whole channel has to rule out PerParticle first, because
    // particles outside the filter must keep what they have.
    FilterView filter;
    // The action node of the current step. It is named as the creator of channels made here, and
    // the group selection write also finds its selection object through it.
    INode* creator = nullptr;
    // The start of the step, used as the switch time of a group selection without T2. That write
    // takes a pointer to this field, so the context has to outlive it.
    PreciseTimeValue start;
};

// Finds or creates a standard channel (transferable, public unless an owner
// is given) and answers its write interface.
template <class T>
IParticleChannelValueW<T>* EnsureChannel(const WriteContext& ctx, ULONG number, ULONG classWord,
                                         bool* created = nullptr, Object* owner = nullptr) {
    // The channel is asked for by its write id and made with both its read and its write id, so a
    // reader can find by the same number what was written. A part that does not hold T comes back
    // as null, which the writers treat as no target. The created flag matters to the visibility
    // write, which fills in defaults for a channel it has just made.
    BaseInterface* part = ctx.channels->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord),
                                                        true, ParticleReadID(number), ParticleWriteID(number), true,
                                                        ctx.creator, owner, created);
    return InterfaceCast<IParticleChannelValueW<T>>(part);
}

// The read interface of a channel the write just ensured (or any public one).
template <class T>
const IParticleChannelValueR<T>* TargetRead(const WriteContext& ctx, ULONG number) {
    return ChannelRead<T>(ctx.container, number);
}

// A channel that is not there cannot differ between particles, so it does not stand in the way of
// storing one value for all. A channel that is there counts only if it is global itself.
bool GlobalOrAbsent(const void* stream, bool global) { return !stream || global; }

// ---- the Data_Type writers ----

template <class T>
bool WritePlain(const WriteContext& ctx, ULONG number, ULONG classWord, ValueStream<T> in) {
    // For data types whose input replaces the stored value whole, so the old value is not read.
    // The input is not tested here: WriteData has already refused an empty stream of the type that
    // ReadInputType names for the setting.
    auto* target = EnsureChannel<T>(ctx, number, classWord);
    if (!target) return false;
    CopyValues<T>(target, in, ctx.n, ctx.filter);
    return true;
}

// Speed and acceleration: vector, components or magnitude.
bool WriteMotion(const WriteContext& ctx, ULONG number, int subType, ValueStream<Point3> vec, ValueStream<float> real) {
    // The channel is ensured first and read afterwards, so that the read interface is there for a
    // channel made just now too. The component and magnitude forms need it, because they change
    // the old vector instead of replacing it.
    auto* target = EnsureChannel<Point3>(ctx, number, kPoint3ChannelClassWord);
    if (!target) return false;
    auto* old = TargetRead<Point3>(ctx, number);
    if (!old) return false;
    const bool oldGlobal = old->IsGlobal();
    if (subType == 0) {
        CopyValues<Point3>(target, vec, ctx.n, ctx.filter);
    } else if (subType >= 4 && subType <= 6) {
        const int c = subType - 4;
        // The result mixes the number with the old vector, so one value for all will do only if
        // both are global. A global 9 for Y over per-particle speeds (1,2,3) and (4,5,6) gives
        // (1,9,3) and (4,9,6), two different vectors.
        WriteFiltered<Point3>(target, old, ctx.n, ctx.filter, real.IsGlobal() && oldGlobal,
                              [&](std::size_t i, const Point3& o) { return WithComponent(o, c, real[i]); });
    } else if (subType == 7) {
        WriteFiltered<Point3>(target, old, ctx.n, ctx.filter, real.IsGlobal() && oldGlobal,
                              [&](std::size_t i, const Point3& o) { return WithMagnitude(o, real[i]); });
    }
    // A sub-type other than 0 and 4 to 7 also arrives here. It changes no value but leaves the
    // ensured channel in place, and it counts as success.
    return true;
}

// WriteData fills exactly one of these streams, the one that matches the input type of socket 0;
// the others stay empty. A writer may index only the stream that ReadInputType promises for its
// sub-type, so a new sub-type has to be added in both places.
struct Inputs {
    ValueStream<bool> b;
    ValueStream<int> i;
    ValueStream<float> r;
    ValueStream<PreciseTimeValue> t;
    ValueStream<Point3> v;
    ValueStream<Quat> q;
    ValueStream<Matrix3> m;
};

bool WriteTime(const WriteContext& ctx, int subType, ValueStream<PreciseTimeValue> t) {
    auto* particleTime = ChannelRead<PreciseTimeValue>(ctx.container, PARTICLECHANNEL_TIME);
    // Age and time in event are computed from the particle time; without it
    // (or without their target) there is nothing to write, which is no failure.
    const bool relative = subType == 2 || subType == 5;
    // The particle time is asked for by all sub-types, though only 2 and 5 calculate with it. Its
    // absence is reported as false for the direct ones and as true for these two.
    if (!particleTime) return relative;
    ValueStream<PreciseTimeValue> now = StreamOf<PreciseTimeValue>(particleTime, ctx.n);
    if (!now) return relative;
    switch (subType) {
        case 0:
            return WritePlain<PreciseTimeValue>(ctx, PARTICLECHANNEL_TIME, kPTVChannelClassWord, t);
        case 1:
            return WritePlain<PreciseTimeValue>(ctx, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord, t);
        case 3:
            return WritePlain<PreciseTimeValue>(ctx, PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, t);
        case 4:
            return WritePlain<PreciseTimeValue>(ctx, PARTICLECHANNEL_LIFESPAN, kPTVChannelClassWord, t);
        case 2:
        case 5: {
            // The channels hold moments, while the input is a length of time, so the write stores
            // now - t. At particle time 100 an age of 30 becomes a birth time of 70, and 30 spent
            // in the event becomes an event start of 70. One value for all needs both times to be
            // global, as the result depends on both.
            ULONG number = subType == 2 ? PARTICLECHANNEL_BIRTHTIME : PARTICLECHANNEL_EVENTSTART;
            auto* target = EnsureChannel<PreciseTimeValue>(ctx, number, kPTVChannelClassWord);
            if (!target) return true;
            // The particle time may be the target's neighbour in memory but
            // never the target itself, so reading it while writing is safe.
            WriteFiltered<PreciseTimeValue>(target, nullptr, ctx.n, ctx.filter, t.IsGlobal() && now.IsGlobal(),
                                            [&](std::size_t i, const PreciseTimeValue&) { return now[i] - t[i]; });
            return true;
        }
        default:
            return true;
    }
}

// Sub-types 11 and 12 change one half of the old rotation, its axis or its angle, and need the old
// value. Sub-types 13 and 14 replace it whole. The target is ensured and its read interface tested
// ahead of the switch, so all four fail alike when either is lacking.
bool WriteRotation(const WriteContext& ctx, int subType, const Inputs& in) {
    auto* target = EnsureChannel<Quat>(ctx, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord);
    if (!target) return false;
    auto* old = TargetRead<Quat>(ctx, PARTICLECHANNEL_ORIENTATION);
    if (!old) return false;
    const bool oldGlobal = old->IsGlobal();
    switch (subType) {
        case 11:
            // The stored quaternion is split into axis and angle, the axis is exchanged and the
            // two are joined again, so the angle survives. The input goes through UnitAxis because
            // an axis of another length would not make a proper rotation quaternion.
            WriteFiltered<Quat>(target, old, ctx.n, ctx.filter, in.v.IsGlobal() && oldGlobal,
                                [&](std::size_t i, const Quat& o) {
                                    float angle = 0.0f;
                                    Point3 axis;
                                    AngAxisFromQ(o, &angle, axis);
                                    return Quat(AngAxis(UnitAxis(in.v[i]), angle));
                                });
            break;
        case 12:
            // The mirror of the case above: the axis comes from the old rotation and the angle
            // from the input. A particle turned 30 degrees about Z with an input of 90 degrees
            // ends at 90 degrees about Z; the input is the new angle and is not added.
            WriteFiltered<Quat>(target, old, ctx.n, ctx.filter, in.r.IsGlobal() && oldGlobal,
                                [&](std::size_t i, const Quat& o) {
                                    float angle = 0.0f;
                                    Point3 axis;
                                    AngAxisFromQ(o, &angle, axis);
                                    return Quat(AngAxis(axis, in.r[i]));
                                });
            break;
        case 13:
            // The angles alone make the rotation, applied in the order X, Y, Z. The old value is
            // not looked at, so null is passed for it and a global input is enough to store one
            // value for all.
            WriteFiltered<Quat>(target, nullptr, ctx.n, ctx.filter, in.v.IsGlobal(), [&](std::size_t i, const Quat&) {
                const Point3& e = in.v[i];
                float angles[3] = {e.x, e.y, e.z};
                Quat q;
                EulerToQuat(angles, q, EULERTYPE_XYZ);
                return q;
            });
            break;
        case 14:
            CopyValues<Quat>(target, in.q, ctx.n, ctx.filter);
            break;
        default:
            break;
    }
    return true;
}

// A spin is stored as an axis with its rate in the angle field. Sub-type 11 keeps the rate and
// takes a new axis, 15 keeps the axis and takes a new rate, and 14 replaces both from a
// quaternion. With a spin of 0.5 about Z, a rate of 0.2 gives 0.2 about Z.
bool WriteSpin(const WriteContext& ctx, int subType, const Inputs& in) {
    auto* target = EnsureChannel<AngAxis>(ctx, PARTICLECHANNEL_SPIN, kAngAxisChannelClassWord);
    if (!target) return false;
    auto* old = TargetRead<AngAxis>(ctx, PARTICLECHANNEL_SPIN);
    if (!old) return false;
    const bool oldGlobal = old->IsGlobal();
    switch (subType) {
        case 11:
            WriteFiltered<AngAxis>(
                target, old, ctx.n, ctx.filter, in.v.IsGlobal() && oldGlobal,
                [&](std::size_t i, const AngAxis& o) { return AngAxis(UnitAxis(in.v[i]), o.angle); });
            break;
        case 14:
            WriteFiltered<AngAxis>(target, nullptr, ctx.n, ctx.filter, in.q.IsGlobal(),
                                   [&](std::size_t i, const AngAxis&) { return AngAxis(in.q[i]); });
            break;
        case 15:
            WriteFiltered<AngAxis>(target, old, ctx.n, ctx.filter, in.r.IsGlobal() && oldGlobal,
                                   [&](std::size_t i, const AngAxis& o) { return AngAxis(o.axis, in.r[i]); });
            break;
        default:
            break;
    }
    return true;
}

bool WriteScale(const WriteContext& ctx, int subType, const Inputs& in) {
    // Whether an old scale existed decides the average and component rules,
    // so it is asked before the channel is ensured.
    const bool hadScale = TargetRead<Point3>(ctx, PARTICLECHANNEL_SCALE) != nullptr;
    auto* target = EnsureChannel<Point3>(ctx, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
    if (!target) return false;
    // The reader is fetched again after the channel is ensured, instead of being kept from before.
    // For a channel made just now it stays null, so the values that the new channel happens to
    // start with play no part in the result.
    auto* old = hadScale ? TargetRead<Point3>(ctx, PARTICLECHANNEL_SCALE) : nullptr;
    // Without an old scale a global number alone allows one value for all. With an old scale that
    // varies by particle it does not, since the component and average forms build on it.
    const bool oldGlobal = GlobalOrAbsent(old, old && old->IsGlobal());
    if (subType == 0) {
        CopyValues<Point3>(target, in.v, ctx.n, ctx.filter);
    } else if (subType >= 4 && subType <= 6) {
        const int c = subType - 4;
        WriteFiltered<Point3>(target, old, ctx.n, ctx.filter, in.r.IsGlobal() && oldGlobal,
                              [&](std::size_t i, const Point3& o) {
                                  // With no earlier scale the other two components start at 0, not
                                  // at 1: a Y component of 2 gives (0,2,0). With an earlier scale
                                  // (1,1,3) it gives (1,2,3).
                                  return WithComponent(hadScale ? o : Point3(0.0f, 0.0f, 0.0f), c, in.r[i]);
                              });
    } else if (subType == 8) {
        WriteFiltered<Point3>(target, old, ctx.n, ctx.filter, in.r.IsGlobal() && oldGlobal,
                              [&](std::size_t i, const Point3& o) {
                                  // With no earlier scale there are no proportions to keep, so the
                                  // average goes to all three axes: 2 gives (2,2,2). Otherwise the
                                  // old vector is handed on together with the wanted average.
                                  float r = in.r[i];
                                  return hadScale ? ScaleToAverage(o, r) : Point3(r, r, r);
                              });
    }
    return true;
}

// The eleven sub-types share four script channels. The single components 3 to 5 go to the same
// vector channel as sub-type 2, and the rows 7 to 10 to the same matrix channel as sub-type 6, so
// a partial write builds on what an earlier whole or partial write left there.
bool WriteScript(const WriteContext& ctx, int subType, const Inputs& in) {
    switch (subType) {
        case 0:
            return WritePlain<int>(ctx, PARTICLECHANNEL_SCRIPTINTEGER, kIntChannelClassWord, in.i);
        case 1:
            return WritePlain<float>(ctx, PARTICLECHANNEL_SCRIPTFLOAT, kFloatChannelClassWord, in.r);
        case 2:
            return WritePlain<Point3>(ctx, PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord, in.v);
        case 3:
        case 4:
        case 5: {
            auto* target = EnsureChannel<Point3>(ctx, PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord);
            if (!target) return false;
            auto* old = TargetRead<Point3>(ctx, PARTICLECHANNEL_SCRIPTVECTOR);
            if (!old) return false;
            // Sub-types 3, 4 and 5 become components 0, 1 and 2. The result keeps the other two
            // components of the old vector, so the old vector has to be global too before one
            // value can serve all particles.
            const int c = subType - 3;
            WriteFiltered<Point3>(target, old, ctx.n, ctx.filter, in.r.IsGlobal() && old->IsGlobal(),
                                  [&](std::size_t i, const Point3& o) { return WithComponent(o, c, in.r[i]); });
            return true;
        }
        case 6:
            return WritePlain<Matrix3>(ctx, PARTICLECHANNEL_SCRIPTMATRIX, kMatrix3ChannelClassWord, in.m);
        case 7:
        case 8:
        case 9:
        case 10: {
            auto* target = EnsureChannel<Matrix3>(ctx, PARTICLECHANNEL_SCRIPTMATRIX, kMatrix3ChannelClassWord);
            if (!target) return false;
            auto* old = TargetRead<Matrix3>(ctx, PARTICLECHANNEL_SCRIPTMATRIX);
            if (!old) return false;
            // Sub-types 7 to 10 become rows 0 to 3: 8 gives row 1, the Y axis, and 10 gives row 3,
            // which holds the translation in a Matrix3.
            const int row = subType - 7;
            WriteFiltered<Matrix3>(target, old, ctx.n, ctx.filter, in.v.IsGlobal() && old->IsGlobal(),
                                   [&](std::size_t i, const Matrix3& o) {
                                       Matrix3 m = o;
                                       // The row is set in a copy, because the old matrix arrives
                                       // as const and its other three rows must come through
                                       // unchanged.
                                       m.SetRow(row, in.v[i]);
                                       return m;
                                   });
            return true;
        }
        default:
            return true;
    }
}

// The transform is taken apart into position, scale and orientation; the
// stretch rotation and the sign are dropped.
bool WriteTM(const WriteContext& ctx, int subType, const Inputs& in) {
    // All three channels are obtained before the first value is written, so a lacking one ends the
    // write without leaving a particle with a new position and an old rotation.
    auto* scaleW = EnsureChannel<Point3>(ctx, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
    if (!scaleW) return false;
    auto* positionW = EnsureChannel<Point3>(ctx, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    if (!positionW) return false;
    auto* orientationW = EnsureChannel<Quat>(ctx, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord);
    if (!orientationW) return false;
    if (!TargetRead<Point3>(ctx, PARTICLECHANNEL_POSITION)) return false;
    if (subType < 0 || subType > 3) return true;
    if (ctx.filter.kind == FilterKind::Closed) return true;

    std::span<Point3> positions = positionW->GetWritableValues();
    std::span<Point3> scales = scaleW->GetWritableValues();
    std::span<Quat> orientations = orientationW->GetWritableValues();
    // The loop stops at the shortest of the three spans and the particle count, so no index runs
    // past any of them. The count is cast because std::min over a braced list needs elements of
    // one type.
    std::size_t count = std::min({positions.size(), scales.size(), orientations.size(), std::size_t(ctx.n)});
    const bool perParticle = ctx.filter.kind == FilterKind::PerParticle;
    // Sub-types 1 to 3 replace rows 0 to 2, the X, Y and Z axes. For the whole matrix this is -1,
    // and the branch for sub-type 0 does not use it.
    const int row = subType - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (perParticle && !ctx.filter.pass[i]) continue;
        Matrix3 m;
        if (subType == 0) {
            m = in.m[i];
        } else {
            // The particle's present transform is rebuilt so that one row can be exchanged in it.
            // The scale is applied with PreScale, that is before the rotation and along the
            // particle's own axes, which matches how the parts are stored. Reading the same spans
            // that are written below is fine, as each pass touches only its own index i.
            m.IdentityMatrix();
            m.SetRotate(orientations[i]);
            m.PreScale(scales[i]);
            m.SetTrans(positions[i]);
            m.SetRow(row, in.v[i]);
        }
        // A new row can change scale and rotation at once, so the whole matrix is taken apart
        // again even when one axis was given. Rows (2,0,0), (0,2,0), (0,0,2) and (5,0,0) give the
        // position (5,0,0), the scale (2,2,2) and no rotation.
        AffineParts parts;
        decomp_affine(m, &parts);
        positions[i] = parts.t;
        scales[i] = parts.k;
        orientations[i] = parts.q;
    }
    return true;
}

// Mapping has an interface of its own, one channel that holds many numbered map channels, so
// EnsureChannel with its value type per channel does not fit. The ids and the creator are passed
// in the same way, without an owner.
IParticleChannelMappingW* EnsureMapping(const WriteContext& ctx) {
    BaseInterface* part = ctx.channels->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelClassID(kMapChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING), true, ctx.creator, nullptr,
        nullptr);
    return InterfaceCast<IParticleChannelMappingW>(part);
}

bool WriteMapping(const WriteContext& ctx, int mapChannel, int subType, const Inputs& in) {
    // The reader is taken before EnsureMapping, so that hadData tells what was there before this
    // write. Asked afterwards, a mapping made just now could pass for old data.
    auto* mapRead = TypedPart<IParticleChannelMappingR>(ctx.container, ParticleReadID(PARTICLECHANNEL_MAPPING));
    auto* mapWrite = EnsureMapping(ctx);
    if (!mapWrite) return false;
    const bool hadData = mapRead && mapRead->GetMapSupport(mapChannel);
    // Support for the map channel is switched on before its writer is requested below. A channel
    // that has it already is left alone, so its old coordinates stay available to the component
    // forms.
    if (!hadData) mapWrite->SetMapSupport(mapChannel, true);
    IParticleChannelMapW* writer = mapWrite->GetMapChannel(mapChannel);
    if (!writer) return false;
    writer->SetFaces(nullptr);
    if (ctx.filter.kind == FilterKind::Closed) return true;
    const bool perParticle = ctx.filter.kind == FilterKind::PerParticle;
    const std::size_t n = static_cast<std::size_t>(ctx.n);

    if (subType == 0) {
        // One coordinate for all is stored only when no particle is to be left out. With a filter
        // per particle even a global input goes through the loop, so that the particles outside
        // the filter keep their coordinates.
        if (!perParticle && in.v.IsGlobal()) {
            writer->SetUVVert(in.v[0]);
            return true;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!perParticle || ctx.filter.pass[i]) writer->SetUVVert(int(i), in.v[i]);
        return true;
    }
    if (subType < 1 || subType > 3) return true;
    const int c = subType - 1;
    // With no earlier coordinates the remaining components are 0: a V component (sub-type 2, so c
    // is 1) of 0.5 writes (0,0.5,0). This branch also guards the code below, because mapRead may
    // be null here but not after it.
    if (!hadData) {
        if (!perParticle && in.r.IsGlobal()) {
            writer->SetUVVert(WithComponent(Point3(0.0f, 0.0f, 0.0f), c, in.r[0]));
            return true;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!perParticle || ctx.filter.pass[i])
                writer->SetUVVert(int(i), WithComponent(Point3(0.0f, 0.0f, 0.0f), c, in.r[i]));
        return true;
    }
    // A global number needs no look at the old vertices: one call sets component c for the whole
    // map channel. Numbers that vary, or a filter, take the slower way below through each
    // particle's own list.
    if (!perParticle && in.r.IsGlobal()) {
        writer->SetComponent(c, in.r[0]);
        return true;
    }
    // A particle may hold several vertices. Its list is copied, component c is replaced in each
    // vertex and the list is stored again with the same length. Vertices (0.1,0.2,0) and
    // (0.3,0.4,0) with a U of 0.9 become (0.9,0.2,0) and (0.9,0.4,0). A particle without vertices
    // gets a single one that starts at zero.
    IParticleChannelMapR* old = mapRead->GetMapReadChannel(mapChannel);
    Tab<Point3> list;
    for (std::size_t i = 0; i < n; ++i) {
        if (perParticle && !ctx.filter.pass[i]) continue;
        const Tab<Point3>* stored = old ? old->GetUVVert(int(i)) : nullptr;
        // The list is shared by all passes of the loop. Without emptying it a particle that has no
        // stored vertices would add its zero vertex to those of the particle before it.
        list.ZeroCount();
        if (stored && stored->Count() > 0)
            list = *stored;
        else {
            Point3 zero(0.0f, 0.0f, 0.0f);
            list.Append(1, &zero);
        }
        for (Point3& p : list) p = WithComponent(p, c, in.r[i]);
        writer->SetUVVerts(int(i), list.Count(), list.begin());
    }
    return true;
}

// Vertex colour is kept as map channel 0 of the mapping. The input replaces the whole value, so
// neither the old data nor the question whether there was any is needed.
bool WriteVertexColor(const WriteContext& ctx, ValueStream<Point3> v) {
    auto* mapWrite = EnsureMapping(ctx);
    if (!mapWrite) return false;
    mapWrite->SetMapSupport(0, true);
    IParticleChannelMapW* writer = mapWrite->GetMapChannel(0);
    if (!writer) return false;
    if (ctx.filter.kind == FilterKind::Closed) return true;
    const bool perParticle = ctx.filter.kind == FilterKind::PerParticle;
    if (!perParticle && v.IsGlobal()) {
        writer->SetUVVert(v[0]);
        return true;
    }
    for (std::size_t i = 0; i < std::size_t(ctx.n); ++i)
        if (!perParticle || ctx.filter.pass[i]) writer->SetUVVert(int(i), v[i]);
    return true;
}

bool WriteGroupSelection(const WriteContext& ctx, bool useT2, ValueStream<bool> b, ValueStream<PreciseTimeValue> t2,
                         bool hasT2) {
    // T2 is switched on but has delivered no time, so nothing is written, instead of falling back
    // silently to the start of the step.
    if (useT2 && !hasT2) return false;
    auto* keyed = TypedPart<IParticleChannelKeyedGroup>(ctx.container, kKeyedGroupChannelInterfaceID);
    if (!keyed) return false;
    IPFGroupSelection* selection = GroupSelectionFromNode(ctx.creator);
    if (!selection) return false;
    IObject* statusObject = nullptr;
    // Unlike the other writers this one makes no channel. It looks up the entry that belongs to
    // the selection object of the current action, and fails if that entry or its time channel is
    // not there.
    int index = keyed->FindEntry(selection->GetSelectionHandle(), &statusObject);
    if (!statusObject || index < 0) return false;
    IObject* timeObject = keyed->GetTimeChannel(index);
    if (!timeObject) return false;
    auto* status = TypedPart<IParticleChannelValueW<bool>>(statusObject, ParticleWriteID(kBoolChannelWord));
    auto* switchTime =
        TypedPart<IParticleChannelValueW<PreciseTimeValue>>(timeObject, ParticleWriteID(kPTVChannelWord));
    if (!status || !switchTime) return false;
    // Without T2 all particles get the start of the step as their switch time, through a stream
    // that points at the one value in ctx.
    ValueStream<PreciseTimeValue> when = hasT2 ? t2 : ValueStream<PreciseTimeValue>{&ctx.start, 0};
    // Both targets were checked above, before either is written, so a status never changes while
    // its switch time stays behind. The same filter goes to both copies for the same reason.
    CopyValues<bool>(status, b, ctx.n, ctx.filter);
    CopyValues<PreciseTimeValue>(switchTime, when, ctx.n, ctx.filter);
    return true;
}

}  // namespace

ClassDesc2* GetPFSubopOutputStandardDesc() { return &g_desc; }

// The base gets the order ids before the blocks exist. By the descriptor's defaults a new item has
// Data_Type 1 and Position_Type 0, that is a position written as a whole vector.
PFSubopOutputStandard::PFSubopOutputStandard() : PFSubopOutputBase(kOrderParams, {832, 858, 828}, kSourceName) {
    g_desc.MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopOutputStandard::GetClassDesc() { return &g_desc; }

ReferenceTarget* PFSubopOutputStandard::Clone(RemapDir& remap) { return CloneInto(new PFSubopOutputStandard, remap); }

const char* PFSubopOutputStandard::GetDefaultName() { return OutputText(168, "Output Standard "); }

int PFSubopOutputStandard::NumInputs() { return Answers().needsSecondInput ? 2 : 1; }

namespace {

// The setting that says how a data type is written (its "as" choice), or -1.
ParamID SubTypeParam(int dataType) {
    switch (dataType) {
        case kOSTime: return kOSParamTimeType;
        case kOSPosition: return kOSParamPositionType;
        case kOSSpeed: return kOSParamSpeedType;
        case kOSAccel: return kOSParamAccelerationType;
        case kOSRotation: return kOSParamRotationType;
        case kOSSpin: return kOSParamSpinType;
        case kOSScale: return kOSParamScaleType;
        case kOSScript: return kOSParamScriptType;
        case kOSTM: return kOSParamTMType;
        case kOSMapping: return kOSParamMappingType;
        case kOSVisibility: return kOSParamVisibilityType;
        // Material index, vertex colour, mass and the two selections have one form only. The
        // caller tells them apart by the sign of the answer, so a real parameter id must not be
        // negative.
        default: return -1;
    }
}

}  // namespace

// Collects what the methods of a write step ask for again and again, so that they share one
// reading of the block. The lambda has to call ReadInputType and ReadChannelMask: GetInputType and
// GetChannelMask come back to Answers() and would recurse. A setting that changes one of these
// answers has to be read in here, not beside it.
const PFSubopOutputStandard::StepAnswers& PFSubopOutputStandard::Answers() {
    return m_answers.Get(m_pblock, [this] {
        StepAnswers a;
        a.inputTypes[0] = ReadInputType(0);
        a.inputTypes[1] = ReadInputType(1);
        // A map channel's range is small: the least int marks "not set".
        int mapChannel = std::numeric_limits<int>::min();
        a.hasMask = ReadChannelMask(a.mask, mapChannel);
        // Zero could not serve as the mark, since it is a real answer: Vertex Color sets map
        // channel 0. Mapping with channel 3 gives true and 3, Vertex Color gives true and 0, and
        // Position gives false.
        a.setsMapChannel = mapChannel != std::numeric_limits<int>::min();
        a.mapChannel = mapChannel;
        if (m_pblock) {
            a.dataType = m_pblock->GetInt(kOSParamDataType, 0);
            // A second socket exists in two cases: a group selection with Use_T2, and a mapping
            // with Use_E2. Each switch counts only together with its data type, so a Use_E2 left
            // on from before adds no socket to a Position output.
            a.needsSecondInput = (a.dataType == kOSSelectedByGroup && m_pblock->GetInt(kOSParamUseT2, 0)) ||
                                 (a.dataType == kOSMapping && m_pblock->GetInt(kOSParamUseE2, 0));
            a.subTypeParam = SubTypeParam(a.dataType);
            if (a.subTypeParam >= 0) a.subType = m_pblock->GetInt(a.subTypeParam, 0);
        }
        return a;
    });
}

CVNRawDataType PFSubopOutputStandard::GetInputType(int i) {
    if (i == 0 || i == 1) return Answers().inputTypes[i];
    return ReadInputType(i);
}

// The answer decides which stream WriteData fills, so it has to agree with what the writers index.
// Rotation 12 answers Real and WriteRotation reads in.r; Rotation 13 answers Vector because the
// three Euler angles arrive as x, y and z. Only Mapping and Selected By Group look at the socket
// number.
CVNRawDataType PFSubopOutputStandard::ReadInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    auto sub = [this](ParamID id) { return m_pblock->GetInt(id, 0); };
    switch (m_pblock->GetInt(kOSParamDataType, 0)) {
        case kOSTime:
            return CVNRawDataType::Time;
        case kOSPosition:
            return sub(kOSParamPositionType) == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kOSSpeed:
            return sub(kOSParamSpeedType) == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kOSRotation: {
            int s = sub(kOSParamRotationType);
            return s == 12 ? CVNRawDataType::Real : s == 14 ? CVNRawDataType::Quat : CVNRawDataType::Vector;
        }
        case kOSSpin: {
            int s = sub(kOSParamSpinType);
            return s == 11 ? CVNRawDataType::Vector : s == 14 ? CVNRawDataType::Quat : CVNRawDataType::Real;
        }
        case kOSScale:
            return sub(kOSParamScaleType) == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kOSScript: {
            int s = sub(kOSParamScriptType);
            if (s == 0) return CVNRawDataType::Int;
            if (s == 2 || (s >= 7 && s <= 10)) return CVNRawDataType::Vector;
            if (s == 6) return CVNRawDataType::Matrix;
            // What is left are the float (1) and the single vector components (3 to 5), which take
            // one number each.
            return CVNRawDataType::Real;
        }
        case kOSTM:
            return sub(kOSParamTMType) == 0 ? CVNRawDataType::Matrix : CVNRawDataType::Vector;
        case kOSMaterialIndex:
            return CVNRawDataType::Int;
        case kOSMapping:
            // E2 takes the map channel from a Parameter only while Use_E2 is on.
            if (i == 1) return sub(kOSParamUseE2) ? CVNRawDataType::EqualInt : CVNRawDataType::Undef;
            return sub(kOSParamMappingType) == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kOSVertexColor:
            return CVNRawDataType::Vector;
        case kOSSelectedBySystem:
            return CVNRawDataType::Bool;
        case kOSSelectedByGroup:
            return i == 1 ? CVNRawDataType::Time : CVNRawDataType::Bool;
        case kOSAccel:
            return sub(kOSParamAccelerationType) == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kOSMass:
            return CVNRawDataType::Real;
        case kOSVisibility:
            return CVNRawDataType::Bool;
        default:
            return CVNRawDataType::Undef;
    }
}

// Builds the name shown for the current settings. It returns false only without a block. For a
// setting it has no word for it returns true and leaves the name as the caller passed it in, so
// the caller's text stands.
bool PFSubopOutputStandard::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    auto sub = [this](ParamID id) { return m_pblock->GetInt(id, 0); };
    // Position, Speed, Acceleration and Scale share these sub-type codes but not the whole list: 7
    // belongs to the motions and 8 to the scale. Each caller therefore passes null for the codes
    // that its own list does not offer.
    auto vectorWord = [](int s) -> const char* {
        switch (s) {
            case 0:
                return "Vector";
            case 4:
                return "X Component";
            case 5:
                return "Y Component";
            case 6:
                return "Z Component";
            case 7:
                return "Magnitude";
            case 8:
                return "Average";
            default:
                return nullptr;
        }
    };
    auto join = [&name](const char* head, const char* word) {
        if (!word) return true;
        name = CStr(head) + " " + word;
        return true;
    };
    switch (sub(kOSParamDataType)) {
        case kOSTime: {
            int s = sub(kOSParamTimeType);
            // The comma expression assigns the name and then yields true for the return. Age and
            // lifespan get a phrase of their own, while the remaining choices are put after the
            // word "Time".
            if (s == 2) return name = "Particle Age", true;
            if (s == 4) return name = "Lifespan", true;
            const char* word = s == 0   ? "Absolute"
                               : s == 1 ? "Of Birth"
                               : s == 3 ? "Of Death"
                               : s == 5 ? "In Event"
                                        : nullptr;
            return join("Time", word);
        }
        case kOSPosition: {
            int s = sub(kOSParamPositionType);
            return join("Position", s == 7 || s == 8 ? nullptr : vectorWord(s));
        }
        case kOSSpeed: {
            int s = sub(kOSParamSpeedType);
            return join("Speed", s == 8 ? nullptr : vectorWord(s));
        }
        case kOSAccel: {
            int s = sub(kOSParamAccelerationType);
            return join("Acceleration", s == 8 ? nullptr : vectorWord(s));
        }
        case kOSScale: {
            int s = sub(kOSParamScaleType);
            return join("Scale", s == 7 ? nullptr : vectorWord(s));
        }
        case kOSRotation: {
            int s = sub(kOSParamRotationType);
            const char* word = s == 11   ? "Axis"
                               : s == 12 ? "Angle"
                               : s == 13 ? "Euler Angles"
                               : s == 14 ? "Quaternion"
                                         : nullptr;
            return join("Rotation", word);
        }
        case kOSSpin: {
            int s = sub(kOSParamSpinType);
            const char* word = s == 11 ? "Axis" : s == 14 ? "Quaternion" : s == 15 ? "Rate" : nullptr;
            return join("Spin", word);
        }
        case kOSScript: {
            static const char* const words[] = {"Integer", "Float",    "Vector",   "Vector X", "Vector Y", "Vector Z",
                                                "Matrix",  "Matrix X", "Matrix Y", "Matrix Z", "Matrix T"};
            int s = sub(kOSParamScriptType);
            return join("Script", s >= 0 && s <= 10 ? words[s] : nullptr);
        }
        case kOSTM: {
            static const char* const words[] = {"Matrix", "Matrix X", "Matrix Y", "Matrix Z"};
            int s = sub(kOSParamTMType);
            return join("TM", s >= 0 && s <= 3 ? words[s] : nullptr);
        }
        case kOSMaterialIndex:
            return name = "Material Index", true;
        case kOSMapping: {
            static const char* const words[] = {"Vector", "U Component", "V Component", "W Component"};
            int s = sub(kOSParamMappingType);
            Control* controller = m_pblock->GetController(kOSParamMapChannel);
            // Mapping is the only data type with a number in its name that can change over time,
            // so only here can animated become true. It is set before the test of the sub-type, so
            // it holds even when the name is left alone.
            animated = controller && controller->IsAnimated() == 1;
            if (s < 0 || s > 3) return true;
            char head[64];
            // The fixed text takes 12 characters, an int at most 11 and the end one more, 24 in
            // all, so 64 is ample.
            std::snprintf(head, sizeof head, "Mapping ch# %d", sub(kOSParamMapChannel));
            return join(head, words[s]);
        }
        case kOSVertexColor:
            return name = "Vertex Color", true;
        case kOSSelectedBySystem:
            return name = "Selected By System", true;
        case kOSSelectedByGroup:
            return name = "Group Selection Operator", true;
        case kOSMass:
            return name = "Mass", true;
        case kOSVisibility: {
            int s = sub(kOSParamVisibilityType);
            if (s == 0) {
                INode* node = m_pblock->GetINode(kOSParamViewportRenderOperator, 0);
                name = CStr("Visibility: ") + (node ? node->GetName() : OutputText(104, "None"));
                return true;
            }
            const char* word = s == 1 ? "Render" : s == 2 ? "Viewport" : s == 3 ? "Viewport/Render" : nullptr;
            if (word) name = CStr("Visibility: ") + word;
            return true;
        }
        default:
            return true;
    }
}

// Wiring E2 makes Map_Channel share the controller of the wired item's
// parameter 3 (made when it has none), so the map channel follows that
// value. Unwiring leaves Map_Channel a copy of the controller it had: it
// keeps its animation but no longer follows the former source (a wire, which
// nothing could set, leaves the value it gave as a plain one). Socket 1 of
// other data types (the Selected By Group time) shares nothing, so a cut
// there unwires only a channel that still shares the former source's value.
void PFSubopOutputStandard::SetInputNode(int i, ReferenceTarget* source) {
    // Taken before the base class changes the wire. The former source is needed below to tell
    // whether Map_Channel still shares its controller, and to restore the socket when the new
    // source is refused.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Socket 0 has no tie to a parameter. Setting the same source again is no change either, and
    // stops here before any controller is shared or copied a second time.
    if (i != 1 || source == before || !m_pblock) return;
    const bool mapping = m_pblock->GetInt(kOSParamDataType, 0) == kOSMapping;
    // An instance that still wires the socket keeps the shared block sharing.
    if (!source && mapping) source = InstanceInputNode(1);
    if (source) {
        if (!mapping) return;
        // The value to follow sits in parameter block 0 of the source. A source without that block
        // stays wired, but Map_Channel keeps its own controller.
        IParamBlock2* sourceBlock = source->GetParamBlock(0);
        if (!sourceBlock) return;
        // A source whose parameter 3 refuses a controller (an integer a float
        // cannot hold) drives nothing: the socket stays as it was.
        static const ControllerLink kMapChannelLink[] = {{3, kOSParamMapChannel}};
        if (!ShareControllers(m_pblock, sourceBlock, kMapChannelLink)) RefuseInputNode(i, source, before);
    } else if (IParamBlock2* former = before ? before->GetParamBlock(0) : nullptr;
               former && former->GetController(3) &&
               former->GetController(3) == m_pblock->GetController(kOSParamMapChannel)) {
        // A channel of its own: the shared one's copy, or its value when it
        // was a wire. Whatever the data type is now: a type that drops E2
        // unwires it too.
        TakeOwnController(m_pblock, kOSParamMapChannel);
    }
}

// The map channel can be offered as a parameter only while it is the item's own. With Use_E2 on it
// comes through the second socket, and for other data types it has no meaning.
int PFSubopOutputStandard::NumExposedParams() {
    if (!m_pblock) return 0;
    return m_pblock->GetInt(kOSParamDataType, 0) == kOSMapping && !m_pblock->GetInt(kOSParamUseE2, 0) ? 1 : 0;
}

// The index is ignored because NumExposedParams never reports more than one. Without a block the
// two output arguments are left untouched and null is returned.
const char* PFSubopOutputStandard::GetExposedParam(int, BlockID& block, ParamID& id) {
    if (!m_pblock) return nullptr;
    block = 0;
    id = kOSParamMapChannel;
    return "Map Channel";
}

// Tests only that the second socket is wired when the settings call for it. Whether the wired item
// delivers usable data comes out later, in WriteData.
bool PFSubopOutputStandard::CanCalculate(IObject*) {
    return !Answers().needsSecondInput || GetInputNode(1) != nullptr;
}

// Lets the item on the second socket calculate its time, so that WriteData finds it with
// InputData(1, container); it therefore has to run first. The result of GetData is not needed, as
// a time that did not come shows up there as an empty stream. Mapping is left out because its E2
// value arrives through the controller shared with Map_Channel.
void PFSubopOutputStandard::PullExtraInputs(IObject* container, ICVNGlobalData* globals) {
    if (Answers().dataType != kOSSelectedByGroup) return;
    ReferenceTarget* second = GetInputNode(1);
    if (auto* input = second ? static_cast<ICVNSubOperator*>(second->GetInterface(CVNSUBOPERATOR_INTERFACE)) : nullptr)
        input->GetData(container, globals);
}

// The mask is set on each call, but mapChannel only by Mapping and Vertex Color. A caller has to
// give it a starting value and must not take an unchanged one for an answer.
bool PFSubopOutputStandard::GetChannelMask(int& mask, int& mapChannel) {
    const StepAnswers& a = Answers();
    mask = a.mask;
    if (a.setsMapChannel) mapChannel = a.mapChannel;
    return a.hasMask;
}

// Names the channels that a write with the present settings touches. False means only that there
// is no block; true with a mask of 0 means that none of the mask bits applies, as for Absolute
// time or the visibility. The cases have to follow the writers above when those change.
bool PFSubopOutputStandard::ReadChannelMask(int& mask, int& mapChannel) {
    mask = 0;
    if (!m_pblock) return false;
    auto sub = [this](ParamID id) { return m_pblock->GetInt(id, 0); };
    switch (sub(kOSParamDataType)) {
        case kOSTime: {
            int s = sub(kOSParamTimeType);
            mask = s == 3 ? kMaskDeathTime : s == 4 ? kMaskLifespan : s == 5 ? kMaskEventStart : 0;
            break;
        }
        case kOSPosition:
            mask = kMaskPosition;
            break;
        case kOSSpeed:
            mask = kMaskSpeed;
            break;
        case kOSRotation:
            mask = kMaskOrientation;
            break;
        case kOSSpin:
            mask = kMaskSpin;
            break;
        case kOSScale:
            mask = kMaskScale;
            break;
        case kOSScript: {
            int s = sub(kOSParamScriptType);
            mask = s == 0               ? kMaskScriptInteger
                   : s == 1             ? kMaskScriptFloat
                   : (s >= 2 && s <= 5) ? kMaskScriptVector
                                        : kMaskScriptMatrix;
            break;
        }
        case kOSTM:
            // WriteTM stores the matrix as three separate channels, so three bits are set for this
            // one data type.
            mask = kMaskPosition | kMaskOrientation | kMaskScale;
            break;
        case kOSMaterialIndex:
            mask = kMaskMaterialIndex;
            break;
        case kOSMapping:
            mask = kMaskMapping;
            mapChannel = sub(kOSParamMapChannel);
            break;
        case kOSVertexColor:
            mask = kMaskMapping;
            // The same map channel 0 that WriteVertexColor writes, so a mapping output set to
            // another channel can be told apart from it.
            mapChannel = 0;
            break;
        case kOSSelectedBySystem:
            mask = kMaskSelection;
            break;
        case kOSSelectedByGroup:
            mask = kMaskGroupSelection;
            break;
        case kOSAccel:
            mask = kMaskAcceleration;
            break;
        case kOSMass:
            mask = kMaskMass;
            break;
        default:
            break;
    }
    return true;
}

// Checks the step, reads the input into the one stream that fits, then hands over to the writer of
// the data type. The result is false when something needed is lacking, and true when the write was
// done or there was nothing to do.
bool PFSubopOutputStandard::WriteData(IObject* container, ICVNGlobalData* globals) {
    AssertValidData(container);
    if (!container || !m_pblock || !globals) return false;
    WriteContext ctx;
    ctx.container = container;
    ctx.channels = ChannelContainerOf(container);
    ctx.n = ParticleCount(container);
    if (!ctx.channels || ctx.n < 0) return false;
    IObject* data = StoredData(container);
    // No particles, or no stored input for this container, makes an empty step and not a failed
    // one. Input that is there but of the wrong type fails further down.
    if (ctx.n < 1 || !data) return true;
    auto* newRead = TypedPart<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
    if (!newRead) return false;
    ctx.start = globals->GetTimeStart();
    ctx.creator = globals->GetActionNode();
    ctx.filter = ContainerFilter(container, ctx.n);
    // Returning here means that a closed filter makes no channel at all. Output New differs: it
    // ensures its channel first, because readers and Output Custom items look for it.
    if (ctx.filter.kind == FilterKind::Closed) return true;

    const int n = ctx.n;
    Inputs in;
    ValueStream<PreciseTimeValue> t2;
    bool hasT2 = false;
    const StepAnswers& answers = Answers();
    const int dataType = answers.dataType;
    // The numbers are those of CVNRawDataType: 1 Bool, 2 Int, 3 Real, 4 Time, 5 Vector, 6 Quat and
    // 7 Matrix. An empty stream after the read means that the stored data does not hold this type,
    // and ends the write before a channel has been made. An undefined type ends it too.
    switch (answers.inputTypes[0].Type()) {
        case 1:
            in.b = StreamOf<bool>(ReadOf<bool>(data, kBoolChannelWord), n);
            if (!in.b) return false;
            if (dataType == kOSSelectedByGroup) {
                // A time that cannot be read is no failure yet. WriteGroupSelection gets hasT2
                // together with the Use_T2 setting and decides there whether the time was needed.
                t2 = StreamOf<PreciseTimeValue>(ReadOf<PreciseTimeValue>(InputData(1, container), kPTVChannelWord), n);
                hasT2 = static_cast<bool>(t2);
            }
            break;
        case 2:
            in.i = StreamOf<int>(ReadOf<int>(data, kIntChannelWord), n);
            if (!in.i) return false;
            break;
        case 3:
            in.r = StreamOf<float>(ReadOf<float>(data, kFloatChannelWord), n);
            if (!in.r) return false;
            break;
        case 4:
            in.t = StreamOf<PreciseTimeValue>(ReadOf<PreciseTimeValue>(data, kPTVChannelWord), n);
            if (!in.t) return false;
            break;
        case 5:
            in.v = StreamOf<Point3>(ReadOf<Point3>(data, kPoint3ChannelWord), n);
            if (!in.v) return false;
            break;
        case 6:
            in.q = StreamOf<Quat>(ReadOf<Quat>(data, kQuatChannelWord), n);
            if (!in.q) return false;
            break;
        case 7:
            in.m = StreamOf<Matrix3>(ReadOf<Matrix3>(data, kMatrix3ChannelWord), n);
            if (!in.m) return false;
            break;
        default:
            return false;
    }

    // The data type's own setting is kept with the answers; the others
    // are read as they are needed.
    const ParamID subParam = answers.subTypeParam;
    const int subValue = answers.subType;
    auto sub = [this, subParam, subValue](ParamID id) { return id == subParam ? subValue : m_pblock->GetInt(id, 0); };
    switch (dataType) {
        case kOSTime:
            return WriteTime(ctx, sub(kOSParamTimeType), in.t);
        case kOSPosition: {
            auto* target = EnsureChannel<Point3>(ctx, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
            // The read interface is only tested for here. The loops below get the old position as
            // their argument o and do not use it.
            if (!target || !TargetRead<Point3>(ctx, PARTICLECHANNEL_POSITION)) return false;
            int s = sub(kOSParamPositionType);
            if (s == 0) {
                // First tries to hand the whole input over in one go. Where that is refused, the
                // vectors are written one by one under the filter.
                if (!ShareWhole<Point3>(target, in.v, n, ctx.filter))
                    WritePerParticle<Point3>(target, n, ctx.filter,
                                             [&](std::size_t i, const Point3&) { return in.v[i]; });
            } else if (s >= 4 && s <= 6) {
                const int c = s - 4;
                // Codes 4 to 6 become components 0 to 2. No flag for a global input is passed, as
                // the speed and scale writers do, so each position is worked out on its own:
                // height 10 turns (1,2,3) into (1,2,10) and (4,5,6) into (4,5,10).
                WritePerParticle<Point3>(target, n, ctx.filter,
                                         [&](std::size_t i, const Point3& o) { return WithComponent(o, c, in.r[i]); });
            }
            return true;
        }
        case kOSSpeed:
            return WriteMotion(ctx, PARTICLECHANNEL_SPEED, sub(kOSParamSpeedType), in.v, in.r);
        case kOSAccel: {
            if (!WriteMotion(ctx, PARTICLECHANNEL_ACCELERATION, sub(kOSParamAccelerationType), in.v, in.r))
                return false;
            // The integrator adds acceleration to speed, so the speed channel must exist too.
            return EnsureChannel<Point3>(ctx, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord) != nullptr;
        }
        case kOSRotation:
            return WriteRotation(ctx, sub(kOSParamRotationType), in);
        case kOSSpin:
            return WriteSpin(ctx, sub(kOSParamSpinType), in);
        case kOSScale:
            return WriteScale(ctx, sub(kOSParamScaleType), in);
        case kOSScript:
            return WriteScript(ctx, sub(kOSParamScriptType), in);
        case kOSTM:
            return WriteTM(ctx, sub(kOSParamTMType), in);
        case kOSMaterialIndex:
            return WritePlain<int>(ctx, PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord, in.i);
        case kOSMapping:
            return WriteMapping(ctx, sub(kOSParamMapChannel), sub(kOSParamMappingType), in);
        case kOSVertexColor:
            return WriteVertexColor(ctx, in.v);
        case kOSSelectedBySystem:
            return WritePlain<bool>(ctx, PARTICLECHANNEL_SELECTION, kBoolChannelClassWord, in.b);
        case kOSSelectedByGroup:
            return WriteGroupSelection(ctx, sub(kOSParamUseT2) != 0, in.b, t2, hasT2);
        case kOSMass:
            return WritePlain<float>(ctx, PARTICLECHANNEL_MASS, kFloatChannelClassWord, in.r);
        case kOSVisibility: {
            // 0 writes the channel private to one viewport or render operator, 1 the render
            // visibility, 2 the viewport visibility, and any other value writes both of these. The
            // second target is used in that last case only.
            int visibility = sub(kOSParamVisibilityType);
            IParticleChannelValueW<bool>* first = nullptr;
            IParticleChannelValueW<bool>* second = nullptr;
            bool firstCreated = false, secondCreated = false;
            if (visibility == 0) {
                INode* node = m_pblock->GetINode(kOSParamViewportRenderOperator, 0);
                if (!node) return false;
                Object* owner = GetPFObject(node->GetObjectRef());
                if (!owner) return false;
                // A private channel that the operator already has is looked up first and used as
                // it is, with firstCreated left false. Only when there is none is one made, with
                // the operator's object as owner, so that other operators do not see it.
                IObject* existing = ctx.channels->GetPrivateInterface(
                    ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY), owner, nullptr);
                if (!existing)
                    first = EnsureChannel<bool>(ctx, PARTICLECHANNEL_OPERATORVISIBILITY, kBoolChannelClassWord,
                                                &firstCreated, owner);
                else
                    first = TypedPart<IParticleChannelValueW<bool>>(
                        existing, ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY));
            } else if (visibility == 1) {
                first =
                    EnsureChannel<bool>(ctx, PARTICLECHANNEL_RENDERVISIBILITY, kBoolChannelClassWord, &firstCreated);
            } else if (visibility == 2) {
                first =
                    EnsureChannel<bool>(ctx, PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord, &firstCreated);
            } else {
                first =
                    EnsureChannel<bool>(ctx, PARTICLECHANNEL_RENDERVISIBILITY, kBoolChannelClassWord, &firstCreated);
                second =
                    EnsureChannel<bool>(ctx, PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord, &secondCreated);
            }
            if (!first) return false;
            // With an open filter each value is overwritten, so the defaults below are not needed,
            // not even in a channel made just now.
            if (ctx.filter.kind == FilterKind::Open) {
                CopyValues<bool>(first, in.b, n, ctx.filter);
                if (second) CopyValues<bool>(second, in.b, n, ctx.filter);
                return true;
            }
            // A channel made by this write holds "invisible" for particles
            // that are new in the event; those outside the filter are made
            // visible, as a fresh particle would be.
            ValueStream<bool> isNew = StreamOf<bool>(newRead, n);
            // The flag is passed for each target because one channel may be new while the other is
            // old: an existing render channel keeps its values outside the filter even if the
            // viewport channel was made in this step.
            auto apply = [&](IParticleChannelValueW<bool>* target, bool created) {
                std::span<bool> out = target->GetWritableValues();
                std::size_t count = std::min(out.size(), std::size_t(n));
                for (std::size_t i = 0; i < count; ++i) {
                    // The default comes first and the filtered value after it, so the input wins.
                    // For a new particle in a new channel, pass false ends as true, while pass
                    // true with input false ends as false. In the other order the default would
                    // undo the input.
                    if (created && isNew && isNew[i]) out[i] = true;
                    if (ctx.filter.pass[i]) out[i] = in.b[i];
                }
            };
            apply(first, firstCreated);
            if (second) apply(second, secondCreated);
            return true;
        }
        default:
            return true;
    }
}

// ---- rollout ----

namespace {

INode* ChosenOperator(IParamBlock2* block) { return block->GetINode(kOSParamViewportRenderOperator, 0); }

// Brings the controls in line with the block: a list is usable only while its data type is chosen.
// It runs for the layout command, so a parameter that affects the state of a control has to
// trigger that command in NotifyRefChanged.
void ApplyEnabling(HWND dialog, IParamBlock2* block) {
    const int d = block->GetInt(kOSParamDataType, 0);
    const bool e2 = block->GetInt(kOSParamUseE2, 0) != 0;
    const bool byOperator = block->GetInt(kOSParamVisibilityType, 0) == 0;
    // Pairs each control with the one data type it belongs to. The mapping and visibility controls
    // are handled below instead, as several belong to one type or depend on a second setting.
    static constexpr struct {
        int control;
        int dataType;
    } kLists[] = {{1252, kOSAccel},    {1251, kOSTime},           {1192, kOSPosition}, {1255, kOSSpeed},
                  {1210, kOSRotation}, {1257, kOSSpin},           {1193, kOSScale},    {1261, kOSScript},
                  {1262, kOSTM},       {1455, kOSSelectedByGroup}};
    for (const auto& list : kLists) EnableControl(dialog, list.control, d == list.dataType);
    for (int id : {1147, 1134, 1500}) EnableControl(dialog, id, d == kOSMapping);
    // With E2 wired the map channel follows that input, not the spinner.
    EnableControl(dialog, 1096, d == kOSMapping && !e2);
    EnableControl(dialog, 1263, d == kOSVisibility);
    // The frame and the button need both conditions: the visibility data type and the choice to
    // address one operator. With Render or Viewport chosen the stored operator stays in the block
    // but cannot be changed.
    for (int id : {1323, 1081}) EnableControl(dialog, id, d == kOSVisibility && byOperator);
    INode* node = ChosenOperator(block);
    SetControlText(dialog, 1081, node ? node->GetName() : OutputText(104, "None"));
}

// A null node, and a node without an object, answer false. Both the filter of the dialog and the
// final check of the pick use this one test, so they cannot disagree.
bool IsViewportOrRenderOperator(INode* node) {
    Object* object = node && node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object && (object->GetInterface(PFVIEWPORT_INTERFACE) || object->GetInterface(PFRENDER_INTERFACE));
}

// The select-by-name dialog's view of the pick: one node, filtered to the
// display and render operators, stored under one undo step.
class ViewportRenderPick : public HitByNameDlgCallback {
public:
    // The block is borrowed, not owned. The object lives on the stack of
    // PickViewportRenderOperator for as long as the dialog is open.
    explicit ViewportRenderPick(IParamBlock2* block) : m_block(block) {}
    const char* dialogTitle() override { return OutputText(1079, "Select Viewport or Render Operator"); }
    const char* buttonText() override { return OutputText(237, "Select"); }
    BOOL singleSelect() override { return TRUE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override { return IsViewportOrRenderOperator(node) ? TRUE : FALSE; }
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodes) override {
        // The choice is checked again although the list was filtered, so an empty or multiple
        // selection changes nothing and opens no undo step. Setting the value then brings a change
        // message to NotifyRefChanged, which renews the text on the button.
        if (nodes.Count() != 1 || !IsViewportOrRenderOperator(nodes[0])) return;
        theHold.Begin();
        m_block->SetValue(kOSParamViewportRenderOperator, 0, static_cast<ReferenceTarget*>(nodes[0]));
        theHold.Accept(OutputText(167, "Parameter Change"));
    }
    BOOL doCustomHilite() override { return FALSE; }
    BOOL showHiddenAndFrozen() override { return FALSE; }

private:
    IParamBlock2* m_block;
};

}  // namespace

INT_PTR PFSubopOutputStandardDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                              LPARAM lParam) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    if (msg == WM_INITDIALOG) {
        // Gives the E2 button the colour of the socket type that it adds. A custom button
        // interface obtained with GetICustButton has to be given back with ReleaseICustButton.
        if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, 1500))) {
            button->SetHighlightColor(CVNRawDataType::EqualInt.FillColor());
            ReleaseICustButton(button);
        }
        OpenOutputRollout(map, hWnd, kMsgRolloutInit, true);
    } else if (msg == WM_COMMAND) {
        switch (LOWORD(wParam)) {
            case kRolloutCommandLayout:
                if (block) ApplyEnabling(hWnd, block);
                break;
            // The type number travels in lParam from UpdateInputTypeLabel, so the label can be set
            // without asking the item.
            case kRolloutCommandLabels:
                SetControlText(hWnd, 1349, DataTypeText(int(lParam)));
                break;
            case 1081:
                // The handler knows the map and the block but not the item. The click therefore
                // goes out as a message, and NotifyRefChanged answers it by opening the pick
                // dialog.
                SendRolloutCommand(map, kMsgRolloutCommand);
                break;
            default:
                break;
        }
    }
    return FALSE;
}

void PFSubopOutputStandard::PickViewportRenderOperator() {
    if (!m_pblock) return;
    Interface* ip = GetCOREInterface();
    INode* root = ip->GetRootNode();
    // The marks are needed only while the dialog shows its list, and are taken back after it
    // returns. An early return added between the two calls would leave the nodes marked.
    MarkViewportRenderNodesPickable(root, true);
    ViewportRenderPick pick(m_pblock);
    ip->DoHitByNameDialog(&pick);
    MarkViewportRenderNodesPickable(root, false);
}

void PFSubopOutputStandard::UpdateInputTypeLabel() {
    if (!m_pblock) return;
    // The cast through unsigned char keeps the number between 0 and 255, so a negative type is not
    // sign-extended on its way through LPARAM.
    const LPARAM type = static_cast<unsigned char>(GetInputType(0).Type());
    // The label can be open in two places, the rollout and the particle view's parameter maps, and
    // both are served. A map or window that is not there is skipped, as the panel may be closed.
    IParamMap2* rollout = m_pblock->GetMap(0);
    if (rollout && rollout->GetHWnd()) SendMessage(rollout->GetHWnd(), WM_COMMAND, kRolloutCommandLabels, type);
    for (int i = 0; i < NumPDViewParamMaps(); ++i) {
        IParamMap2* map = GetPDViewParamMap(i);
        if (map && map->GetParamBlock() == m_pblock && map->GetHWnd())
            SendMessage(map->GetHWnd(), WM_COMMAND, kRolloutCommandLabels, type);
    }
}

// ---- reference messages ----

RefResult PFSubopOutputStandard::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                                  RefMessage message) {
    // Messages to dependents carry the item's address as their part id, so that a receiver can
    // tell which item changed. The cast to ReferenceTarget comes first because a class with
    // several bases can have a different address for each.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    const bool fromBlock = m_pblock && hTarget == m_pblock;
    if (message == REFMSG_CHANGE && fromBlock) {
        ParamID id = m_pblock->LastNotifyParamID();
        // While a preset is being saved, a change of the operator reference ends here: no control
        // is redrawn and no dependent hears of it.
        if (id == kOSParamViewportRenderOperator && m_presetSaveMode) return REF_STOP;
        const bool layoutChanged = id == kOSParamDataType || id == kOSParamVisibilityType || id == kOSParamUseE2 ||
                                   id == kOSParamViewportRenderOperator;
        // The range test relies on the ids from Time_Type to Mapping_Type lying next to each other
        // in the enum. Acceleration_Type has a number outside that range and is tested by itself;
        // a sub-type added later needs the same.
        const bool subTypeChanged =
            (id >= kOSParamTimeType && id <= kOSParamMappingType) || id == kOSParamAccelerationType;
        const bool typesChanged = id == kOSParamDataType || id == kOSParamVisibilityType || id == kOSParamUseT2 ||
                                  id == kOSParamUseE2 || subTypeChanged;
        if (layoutChanged) RefreshUI(kRolloutCommandLayout);
        if (id == kOSParamDataType || id == kOSParamVisibilityType || subTypeChanged) UpdateInputTypeLabel();
        if (typesChanged) {
            // Wires that no longer fit are cut only while the hold is recording, so that the cut
            // is undone together with the change that caused it. The item puts its own inputs
            // right first, then tells its dependents, and checks its validity last, against the
            // new wiring.
            if (theHold.Holding()) VerifyInputIntegrity(true);
            NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            VerifyValidity();
        }
        NotifyOrderChangeIfUser(id);
        UpdatePViewUI(id);
        // Both messages go out for each changed parameter, after the type and order handling: one
        // for the box, whose name depends on the settings, and one for the written result.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        NotifyDependents(FOREVER, self, kMsgOutputChanged);
    } else if (message == REFMSG_NODE_NAMECHANGE && fromBlock) {
        // The chosen operator was renamed: its name is on the button and in the box.
        RefreshUI(kRolloutCommandLayout);
        UpdatePViewUI(kOSParamViewportRenderOperator);
    } else if (message == kMsgInputTypesChanged && !fromBlock) {
        // The change came from elsewhere than the item's own block, such as a wired item that now
        // delivers another type. Its own wires are checked under the same condition as above.
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // For this message partID carries the map of the rollout being opened, so the layout goes
        // to that map. The label follows, as a new dialog still shows the template's
        // "<Undefined>". The message has then done its work and is stopped.
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        UpdateInputTypeLabel();
        return REF_STOP;
    } else if (message == kMsgRolloutCommand) {
        PickViewportRenderOperator();
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
