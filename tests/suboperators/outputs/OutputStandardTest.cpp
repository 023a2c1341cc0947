// Output Standard's write step, driven through ICVNDataOutput on a real
// particle container: one table of (data type, sub-type) rows, each run with
// a global and a per-particle input, under each filter kind, with the old
// target channel present and absent. The row says what a written particle
// must hold given its input and its old value; unwritten particles must keep
// what they had.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include <algorithm>
#include <cmath>

#include "host/math/AffineParts.h"
#include "host/math/Quat.h"
#include "host/particles/ParticleChannelMaps.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"

using SubOperators::PFSubopOutputStandard;
namespace os = SubOperators;

namespace {

// The input, old-value and filter tables below each hold exactly this many entries and are indexed
// by particle number, so a larger count needs longer tables first.
constexpr int kStandardCount = 3;
using Values = std::vector<float>;

// The V overloads flatten a channel value into a list of floats, so that one Row type and one
// comparison serve every data type. Overload choice follows the exact argument type: V(0) is an
// integer value, V(0.0f) a real one and V(false) a Boolean one. A double would fit several
// overloads equally well and not compile.
Values V(const Point3& p) { return {p.x, p.y, p.z}; }
Values V(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Values V(const AngAxis& a) { return {a.axis.x, a.axis.y, a.axis.z, a.angle}; }
Values V(const PreciseTimeValue& t) { return {t.AsFloatTicks()}; }
// Twelve floats, row by row: three rotation and scale rows, then the translation at indices 9 to
// 11. MatrixFromV reads the same order back, so the two must change together.
Values V(const Matrix3& m) {
    Values v;
    for (int r = 0; r < 4; ++r) {
        Point3 p = m.GetRow(r);
        v.insert(v.end(), {p.x, p.y, p.z});
    }
    return v;
}
Values V(float f) { return {f}; }
Values V(int i) { return {float(i)}; }
Values V(bool b) { return {b ? 1.0f : 0.0f}; }

// The FromV family undoes V for the expectation functions, which get the old value as floats. The
// at() calls throw on a list that is too short, for instance the empty list that stands for an
// absent channel.
Point3 FromV(const Values& v) { return Point3(v.at(0), v.at(1), v.at(2)); }
Quat QuatFromV(const Values& v) { return Quat(v.at(0), v.at(1), v.at(2), v.at(3)); }
AngAxis AngAxisFromV(const Values& v) { return AngAxis(Point3(v.at(0), v.at(1), v.at(2)), v.at(3)); }
// Needs all twelve floats of V(Matrix3), since the indexing here is unchecked. RunRow meets this
// by putting the row's fresh value in place of an absent old one.
Matrix3 MatrixFromV(const Values& v) {
    return Matrix3(Point3(v[0], v[1], v[2]), Point3(v[3], v[4], v[5]), Point3(v[6], v[7], v[8]),
                   Point3(v[9], v[10], v[11]));
}

// Three input values per type: different per particle, so that a
// per-particle input does not collapse into a global one.
const std::vector<float> kReals = {2.0f, -3.0f, 5.0f};
const std::vector<int> kInts = {4, 7, -2};
// The zero vector at index 1 is deliberate input: it has no direction, so it takes the axis rows
// through the fallback to Z in AxisOf.
const std::vector<Point3> kVectors = {Point3(1, 2, 3), Point3(0, 0, 0), Point3(-4, 0.5f, 2)};
const std::vector<PreciseTimeValue> kTimes = {PreciseTimeValue(10), PreciseTimeValue(20), PreciseTimeValue(30)};
const std::vector<bool> kBools = {true, false, true};
Quat AxisAngle(const Point3& axis, float angle) { return Quat(AngAxis(axis, angle)); }
// These tables are initialized in the order they are written. kMatrices reads kQuats, and
// kOldMatrices reads kOldQuats, so the quaternion tables have to stay above the matrix tables
// built from them.
const std::vector<Quat> kQuats = {AxisAngle(Point3(1, 0, 0), 0.5f), AxisAngle(Point3(0, 1, 0), 1.0f),
                                  AxisAngle(Point3(0, 0, 1), 1.5f)};
// The order of the steps counts: the rotation is set first and the scale is then premultiplied, so
// the factors stretch along the matrix's own axes. Row 1 is thus the rotated Y axis times s.y,
// which is what the decomposition test relies on when it expects the factors back per axis.
Matrix3 TRS(const Point3& t, const Quat& q, const Point3& s) {
    Matrix3 m;
    m.SetRotate(q);
    m.PreScale(s);
    m.SetTrans(t);
    return m;
}
// The three scale triples are written out again as matrixScales in
// TransformDecompositionRoundTrips; change both together.
const std::vector<Matrix3> kMatrices = {TRS(Point3(1, 2, 3), kQuats[0], Point3(1, 2, 3)),
                                        TRS(Point3(-1, 0, 4), kQuats[1], Point3(2, 2, 2)),
                                        TRS(Point3(0, 5, 0), kQuats[2], Point3(0.5f, 1, 3))};

// The input channel of a type: particle i holds value i, or value 0 for all.
IObject* MakeInput(CVNRawDataType type, bool global) {
    // The cases are the numeric codes of the data types. A type without a case gives a null
    // channel, so a row with a new input type needs a case here before it can run.
    switch (type.Type()) {
        case 1: {
            IObject* c = MakeBools(kBools);
            // MakeBools takes no global flag, unlike MakeValues, so the channel is made per
            // particle first and then set to one value for all through the SetValue overload
            // without a particle index.
            if (global) ChannelPart<IParticleChannelBoolW>(c, ParticleWriteID(kBoolChannelWord))->SetValue(kBools[0]);
            return c;
        }
        case 2:
            return MakeValues<int>(kIntChannelClassWord, kIntChannelWord, kInts, global);
        case 3:
            return MakeValues<float>(kFloatChannelClassWord, kFloatChannelWord, kReals, global);
        case 4:
            return MakeValues<PreciseTimeValue>(kPTVChannelClassWord, kPTVChannelWord, kTimes, global);
        case 5:
            return MakeValues<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, kVectors, global);
        case 6:
            return MakeValues<Quat>(kQuatChannelClassWord, kQuatChannelWord, kQuats, global);
        case 7:
            return MakeValues<Matrix3>(kMatrix3ChannelClassWord, kMatrix3ChannelWord, kMatrices, global);
        default:
            return nullptr;
    }
}

// One row: the parameters, how the old target is seeded, how a particle's
// target value is read, and what a written particle must hold (k: the index
// of the input value it received; old: its value before the write;
// oldPresent: whether the target existed before).
struct Row {
    // Rows fills these fields by position, so their order is part of the contract. Swapping the
    // two bool fields, or two neighbours of the same type, would still compile and only change
    // what the test expects.
    const char* name;
    int dataType;
    // kOSParamDataType here means that the data type has no sub-type. RunRow then leaves subType
    // unwritten, because writing it would overwrite the data type just set.
    ParamID subParam;
    int subType;
    // Checked against GetInputType(0) in every run, and also the type of the channel that
    // MakeInput builds for the row.
    CVNRawDataType inType;
    std::function<void(IObject*)> seedOld;  // null: the target is the particle time, always present
    Values fresh;                           // a new target channel's value
    // Gives an empty list while the target channel does not exist. RunRow and the main test both
    // use that to tell an absent channel from one that holds zeros.
    std::function<Values(IObject*, int)> read;
    std::function<Values(int k, const Values& old, bool oldPresent)> expect;
    // Whether the value reads a per-particle channel (old value or particle
    // time), so that a global input still writes per particle.
    bool dependsOnParticles = false;
    // Whether a global input may leave a global target at all. The position rows set it to false:
    // their target is expected per particle even when one vector goes to all of them unfiltered.
    bool patternF = true;
    std::function<bool(IObject*)> isGlobal = nullptr;  // null: not checked
};

// The returned function looks the channel up on each call instead of keeping a pointer, so the
// same reader works before the write, when the channel may be absent, and after it.
template <class T>
std::function<Values(IObject*, int)> Reader(ULONG number) {
    return [number](IObject* c, int i) {
        auto* read = ReadStandard<T>(c, number);
        return read ? V(read->GetValue(i)) : Values{};
    };
}
// An absent channel counts as not global. That suits a run whose filter rejects everything, where
// the write may leave no target behind.
template <class T>
std::function<bool(IObject*)> GlobalOf(ULONG number) {
    return [number](IObject* c) {
        auto* read = ReadStandard<T>(c, number);
        return read && read->IsGlobal();
    };
}
// The values are copied into the returned function, so the braced lists passed in Rows may be
// temporaries. It seeds one value per particle, which makes the old target a per-particle channel.
template <class T>
std::function<void(IObject*)> Seed(ULONG number, ULONG classWord, std::vector<T> values) {
    return [=](IObject* c) { SetStandard<T>(c, number, classWord, values); };
}

// The first vector has length 5 and the last an average of 2, which keeps the scaling rules easy
// to follow by hand. None has a zero length or a zero average, so the fallback branches below are
// not reached from seeded values.
const std::vector<Point3> kOldVectors = {Point3(3, 0, 4), Point3(1, 1, 1), Point3(1, 2, 3)};
const std::vector<Quat> kOldQuats = {AxisAngle(Point3(1, 0, 0), 0.25f), AxisAngle(Point3(0, 0, 1), 0.75f),
                                     AxisAngle(Point3(0, 1, 0), 2.0f)};
// Kept as axis and angle, not as quaternions, so the spin rows can take over the old angle or the
// old axis without a conversion in between.
const std::vector<AngAxis> kOldSpins = {AngAxis(Point3(1, 0, 0), 0.5f), AngAxis(Point3(0, 1, 0), 1.0f),
                                        AngAxis(Point3(0, 0, 1), 2.0f)};
const std::vector<Matrix3> kOldMatrices = {TRS(Point3(7, 8, 9), kOldQuats[0], Point3(1, 1, 1)),
                                           TRS(Point3(1, 0, 0), kOldQuats[1], Point3(2, 1, 1)),
                                           TRS(Point3(0, 0, 2), kOldQuats[2], Point3(1, 3, 1))};

// The value rules written out here, apart from the write code: a component
// replaced, a vector scaled to a length (at rest: along X), a scale whose
// components average a value (no old scale: uniform), a unit axis (the zero
// vector: Z).
Point3 SetComponent(Point3 v, int c, float r) {
    (c == 0 ? v.x : c == 1 ? v.y : v.z) = r;
    // The vector was passed by value, so the caller's old value is unchanged. An index other than
    // 0 or 1 has replaced z.
    return v;
}
// The zero check avoids a division by zero. With (3, 0, 4) and r = 2 the length is 5 and the
// factor 0.4, giving (1.2, 0, 1.6). A negative r, as in kReals, turns the vector round.
Point3 ToLength(const Point3& v, float r) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length == 0.0f ? Point3(r, 0, 0) : v * (r / length);
}
// With (1, 2, 3) and r = 5 the average is 2 and the factor 2.5, giving (2.5, 5, 7.5). The fallback
// tests the average and not the length, so a vector such as (1, -1, 0) would become uniform too.
Point3 ToAverage(const Point3& v, float r) {
    const float average = (v.x + v.y + v.z) / 3.0f;
    return average == 0.0f ? Point3(r, r, r) : v * (r / average);
}
Point3 AxisOf(const Point3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length == 0.0f ? Point3(0, 0, 1) : v / length;
}

