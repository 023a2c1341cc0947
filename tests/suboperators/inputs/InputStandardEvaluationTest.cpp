// The property rules of Input Standard over containers whose channels are
// global, per particle or absent, with and without a per-particle filter;
// the shape measures on a scaled, rotated cube.
#include <cmath>
#include <functional>
#include <numbers>

#include "InputTestSupport.h"
#include "host/math/Quat.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "suboperators/inputs/InputStandardEvaluation.h"

using namespace SubOperators;

namespace {

using PTV = PreciseTimeValue;
// The default for vector results, both for filtered-out particles and for absent channels.
const Point3 kZero(0, 0, 0);
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// One row of a table: `set` chooses the property, `fill` puts the channels in, and `check` judges
// the result. `fill` may be null, which leaves the container without the channel and tests the
// default. `filter`, when given, needs one entry for each particle.
struct Case {
    const char* name;
    std::function<void(InputStandardSettings&)> set;
    std::function<void(Particles&)> fill;
    std::vector<bool> filter;  // empty: no filter
    std::function<void(IObject*)> check;
};

// Each case gets its own container and settings, so no channel or sub type carries over to the
// next. The globals are shared. `count` must match the length of the per-particle lists and
// filters in the table.
void RunCases(const std::vector<Case>& cases, int count = 3) {
    TestGlobals globals;
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside `check`, whose line alone would not tell
        // which row failed.
        SCOPED_TRACE(c.name);
        Particles particles(count);
        if (c.fill) c.fill(particles);
        InputStandardSettings settings;
        c.set(settings);
        // vector<bool> packs its values into bits and cannot back a span of bool, so the flags are
        // copied into a real array. The extra element keeps the array non-empty when there is no
        // filter, and the span leaves it out. The array must live until the evaluation is done.
        std::unique_ptr<bool[]> flags(new bool[c.filter.size() + 1]);
        for (size_t i = 0; i < c.filter.size(); ++i) flags[i] = c.filter[i];
        ParticleFilter filter;
        // An empty vector leaves `pass` as constructed, which the evaluation takes as no filter,
        // not as a filter that no particle passes.
        if (!c.filter.empty()) filter.pass = std::span<const bool>(flags.get(), c.filter.size());
        // Released takes over the result, which may be null: the "no output" cases check for
        // exactly that, so `check` has to cope with a null object.
        Released out(EvaluateInputStandard(settings, particles, count, &globals, filter, nullptr));
        c.check(out.get());
    }
}

// Builds the `set` step of a case. Type(kStdPosition, &S::positionType, kSubY) sets dataType and
// then positionType through the member pointer. Without a member the sub type keeps its default,
// which is the vector for a position.
auto Type(int dataType, int InputStandardSettings::*sub = nullptr, int code = 0) {
    // Captures by value, because the lambda is stored in the table and runs after this call has
    // returned.
    return [=](InputStandardSettings& s) {
        s.dataType = dataType;
        if (sub) s.*sub = code;
    };
}

// The middle particle fails, so its default shows up between two real values.
const std::vector<bool> kFilter = {true, false, true};

}  // namespace

