// The Pipe sub-operator: condition lists and their lines, wires that move
// with their streams, routing particles by valve kind while evaluating only
// the selected streams, relaying without conditions, and commands through a
// shared block acting once; routing by every valve kind with stream and own
// filters, and Pair and Complex streams.
#include <cmath>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/Interface.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "suboperators/logic/PFSubopConvert.h"
#include "suboperators/logic/PFSubopPipe.h"
#include "suboperators/logic/PipeRouting.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;
namespace PR = SubOperators::PipeRouting;
using T = CVNRawDataType;
using P = PFSubopPipe;

namespace {

// Drives a Pipe through its parameter block and sockets and checks what comes out for five
// particles. Socket 0 carries the valve channel and socket s + 1 carries stream s. A condition is
// made in two steps: the value goes into the block first, then AddCondition reads it from there.
// The streams mostly hold one global value, so the number read back for a particle tells which
// stream it was routed to. GetData runs the routing once the sockets are wired.
class Pipe : public ::testing::Test {
public:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    void SetUp() override { GetCOREInterface()->SetSpinnerPrecision(3); }

    // The valve kind is set inside an accepted hold, so the change is made as a normal recorded
    // edit. The kind decides which streams and sockets exist, so it must be chosen before
    // conditions are added or wires are set.
    P* NewPipe(int valveKind) {
        auto* pipe = owned(new P);
        theHold.Begin();
        pipe->GetParamBlock(0)->SetValue(P::kValveType, 0, valveKind);
        theHold.Accept("Valve");
        return pipe;
    }
    // The guard's scope ends before AddCondition, so the typed value stays out of the undo record
    // while the added condition can be recorded. A failed assertion returns from this helper
    // alone, and the calling test goes on.
    void AddFloat(P* pipe, float value) {
        {
            HoldSuspendGuard guard;
            pipe->GetParamBlock(0)->SetValue(P::kFloatValue, 0, value);
        }
        ASSERT_TRUE(pipe->AddCondition());
    }
    // Reads the condition lines as the Pipe wrote them into its block. They number sockets from 1,
    // so R2 in a text is the socket at index 1.
    std::vector<std::string> Lines(P* pipe) {
        std::vector<std::string> lines;
        IParamBlock2* block = pipe->GetParamBlock(0);
        for (int i = 0; i < block->Count(P::kTexts); ++i) lines.emplace_back(block->GetStr(P::kTexts, 0, i));
        return lines;
    }
    void Wire(P* pipe, int socket, TestSubOp* source) {
        HoldSuspendGuard guard;
        pipe->SetInputNode(socket, source);
    }
    // Builds a source with one global value for all particles. The value is captured by copy
    // because the channel is built later, when the stream is computed.
    TestSubOp* Stream(float value) {
        return MakeSource(owned, T::Real, [value] { return MakeValues<float>(T::Real, {value}, true); });
    }