// Takes the old rotation apart with AngAxisFromQ; OldAxis returns the other half of the same
// result. The rotation rows combine one half with the input to replace only the axis or only the
// angle.
float OldAngle(const Values& old) {
    float angle = 0;
    Point3 axis;
    AngAxisFromQ(QuatFromV(old), &angle, axis);
    return angle;
}
Point3 OldAxis(const Values& old) {
    float angle = 0;
    Point3 axis;
    AngAxisFromQ(QuatFromV(old), &angle, axis);
    return axis;
}

// Builds the whole table afresh on each call. The small factories below fill in what the rows of
// one channel type share. Some capture locals by reference, which is fine because they run only in
// here; the functions they store in a row hold copies of the channel numbers.
std::vector<Row> Rows() {
    const ULONG T = PARTICLECHANNEL_TIME;
    // No seed function, so the main test runs these rows once per input and filter rather than
    // twice. The relative kinds return an empty list as a marker: the function knows only the
    // input index k, while the result also needs the particle's own time, which differs from k
    // under a global input.
    auto timeRow = [](const char* name, int sub, ULONG target, bool relative) {
        return Row{name,
                   os::kOSTime,
                   os::kOSParamTimeType,
                   sub,
                   CVNRawDataType::Time,
                   nullptr,
                   V(PreciseTimeValue(0)),
                   Reader<PreciseTimeValue>(target),
                   [relative](int k, const Values&, bool) {
                       // The particle time of particle k is 100 (k + 1); the
                       // relative kinds write it minus the input.
                       return relative ? Values{} : V(kTimes[k]);
                   },
                   relative,
                   true,
                   nullptr};
    };
    std::vector<Row> rows;
    rows.push_back(timeRow("TimeAbsolute", 0, T, false));
    rows.push_back(timeRow("TimeOfBirth", 1, PARTICLECHANNEL_BIRTHTIME, false));
    // An age is stored as a birth time. Particle 1 is at time 200, so an input of 20 must leave
    // 180 in the birth time channel; under the global input 10 it must leave 190.
    rows.push_back(timeRow("TimeParticleAge", 2, PARTICLECHANNEL_BIRTHTIME, true));
    rows.push_back(timeRow("TimeOfDeath", 3, PARTICLECHANNEL_DEATHTIME, false));
    rows.push_back(timeRow("TimeLifespan", 4, PARTICLECHANNEL_LIFESPAN, false));
    // Uses the same subtraction as the age row, but the result goes to the event start channel.
    rows.push_back(timeRow("TimeInEvent", 5, PARTICLECHANNEL_EVENTSTART, true));

    // For rows whose target is a vector channel. The expectation is an auto parameter because each
    // lambda has its own type; it becomes a std::function when the Row is built.
    auto vecRow = [](const char* name, int type, ParamID param, int sub, ULONG target, bool patternF, auto expect,
                     bool usesOld, CVNRawDataType in) {
        return Row{name,
                   type,
                   param,
                   sub,
                   in,
                   Seed<Point3>(target, kPoint3ChannelClassWord, kOldVectors),
                   V(Point3(0, 0, 0)),
                   Reader<Point3>(target),
                   expect,
                   usesOld,
                   patternF,
                   GlobalOf<Point3>(target)};
    };
    auto vector = [](int k, const Values&, bool) { return V(kVectors[k]); };
    // Returns an expectation for one component, with c copied since the returned lambda outlives
    // this call. For SpeedY, particle 1 has the old vector (1, 1, 1) and input -3, so it must end
    // as (1, -3, 1).
    auto comp = [](int c) {
        return [c](int k, const Values& old, bool) { return V(SetComponent(FromV(old), c, kReals[k])); };
    };
    auto magnitude = [](int k, const Values& old, bool) { return V(ToLength(FromV(old), kReals[k])); };
    const ULONG P = PARTICLECHANNEL_POSITION, S = PARTICLECHANNEL_SPEED, A = PARTICLECHANNEL_ACCELERATION;
    rows.push_back(vecRow("PositionVector", os::kOSPosition, os::kOSParamPositionType, 0, P, false, vector, false,
                          CVNRawDataType::Vector));
    // Components are marked as using the old value: even with one global input each particle keeps
    // its own two other components, so the target cannot be global.
    rows.push_back(vecRow("PositionX", os::kOSPosition, os::kOSParamPositionType, 4, P, false, comp(0), true,
                          CVNRawDataType::Real));
    rows.push_back(vecRow("PositionZ", os::kOSPosition, os::kOSParamPositionType, 6, P, false, comp(2), true,
                          CVNRawDataType::Real));
    rows.push_back(
        vecRow("SpeedVector", os::kOSSpeed, os::kOSParamSpeedType, 0, S, true, vector, false, CVNRawDataType::Vector));
    rows.push_back(
        vecRow("SpeedY", os::kOSSpeed, os::kOSParamSpeedType, 5, S, true, comp(1), true, CVNRawDataType::Real));
    // Without an old speed every particle is at rest: magnitude r gives (r, 0, 0).
    rows.push_back(vecRow("SpeedMagnitude", os::kOSSpeed, os::kOSParamSpeedType, 7, S, true, magnitude, true,
                          CVNRawDataType::Real));
    rows.push_back(vecRow("AccelVector", os::kOSAccel, os::kOSParamAccelerationType, 0, A, true, vector, false,
                          CVNRawDataType::Vector));
    rows.push_back(vecRow("AccelMagnitude", os::kOSAccel, os::kOSParamAccelerationType, 7, A, true, magnitude, true,
                          CVNRawDataType::Real));
    rows.push_back(
        vecRow("AccelZ", os::kOSAccel, os::kOSParamAccelerationType, 6, A, true, comp(2), true, CVNRawDataType::Real));

    const ULONG SC = PARTICLECHANNEL_SCALE;
    rows.push_back(
        vecRow("ScaleVector", os::kOSScale, os::kOSParamScaleType, 0, SC, true, vector, false, CVNRawDataType::Vector));
    rows.push_back(
        vecRow("ScaleX", os::kOSScale, os::kOSParamScaleType, 4, SC, true, comp(0), true, CVNRawDataType::Real));
    // Uses the presence flag instead of relying on the zero fresh value: without an old scale the
    // input alone decides, so particle 2 gets (5, 5, 5), while over the old (1, 2, 3) it gets
    // (2.5, 5, 7.5).
    rows.push_back(vecRow(
        "ScaleAverage", os::kOSScale, os::kOSParamScaleType, 8, SC, true,
        [](int k, const Values& old, bool present) {
            float r = kReals[k];
            return present ? V(ToAverage(FromV(old), r)) : V(Point3(r, r, r));
        },
        true, CVNRawDataType::Real));

    const ULONG O = PARTICLECHANNEL_ORIENTATION;
    auto quatRow = [&](const char* name, int sub, CVNRawDataType in, auto expect, bool usesOld) {
        return Row{name,
                   os::kOSRotation,
                   os::kOSParamRotationType,
                   sub,
                   in,
                   Seed<Quat>(O, kQuatChannelClassWord, kOldQuats),
                   V(Quat()),
                   Reader<Quat>(O),
                   expect,
                   usesOld,
                   true,
                   GlobalOf<Quat>(O)};
    };
    // The zero vector among the inputs turns its particle about Z.
    rows.push_back(quatRow(
        "RotationAxis", 11, CVNRawDataType::Vector,
        [](int k, const Values& old, bool) { return V(Quat(AngAxis(AxisOf(kVectors[k]), OldAngle(old)))); },
        true));
    // The input is an angle in radians about the old axis: particle 0 was turned about X by 0.25
    // and ends turned about X by 2. The comparison goes by component, so the expected quaternion
    // must also have the same sign as the written one, although q and -q are the same rotation.
    rows.push_back(quatRow(
        "RotationAngle", 12, CVNRawDataType::Real,
        [](int k, const Values& old, bool) { return V(Quat(AngAxis(OldAxis(old), kReals[k]))); }, true));
    // The vector holds three angles, not an axis: (1, 2, 3) is read as the angles of an
    // EULERTYPE_XYZ rotation. Nothing of the old orientation remains, so a global input can leave
    // a global target.
    rows.push_back(quatRow(
        "RotationEuler", 13, CVNRawDataType::Vector,
        [](int k, const Values&, bool) {
            float e[3] = {kVectors[k].x, kVectors[k].y, kVectors[k].z};
            Quat q;
            EulerToQuat(e, q, EULERTYPE_XYZ);
            return V(q);
        },
        false));
    rows.push_back(quatRow(
        "RotationQuaternion", 14, CVNRawDataType::Quat, [](int k, const Values&, bool) { return V(kQuats[k]); },
        false));

    const ULONG SP = PARTICLECHANNEL_SPIN;
    auto spinRow = [&](const char* name, int sub, CVNRawDataType in, auto expect, bool usesOld) {
        return Row{name,
                   os::kOSSpin,
                   os::kOSParamSpinType,
                   sub,
                   in,
                   Seed<AngAxis>(SP, kAngAxisChannelClassWord, kOldSpins),
                   V(AngAxis()),
                   Reader<AngAxis>(SP),
                   expect,
                   usesOld,
                   true,
                   GlobalOf<AngAxis>(SP)};
    };
    // Particle 1 gets the zero vector and had an angle of 1, so with per-particle input it must
    // spin about Z by 1. The angle is carried over from the old spin as it is.
    rows.push_back(spinRow(
        "SpinAxis", 11, CVNRawDataType::Vector,
        [](int k, const Values& old, bool) { return V(AngAxis(AxisOf(kVectors[k]), AngAxisFromV(old).angle)); },
        true));
    // The rotation is turned into axis and angle by the AngAxis constructor and replaces the old
    // spin entirely.
    rows.push_back(spinRow(
        "SpinQuaternion", 14, CVNRawDataType::Quat, [](int k, const Values&, bool) { return V(AngAxis(kQuats[k])); },
        false));
    rows.push_back(spinRow(
        "SpinRate", 15, CVNRawDataType::Real,
        [](int k, const Values& old, bool) { return V(AngAxis(AngAxisFromV(old).axis, kReals[k])); }, true));

    // Script channels.
    const ULONG SI = PARTICLECHANNEL_SCRIPTINTEGER, SF = PARTICLECHANNEL_SCRIPTFLOAT, SV = PARTICLECHANNEL_SCRIPTVECTOR,
                SM = PARTICLECHANNEL_SCRIPTMATRIX;
    // Every seeded value differs from the input its particle gets, per particle (4, 7, -2) or
    // global (4), so a skipped write cannot pass unnoticed.
    rows.push_back(Row{"ScriptInteger", os::kOSScript, os::kOSParamScriptType, 0, CVNRawDataType::Int,
                       Seed<int>(SI, kIntChannelClassWord, {9, 8, 7}), V(0), Reader<int>(SI),
                       [](int k, const Values&, bool) { return V(kInts[k]); }, false, true, GlobalOf<int>(SI)});
    rows.push_back(Row{"ScriptFloat", os::kOSScript, os::kOSParamScriptType, 1, CVNRawDataType::Real,
                       Seed<float>(SF, kFloatChannelClassWord, {9, 8, 7}), V(0.0f), Reader<float>(SF),
                       [](int k, const Values&, bool) { return V(kReals[k]); }, false, true, GlobalOf<float>(SF)});
    rows.push_back(vecRow("ScriptVector", os::kOSScript, os::kOSParamScriptType, 2, SV, true, vector, false,
                          CVNRawDataType::Vector));
    // Sub-type numbers have a meaning only within their own parameter: 4 is the Y component here,
    // but the X component in the position and scale rows.
    rows.push_back(vecRow("ScriptVectorY", os::kOSScript, os::kOSParamScriptType, 4, SV, true, comp(1), true,
                          CVNRawDataType::Real));
    auto matrixRow = [&](const char* name, int sub, CVNRawDataType in, auto expect, bool usesOld) {
        return Row{name,
                   os::kOSScript,
                   os::kOSParamScriptType,
                   sub,
                   in,
                   Seed<Matrix3>(SM, kMatrix3ChannelClassWord, kOldMatrices),
                   V(Matrix3()),
                   Reader<Matrix3>(SM),
                   expect,
                   usesOld,
                   true,
                   GlobalOf<Matrix3>(SM)};
    };
    rows.push_back(matrixRow(
        "ScriptMatrix", 6, CVNRawDataType::Matrix, [](int k, const Values&, bool) { return V(kMatrices[k]); }, false));
    // Only row 3, the translation, is replaced. The three rows above it must come through with the
    // old rotation and scale, so the row depends on the old matrix and its target stays per
    // particle.
    rows.push_back(matrixRow(
        "ScriptMatrixT", 10, CVNRawDataType::Vector,
        [](int k, const Values& old, bool) {
            Matrix3 m = MatrixFromV(old);
            m.SetRow(3, kVectors[k]);
            return V(m);
        },
        true));

    // The sub-type 0 is a filler that RunRow does not write, because the parameter named is the
    // data type itself. The same holds for the selection and mass rows below.
    rows.push_back(Row{"MaterialIndex", os::kOSMaterialIndex, os::kOSParamDataType, 0, CVNRawDataType::Int,
                       Seed<int>(PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord, {1, 1, 2}), V(0),
                       Reader<int>(PARTICLECHANNEL_MTLINDEX), [](int k, const Values&, bool) { return V(kInts[k]); },
                       false, true, GlobalOf<int>(PARTICLECHANNEL_MTLINDEX)});
    // The seeds are the opposite of kBools for each particle, so a per-particle write has to flip
    // every value it reaches, and a rejected particle 1 must keep true where its input says false.
    rows.push_back(Row{"SelectedBySystem", os::kOSSelectedBySystem, os::kOSParamDataType, 0, CVNRawDataType::Bool,
                       Seed<bool>(PARTICLECHANNEL_SELECTION, kBoolChannelClassWord, {false, true, false}), V(false),
                       Reader<bool>(PARTICLECHANNEL_SELECTION),
                       [](int k, const Values&, bool) { return V(bool(kBools[k])); }, false, true,
                       GlobalOf<bool>(PARTICLECHANNEL_SELECTION)});
    rows.push_back(Row{"Mass", os::kOSMass, os::kOSParamDataType, 0, CVNRawDataType::Real,
                       Seed<float>(PARTICLECHANNEL_MASS, kFloatChannelClassWord, {1, 2, 3}), V(0.0f),
                       Reader<float>(PARTICLECHANNEL_MASS), [](int k, const Values&, bool) { return V(kReals[k]); },
                       false, true, GlobalOf<float>(PARTICLECHANNEL_MASS)});
    // The two visibility rows differ only in the sub-type and the channel it selects. They are
    // also the rows with a special expectation for unwritten particles in the main test.
    rows.push_back(Row{"VisibilityRender", os::kOSVisibility, os::kOSParamVisibilityType, 1, CVNRawDataType::Bool,
                       Seed<bool>(PARTICLECHANNEL_RENDERVISIBILITY, kBoolChannelClassWord, {false, true, false}),
                       V(false), Reader<bool>(PARTICLECHANNEL_RENDERVISIBILITY),
                       [](int k, const Values&, bool) { return V(bool(kBools[k])); }, false, true,
                       GlobalOf<bool>(PARTICLECHANNEL_RENDERVISIBILITY)});
    rows.push_back(Row{"VisibilityViewport", os::kOSVisibility, os::kOSParamVisibilityType, 2, CVNRawDataType::Bool,
                       Seed<bool>(PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord, {false, true, false}),
                       V(false), Reader<bool>(PARTICLECHANNEL_VIEWPORTVISIBILITY),
                       [](int k, const Values&, bool) { return V(bool(kBools[k])); }, false, true,
                       GlobalOf<bool>(PARTICLECHANNEL_VIEWPORTVISIBILITY)});
    return rows;
}