TEST(InputStandardRules, VectorsScaleAndScalarCopies) {
    using S = InputStandardSettings;
    const std::vector<Point3> positions = {Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9)};
    // Three values for three particles make a per-particle channel. Cases that put a single value
    // make a global one, and an expected list of one element likewise means a global result.
    auto withPositions = [&](Particles& p) { p.Put(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions); };
    RunCases({
        {"position vector, filtered-out particle gets the default", Type(kStdPosition), withPositions, kFilter,
         [](IObject* o) {
             // The middle position (4, 5, 6) is replaced by the default, while its neighbours keep
             // their places: filtering does not shorten the result.
             EXPECT_EQ(Points(o), (std::vector<Point3>{Point3(1, 2, 3), kZero, Point3(7, 8, 9)}));
         }},
        {"position Y per particle",
         Type(kStdPosition, &S::positionType, kSubY),
         withPositions,
         {},
         [](IObject* o) {
             EXPECT_EQ(Floats(o), (std::vector<float>{2, 5, 8}));
         }},
        {"a global source stays global under a per-particle filter", Type(kStdPosition, &S::positionType, kSubZ),
         [](Particles& p) { p.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(1, 2, 3)}); },
         kFilter, [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{3})); }},
        {"absent position: the zero vector",
         Type(kStdPosition),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Points(o), (std::vector<Point3>{kZero})); }},
        {"position has no magnitude: a global 0",
         Type(kStdPosition, &S::positionType, kSubMagnitude),
         withPositions,
         {},
         [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{0})); }},
        {"speed magnitude",
         Type(kStdSpeed, &S::speedType, kSubMagnitude),
         [](Particles& p) {
             // The lengths are sqrt(9 + 16) = 5, then 2, then 0 for a particle at rest.
             p.Put<Point3>(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord,
                           {Point3(3, 4, 0), Point3(0, 0, 2), Point3(0, 0, 0)});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Floats(o), (std::vector<float>{5, 2, 0}));
         }},
        {"absent acceleration Y: a global 0",
         Type(kStdAccel, &S::accelerationType, kSubY),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{0})); }},
        {"scale average, maximum and minimum",
         Type(kStdScale, &S::scaleType, kSubAverage),
         [](Particles& p) {
             // The averages are (1 + 2 + 3) / 3 = 2, 9 / 3 = 3 and (-1 + 0 + 4) / 3 = 1, so a
             // negative component counts with its sign.
             p.Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord,
                           {Point3(1, 2, 3), Point3(3, 3, 3), Point3(-1, 0, 4)});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Floats(o), (std::vector<float>{2, 3, 1}));
         }},
        {"scale minimum",
         Type(kStdScale, &S::scaleType, kSubMinimum),
         [](Particles& p) {
             p.Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord,
                           {Point3(1, 2, 3), Point3(3, 3, 3), Point3(-1, 0, 4)});
         },
         {},
         [](IObject* o) {
             // The minimum is signed as well: the last particle gives -1, not the 0 that is
             // smallest in size.
             EXPECT_EQ(Floats(o), (std::vector<float>{1, 3, -1}));
         }},
        {"a scale code outside the list: a global Real 0",
         Type(kStdScale, &S::scaleType, 3),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{0})); }},
        {"mass absent: 1",
         Type(kStdMass),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{1})); }},
        {"mass per particle, filtered-out particle gets 1", Type(kStdMass),
         [](Particles& p) {
             p.Put<float>(PARTICLECHANNEL_MASS, kFloatChannelClassWord, {2, 3, 4});
         },
         kFilter,
         [](IObject* o) {
             // Mass falls back to 1 where most scalars fall back to 0, and the same default serves
             // an absent channel.
             EXPECT_EQ(Floats(o), (std::vector<float>{2, 1, 4}));
         }},
        {"material index",
         Type(kStdMaterialIndex),
         [](Particles& p) {
             p.Put<int>(PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord, {5, 6, 7});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Ints(o), (std::vector<int>{5, 6, 7}));
         }},
        {"selection with filter", Type(kStdSelected),
         [](Particles& p) {
             // The middle particle is selected but filtered out, and the last passes but is not
             // selected. Both end up false for different reasons.
             p.Put<bool>(PARTICLECHANNEL_SELECTION, kBoolChannelClassWord, {true, true, false});
         },
         kFilter,
         [](IObject* o) {
             EXPECT_EQ(Bools(o), (std::vector<bool>{true, false, false}));
         }},
        {"visibility absent: true",
         Type(kStdVisibility),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Bools(o), (std::vector<bool>{true})); }},
        {"viewport visibility, filtered-out particle gets true", Type(kStdVisibility, &S::visibilityType, 2),
         [](Particles& p) {
             // All three values are false, so the single true in the result can only be the
             // default of the filtered-out particle.
             p.Put<bool>(PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord, {false, false, false});
         },
         kFilter,
         [](IObject* o) {
             EXPECT_EQ(Bools(o), (std::vector<bool>{false, true, false}));
         }},
        {"new in event: all new is global true",
         Type(kStdNewInEvent),
         [](Particles& p) { p.Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true}); },
         {},
         [](IObject* o) { EXPECT_EQ(Bools(o), (std::vector<bool>{true})); }},
        {"new in event per particle, filtered-out particle false", Type(kStdNewInEvent),
         [](Particles& p) {
             // Here the default is false, the opposite of visibility: the middle particle is new,
             // yet it comes out as not new.
             p.Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true, true, false});
         },
         kFilter,
         [](IObject* o) {
             EXPECT_EQ(Bools(o), (std::vector<bool>{true, false, false}));
         }},
        {"new in event absent: false",
         Type(kStdNewInEvent),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Bools(o), (std::vector<bool>{false})); }},
        {"script integer",
         Type(kStdScript, &S::scriptType, 0),
         [](Particles& p) {
             p.Put<int>(PARTICLECHANNEL_SCRIPTINTEGER, kIntChannelClassWord, {1, 2, 3});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Ints(o), (std::vector<int>{1, 2, 3}));
         }},
        {"script vector Y",
         Type(kStdScript, &S::scriptType, 4),
         [](Particles& p) { p.Put<Point3>(PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord, {Point3(1, 2, 3)}); },
         {},
         [](IObject* o) { EXPECT_EQ(Floats(o), (std::vector<float>{2})); }},
        {"script matrix T row",
         Type(kStdScript, &S::scriptType, 10),
         [](Particles& p) {
             // A new Matrix3 is the identity, so only the translation row is changed and the
             // result (7, 8, 9) cannot come from another row.
             Matrix3 m;
             m.SetTrans(Point3(7, 8, 9));
             p.Put<Matrix3>(PARTICLECHANNEL_SCRIPTMATRIX, kMatrix3ChannelClassWord, {m});
         },
         {},
         [](IObject* o) { EXPECT_EQ(Points(o), (std::vector<Point3>{Point3(7, 8, 9)})); }},
        {"script matrix absent: identity",
         Type(kStdScript, &S::scriptType, 6),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(ValuesOf<Matrix3>(o, kMatrix3ChannelWord), (std::vector<Matrix3>{Matrix3()})); }},
    });
}