    // Members are destroyed in reverse order, so the operators and sources held here outlive the
    // container and the globals.
    Owned owned;
    TestContainer container{5};
    TestGlobals globals;
};

TEST_F(Pipe, ConditionListsAndTheirLines) {
    P* pipe = owned(new P);
    // A new Pipe starts with a Boolean valve, which has two fixed streams, False before True. With
    // the valve socket that makes three inputs.
    EXPECT_EQ(Lines(pipe), (std::vector<std::string>{"R2 if B1 False", "R3 if B1 True"}));
    EXPECT_EQ(pipe->NumInputs(), 3);
    EXPECT_FALSE(pipe->AddCondition());  // Boolean valves take no conditions

    P* floats = NewPipe(PR::kFloat);
    EXPECT_EQ(Lines(floats), (std::vector<std::string>{"R2 - All"}));
    // The values are added out of order to show that the list is kept ascending. Three conditions
    // give four streams, because the last one takes what lies above the greatest value; the valve
    // makes five inputs.
    for (float v : {5.0f, 1.0f, 3.0f}) AddFloat(floats, v);
    EXPECT_EQ(Lines(floats),
              (std::vector<std::string>{"R2 if R1 <= 1", "R3 if R1 <= 3", "R4 if R1 <= 5", "R5 if R1 > 5"}));
    EXPECT_EQ(floats->NumInputs(), 5);
    {
        HoldSuspendGuard guard;
        floats->GetParamBlock(0)->SetValue(P::kFloatValue, 0, 3.0f);
    }
    EXPECT_FALSE(floats->AddCondition());  // duplicate
    // Three conditions plus these four reach the limit of seven. The value 11 tried next is new,
    // so its refusal can come from the count and not from a duplicate.
    for (float v : {7.0f, 8.0f, 9.0f, 10.0f}) AddFloat(floats, v);
    {
        HoldSuspendGuard guard;
        floats->GetParamBlock(0)->SetValue(P::kFloatValue, 0, 11.0f);
    }
    EXPECT_FALSE(floats->AddCondition());     // seven values at most
    ASSERT_TRUE(floats->RemoveCondition(7));  // the last line removes the greatest value
    EXPECT_EQ(Lines(floats).back(), "R8 if R1 > 9");
    // The values were typed with holding suspended, so one undo takes back the removal and brings
    // 10 back.
    theHold.Undo();
    EXPECT_EQ(Lines(floats).back(), "R9 if R1 > 10");

    P* exact = NewPipe(PR::kInteger);
    {
        theHold.Begin();
        // Valve type 1 selects exact matching, where the last stream takes the values that equal
        // no condition. Data type 2 turns the stream letter in the lines from R to I.
        exact->GetParamBlock(0)->SetValue(P::kIntegerValveType, 0, 1);
        exact->GetParamBlock(0)->SetValue(P::kDataType, 0, 2);
        theHold.Accept("Exact");
        HoldSuspendGuard guard;
        exact->GetParamBlock(0)->SetValue(P::kIntegerValue, 0, 7);
    }
    ASSERT_TRUE(exact->AddCondition());
    {
        HoldSuspendGuard guard;
        exact->GetParamBlock(0)->SetValue(P::kIntegerValue, 0, 2);
    }
    ASSERT_TRUE(exact->AddCondition());
    EXPECT_EQ(Lines(exact), (std::vector<std::string>{"I2 if I1 = 2", "I3 if I1 = 7", "I4 for All Others"}));

    P* vector = NewPipe(PR::kVector);
    // A vector valve has three fixed streams, one per component, with two lines for each. Index 3
    // is therefore the second half of the y stream's rule.
    EXPECT_EQ(Lines(vector).size(), 6u);
    EXPECT_EQ(Lines(vector)[0], "R2 if (V1.x > V1.y)");
    EXPECT_EQ(Lines(vector)[3], "   and (V1.y > V1.z)");
    EXPECT_EQ(vector->NumInputs(), 4);
}

// A wire belongs to the meaning of its stream, not to a socket number, so adding or removing a
// condition must shift the wires along with the streams.
TEST_F(Pipe, WiresMoveWithTheirStreams) {
    P* pipe = NewPipe(PR::kFloat);
    AddFloat(pipe, 1.0f);
    AddFloat(pipe, 5.0f);  // streams: <=1, <=5, >5
    TestSubOp* low = Stream(10);
    TestSubOp* mid = Stream(20);
    TestSubOp* high = Stream(30);
    Wire(pipe, 1, low);
    Wire(pipe, 2, mid);
    Wire(pipe, 3, high);
    // The bounds go from 1, 5 to 1, 3, 5. Socket 2 becomes the new, unwired stream, while mid
    // moves from 2 to 3 and high from 3 to 4.
    AddFloat(pipe, 3.0f);  // a new stream <=3 opens before the one <=5
    EXPECT_EQ(pipe->GetInputNode(1), low);
    EXPECT_EQ(pipe->GetInputNode(2), nullptr);
    EXPECT_EQ(pipe->GetInputNode(3), mid);
    EXPECT_EQ(pipe->GetInputNode(4), high);
    // The streams left are <=3, <=5 and >5 at sockets 1 to 3. The empty socket of <=3 moves down
    // as well, and socket 4 must not keep a stale wire to high.
    ASSERT_TRUE(pipe->RemoveCondition(0));  // the stream <=1 goes with its wire
    EXPECT_EQ(pipe->GetInputNode(1), nullptr);
    EXPECT_EQ(pipe->GetInputNode(2), mid);
    EXPECT_EQ(pipe->GetInputNode(3), high);
    EXPECT_EQ(pipe->GetInputNode(4), nullptr);
    // The one stream that remains descends from the last one, >5, so high moves to socket 1 and
    // mid is dropped.
    ASSERT_TRUE(pipe->RemoveAllConditions());  // the stream for all values keeps the last wire
    EXPECT_EQ(pipe->NumInputs(), 2);
    EXPECT_EQ(pipe->GetInputNode(1), high);
    EXPECT_EQ(pipe->GetInputNode(2), nullptr);
    EXPECT_TRUE(pipe->IsValid());  // no conditions: stream 1 alone suffices
}

TEST_F(Pipe, RoutesParticlesAndEvaluatesOnlySelectedStreams) {
    P* pipe = NewPipe(PR::kFloat);
    for (float v : {1.0f, 3.0f, 5.0f}) AddFloat(pipe, v);
    std::vector<TestSubOp*> streams;
    // The four streams hold 100, 200, 300 and 400, for <=1, <=3, <=5 and >5.
    for (int s = 0; s < 4; ++s) {
        streams.push_back(Stream(float(100 * (s + 1))));
        Wire(pipe, s + 1, streams.back());
    }
    // Bounds are inclusive, so 1.0 still goes to the first stream, as do 0.5 and 0.9. The values
    // 2.0 and 2.5 lie in (1, 3] and go to the second. No particle needs the third or fourth.
    Wire(pipe, 0, MakeSource(owned, T::Real, [] {
             return MakeValues<float>(T::Real, {0.5f, 1.0f, 2.0f, 0.9f, 2.5f});
         }));
    IObject* out = pipe->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    const float expected[5] = {100, 100, 200, 100, 200};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ValueOf<float>(out, T::Real, i), expected[i]) << i;
    // The unselected streams must not be computed at all, even though they are wired.
    EXPECT_EQ(streams[2]->calculations + streams[3]->calculations, 0);