// The filter kinds a run is made under.
enum class Filter { None, GlobalTrue, GlobalFalse, PerParticle };
// Particle 1 is the one rejected under a per-particle filter.
const std::vector<bool> kPass = {true, false, true};

// What one run leaves for the checks. before has the row's fresh value where the channel was
// absent, while after is the raw reading, so an empty entry there means that the channel still
// does not exist.
struct RunResult {
    bool answer = false;
    std::vector<Values> before, after;
    bool targetGlobal = false;
};

// Runs one write on a container of its own, so no run sees another's channels. The parameters come
// first, then input and filter, then the old target, and the old values are read last before the
// write. A negative extraParam sets nothing more.
RunResult RunRow(const Row& row, bool globalInput, Filter filter, bool seedOld, ParamID extraParam = -1,
                 int extraValue = 0) {
    Owned owned;
    SystemContainer container(kStandardCount);
    TestGlobals globals;
    auto* output = owned(new PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, row.dataType);
    if (row.subParam != os::kOSParamDataType) output->m_pblock->SetValue(row.subParam, 0, row.subType);
    if (extraParam >= 0) output->m_pblock->SetValue(extraParam, 0, extraValue);
    // A row whose inType does not match the parameters would feed a channel of the wrong type, and
    // the write would then fail for a reason unrelated to its rule. This check names the row at
    // once.
    EXPECT_EQ(output->GetInputType(0), row.inType) << row.name;
    CVNRawDataType type = row.inType;
    output->SetInputNode(0, MakeSource(owned, type, [type, globalInput] { return MakeInput(type, globalInput); }));
    // Filter::None leaves the filter input unconnected, which must have the same effect as a
    // global true: everything is written.
    if (filter != Filter::None) {
        output->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [filter] {
            if (filter == Filter::PerParticle) return MakeBools(kPass);
            return MakeGlobalBool(filter == Filter::GlobalTrue, kStandardCount);
        }));
    }
    if (seedOld && row.seedOld) row.seedOld(container);

    RunResult run;
    // The reading has to come before WriteData, which changes the same container. These values
    // serve both as the old value for the expectation and as what unwritten particles must still
    // hold.
    for (int i = 0; i < kStandardCount; ++i) {
        Values v = row.read(container, i);
        run.before.push_back(v.empty() ? row.fresh : v);
    }
    // GetData computes the values and WriteData puts them into the container, so the order is
    // fixed. The result of GetData is not needed here, since a failed computation shows up in the
    // answer of WriteData.
    output->GetData(container, &globals);
    run.answer = output->WriteData(container, &globals);
    for (int i = 0; i < kStandardCount; ++i) run.after.push_back(row.read(container, i));
    run.targetGlobal = row.isGlobal && row.isGlobal(container);
    return run;
}