TEST(InputStandardRules, IDsAndTimes) {
    using S = InputStandardSettings;
    auto ids = [](Particles& p) {
        // In each pair the first number is the uniform index and the second the birth index. The
        // gaps in 0, 1, 5, 7 tell a birth index apart from a mere position.
        p.Put<ParticleID>(PARTICLECHANNEL_ID, kIDChannelClassWord, {{10, 0}, {11, 1}, {12, 5}, {13, 7}});
    };
    // Passes particles 1 and 3 of the four that this table runs with.
    const std::vector<bool> oddPass = {false, true, false, true};
    RunCases(
        {
            {"birth index",
             Type(kStdID, &S::particleIDType, 0),
             ids,
             {},
             [](IObject* o) {
                 EXPECT_EQ(Ints(o), (std::vector<int>{0, 1, 5, 7}));
             }},
            {"uniform index with filter", Type(kStdID, &S::particleIDType, 1), ids, oddPass,
             [](IObject* o) {
                 // Passing particles give 11 and 13, the first numbers of their pairs. The others
                 // get 0.
                 EXPECT_EQ(Ints(o), (std::vector<int>{0, 11, 0, 13}));
             }},
            {"filter index counts passing particles", Type(kStdID, &S::particleIDType, 2), ids, oddPass,
             [](IObject* o) {
                 // The count rises with passing particles only: particle 1 is the first and gets
                 // 0, particle 3 the second and gets 1. The zeros at 0 and 2 are defaults, not
                 // indices.
                 EXPECT_EQ(Ints(o), (std::vector<int>{0, 0, 0, 1}));
             }},
            {"filter index without filter is the position",
             Type(kStdID, &S::particleIDType, 2),
             ids,
             {},
             [](IObject* o) {
                 EXPECT_EQ(Ints(o), (std::vector<int>{0, 1, 2, 3}));
             }},
            {"event index",
             Type(kStdID, &S::particleIDType, 3),
             ids,
             {},
             [](IObject* o) {
                 // The event index runs 0 to 3 without the gaps of the birth indices.
                 EXPECT_EQ(Ints(o), (std::vector<int>{0, 1, 2, 3}));
             }},
            {"no ID channel: global 0 for event index",
             Type(kStdID, &S::particleIDType, 3),
             nullptr,
             {},
             [](IObject* o) { EXPECT_EQ(Ints(o), (std::vector<int>{0})); }},
            {"no ID channel: global 0 for filter index", Type(kStdID, &S::particleIDType, 2), nullptr, oddPass,
             [](IObject* o) { EXPECT_EQ(Ints(o), (std::vector<int>{0})); }},
            {"an ID code outside the list writes the default",
             Type(kStdID, &S::particleIDType, 9),
             ids,
             {},
             [](IObject* o) { EXPECT_EQ(Ints(o), (std::vector<int>{0})); }},
        },
        4);

    auto times = [](Particles& p) {
        // The current time is global and the births are per particle, so any result that combines
        // them has to be per particle.
        p.Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300)});
        p.Put<PTV>(PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord, {PTV(100), PTV(200), PTV(250)});
    };
    RunCases({
        {"particle age: time minus birth",
         Type(kStdTime, &S::timeType, 2),
         times,
         {},
         [](IObject* o) {
             // 300 - 100 = 200, 300 - 200 = 100 and 300 - 250 = 50.
             EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(200), PTV(100), PTV(50)}));
         }},
        {"of death: birth plus lifespan",
         Type(kStdTime, &S::timeType, 3),
         [&](Particles& p) {
             times(p);
             p.Put<PTV>(PARTICLECHANNEL_LIFESPAN, kPTVChannelClassWord, {PTV(10), PTV(20), PTV(30)});
             // A decoy: with a lifespan present the death time is worked out as 100 + 10, 200 + 20
             // and 250 + 30, and this 999 must not appear.
             p.Put<PTV>(PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, {PTV(999)});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(110), PTV(220), PTV(280)}));
         }},
        {"of death without lifespan copies the death time",
         Type(kStdTime, &S::timeType, 3),
         [&](Particles& p) {
             times(p);
             // The global death time is copied as it stands, so the result stays global although
             // the births differ between particles.
             p.Put<PTV>(PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, {PTV(999)});
         },
         {},
         [](IObject* o) { EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(999)})); }},
        {"lifespan from death minus birth",
         Type(kStdTime, &S::timeType, 4),
         [&](Particles& p) {
             // With no lifespan channel the value is derived: 400 - 100 = 300, 400 - 200 = 200 and
             // 400 - 250 = 150.
             times(p);
             p.Put<PTV>(PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, {PTV(400)});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(300), PTV(200), PTV(150)}));
         }},
        {"absent source: time 0",
         Type(kStdTime, &S::timeType, 1),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(0)})); }},
        {"step start without filter is global",
         Type(kStdTime, &S::timeType, 6),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(160)})); }},
        {"step end with filter is per particle", Type(kStdTime, &S::timeType, 7), nullptr, kFilter,
         [](IObject* o) {
             // The step end comes from the globals and not from a channel. Under a filter it is
             // spread over the particles, 320 for those that pass and 0 for the other, unlike a
             // global position, which stays global.
             EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(320), PTV(0), PTV(320)}));
         }},
        {"a time code outside the list writes the default",
         Type(kStdTime, &S::timeType, 8),
         times,
         {},
         [](IObject* o) { EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(0)})); }},
    });
}