    // Stream picks by kind, straight from the rules.
    EXPECT_EQ(PR::VectorStream(Point3(2, 2, 1), 0), 0);
    // With kind 2, y and z tie as the smallest component of (1, 0, 0), and the earlier one wins.
    EXPECT_EQ(PR::VectorStream(Point3(1, 0, 0), 2), 1);
    // ExactStream returns the index of the equal condition, or the count when there is none: 7
    // gives 1 and 3 gives 2.
    const int conditions[2] = {2, 7};
    EXPECT_EQ(PR::ExactStream(7, conditions, 2), 1);
    EXPECT_EQ(PR::ExactStream(3, conditions, 2), 2);
    const float floats[3] = {1, 3, 5};
    // The value 9 is above all three bounds and gets index 3. A NaN fails any <= comparison, so it
    // falls through to that last stream too.
    EXPECT_EQ(PR::IntervalStream(9.0f, std::span<const float>(floats), 3), 3);
    EXPECT_EQ(PR::IntervalStream(std::nanf(""), std::span<const float>(floats), 3), 3);
}

TEST_F(Pipe, NeededStreamUnwiredEmptiesTheOutputAndNoConditionsRelay) {
    P* pipe = NewPipe(PR::kFloat);
    AddFloat(pipe, 1.0f);
    Wire(pipe, 1, Stream(1));
    Wire(pipe, 0, MakeSource(owned, T::Real, [] {
             // Particle 1 alone has a value above the bound 1. A single particle that needs an
             // unwired stream is enough to leave the whole output null.
             return MakeValues<float>(T::Real, {0.0f, 2.0f, 0.0f, 0.0f, 0.0f});
         }));
    EXPECT_EQ(pipe->GetData(container, &globals), nullptr);  // stream 2 is needed but unwired

    P* relay = NewPipe(PR::kFloat);
    TestSubOp* only = Stream(42);
    Wire(relay, 1, only);
    // The valve socket is unwired here. The result is compared by pointer, so relaying must hand
    // on the stream's own stored channel and not a copy.
    IObject* out = relay->GetData(container, &globals);
    EXPECT_EQ(out, only->StoredOutput(container));
}