// The size check comes first so that the loop never reads past the shorter list; an absent channel
// fails here as size 0. ASSERT leaves only this helper, so the calling test goes on with its next
// particle. The tolerance is absolute, per component.
void ExpectNear(const Values& actual, const Values& expected, const std::string& where) {
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t j = 0; j < actual.size(); ++j)
        EXPECT_NEAR(actual[j], expected[j], 1e-4f) << where << " [" << j << "]";
}

// A row with a seed function goes through 2 inputs, 4 filters and 2 old states, 16 runs in all; a
// time row goes through 8. Each run checks the answer, then every particle, then whether the
// target ended up global.
TEST(OutputStandardWrite, EveryRowUnderEveryInputFilterAndOldChannel) {
    for (const Row& row : Rows()) {
        for (bool globalInput : {false, true}) {
            for (Filter filter : {Filter::None, Filter::GlobalTrue, Filter::GlobalFalse, Filter::PerParticle}) {
                for (bool seedOld : {true, false}) {
                    // Without a seed function both old states would be the same run.
                    if (!seedOld && !row.seedOld) continue;
                    std::string where = std::string(row.name) + (globalInput ? " global" : " per-particle") +
                                        " filter " + std::to_string(int(filter)) + (seedOld ? " old" : " fresh");
                    RunResult run = RunRow(row, globalInput, filter, seedOld);
                    EXPECT_TRUE(run.answer) << where;
                    bool oldPresent = seedOld && row.seedOld;
                    for (int i = 0; i < kStandardCount; ++i) {
                        bool written = filter == Filter::None || filter == Filter::GlobalTrue ||
                                       (filter == Filter::PerParticle && kPass[std::size_t(i)]);
                        // A global input hands value 0 to every particle, so the expectation is
                        // looked up by the input received and not by the particle.
                        int k = globalInput ? 0 : i;
                        std::string at = where + " particle " + std::to_string(i);
                        if (!written) {
                            // No channel after the run and nothing written to this particle: there
                            // is no value to compare. A written particle gets no such exemption,
                            // and its empty reading fails in ExpectNear.
                            if (run.after[std::size_t(i)].empty()) continue;
                            // A visibility channel made by this write shows the
                            // new particles it did not write (all are new here).
                            if (row.dataType == os::kOSVisibility && !oldPresent && filter == Filter::PerParticle)
                                ExpectNear(run.after[std::size_t(i)], V(true), at);
                            else  // untouched: what it held, or a fresh channel's value
                                ExpectNear(run.after[std::size_t(i)], run.before[std::size_t(i)], at);
                            continue;
                        }
                        Values expected = row.expect(k, run.before[std::size_t(i)], oldPresent);
                        // The marker of the relative time rows is resolved here, where the
                        // particle index is known. Particle 2 is at time 300, so an input of 30
                        // gives 270, and the global input 10 gives 290.
                        if (row.dataType == os::kOSTime && expected.empty()) {
                            // Age and time in event: particle time minus the input.
                            float now = 100.0f * float(i + 1);
                            expected = {now - kTimes[std::size_t(k)].AsFloatTicks()};
                        }
                        ExpectNear(run.after[std::size_t(i)], expected, at);
                    }
                    // An absent old scale is no source: the average and the
                    // components then depend on the input alone.
                    bool readsParticles = row.dependsOnParticles && !(row.dataType == os::kOSScale && !oldPresent);
                    // A global target needs one value that holds for all particles: a global
                    // input, no dependence on old values and a filter that passes everything.
                    // SpeedVector with one input is global, SpeedY is not, and ScaleX is global
                    // only when no old scale exists.
                    bool expectGlobal = row.patternF && globalInput && !readsParticles &&
                                        (filter == Filter::None || filter == Filter::GlobalTrue);
                    if (row.isGlobal) {
                        EXPECT_EQ(run.targetGlobal, expectGlobal) << where;
                    }
                }
            }
        }
    }
}

