// Object: class descriptor, blocks, sockets and output types, the reference
// messages, the rollout, and the computation that writes one placement
// property per particle (or one global value when every input it reads is
// global).
#include "suboperators/scene/PFSubopObject.h"

#include <algorithm>
#include <span>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNMessages.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/ParallelFor.h"
#include "host/base/Resources.h"
#include "host/math/AffineParts.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/scene/ObjectTransformCache.h"

namespace SubOperators {
namespace {

// The ids tie this table to the rest of the code: kListTexts and kDescriptions look texts up by
// id, the parameter block names its parameters and list entries by id, and 557 is the default item
// name. An id changed here must change in those places too.
const ResourceEntry kObjectStrings[] = {
    StringResource(459, "Closest Object By Pivot"),
    StringResource(460, "Index of the object closest to a particle by the particle / object's-pivot distance."),
    StringResource(477, "Object Local Coordinates"),
    StringResource(478, "Position of a particle in the object's local coordinates."),
    StringResource(483, "Object Rotation"),
    StringResource(484, "Rotation of the object."),
    StringResource(485, "Object Pivot"),
    StringResource(486, "Position of the object's pivot point."),
    StringResource(487, "Object Scale"),
    StringResource(488, "Scale factors of the object."),
    StringResource(491, "Object TM"),
    StringResource(492, "Transformation matrix of the object."),
    StringResource(493, "Object Speed"),
    StringResource(494, "Linear velocity of the object."),
    StringResource(495, "Object Spin"),
    StringResource(496, "Angular velocity of the object."),
    StringResource(513, "Point Position"),
    StringResource(517, "Point Speed"),
    StringResource(544, "Static Objects"),
    StringResource(547, "Subframe Placement"),
    StringResource(549, "Position of the object's local point in world coordinates."),
    StringResource(550, "Use I3"),
    StringResource(553, "Use V4"),
    StringResource(557, "Object "),
    StringResource(678, "Use T2"),
    StringResource(744, "Separate Group Members"),
    StringResource(745, "Separate Children"),
    StringResource(750, "Linear velocity of the object's local point."),
};
const ModuleResources kObjectResources(kObjectStrings, std::size(kObjectStrings));

// A missing string becomes an empty one, so the result can go straight into a CStr or a control
// text without a null test at the call.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

// Both arrays are indexed by the property type, in the order of the list entries and p_vals of the
// Type parameter, which is not the numeric order of the ids. Type 7, for example, gives 491
// "Object TM" here and 492 "Transformation matrix of the object." below. A new property has to be
// added at the same position in both arrays and in the parameter block.
constexpr int kListTexts[] = {459, 477, 483, 485, 487, 493, 495, 491, 513, 517};
constexpr int kDescriptions[] = {460, 478, 484, 486, 488, 494, 496, 492, 549, 750};

// Guards the two arrays above and the computation: the type is a plain integer read from the
// parameter block, so it is tested before it serves as an index. It relies on the property codes
// being contiguous from kClosestByPivot to kPointSpeed.
bool IsProperty(int type) { return type >= kClosestByPivot && type <= kPointSpeed; }

// Dialog 369, the rollout (positions in dialog units; the layout is ours).
const DialogTemplate& RolloutTemplate() {
    // Built on the first call and kept for the life of the module, because the resource table
    // below stores the address of the template and not a copy of it.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(192);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Output Type:", 4, 4, 44, 8),
            RolloutControl(WC_STATIC, 1417, SS_LEFT, "<Undefined>", 52, 4, 52, 8),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Object Property:", 2, 15, 104, 53),
            RolloutControl(WC_COMBOBOX, 1418, kDropDownList | WS_TABSTOP, "", 6, 26, 96, 120),
            RolloutControl(WC_STATIC, 1135, SS_LEFT, "", 6, 41, 96, 24),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Objects:", 2, 70, 104, 31),
            RolloutControl(WC_BUTTON, 1265, BS_AUTOCHECKBOX | WS_TABSTOP, "Static Objects", 6, 80, 96, 9),
            RolloutControl(WC_BUTTON, 1266, BS_AUTOCHECKBOX | WS_TABSTOP, "Subframe Sampling", 6, 90, 96, 9),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Separate Indexing For:", 2, 103, 104, 31),
            RolloutControl(WC_BUTTON, 1268, BS_AUTOCHECKBOX | WS_TABSTOP, "Group Members", 6, 113, 96, 9),
            RolloutControl(WC_BUTTON, 1258, BS_AUTOCHECKBOX | WS_TABSTOP, "Children", 6, 123, 96, 9),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Data Wiring:", 2, 136, 104, 53),
            RolloutControl(WC_BUTTON, 1455, BS_AUTOCHECKBOX | WS_TABSTOP, "T2 As Objects Timing", 6, 146, 96, 9),
            RolloutControl(WC_BUTTON, 1273, BS_AUTOCHECKBOX | WS_TABSTOP, "I3 Designates Objects", 6, 156, 96, 9),
            RolloutControl(WC_BUTTON, 1463, BS_AUTOCHECKBOX, "", 6, 166, 10, 9, true, false),
            RolloutControl(WC_STATIC, 1464, SS_LEFT, "P4 As Local Coordinates", 18, 167, 84, 8),
            RolloutControl(WC_BUTTON, 1275, BS_AUTOCHECKBOX | WS_TABSTOP, "V4 As Particle Position", 6, 176, 96, 9),
        };
        return t;
    }();
    return tmpl;
}