TEST(InputStandardRules, InEventCreatesTheEventStartChannel) {
    TestGlobals globals;  // step end 320
    Particles p(3);
    p.Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300), PTV(310), PTV(320)});
    // Mixes new and old particles, so the result shows that the flag makes no difference when the
    // channel has just been made.
    p.Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true, false, true});
    InputStandardSettings s;
    s.dataType = kStdTime;
    s.timeType = 5;
    // Proves that the channel is absent beforehand, so finding it at the end means that the
    // evaluation itself added it to the container.
    ASSERT_EQ(p->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART)), nullptr);
    Released out(EvaluateInputStandard(s, p, 3, &globals, ParticleFilter(), nullptr));
    // The channel made now knows no particle's entry: each particle, new or
    // old, starts at its current time.
    EXPECT_EQ(Times(out.get()), (std::vector<PTV>{PTV(20), PTV(10), PTV(0)}));
    EXPECT_NE(p->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART)), nullptr);
}

TEST(InputStandardRules, RotationSpinTMAndMapping) {
    using S = InputStandardSettings;
    // A quarter turn moves one axis onto another, so the expected angles and rows are easy to
    // state.
    const Quat quarterZ = QFromAngAxis(kHalfPi, Point3(0, 0, 1));
    auto rotated = [&](Particles& p) { p.Put<Quat>(PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, {quarterZ}); };
    // Turning angles into a quaternion and back costs some rounding, so these results are compared
    // with a tolerance. The Euler check also drops the sign and looks at the size of the z angle
    // alone.
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
    RunCases({
        {"rotation absent: identity quaternion",
         Type(kStdRotation, &S::rotationType, kSubQuaternion),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(ValuesOf<Quat>(o, kQuatChannelWord), (std::vector<Quat>{Quat(0, 0, 0, 1)})); }},
        {"rotation angle",
         Type(kStdRotation, &S::rotationType, kSubAngle),
         rotated,
         {},
         [&](IObject* o) { EXPECT_TRUE(near(Floats(o).at(0), kHalfPi)); }},
        {"rotation euler angles",
         Type(kStdRotation, &S::rotationType, kSubEuler),
         rotated,
         {},
         [&](IObject* o) { EXPECT_TRUE(near(std::fabs(Points(o).at(0).z), kHalfPi)); }},
        {"a rotation code outside the list: no output",
         Type(kStdRotation, &S::rotationType, 0),
         rotated,
         {},
         [](IObject* o) { EXPECT_EQ(o, nullptr); }},
        {"spin rate and axis",
         Type(kStdSpin, &S::spinType, kSubRate),
         [](Particles& p) {
             // The rate is the angle of each AngAxis, whatever its axis: 2 about x, 3 about y, and
             // 0 for the default one.
             p.Put<AngAxis>(PARTICLECHANNEL_SPIN, kAngAxisChannelClassWord,
                            {AngAxis(Point3(1, 0, 0), 2.0f), AngAxis(Point3(0, 1, 0), 3.0f), AngAxis()});
         },
         {},
         [](IObject* o) {
             EXPECT_EQ(Floats(o), (std::vector<float>{2, 3, 0}));
         }},
        {"TM without position: global identity",
         Type(kStdTM),
         rotated,
         {},
         [](IObject* o) { EXPECT_EQ(ValuesOf<Matrix3>(o, kMatrix3ChannelWord), (std::vector<Matrix3>{Matrix3()})); }},
        {"TM row X rotated and scaled, translation from the position",
         Type(kStdTM, &S::tmType, 1),
         [&](Particles& p) {
             rotated(p);
             p.Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {Point3(2, 1, 1)});
             // The position is needed even for an axis row: without it the matrix is the global
             // identity, as the case above shows, and rotation and scale would have no effect.
             p.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(5, 5, 5)});
         },
         {},
         [&](IObject* o) {
             std::vector<Point3> rows = Points(o);
             // Stops this check before rows[0] is read from an empty list.
             ASSERT_FALSE(rows.empty());
             // The x axis scaled by 2 and turned a quarter about z.
             EXPECT_TRUE(near(Length(rows[0]), 2.0f));
             // The scaled axis (2, 0, 0) ends up along y, so its length is still 2 while x is
             // almost 0. Which way it points along y is left open.
             EXPECT_TRUE(near(rows[0].x, 0.0f));
         }},
        {"mapping with a code outside the list: no output",
         Type(kStdMapping, &S::mappingType, 4),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(o, nullptr); }},
        {"mapping absent: zero vector",
         Type(kStdMapping),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Points(o), (std::vector<Point3>{kZero})); }},
        {"selected by group without operator: false",
         Type(kStdSelectedByGroup),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Bools(o), (std::vector<bool>{false})); }},
        {"switch time without operator: time 0",
         Type(kStdSelectedByGroup, &S::groupType, 2),
         nullptr,
         {},
         [](IObject* o) { EXPECT_EQ(Times(o), (std::vector<PTV>{PTV(0)})); }},
    });
}