TEST_F(Pipe, CommandThroughASharedBlockActsOnce) {
    P* first = NewPipe(PR::kFloat);
    for (float v : {1.0f, 2.0f, 3.0f}) AddFloat(first, v);
    auto* second = owned(new P);
    {
        HoldSuspendGuard guard;
        // Both pipes now refer to the same block, so a message sent to its dependents reaches both
        // of them.
        second->ReplaceReference(0, first->GetParamBlock(0));
    }
    first->GetParamBlock(0)->NotifyDependents(FOREVER, 0, kMsgSubOperatorRolloutBase + 3);  // remove line 0
    EXPECT_EQ(first->GetParamBlock(0)->Count(P::kFloatConditions), 2);
}

// Routing through GetData for each kind of valve: particle i takes the value
// of the stream its valve value picks (stream s holds 100 (s + 1)), by the
// kind's rule on the conditions. Stream filters and the Pipe's own filter
// take particles out (they keep the channel's initial value 0), and the
// Pipe's filter tells which particles received a value.
TEST_F(Pipe, RoutesByEveryValveKindThroughStreamAndOwnFilters) {
    // With 160 ticks to a frame, the time condition of 160 below lies exactly one frame in.
    GetCOREInterface()->SetTicksPerFrame(160);
    struct Case {
        const char* name;
        int kind;
        std::vector<std::pair<ParamID, int>> settings;  // set before the conditions are added
        // Null for the vector kinds, whose three streams are fixed.
        std::function<void(P*)> addConditions;
        // Counts the streams without the valve, so the Pipe must report one more input than this.
        int streams;
        std::function<IObject*()> valve;
        std::vector<float> expected;  // per particle; 0: no stream
    };
    // Returns a function that adds the values in the given order. They are captured by copy
    // because that function runs long after this call has returned.
    auto addInts = [](std::vector<int> values) {
        return [values](P* p) {
            for (int v : values) {
                {
                    HoldSuspendGuard guard;
                    p->GetParamBlock(0)->SetValue(P::kIntegerValue, 0, v);
                }
                ASSERT_TRUE(p->AddCondition());
            }
        };
    };
    // In the first case the bounds sort to 2 and 5: 1 and 2 give 100, 3 and 5 give 200, and 9
    // gives 300. In the exact case 3 and -7 match nothing and go to the last stream.
    const std::vector<Case> cases = {
        {"integer intervals", PR::kInteger, {{P::kIntegerValveType, 0}}, addInts({5, 2}), 3,
         [] { return MakeValues<int>(T::Int, {1, 2, 3, 5, 9}); }, {100, 100, 200, 200, 300}},
        {"integer exact match, the rest to the last stream", PR::kInteger, {{P::kIntegerValveType, 1}},
         addInts({2, 5}), 3, [] { return MakeValues<int>(T::Int, {2, 5, 3, 2, -7}); }, {100, 200, 300, 100, 300}},
        {"time at or below each condition", PR::kTime, {},
         [](P* p) {
             {
                 HoldSuspendGuard guard;
                 p->GetParamBlock(0)->SetValue(P::kTimeValue, 0, 160);
             }
             ASSERT_TRUE(p->AddCondition());
         },
         2,
         [] {
             // The third value lies a quarter of a tick past the condition, so it belongs to the
             // second stream. Comparing whole ticks would wrongly send it to the first.
             return MakeValues<PreciseTimeValue>(T::Time, {PreciseTimeValue(100), PreciseTimeValue(160),
                                                          PreciseTimeValue(160, 0.25f), PreciseTimeValue(-5),
                                                          PreciseTimeValue(4800)});
         },
         {100, 100, 200, 100, 200}},
        {"world units, a NaN to the last stream", PR::kWorldUnit, {},
         [](P* p) {
             {
                 HoldSuspendGuard guard;
                 // The bound 1.5 is inclusive: 1.0, 1.5 and -3.0 give 100, while 2.0 and the NaN
                 // give 200.
                 p->GetParamBlock(0)->SetValue(P::kWorldValue, 0, 1.5f);
             }
             ASSERT_TRUE(p->AddCondition());
         },
         2, [] { return MakeValues<float>(T::Real, {1.0f, 1.5f, 2.0f, std::nanf(""), -3.0f}); },
         {100, 100, 200, 200, 100}},
        {"vector, maximal component", PR::kVector, {{P::kVectorValveType, 0}}, nullptr, 3,
         [] {
             // On a tie for the greatest component the earlier one wins: (2, 2, 1) picks x and (1,
             // 2, 2) picks y.
             return MakeValues<Point3>(T::Vector, {Point3(3, 1, 2), Point3(1, 3, 2), Point3(1, 2, 3), Point3(2, 2, 1),
                                                   Point3(1, 2, 2)});
         },
         {100, 200, 300, 100, 200}},
        {"vector, min absolute component", PR::kVector, {{P::kVectorValveType, 3}}, nullptr, 3,
         [] {
             // Signs are ignored: (4, -3, 2) picks z, though -3 is the lowest number, and (-2, -1,
             // 3) picks y because 1 is less than 2.
             return MakeValues<Point3>(T::Vector, {Point3(-1, 5, 5), Point3(5, 0.5f, -5), Point3(4, -3, 2),
                                                   Point3(9, 9, -1), Point3(-2, -1, 3)});
         },
         {100, 200, 300, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P* pipe = NewPipe(c.kind);
        // The settings must come before the conditions, because they decide how the valve reads
        // its values and which list a condition joins.
        for (auto [id, value] : c.settings) {
            theHold.Begin();
            pipe->GetParamBlock(0)->SetValue(id, 0, value);
            theHold.Accept("Setting");
        }
        if (c.addConditions) c.addConditions(pipe);
        ASSERT_EQ(pipe->NumInputs(), c.streams + 1);
        for (int s = 0; s < c.streams; ++s) Wire(pipe, s + 1, Stream(float(100 * (s + 1))));
        // The source takes its type from the Pipe, so the wire fits whatever valve kind the case
        // has chosen.
        Wire(pipe, 0, MakeSource(owned, pipe->GetInputType(0), c.valve));
        IObject* out = pipe->GetData(container, &globals);
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(ValueOf<float>(out, T::Real, i), c.expected[std::size_t(i)]) << i;
    }

    // Filters: stream 1's own filter passes particles 0 and 1 only; the
    // Pipe's filter takes particle 1 out. Particles 1 and 2 get nothing.
    P* pipe = NewPipe(PR::kInteger);
    // With the single bound 2, the valve values 1 select the first stream and the values 7 the
    // second.
    addInts({2})(pipe);
    TestSubOp* first = Stream(100);
    {
        HoldSuspendGuard guard;
        // Particles 3 and 4 fail this filter but take their values from the second stream, so it
        // must not affect them.
        first->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeBools({true, true, false, false, false}); }));
    }
    Wire(pipe, 1, first);
    Wire(pipe, 2, Stream(200));
    Wire(pipe, 0, MakeSource(owned, T::Int, [] { return MakeValues<int>(T::Int, {1, 1, 1, 7, 7}); }));
    {
        HoldSuspendGuard guard;
        // Particle 1 passes the first stream's filter and is stopped here; particle 2 passes here
        // and was stopped by the stream. Either filter alone is enough to withhold a value.
        pipe->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeBools({true, false, true, true, true}); }));
    }
    IObject* out = pipe->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    const float expected[5] = {100, 0, 0, 200, 200};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ValueOf<float>(out, T::Real, i), expected[i]) << i;
    // The output filter combines the Pipe's own filter with those of the chosen streams. It is
    // what separates a particle left at 0 from one that was given a value, so particle 2 must read
    // false.
    IObject* filter = pipe->GetFilterData(container, &globals);
    ASSERT_NE(filter, nullptr);
    const bool passed[5] = {true, false, false, true, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ValueOf<bool>(filter, T::Bool, i), passed[i]) << i;
}