const ResourceEntry kObjectDialogs[] = {{RT_DIALOG, 369, &RolloutTemplate(), 1}};
const ModuleResources kObjectDialogResources(kObjectDialogs, std::size(kObjectDialogs));

// The rollout procedure: the item lays the rollout out (command 100) and
// names the output type (command 101, the type code as the second parameter).
class PFSubopObjectDlgProc : public SubopRolloutProc {
public:
    PFSubopObjectDlgProc() : SubopRolloutProc(UpdateObjectControls) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The label command carries the type code in lParam and is answered here in full; it does
        // not reach the base procedure. Every other message goes to the base, whose result is
        // dropped in favour of 0.
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLabels) {
            SetControlText(hWnd, 1417, OutputTypeLabel(static_cast<int>(lParam)));
            return 0;
        }
        SubopRolloutProc::DlgProc(t, map, hWnd, msg, wParam, lParam);
        return 0;
    }
};
PFSubopObjectDlgProc theObjectDlgProc;

const SubopClassInfo kPFSubopObjectInfo = {kPFSubopObjectClassID, "Object", 554, 556, 555, 805};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{806, 854, 804};

PFSubopClassDescFor<PFSubopObject>& TheDesc() {
    // A function-local static is built on first use, so the parameter block descriptor and the
    // block list can take its address during static initialization without depending on the order
    // of the globals.
    static PFSubopClassDescFor<PFSubopObject> desc(kPFSubopObjectInfo);
    return desc;
}

ParamBlockDesc2& ParametersDesc() {
    // The Type list pairs ten string ids with the values 0 to 9, so the stored value is the
    // property code itself and not a resource id. The time source has no control and defaults to
    // 1; CalculateData reads the particles' own times when it is 0 and otherwise falls back to the
    // end time of the evaluation.
    static ParamBlockDesc2 desc(
        0, "Parameters", 103, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 369, 103, 0, &theObjectDlgProc,
        kObjectType, "Type", TYPE_INT, P_RESET_DEFAULT, 249, p_default, 0, p_ui, TYPE_INTLISTBOX, 1418, 10, 459, 477,
        483, 485, 487, 493, 495, 491, 513, 517, p_vals, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, p_end,
        kObjectTimeSource, "", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1, p_range, 0, 1, p_end,
        kObjectStatic, "Static_Objects", TYPE_BOOL, P_RESET_DEFAULT, 544, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX,
        1265, p_end,
        kObjectSubframe, "Subframe_Placement", TYPE_BOOL, P_RESET_DEFAULT, 547, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1266, p_end,
        kObjectSeparateMembers, "Separate_Group_Members", TYPE_BOOL, P_RESET_DEFAULT, 744, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1268, p_end,
        kObjectSeparateChildren, "Separate_Children", TYPE_BOOL, P_RESET_DEFAULT, 745, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1258, p_end,
        kObjectUseT2, "Use_T2", TYPE_BOOL, P_RESET_DEFAULT, 678, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1455,
        p_end,
        kObjectUseI3, "Use_I3", TYPE_BOOL, P_RESET_DEFAULT, 550, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1273,
        p_end,
        kObjectUseV4, "Use_V4", TYPE_BOOL, P_RESET_DEFAULT, 553, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1275,
        p_end,
        kObjectStoredFlag9, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1269,
        p_end,
        kObjectStoredFlag10, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1463,
        p_end,
        p_end);
    return desc;
}

const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 4);

// The three excluded types have no use for a separate object index: kClosestByPivot produces one,
// and the two point types take theirs from the pair on the fourth socket. The range test in
// UpdateObjectControls that enables control 1273 describes the same set and has to stay in step.
bool UsesI3(int type, bool useI3) { return useI3 && type != kClosestByPivot && type != kPointPosition && type != kPointSpeed; }
bool UsesPoint(int type) { return type == kPointPosition || type == kPointSpeed; }
bool UsesPosition(int type) { return type == kClosestByPivot || type == kLocalCoordinates; }

// ---- computation ----