TEST(InputStandardRules, MappingListsAndVertexColour) {
    Particles p(3);
    // A mapping channel holds a list of values for each particle in each map, so it is made
    // directly in the container and filled through its own interface.
    auto* cc = static_cast<IChannelContainer*>(p->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* mapping = dynamic_cast<IParticleChannelMappingW*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelClassID(kMapChannelClassWord),
                            true, ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING),
                            true, nullptr, nullptr, nullptr));
    // The cast gives null if the channel could not be made or lacks this interface, and every line
    // below depends on it.
    ASSERT_NE(mapping, nullptr);
    // Support is switched on before a map is fetched and filled. Map 7, used further down, is left
    // without it on purpose.
    mapping->SetMapSupport(2, true);
    mapping->SetMapSupport(0, true);
    IParticleChannelMapW* map2 = mapping->GetMapChannel(2);
    // Particles 0 and 2 get one value in map 2 and particle 1 gets two, so single values and a
    // longer list meet in one result.
    map2->SetUVVert(0, Point3(0.1f, 0.2f, 0.3f));
    const Point3 two[2] = {Point3(1, 1, 1), Point3(2, 2, 2)};
    map2->SetUVVerts(1, 2, two);
    map2->SetUVVert(2, Point3(0.5f, 0.6f, 0.7f));
    // In map 0 just the first particle has a list, and it has two values.
    mapping->GetMapChannel(0)->SetUVVerts(0, 2, two);

    TestGlobals globals;
    InputStandardSettings s;
    s.dataType = kStdMapping;
    s.mapChannel = 2;
    s.mappingType = 2;  // V
    Released v(EvaluateInputStandard(s, p, 3, &globals, ParticleFilter(), nullptr));
    // A list of two values gives the default.
    EXPECT_EQ(Floats(v.get()), (std::vector<float>{0.2f, 0.0f, 0.6f}));
    s.mapChannel = 7;  // not supported
    Released none(EvaluateInputStandard(s, p, 3, &globals, ParticleFilter(), nullptr));
    // An unsupported map counts as an absent channel, so the result is one global 0 and not three.
    EXPECT_EQ(Floats(none.get()), (std::vector<float>{0.0f}));
    // mapChannel is still 7 and mappingType still 2, yet the colours come from map 0 as whole
    // vectors: this type uses neither setting.
    s.dataType = kStdVertexColor;
    Released colour(EvaluateInputStandard(s, p, 3, &globals, ParticleFilter(), nullptr));
    // The first value of any list; particles without a list get zero.
    EXPECT_EQ(Points(colour.get()), (std::vector<Point3>{Point3(1, 1, 1), kZero, kZero}));
}