// Pair and Complex streams: each particle gets its stream's integer, vector
// and (Complex) time.
TEST_F(Pipe, RoutesPairsAndComplexes) {
    for (int dataType : {4, 1}) {
        SCOPED_TRACE(dataType == 4 ? "pair" : "complex");
        P* pipe = NewPipe(PR::kBoolean);
        theHold.Begin();
        pipe->GetParamBlock(0)->SetValue(P::kDataType, 0, dataType);
        theHold.Accept("Data");
        // The streams' input type follows the chosen data type, while the valve stays Boolean.
        ASSERT_EQ(pipe->GetInputType(1), dataType == 4 ? T::Pair : T::Complex);
        for (int s = 0; s < 2; ++s) {
            // A Convert packs stream s: vector (s, 0, 0), integer 10 s, time 20 s.
            auto* pack = owned(new PFSubopConvert);
            {
                HoldSuspendGuard guard;
                // The Convert must produce what the Pipe's sockets expect: type 13 goes with Pair
                // and 14 with Complex.
                pack->GetParamBlock(0)->SetValue(PFSubopConvert::kType, 0, dataType == 4 ? 13 : 14);
                pack->GetParamBlock(0)->SetValue(PFSubopConvert::kVectorPairConversion, 0, 1);
                // The numbers are copied into locals for the lambdas to capture, since the
                // channels are built after this loop has ended and s is gone.
                const float x = float(s);
                pack->SetInputNode(0, MakeSource(owned, T::Vector, [x] {
                                       return MakeValues<Point3>(T::Vector, {Point3(x, 0, 0)}, true);
                                   }));
                const int n = 10 * s;
                pack->SetInputNode(1, MakeSource(owned, T::Int, [n] { return MakeValues<int>(T::Int, {n}, true); }));
                const PreciseTimeValue t(20 * s);
                // A Pair has no time part, so the time source is wired for Complex alone.
                if (dataType == 1)
                    pack->SetInputNode(3, MakeSource(owned, T::Time, [t] {
                                           return MakeValues<PreciseTimeValue>(T::Time, {t}, true);
                                       }));
                // Wire accepts a TestSubOp, so the Convert is connected directly, still under the
                // guard opened above.
                pipe->SetInputNode(s + 1, pack);
            }
        }
        // False selects stream 0 and true stream 1, which gives the stream indices 0, 1, 1, 0, 1
        // expected below.
        Wire(pipe, 0, MakeSource(owned, T::Bool, [] { return MakeBools({false, true, true, false, true}); }));
        IObject* out = pipe->GetData(container, &globals);
        ASSERT_NE(out, nullptr);
        const int stream[5] = {0, 1, 1, 0, 1};
        for (int i = 0; i < 5; ++i) {
            const int s = stream[i];
            if (dataType == 4) {
                auto* read = ChannelPart<IParticleChannelPairR>(out, ParticleReadID(kPairChannelWord));
                ASSERT_NE(read, nullptr);
                // The parts are read through separate channels, so this shows that a particle's
                // integer and vector both come from the same stream.
                EXPECT_EQ(read->GetIntChannel()->GetValue(i), 10 * s) << i;
                EXPECT_EQ(read->GetPoint3Channel()->GetValue(i), Point3(float(s), 0, 0)) << i;
            } else {
                auto* read = ChannelPart<IParticleChannelComplexR>(out, ParticleReadID(kComplexChannelWord));
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(read->GetIntChannel()->GetValue(i), 10 * s) << i;
                EXPECT_EQ(read->GetPoint3Channel()->GetValue(i), Point3(float(s), 0, 0)) << i;
                // Stream 1 carries time 20 and stream 0 time 0, so the time part has to be routed
                // along with the other two.
                EXPECT_EQ(read->GetTimeChannel()->GetValue(i), PreciseTimeValue(20 * s)) << i;
            }
        }
    }
}

}  // namespace