// A new channel of the class, sized to n; null (nothing left behind) when it
// cannot be made or sized.
IObject* CreateOutput(ULONG classWord, int n) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    if (!channel) return nullptr;
    // The class word chose the kind of channel; its size is set through this separate interface. A
    // channel that lacks the interface or refuses the count is deleted at once, since the caller
    // gets null and could not free it.
    auto* amount = static_cast<IParticleChannelAmountW*>(channel->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    if (!amount || !amount->SetCount(n)) {
        channel->DeleteIObject();
        return nullptr;
    }
    return channel;
}

// Everything a property reads per particle, bound once per evaluation.
struct Sources {
    int count = 0;
    const bool* mask = nullptr;  // null: every particle
    int objects = 0;
    // The tick used for every particle when no time channel is bound.
    TimeValue tEnd = 0;
    int ticksPerFrame = 160;
    ChannelSpan<PreciseTimeValue> times;
    bool hasTimes = false;
    ChannelSpan<int> indices;
    bool hasIndices = false;
    ChannelSpan<Point3> positions;
    ChannelSpan<int> pointIndices;
    ChannelSpan<Point3> points;
    ObjectTransforms* transforms = nullptr;
    // Set when the transforms are read only (fetched up front, or static):
    // the particles are then split over the worker threads.
    bool threads = false;

    // A precise time is reduced to its whole tick here, so the table fetch and the computation,
    // which both go through this method, ask for the same tick of a particle.
    TimeValue Tick(int i) const { return hasTimes ? times(i).Tick() : tEnd; }
    // Without an index channel every particle reads the first object of the expanded list.
    int Index(int i) const { return hasIndices ? indices(i) : 0; }
    // Indices come from wired data and may be negative or too large. The lambdas in Compute test
    // them here and decline the particle instead of reading past the object list.
    bool InRange(int k) const { return k >= 0 && k < objects; }
};

// Writes value(i, out) for each particle that passes (value answers false to
// leave the entry as it is), or one global value.
template <class V, class F>
void Write(IObject* channel, ULONG word, const Sources& s, bool global, F&& value) {
    // The cast fails when V does not match the channel made by CreateOutput, and the channel is
    // then left as created. The class words in OutputClassWord and the value types in Compute
    // therefore have to agree.
    auto* out = dynamic_cast<IParticleChannelValueW<V>*>(channel->GetInterface(ParticleWriteID(word)));
    if (!out) return;
    V v{};
    // A global result is computed from particle 0 without looking at the mask, since one value
    // stands for the whole container. If value declines, for instance because the object index is
    // out of range, SetValue is not called.
    if (global) {
        if (value(0, v)) out->SetValue(v);
        return;
    }
    std::span<V> values = out->GetWritableValues();
    // Clamped to the shorter of the particle count and the writable span, and to zero at the
    // least, so the loop cannot run past the output even if the channel is smaller than expected.
    const size_t n = static_cast<size_t>(std::max(0, std::min(s.count, static_cast<int>(values.size()))));
    V* dst = values.data();
    auto range = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (s.mask && !s.mask[i]) continue;
            value(static_cast<int>(i), dst[i]);  // an entry it declines keeps its value
        }
    };
    // The range can be split without locks because index i writes dst[i] and no other entry. That
    // covers the output alone; the transforms that value reads must be read-only as well, which is
    // what the threads flag promises.
    if (s.threads)
        zava::ParallelFor(n, range);
    else
        range(0, n);
}

// The transforms a property reads: the source itself (one thread), or the
// table fetched from it up front (any thread).
struct LiveTransforms {
    // This adapter and FetchedTransforms offer the same Get and Sampling, so Compute is written
    // once and instantiated for either. Get on the live source may have to fetch a transform, so
    // outside static sampling it is used on one thread.
    ObjectTransforms& source;
    SampledTransform Get(int k, TimeValue t, bool inverse = false) const { return source.Get(k, t, inverse); }
    TransformSampling Sampling() const { return source.Sampling(); }
};
struct FetchedTransforms {
    const FrozenTransforms& table;
    TransformSampling sampling;
    // The inverse flag exists to match LiveTransforms::Get and is ignored here: the table's entry
    // is returned as it is, and kLocalCoordinates takes the inverse from that entry.
    SampledTransform Get(int k, TimeValue t, bool = false) const { return table.At(k, t); }
    TransformSampling Sampling() const { return sampling; }
};

Quat RotationOf(const Matrix3& tm) {
    AffineParts parts;
    // Splits the matrix into translation, rotation and stretch, so q is the rotation without the
    // object's scale or position mixed in.
    decomp_affine(tm, &parts);
    return parts.q;
}

Point3 ScaleOf(const Matrix3& tm) {
    AffineParts parts;
    decomp_affine(tm, &parts);
    return parts.k;
}