// A unit cube (-0.5..0.5) scaled by (2, 3, 1) and turned a quarter about z:
// its world box is 3 by 2 by 1.
TEST(InputStandardRules, ShapeMeasuresOfAScaledRotatedCube) {
    Mesh cube;
    BuildBoxMesh(cube, Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
    Particles p(2);
    auto* cc = static_cast<IChannelContainer*>(p->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* shapes = dynamic_cast<IParticleChannelMeshW*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SHAPE), ParticleChannelClassID(kMeshChannelClassWord), true,
                            ParticleReadID(PARTICLECHANNEL_SHAPE), ParticleWriteID(PARTICLECHANNEL_SHAPE), true,
                            nullptr, nullptr, nullptr));
    ASSERT_NE(shapes, nullptr);
    // One mesh for all particles, and the scale and rotation below are global too. The vertex
    // count can therefore come out as a single value.
    shapes->SetValue(&cube);
    p.Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {Point3(2, 3, 1)});
    p.Put<Quat>(PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, {QFromAngAxis(kHalfPi, Point3(0, 0, 1))});

    TestGlobals globals;
    // Takes the settings by value and returns an object that the caller must release, so the
    // results go into Released. The direction matters to the extent measure and is null elsewhere.
    auto run = [&](InputStandardSettings s, IParticleChannelPoint3R* direction = nullptr) {
        return EvaluateInputStandard(s, p, 2, &globals, ParticleFilter(), direction);
    };
    InputStandardSettings size;
    size.dataType = kStdSize;
    size.sizeType = kSubVector;
    Released scaledSize(run(size));
    // The size is taken along the particle's own axes, so it follows the scale (2, 3, 1) and not
    // the turned world box of 3 by 2 by 1.
    EXPECT_EQ(Points(scaledSize.get()), (std::vector<Point3>{Point3(2, 3, 1)}));
    // Without the scale the cube is 1 by 1 by 1 again, so the average is 1. With it the average
    // would be (2 + 3 + 1) / 3 = 2.
    size.adjustedByScale = false;
    size.sizeType = kSubAverage;
    Released plainAverage(run(size));
    EXPECT_FLOAT_EQ(Floats(plainAverage.get()).at(0), 1.0f);

    InputStandardSettings measure;
    measure.dataType = kStdShape;
    measure.shapeType = kShapeVolume;
    Released volume(run(measure));
    // 2 * 3 * 1 = 6; the rotation does not change it.
    EXPECT_NEAR(Floats(volume.get()).at(0), 6.0f, 1e-4f);
    measure.shapeType = kShapeSurface;
    Released surface(run(measure));
    // The scaled box has faces of 6, 3 and 2, each twice: 2 * 11 = 22. The scale differs per axis,
    // so no single factor applied to the unit surface of 6 would do.
    EXPECT_NEAR(Floats(surface.get()).at(0), 2 * (2 * 3 + 3 * 1 + 2 * 1), 1e-4f);
    measure.shapeType = kShapeVertices;
    Released vertices(run(measure));
    EXPECT_EQ(Ints(vertices.get()), (std::vector<int>{8}));

    // Extent: half the world box along the direction (world x is the
    // particle's local y, scaled by 3).
    IObject* directions = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
    // Holds the directions until the test ends, since the evaluation reads them through a bare
    // interface pointer.
    Released ownDirections(directions);
    // The channel needs its two entries before values can be written at 0 and 1.
    ChannelPart<IParticleChannelAmountW>(directions, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(2);
    auto* write = ChannelPart<IParticleChannelPoint3W>(directions, ParticleWriteID(kPoint3ChannelWord));
    // The lengths 5 and 0.5 are deliberately not 1: the results below show that only the direction
    // counts, not how long the vector is.
    write->SetValue(0, Point3(5, 0, 0));
    write->SetValue(1, Point3(0, 0.5f, 0));
    measure.shapeType = kShapeExtent;
    Released extent(run(measure, ChannelPart<IParticleChannelPoint3R>(directions, ParticleReadID(kPoint3ChannelWord))));
    std::vector<float> e = Floats(extent.get());
    ASSERT_EQ(e.size(), 2u);
    // Along world x the box measures 3, so half is 1.5. Along y it measures 2, which gives 1.
    EXPECT_NEAR(e[0], 1.5f, 1e-5f);
    EXPECT_NEAR(e[1], 1.0f, 1e-5f);
    // Without the direction input nothing is made.
    EXPECT_EQ(run(measure), nullptr);
}