// The mask tells the data operator which channels to make before a run.
TEST(OutputStandardWrite, ChannelMaskFollowsDataTypeAndSubType) {
    // A mapChannel of -1 is the expected answer for data types that use no map channel.
    struct Case {
        int dataType;
        ParamID sub;
        int subValue;
        int mask;
        int mapChannel;
    };
    // One operator goes through all the cases, so parameters set by earlier ones remain. That
    // gives the vertex color case its point: the mapping case before it has left map channel 7
    // behind, and the answer must still be 0.
    const Case cases[] = {
        {os::kOSTime, os::kOSParamTimeType, 3, os::kMaskDeathTime, -1},
        {os::kOSTime, os::kOSParamTimeType, 4, os::kMaskLifespan, -1},
        {os::kOSTime, os::kOSParamTimeType, 5, os::kMaskEventStart, -1},
        {os::kOSTime, os::kOSParamTimeType, 2, 0, -1},
        {os::kOSScript, os::kOSParamScriptType, 0, os::kMaskScriptInteger, -1},
        {os::kOSScript, os::kOSParamScriptType, 5, os::kMaskScriptVector, -1},
        {os::kOSScript, os::kOSParamScriptType, 10, os::kMaskScriptMatrix, -1},
        {os::kOSTM, os::kOSParamTMType, 0, 0x70, -1},
        {os::kOSMapping, os::kOSParamMapChannel, 7, os::kMaskMapping, 7},
        {os::kOSVertexColor, os::kOSParamDataType, os::kOSVertexColor, os::kMaskMapping, 0},
        {os::kOSSelectedByGroup, os::kOSParamDataType, os::kOSSelectedByGroup, os::kMaskGroupSelection, -1},
        {os::kOSAccel, os::kOSParamDataType, os::kOSAccel, os::kMaskAcceleration, -1},
        {os::kOSVisibility, os::kOSParamDataType, os::kOSVisibility, 0, -1},
    };
    Owned owned;
    auto* output = owned(new PFSubopOutputStandard);
    for (const Case& c : cases) {
        output->m_pblock->SetValue(os::kOSParamDataType, 0, c.dataType);
        // Where sub is the data type parameter, subValue repeats the data type, so this second
        // write changes nothing.
        output->m_pblock->SetValue(c.sub, 0, c.subValue);
        // The mask starts at a value that no case expects, so the cases with mask 0 pass only if
        // GetChannelMask really writes it.
        int mask = -5, mapChannel = -1;
        EXPECT_TRUE(output->GetChannelMask(mask, mapChannel));
        EXPECT_EQ(mask, c.mask) << c.dataType << "/" << c.subValue;
        EXPECT_EQ(mapChannel, c.mapChannel) << c.dataType << "/" << c.subValue;
    }
}