// A velocity of a value f(TM) between t and the tick or frame before it: per
// tick with subframe sampling, else per frame divided by the ticks of a
// frame, zero when the transform at t is still valid a frame earlier.
template <class V, class Tms, class F, class Zero>
V Velocity(const Sources& s, const Tms& tms, int k, TimeValue t, F&& f, Zero zero) {
    // Static sampling does not get here, because Compute answers the velocity types itself in that
    // case. In both branches f is applied to now.tm before the earlier transform is asked for, so
    // nothing is read through that pointer after the second Get.
    SampledTransform now = tms.Get(k, t);
    if (tms.Sampling() == TransformSampling::kSubframe) {
        const V a = f(*now.tm);
        return a - f(*tms.Get(k, t - 1).tm);
    }
    // An interval that reaches back a whole frame means the same transform at both ends, so the
    // second lookup is saved. Otherwise the difference is averaged over the frame: with 160 ticks
    // per frame, a pivot that moved 320 units gives 320 / 160 = 2 units per tick, the same unit as
    // the subframe branch.
    if (now.valid.InInterval(t - s.ticksPerFrame)) return zero;
    const V a = f(*now.tm);
    return (a - f(*tms.Get(k, t - s.ticksPerFrame).tm)) / static_cast<float>(s.ticksPerFrame);
}

bool IsVelocity(int type) { return type == kObjectSpeed || type == kObjectSpin || type == kPointSpeed; }

// The object a particle's property reads, -1 for none; kClosestByPivot
// reads them all.
int ObjectOf(int type, const Sources& s, int i) {
    // The point types name their object in the pair's integer channel, the others through Index,
    // which is 0 when nothing is wired. This has to pick the same object as the lambdas in
    // Compute, or the table would lack a transform they read.
    const int k = type == kPointPosition || type == kPointSpeed ? s.pointIndices(i) : s.Index(i);
    return s.InRange(k) ? k : -1;
}

// Fetches into `table` every transform the property will read for the
// selected particles, in the two rounds the velocities need (the earlier
// tick only where the later one's validity does not reach it). False when
// the ticks span too much for a table.
bool FetchUpFront(int type, const Sources& s, FrozenTransforms& table) {
    ObjectTransforms& source = *s.transforms;
    const bool subframe = source.Sampling() == TransformSampling::kSubframe;
    // How far back the property looks: nothing for a plain property, one tick for a velocity with
    // subframe sampling, a whole frame for any other velocity. These are the same steps Velocity
    // takes.
    const int dt = !IsVelocity(type) ? 0 : subframe ? 1 : s.ticksPerFrame;
    auto selected = [&](int i) { return !s.mask || s.mask[i]; };
    TimeValue lo = 0, hi = -1;
    bool any = false;
    for (int i = 0; i < s.count; ++i) {
        if (!selected(i)) continue;
        const TimeValue t = s.Tick(i);
        lo = any ? std::min(lo, t) : t, hi = any ? std::max(hi, t) : t;
        any = true;
    }
    // The table has to cover the earliest look-back as well: ticks 800 to 960 with dt 160 reserve
    // 640 to 960. The comparison comes before the subtraction so that lo - dt cannot fall below
    // the smallest time. With no selected particle there is nothing to fetch, and the caller falls
    // back to the live source.
    if (!any || lo < TIME_NegInfinity + dt || !table.Reset(s.objects, lo - dt, hi)) return false;
    for (int i = 0; i < s.count; ++i) {
        if (!selected(i)) continue;
        // The closest pivot is found by comparing every object at the particle's tick, so one
        // particle wants the whole object list here and not a single entry.
        if (type == kClosestByPivot) {
            for (int k = 0; k < s.objects; ++k) table.Want(k, s.Tick(i));
        } else if (const int k = ObjectOf(type, s, i); k >= 0) {
            table.Want(k, s.Tick(i));
        }
    }
    // The first round has to be fetched before the second loop starts, because that loop reads the
    // validity of these entries to decide which earlier ticks are needed.
    table.Fetch(source);
    if (dt == 0) return true;
    for (int i = 0; i < s.count; ++i) {
        const int k = selected(i) ? ObjectOf(type, s, i) : -1;
        if (k < 0) continue;
        const TimeValue t = s.Tick(i);
        // Mirrors the two branches of Velocity: with subframe sampling it reads the previous tick
        // every time, otherwise the earlier frame when the validity does not reach it. If the
        // conditions drift apart, Velocity asks the table for a transform that was not fetched.
        if (subframe || !table.At(k, t).valid.InInterval(t - dt)) table.Want(k, t - dt);
    }
    table.Fetch(source);
    return true;
}