TEST(InputStandardRules, SizeOfMissingAndEmptyMeshes) {
    // A mesh without vertices has no box to measure, so its size has to come out as 0.
    Mesh empty;
    Particles p(2);
    auto* cc = static_cast<IChannelContainer*>(p->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* shapes = dynamic_cast<IParticleChannelMeshW*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SHAPE), ParticleChannelClassID(kMeshChannelClassWord), true,
                            ParticleReadID(PARTICLECHANNEL_SHAPE), ParticleWriteID(PARTICLECHANNEL_SHAPE), true,
                            nullptr, nullptr, nullptr));
    Mesh cube;
    BuildBoxMesh(cube, Point3(0, 0, 0), Point3(1, 2, 4));
    // Meshes are set by particle index here, which makes the shape per particle and the result two
    // values long.
    shapes->SetValue(0, &empty);
    shapes->SetValue(1, &cube);
    TestGlobals globals;
    InputStandardSettings s;
    s.dataType = kStdSize;
    s.sizeType = kSubAverage;
    Released average(EvaluateInputStandard(s, p, 2, &globals, ParticleFilter(), nullptr));
    std::vector<float> values = Floats(average.get());
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], 0.0f);
    // The sides are 1, 2 and 4, so the average is 7 / 3. The container has no scale channel, and
    // the size is that of the mesh itself.
    EXPECT_NEAR(values[1], 7.0f / 3.0f, 1e-5f);
}