// Write a transform through its decomposition and read it back: position and
// orientation are the parts the matrix was built from, and the scale holds
// its stretch factors, per axis.
TEST(OutputStandardWrite, TransformDecompositionRoundTrips) {
    // Kind 0 writes a whole matrix per particle; kind 2 takes a vector and replaces one row of the
    // transform. The old position, scale and orientation are seeded for both, but only kind 2
    // should let them show in the result.
    for (int tmType : {0, 2}) {
        Owned owned;
        SystemContainer container(kStandardCount);
        TestGlobals globals;
        auto* output = owned(new PFSubopOutputStandard);
        output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSTM);
        output->m_pblock->SetValue(os::kOSParamTMType, 0, tmType);
        SetStandard<Point3>(container, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, kOldVectors);
        SetStandard<Point3>(container, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord,
                            {Point3(1, 1, 1), Point3(2, 2, 2), Point3(1, 2, 3)});
        SetStandard<Quat>(container, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, kOldQuats);
        CVNRawDataType type = tmType == 0 ? CVNRawDataType::Matrix : CVNRawDataType::Vector;
        // Matrix Y replaced by a row that keeps the old rotation's Y row
        // scaled by 4: only the Y scale changes.
        output->SetInputNode(0, MakeSource(owned, type, [&] {
                                 if (tmType == 0) return MakeInput(type, false);
                                 std::vector<Point3> rows;
                                 for (int i = 0; i < kStandardCount; ++i) {
                                     Matrix3 m;
                                     m.SetRotate(kOldQuats[std::size_t(i)]);
                                     // A rotation row has length 1, so this row has length 4 and
                                     // keeps its direction. Put in place of the old Y row it
                                     // leaves the rotation alone and makes the Y factor 4: the old
                                     // scale (1, 2, 3) of particle 2 becomes (1, 4, 3).
                                     rows.push_back(m.GetRow(1) * 4.0f);
                                 }
                                 return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, rows);
                             }));
        output->GetData(container, &globals);
        // Must stop the test on failure, because the three channels read next are used without a
        // null check.
        ASSERT_TRUE(output->WriteData(container, &globals));
        auto* pos = ReadStandard<Point3>(container, PARTICLECHANNEL_POSITION);
        auto* scale = ReadStandard<Point3>(container, PARTICLECHANNEL_SCALE);
        auto* orient = ReadStandard<Quat>(container, PARTICLECHANNEL_ORIENTATION);
        // Copies of the factors that went into kMatrices and into the seeded scale channel, in
        // particle order.
        const Point3 matrixScales[] = {Point3(1, 2, 3), Point3(2, 2, 2), Point3(0.5f, 1, 3)};
        const Point3 oldScales[] = {Point3(1, 1, 1), Point3(2, 2, 2), Point3(1, 2, 3)};
        for (int i = 0; i < kStandardCount; ++i) {
            std::string at = "tm " + std::to_string(tmType) + " particle " + std::to_string(i);
            Point3 t = tmType == 0 ? kMatrices[std::size_t(i)].GetTrans() : kOldVectors[std::size_t(i)];
            Point3 s = tmType == 0 ? matrixScales[i] : Point3(oldScales[i].x, 4.0f, oldScales[i].z);
            Quat q = tmType == 0 ? kQuats[std::size_t(i)] : kOldQuats[std::size_t(i)];
            ExpectNear(V(pos->GetValue(i)), V(t), at + " position");
            ExpectNear(V(scale->GetValue(i)), V(s), at + " scale factors");
            // q and -q are one rotation.
            Quat got = orient->GetValue(i);
            // A decomposition may return either sign. A negative dot product means the opposite
            // one, so it is flipped before the comparison by component.
            if (QDot(got, q) < 0) got = -got;
            ExpectNear(V(got), V(q), at + " orientation");
        }
    }
}