template <class Tms>
void Compute(int type, IObject* out, const Sources& s, bool global, const Tms& tms) {
    const bool isStatic = tms.Sampling() == TransformSampling::kStatic;
    const Point3 zero(0.0f, 0.0f, 0.0f);
    switch (type) {
        case kClosestByPivot:
            Write<int>(out, kIntChannelWord, s, global, [&](int i, int& v) {
                const TimeValue t = s.Tick(i);
                const Point3 p = s.positions(i);
                float best = 0.0f;
                for (int k = 0; k < s.objects; ++k) {
                    const float d = LengthSquared(p - tms.Get(k, t).tm->GetTrans());
                    // Object 0 seeds the comparison, so best needs no artificial maximum. The
                    // strict comparison keeps the lowest index on a tie: squared distances 9, 4, 4
                    // give index 1. Squared lengths order the objects as the lengths do and save
                    // the root. CalculateData has already turned an empty object list away, so v
                    // is set.
                    if (k == 0 || d < best) best = d, v = k;
                }
                return true;
            });
            break;
        case kLocalCoordinates:
            Write<Point3>(out, kPoint3ChannelWord, s, global, [&](int i, Point3& v) {
                const int k = s.Index(i);
                // Declining leaves the particle's entry as the channel was created; the same rule
                // holds for every property that reads an object by index.
                if (!s.InRange(k)) return false;
                // Points are row vectors here, so the world position stands on the left, and the
                // inverse of the object transform takes it into the object's space. The third
                // argument of Get asks the live source for that inverse.
                v = s.positions(i) * *tms.Get(k, s.Tick(i), true).inverse;
                return true;
            });
            break;
        case kObjectRotation:
            Write<Quat>(out, kQuatChannelWord, s, global, [&](int i, Quat& v) {
                const int k = s.Index(i);
                if (!s.InRange(k)) return false;
                v = RotationOf(*tms.Get(k, s.Tick(i)).tm);
                return true;
            });
            break;
        case kObjectPivot:
        case kObjectScale:
            Write<Point3>(out, kPoint3ChannelWord, s, global, [&](int i, Point3& v) {
                const int k = s.Index(i);
                if (!s.InRange(k)) return false;
                const Matrix3& tm = *tms.Get(k, s.Tick(i)).tm;
                v = type == kObjectPivot ? tm.GetTrans() : ScaleOf(tm);
                return true;
            });
            break;
        case kObjectSpeed:
            // A static object does not move, so the answer is one global zero whatever the other
            // inputs are, and no object index is read. The lambda assigns through the comma
            // operator and returns true.
            if (isStatic) {
                Write<Point3>(out, kPoint3ChannelWord, s, true, [&](int, Point3& v) { return v = zero, true; });
                break;
            }
            Write<Point3>(out, kPoint3ChannelWord, s, global, [&](int i, Point3& v) {
                const int k = s.Index(i);
                if (!s.InRange(k)) return false;
                v = Velocity<Point3>(s, tms, k, s.Tick(i), [](const Matrix3& tm) { return tm.GetTrans(); }, zero);
                return true;
            });
            break;
        case kObjectSpin:
            if (isStatic) {
                Write<Quat>(out, kQuatChannelWord, s, true, [&](int, Quat& v) { return v = IdentQuat(), true; });
                break;
            }
            Write<Quat>(out, kQuatChannelWord, s, global, [&](int i, Quat& v) {
                const int k = s.Index(i);
                if (!s.InRange(k)) return false;
                // The fallback for an unchanged transform is the identity rotation and not a zero
                // quaternion, in line with the static case above.
                v = Velocity<Quat>(s, tms, k, s.Tick(i), RotationOf, IdentQuat());
                return true;
            });
            break;
        case kObjectTM:
            Write<Matrix3>(out, kMatrix3ChannelWord, s, global, [&](int i, Matrix3& v) {
                const int k = s.Index(i);
                if (!s.InRange(k)) return false;
                v = *tms.Get(k, s.Tick(i)).tm;
                return true;
            });
            break;
        case kPointPosition:
            Write<Point3>(out, kPoint3ChannelWord, s, global, [&](int i, Point3& v) {
                const int k = s.pointIndices(i);
                if (!s.InRange(k)) return false;
                // The point is given in the object's local space, and the object transform carries
                // it into the world. Its object comes from the pair, so the index socket plays no
                // part.
                v = s.points(i) * *tms.Get(k, s.Tick(i)).tm;
                return true;
            });
            break;
        case kPointSpeed:
            if (isStatic) {
                Write<Point3>(out, kPoint3ChannelWord, s, true, [&](int, Point3& v) { return v = zero, true; });
                break;
            }
            Write<Point3>(out, kPoint3ChannelWord, s, global, [&](int i, Point3& v) {
                const int k = s.pointIndices(i);
                if (!s.InRange(k)) return false;
                const Point3 local = s.points(i);
                // The same local point goes through both transforms, so the result includes the
                // motion that the object's turning and scaling give to the point, not just the
                // pivot's own movement.
                v = Velocity<Point3>(s, tms, k, s.Tick(i), [&](const Matrix3& tm) { return local * tm; }, zero);
                return true;
            });
            break;
        default:
            break;
    }
}