// A channel read as it is shares the container's values instead of copying
// them; later writes on either side stay on that side.
TEST(InputStandardRules, ACopiedChannelKeepsItsValuesWhenEitherSideWritesLater) {
    TestGlobals globals;
    Particles particles(3);
    const std::vector<Point3> start = {Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9)};
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, start);
    InputStandardSettings settings;
    // Runs the setter at once, outside a table: whole position vectors with no filter, so the
    // channel can be taken over unchanged.
    Type(kStdPosition)(settings);
    Released out(EvaluateInputStandard(settings, particles, 3, &globals, ParticleFilter{}, nullptr));
    ASSERT_EQ(ValuesOf<Point3>(out.get(), kPoint3ChannelWord), start);

    auto* position = ChannelPart<IParticleChannelPoint3W>(particles, ParticleWriteID(PARTICLECHANNEL_POSITION));
    ASSERT_NE(position, nullptr);
    // The container is written in both ways that the interface offers, one value by index and one
    // through the writable array. Either one would show up in the result if it changed the shared
    // values in place.
    position->SetValue(1, Point3(0, 0, 0));
    position->GetWritableValues()[2] = Point3(-1, -1, -1);
    EXPECT_EQ(ValuesOf<Point3>(out.get(), kPoint3ChannelWord), start);

    auto* result = ChannelPart<IParticleChannelPoint3W>(out.get(), ParticleWriteID(kPoint3ChannelWord));
    ASSERT_NE(result, nullptr);
    // Now the other direction: a write to the result must not reach the container.
    result->GetWritableValues()[0] = Point3(5, 5, 5);
    auto* read = ChannelPart<IParticleChannelPoint3R>(particles, ParticleReadID(PARTICLECHANNEL_POSITION));
    ASSERT_NE(read, nullptr);
    // Particle 0 was changed on the result's side alone, so the container still has its first
    // position. The next line checks that the container also kept its own earlier write to
    // particle 1.
    EXPECT_EQ(read->GetValue(0), start[0]);
    EXPECT_EQ(read->GetValue(1), Point3(0, 0, 0));
}