// The rules on a single particle, with values worked out by hand.
TEST(OutputStandardWrite, RulesOnHandWorkedValues) {
    // Expected results stand here as literals, so a mistake shared by the helper rules above and
    // the write code would still show. Each case has one particle.
    struct Case {
        const char* name;
        int dataType;
        ParamID subParam;
        int subType;
        CVNRawDataType inType;
        std::function<IObject*()> input;
        std::function<void(IObject*)> seedOld;  // null: no old channel
        std::function<Values(IObject*)> read;
        Values expected;
    };
    // Reads particle 0 without a null check, which is valid because the loop reads only after a
    // successful write.
    auto vec = [](ULONG number) { return [number](IObject* c) { return V(ReadStandard<Point3>(c, number)->GetValue(0)); }; };
    auto real = [](float r) { return [r] { return MakeValues<float>(kFloatChannelClassWord, kFloatChannelWord, {r}, true); }; };
    // A quaternion holds the sine and cosine of half the angle, so these belong to a turn of 0.5.
    // The axis case starts with that turn about X and must end with the same turn about Z, roughly
    // (0, 0, 0.247, 0.969).
    const float s = std::sin(0.25f), c = std::cos(0.25f);
    // The scale cases by hand: (1, 2, 3) averages 2, so an average of 4 doubles it to (2, 4, 6);
    // with no old scale all three components become 4.
    const std::vector<Case> cases = {
        {"speed magnitude 5 at rest", os::kOSSpeed, os::kOSParamSpeedType, 7, CVNRawDataType::Real, real(5.0f),
         nullptr, vec(PARTICLECHANNEL_SPEED), {5, 0, 0}},
        {"rotation axis (0, 0, 0): about Z", os::kOSRotation, os::kOSParamRotationType, 11, CVNRawDataType::Vector,
         [] { return MakeValues<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3(0, 0, 0)}, true); },
         Seed<Quat>(PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, {Quat(std::sin(0.25f), 0, 0, std::cos(0.25f))}),
         [](IObject* o) { return V(ReadStandard<Quat>(o, PARTICLECHANNEL_ORIENTATION)->GetValue(0)); }, {0, 0, s, c}},
        {"scale average 4 on (1, 2, 3)", os::kOSScale, os::kOSParamScaleType, 8, CVNRawDataType::Real, real(4.0f),
         Seed<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {Point3(1, 2, 3)}), vec(PARTICLECHANNEL_SCALE),
         {2, 4, 6}},
        {"scale average 4 without old scale", os::kOSScale, os::kOSParamScaleType, 8, CVNRawDataType::Real, real(4.0f),
         nullptr, vec(PARTICLECHANNEL_SCALE), {4, 4, 4}},
        {"script vector Y 7 on (1, 2, 3)", os::kOSScript, os::kOSParamScriptType, 4, CVNRawDataType::Real, real(7.0f),
         Seed<Point3>(PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord, {Point3(1, 2, 3)}),
         vec(PARTICLECHANNEL_SCRIPTVECTOR), {1, 7, 3}},
        {"in event 10 at time 100", os::kOSTime, os::kOSParamTimeType, 5, CVNRawDataType::Time,
         [] {
             // The particle stands at time 100 and has been in the event for 10, so the stored
             // event start must be 90.
             return MakeValues<PreciseTimeValue>(kPTVChannelClassWord, kPTVChannelWord, {PreciseTimeValue(10)}, true);
         },
         nullptr,
         [](IObject* o) { return V(ReadStandard<PreciseTimeValue>(o, PARTICLECHANNEL_EVENTSTART)->GetValue(0)); },
         {90}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Owned owned;
        SystemContainer container(1);  // the particle's time is 100
        TestGlobals globals;
        auto* output = owned(new PFSubopOutputStandard);
        output->m_pblock->SetValue(os::kOSParamDataType, 0, cs.dataType);
        if (cs.subParam != os::kOSParamDataType) output->m_pblock->SetValue(cs.subParam, 0, cs.subType);
        output->SetInputNode(0, MakeSource(owned, cs.inType, cs.input));
        if (cs.seedOld) cs.seedOld(container);
        output->GetData(container, &globals);
        // A failed write ends the whole test here, cases not yet run included, since cs.read would
        // use a channel that may not exist.
        ASSERT_TRUE(output->WriteData(container, &globals));
        ExpectNear(cs.read(container), cs.expected, cs.name);
    }
}