ULONG OutputClassWord(int type) {
    // Derived from ObjectOutputType so that the declared output type of the item and the channel
    // it creates cannot differ. The 0 for an undefined type is not reached from CalculateData,
    // which turns such a type away before it makes the channel.
    switch (ObjectOutputType(type).Type()) {
        case 2:
            return kIntChannelClassWord;
        case 5:
            return kPoint3ChannelClassWord;
        case 6:
            return kQuatChannelClassWord;
        case 7:
            return kMatrix3ChannelClassWord;
        default:
            return 0;
    }
}

}  // namespace

ClassDesc2* GetPFSubopObjectDesc() { return &TheDesc(); }

// The order of the result defines the object indices that particles use. For a list of A and a
// closed group G with members separated, A stays 0 and the nodes collected for G start at 1. Any
// listed node that follows moves up accordingly, and duplicates are kept.
std::vector<INode*> ExpandReferenceNodes(const Tab<INode*>& nodes, bool members, bool children) {
    std::vector<INode*> out;
    for (int i = 0; i < nodes.Count(); ++i) {
        INode* node = nodes[i];
        // These nodes stay one entry as they are. A null node is kept as well, so that the nodes
        // behind it do not change their index; the null test has to come before the calls on the
        // node.
        if (!(members || children) || !node || node->NumberOfChildren() == 0 || node->IsOpenGroupHead()) {
            out.push_back(node);
            continue;
        }
        Tab<INode*> part;
        if (members && children) {
            CollectChildAndMemberNodes(node, part);
        } else if (members) {
            // With members alone, a group head is expanded and an ordinary parent stays whole. The
            // children flag alone does the reverse: a group head stays whole and an ordinary
            // parent is expanded.
            if (!node->IsGroupHead()) {
                out.push_back(node);
                continue;
            }
            CollectGroupMemberNodes(node, part);
        } else if (node->IsGroupHead()) {
            out.push_back(node);
            continue;
        } else {
            CollectChildNodes(node, part);
        }
        for (int j = 0; j < part.Count(); ++j) out.push_back(part[j]);
    }
    return out;
}

CVNRawDataType ObjectOutputType(int type) {
    switch (type) {
        case kClosestByPivot:
            return CVNRawDataType::Int;
        case kObjectRotation:
        case kObjectSpin:
            return CVNRawDataType::Quat;
        case kObjectTM:
            return CVNRawDataType::Matrix;
        case kLocalCoordinates:
        case kObjectPivot:
        case kObjectScale:
        case kObjectSpeed:
        case kPointPosition:
        case kPointSpeed:
            return CVNRawDataType::Vector;
        default:
            return CVNRawDataType::Undef;
    }
}

// ---- the item ----

PFSubopObject::PFSubopObject() : PFSubopBase(kIcons) { TheDesc().MakeAutoParamBlocks(this); }

ClassDesc* PFSubopObject::GetClassDesc() { return &TheDesc(); }

RefTargetHandle PFSubopObject::Clone(RemapDir& remap) { return CloneInto(new PFSubopObject, remap); }

// Without a parameter block there is no type to read, and the output is reported as undefined.
CVNRawDataType PFSubopObject::GetOutputType() {
    return m_pblock ? ObjectOutputType(m_pblock->GetInt(kObjectType)) : CVNRawDataType::Undef;
}

int PFSubopObject::NumInputs() {
    if (!m_pblock) return 0;
    const int type = m_pblock->GetInt(kObjectType);
    // The count is the highest socket in use plus one, not the number of sockets in use. Point
    // Position with the other options off still has 4 sockets; GetInputType reports the second and
    // third as undefined, and CalculateData passes over them.
    if (UsesPoint(type) || (UsesPosition(type) && m_pblock->GetInt(kObjectUseV4))) return 4;
    if (m_pblock->GetInt(kObjectUseI3) && type != kClosestByPivot) return 3;
    if (m_pblock->GetInt(kObjectUseT2)) return 2;
    return 1;
}

CVNRawDataType PFSubopObject::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    const int type = m_pblock->GetInt(kObjectType);
    switch (i) {
        case 0:
            return CVNRawDataType::Object;
        case 1:
            return m_pblock->GetInt(kObjectUseT2) ? CVNRawDataType::Time : CVNRawDataType::Undef;
        case 2:
            return UsesI3(type, m_pblock->GetInt(kObjectUseI3) != 0) ? CVNRawDataType::Int : CVNRawDataType::Undef;
        case 3:
            // The point types need the pair whatever the V4 option says. For the two position
            // types the socket opens with the option, and without it the container's own positions
            // are read.
            if (UsesPoint(type)) return CVNRawDataType::Pair;
            return UsesPosition(type) && m_pblock->GetInt(kObjectUseV4) ? CVNRawDataType::Vector
                                                                         : CVNRawDataType::Undef;
        default:
            return CVNRawDataType::Undef;
    }
}