// Mapping V on a map channel the container does not support yet: every
// written particle gets the single vertex (0, r, 0) and the map channel
// becomes supported. With old data, U replaces that component of every
// stored vertex.
TEST(OutputStandardWrite, MappingComponentOnUnsupportedAndSupportedChannel) {
    Owned owned;
    SystemContainer container(kStandardCount);
    TestGlobals globals;
    auto* output = owned(new PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSMapping);
    output->m_pblock->SetValue(os::kOSParamMapChannel, 0, 3);
    // Mapping type 2 takes one real number as V, and type 1, used in the second run, takes it as
    // U.
    output->m_pblock->SetValue(os::kOSParamMappingType, 0, 2);
    EXPECT_EQ(output->GetInputType(0), CVNRawDataType::Real);
    output->SetInputNode(
        0, MakeSource(owned, CVNRawDataType::Real, [] { return MakeInput(CVNRawDataType::Real, false); }));
    output->GetData(container, &globals);
    ASSERT_TRUE(output->WriteData(container, &globals));
    auto* mapping = dynamic_cast<IParticleChannelMappingR*>(
        container.holder.container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    ASSERT_NE(mapping, nullptr);
    // The write itself has to switch the support on: the test never asks the container for map
    // channel 3 beforehand.
    ASSERT_TRUE(mapping->GetMapSupport(3));
    IParticleChannelMapR* map = mapping->GetMapReadChannel(3);
    for (int i = 0; i < kStandardCount; ++i) {
        const Tab<Point3>* list = map->GetUVVert(i);
        ASSERT_TRUE(list && list->Count() == 1);
        // Per-particle inputs 2, -3 and 5 give the vertices (0, 2, 0), (0, -3, 0) and (0, 5, 0).
        ExpectNear(V((*list)[0]), V(Point3(0, kReals[std::size_t(i)], 0)), "V on fresh channel");
    }

    // Second run: U on the now supported channel keeps V.
    output->m_pblock->SetValue(os::kOSParamMappingType, 0, 1);
    // Drops the result held from the first run, so that GetData computes again with the new
    // mapping type. The container keeps the map data, which is the old data for this run.
    output->ReleaseData(container);
    output->GetData(container, &globals);
    ASSERT_TRUE(output->WriteData(container, &globals));
    for (int i = 0; i < kStandardCount; ++i) {
        const Tab<Point3>* list = mapping->GetMapReadChannel(3)->GetUVVert(i);
        ASSERT_TRUE(list && list->Count() == 1);
        float r = kReals[std::size_t(i)];
        // The same input now goes to U while V survives from the first run, so particle 1 ends as
        // (-3, -3, 0). There must still be one vertex per particle: the write replaces a component
        // and adds nothing.
        ExpectNear(V((*list)[0]), V(Point3(r, r, 0)), "U over stored vertex");
    }
    int mask = 0, mapChannel = 0;
    output->GetChannelMask(mask, mapChannel);
    EXPECT_EQ(mapChannel, 3);
}

// Visibility with a filter on a container without the channel: new
// particles outside the filter become visible (as a new particle would be),
// the passing ones get the input; an old particle outside keeps the default.
TEST(OutputStandardWrite, VisibilityWithFilterOnFreshChannel) {
    Owned owned;
    SystemContainer container(kStandardCount);
    auto* isNew = EnsureStandard<bool>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord);
    isNew->SetValue(1, false);  // particle 1: old, outside the filter
    TestGlobals globals;
    auto* output = owned(new PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSVisibility);
    output->m_pblock->SetValue(os::kOSParamVisibilityType, 0, 1);
    // Values are chosen against the expected result: particle 0 passes with false, so it must not
    // end visible like a new particle, and particle 1 is rejected with true, so a leaked input
    // would show.
    output->SetInputNode(0, MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({false, true, false}); }));
    output->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({true, false, false}); }));
    output->GetData(container, &globals);
    ASSERT_TRUE(output->WriteData(container, &globals));
    auto* render = ReadStandard<bool>(container, PARTICLECHANNEL_RENDERVISIBILITY);
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->GetValue(0));  // passes: the input
    EXPECT_FALSE(render->GetValue(1));  // old, outside: the default
    EXPECT_TRUE(render->GetValue(2));   // new, outside: visible
    // Sub-type 1 writes render visibility only, so the viewport channel must not come into being
    // as a side effect.
    EXPECT_EQ(ReadStandard<bool>(container, PARTICLECHANNEL_VIEWPORTVISIBILITY), nullptr);
}

// Failures of the write step and its neutral answers.
TEST(OutputStandardWrite, MissingPiecesAnswerAsTheirKind) {
    // One operator goes through all the steps. Between them ReleaseData drops the held result, so
    // that each GetData answers for the current input and parameters. Only the empty container
    // needs no release, because nothing was kept.
    Owned owned;
    TestGlobals globals;
    auto* output = owned(new PFSubopOutputStandard);
    {
        // Empty container: nothing computed, nothing cached.
        SystemContainer empty(0);
        EXPECT_EQ(output->GetData(empty, &globals), nullptr);
    }
    SystemContainer container(kStandardCount);
    // No globals: the computation fails.
    output->GetData(container, nullptr);
    // A failed computation has to come out as a false answer, in contrast to the unconnected input
    // below, which is a valid run that writes nothing.
    EXPECT_FALSE(output->WriteData(container, nullptr));
    output->ReleaseData(container);
    // Input 0 unconnected: valid, nothing to write.
    output->GetData(container, &globals);
    EXPECT_TRUE(output->WriteData(container, &globals));
    // The answer alone would not show that nothing was written, so the absence of the target
    // channel is checked as well.
    EXPECT_EQ(ReadStandard<Point3>(container, PARTICLECHANNEL_POSITION), nullptr);
    // An input of the wrong type: no read interface of the expected one.
    output->ReleaseData(container);
    // With its default parameters the operator expects a vector, and this source delivers real
    // numbers.
    output->SetInputNode(0,
                         MakeSource(owned, CVNRawDataType::Real, [] { return MakeInput(CVNRawDataType::Real, true); }));
    output->GetData(container, &globals);
    EXPECT_FALSE(output->WriteData(container, &globals));
    // Mapping with E2 switched on and nothing on input 1: no valid data.
    output->ReleaseData(container);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSMapping);
    // E2 adds a second input, of type EqualInt, that supplies the map channel. Only input 0 has a
    // source here, so the run cannot know which channel to write and the operator must report
    // itself invalid.
    output->m_pblock->SetValue(os::kOSParamUseE2, 0, 1);
    EXPECT_EQ(output->NumInputs(), 2);
    EXPECT_EQ(output->GetInputType(1), CVNRawDataType::EqualInt);
    output->GetData(container, &globals);
    EXPECT_FALSE(output->IsValid());
}

}  // namespace