bool PFSubopObject::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    const int type = m_pblock->GetInt(kObjectType);
    // A type outside the list leaves the name as the caller passed it, though the method still
    // answers true.
    if (IsProperty(type)) name = Text(kListTexts[type]);
    return true;
}

const char* PFSubopObject::GetDefaultName() { return Text(557); }

void PFSubopObject::UpdateOutputTypeLabel() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

// ---- rollout ----

void UpdateObjectControls(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    const int type = block->GetInt(kObjectType);
    SetControlText(dialog, 1135, IsProperty(type) ? Text(kDescriptions[type]) : "");
    // Subframe sampling has no effect on static objects, since CalculateData tests the static flag
    // first, so the box is disabled while that flag is set.
    EnableControl(dialog, 1266, block->GetInt(kObjectStatic) == 0);
    EnableControl(dialog, 1273, type >= kLocalCoordinates && type <= kObjectTM);
    EnableControl(dialog, 1463, false);
    EnableControl(dialog, 1464, UsesPoint(type));
    EnableControl(dialog, 1275, UsesPosition(type));
}

// ---- reference messages ----

RefResult PFSubopObject::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message) {
    // Sent as the part id of the notifications below, so that a dependent can tell which item
    // changed.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    if (m_pblock && hTarget == m_pblock && message == REFMSG_CHANGE) {
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kObjectType:
            case kObjectUseT2:
            case kObjectUseI3:
            case kObjectUseV4:
                RefreshUI(kRolloutCommandLayout);
                UpdateOutputTypeLabel();
                // The check of the wired inputs runs while the hold is recording, so it takes part
                // in an undoable edit and is left out when the message arrives at another time.
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                // The property type also supplies the name shown on the item's box, so it needs
                // this second notification; the three wiring options change the sockets alone.
                if (id == kObjectType) NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
                VerifyValidity();
                break;
            case kObjectStatic:
                RefreshUI(kRolloutCommandLayout);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
        return base();
    }
    switch (message) {
        case kMsgInputTypesChanged:
            if (theHold.Holding()) VerifyInputIntegrity(true);
            return base();
        case kMsgSubOperatorRolloutBase:
            // For this message the part id carries a pointer to the parameter map whose rollout is
            // to be refreshed, not an id. REF_STOP ends the message here.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            UpdateOutputTypeLabel();
            return REF_STOP;
        default:
            return base();
    }
}

// ---- computation ----

bool PFSubopObject::CalculateData(IObject* container, ICVNGlobalData* globals) {
    HostCheck(outputData(container) == nullptr, "PFSubopObject", 601);
    HostCheck(!validData(container), "PFSubopObject", 602);
    if (!container || !m_pblock || !globals) return false;
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!cc || !amount) return false;
    const int count = amount->Count();
    if (count < 1) return false;
    // Ends the computation with a valid but null result, so the container counts as computed. That
    // differs from the plain false returned above, which leaves the valid flag unset. It may be
    // used up to the point where the output channel is created; after that it would drop the
    // channel.
    auto skip = [&] {
        _validData(container) = true;
        _outputData(container) = nullptr;
        return true;
    };
    const TimeValue tEnd = globals->GetTimeEnd().Tick();
    const TimeValue tStart = globals->GetTimeStart().Tick();

    Sources s;
    s.count = count;
    s.tEnd = tEnd;
    s.ticksPerFrame = GetCOREInterface()->GetTicksPerFrame();

    // Filter: a global false, or a wired filter without data, computes nothing.
    std::span<const bool> pass;
    IObject* filterData = GetFilterData(container, globals);
    if (auto* filter = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord))) {
        if (filter->IsGlobal()) {
            if (!filter->GetValue()) return skip();
        } else {
            pass = filter->GetValues();
            // The mask is read up to the particle count without further tests, so a filter with
            // fewer values than particles computes nothing.
            if (static_cast<int>(pass.size()) < count) return skip();
            s.mask = pass.data();
        }
    } else if (GetFilterNode()) {
        return skip();
    }

    // Inputs: the node list on O1, the data of every other socket in use.
    const int type = m_pblock->GetInt(kObjectType);
    Tab<INode*> listed;
    if (ICVNDataExposure* o1 = GetDataExposureInterface(GetInputNode(0))) {
        o1->GetNodeList(listed, tEnd);
        o1->UpdateShowData(tEnd);
    }
    IObject* data[4] = {};
    for (int socket = 1; socket < 4; ++socket) {
        if (socket >= NumInputs() || GetInputType(socket) == CVNRawDataType::Undef) continue;
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(socket));
        data[socket] = source ? source->GetData(container, globals) : nullptr;
        // A socket in use has to deliver data; an unwired one or one whose source yields null ends
        // the computation, so the code below can take a null entry to mean that the socket is not
        // in use.
        if (!data[socket]) return skip();
    }
    const std::vector<INode*> nodes = ExpandReferenceNodes(listed, m_pblock->GetInt(kObjectSeparateMembers) != 0,
                                                  m_pblock->GetInt(kObjectSeparateChildren) != 0);
    if (nodes.empty()) return skip();
    s.objects = static_cast<int>(nodes.size());

    // Channels read.
    const bool isStatic = m_pblock->GetInt(kObjectStatic) != 0;
    // A wired time input wins over the time source parameter. If neither applies, hasTimes stays
    // false and Sources::Tick answers the end time for every particle.
    if (data[1]) {
        if (!s.times.Bind(ChannelPart<IParticleChannelPTVR>(data[1], ParticleReadID(kPTVChannelWord)), count))
            return skip();
        s.hasTimes = true;
    } else if (m_pblock->GetInt(kObjectTimeSource) == 0) {
        if (!s.times.Bind(ChannelPart<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME)), count))
            return skip();
        s.hasTimes = true;
    }
    if (data[2]) {
        if (!s.indices.Bind(ChannelPart<IParticleChannelIntR>(data[2], ParticleReadID(kIntChannelWord)), count))
            return skip();
        s.hasIndices = true;
    }
    bool pointsReadable = true;
    if (UsesPoint(type)) {
        auto* pair = ChannelPart<IParticleChannelPairR>(data[3], ParticleReadID(kPairChannelWord));
        if (!pair) return skip();
        // A missing pair ends the computation above, but a pair whose two parts do not both bind
        // still leads to an output channel, and Compute is then not run on it.
        pointsReadable =
            s.pointIndices.Bind(pair->GetIntChannel(), count) && s.points.Bind(pair->GetPoint3Channel(), count);
    } else if (UsesPosition(type)) {
        // Without V4 the particle positions are read; a container without them
        // computes nothing, as for every other missing channel.
        IObject* from = data[3] ? data[3] : container;
        const ULONG word = data[3] ? kPoint3ChannelWord : PARTICLECHANNEL_POSITION;
        if (!s.positions.Bind(ChannelPart<IParticleChannelPoint3R>(from, ParticleReadID(word)), count)) return skip();
    }

    // The output channel: none for a Type outside the list.
    if (!IsProperty(type)) return skip();
    IObject* output = CreateOutput(OutputClassWord(type), count);
    if (!output) return skip();

    // The static flag takes precedence over subframe sampling. With neither set, an object's
    // transform is reused for as long as its validity interval holds.
    const TransformSampling sampling = isStatic                                  ? TransformSampling::kStatic
                                       : m_pblock->GetInt(kObjectSubframe) != 0 ? TransformSampling::kSubframe
                                                                                 : TransformSampling::kValidity;
    ObjectTransforms transforms(nodes, sampling, tStart, tEnd);
    s.transforms = &transforms;
    if (pointsReadable) {
        // One value is enough when nothing the property reads differs between particles. Object
        // Pivot with no index input and no time channel, for example, is computed once for object
        // 0 at the end time. A per-particle time does not count against this for static objects,
        // as their transforms do not depend on it.
        const bool global = (isStatic || !s.hasTimes || s.times.global) && (!s.hasIndices || s.indices.global) &&
                            (!UsesPosition(type) || s.positions.global) &&
                            (!UsesPoint(type) || (s.pointIndices.global && s.points.global));
        // A large container reads its transforms from a table fetched up
        // front (the same transforms, fetched once per object and tick), so
        // that its particles can go to every thread; a static object's
        // transforms are taken up front already.
        FrozenTransforms table;
        // A global result needs a single evaluation, and a container below the parallel grain is
        // not worth splitting, so both read the live source on this thread.
        if (global || count < static_cast<int>(zava::kParallelGrain)) {
            Compute(type, output, s, global, LiveTransforms{transforms});
        } else if (sampling == TransformSampling::kStatic) {
            // Read only, whatever the particle: the source itself will do.
            s.threads = true;
            Compute(type, output, s, global, LiveTransforms{transforms});
        } else if (FetchUpFront(type, s, table)) {
            s.threads = true;
            Compute(type, output, s, global, FetchedTransforms{table, sampling});
        } else {
            // The table could not be set up, so the live source is used with the threads flag
            // still false, because its lookups may fetch and are kept to one thread.
            Compute(type, output, s, global, LiveTransforms{transforms});
        }
    }

    // The flag and the channel are stored together at the end, so a container marked valid has its
    // final output. From here the channel belongs to the stored output data and not to this
    // method.
    _validData(container) = true;
    _outputData(container) = output;
    UpdateShowData(tEnd);
    return true;
}

}  // namespace SubOperators
