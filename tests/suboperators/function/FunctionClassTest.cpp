// The Function sub-operator as an item: its sockets and result types as the
// operand types change, the rules that keep its parameters consistent, the
// evaluation of representative operations through the class (global and per
// particle, filters, operands a zero factor leaves unevaluated, aggregates
// per Group ID), its formula text, copies and saved files, and its rollout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ICVNDataCreator.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "suboperators/function/FunctionFormula.h"
#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/suboperators/SubopsTestSupport.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

// Indexed by the raw type's Type() value, so the order must match that enumeration. Slot 0 has no
// channel class. The positions are one higher than the operand type codes the tests pass to Shape:
// Integer is 1 as an operand code but sits at position 2 here.
constexpr ULONG kClassWords[] = {0,
                                 kBoolChannelClassWord,
                                 kIntChannelClassWord,
                                 kFloatChannelClassWord,
                                 kPTVChannelClassWord,
                                 kPoint3ChannelClassWord,
                                 kQuatChannelClassWord,
                                 kMatrix3ChannelClassWord};

// A channel of a simple type; one value makes it global.
template <class V>
IObject* Values(T type, const std::vector<V>& values, int count) {
    // The amount is set before any value is written, since the indexed writes below need the
    // particles to exist. The class comes from the table above and the write interface from the
    // type's channel word; V has to be the value type that belongs to that word.
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kClassWords[type.Type()]));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(count);
    auto* write = ChannelPart<IParticleChannelValueW<V>>(channel, ParticleWriteID(ChannelWordOfType(type.Type())));
    // The list's length alone picks the form: {1.0f} with a count of 3 is one global value, while
    // three entries give one value per particle. A per-particle list should have as many entries
    // as the count.
    if (values.size() == 1)
        write->SetValue(values[0]);
    else
        for (std::size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), V(values[i]));
    return channel;
}

// Reads the result back through the interface of the expected type, so a result of another type
// shows up as a missing interface. That is recorded as a failure and gives an empty list. For a
// global result the tests usually ask for one value only.
template <class V>
std::vector<V> Read(IObject* data, T type, int count) {
    std::vector<V> out;
    auto* read = ChannelPart<IParticleChannelValueR<V>>(data, ParticleReadID(ChannelWordOfType(type.Type())));
    EXPECT_NE(read, nullptr);
    if (read)
        for (int i = 0; i < count; ++i) out.push_back(read->GetValue(i));
    return out;
}
// Also false when the data has no read interface of that type, so a true answer confirms the type
// as well as the global form.
template <class V>
bool IsGlobal(IObject* data, T type) {
    auto* read = ChannelPart<IParticleChannelValueR<V>>(data, ParticleReadID(ChannelWordOfType(type.Type())));
    return read && read->IsGlobal();
}

// An Output New as the Function sees it: a handle and an Integer channel.
class FakeOutputNew : public TestSubOp, public ICVNDataCreator {
public:
    explicit FakeOutputNew(int h) : TestSubOp(1), handle(h) {}
    using TestSubOp::GetInterface;
    // The cast matters because this class has two bases: the caller must receive the
    // ICVNDataCreator part of the object, not its start. Every other ID goes to TestSubOp, so the
    // object still behaves as an ordinary sub-operator.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATACREATOR_INTERFACE) return static_cast<ICVNDataCreator*>(this);
        return TestSubOp::GetInterface(id);
    }
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    CVNRawDataType GetInputType(int) override { return CVNRawDataType(type); }
    int GetDataHandle() override { return handle; }
    // Handle and type both enter the ID, so changing either one names another channel. Handle 7
    // with type 2 gives 0x5500000 + 112 + 2 = 0x5500072. The read and write interfaces share this
    // first word and differ only in their second.
    int GetDataChannelID() override { return 0x5500000 + 16 * handle + type; }
    Interface_ID GetReadInterfaceID() override { return Interface_ID(ULONG(GetDataChannelID()), 0x1eb34500); }
    Interface_ID GetWriteInterfaceID() override { return Interface_ID(ULONG(GetDataChannelID()), 0x1eb34501); }
    bool IsLocalScope() override { return false; }
    // Public and changeable, so that a test can alter an Output New that is already linked. A
    // handle of 0 makes the Function refuse the link.
    int handle;
    // A raw type code: 2 is Integer, the type a Group ID channel has.
    int type = 2;
};

// Shared setup for the Function tests. A test creates a Function with New, gives it settings with
// Set, SetF, Shape or Change, connects it with Wire and Filter to nodes from Source, and evaluates
// it with Run or asks for its formula with Text. Set and Change are not interchangeable: only
// Change opens an undo step, and the rules that adjust dependent parameters run only there.
struct FunctionClass : ::testing::Test {
    static void SetUpTestSuite() {
        RegisterSubopsClasses();
        RegisterParamClasses();
    }
    // The precision belongs to the host interface and outlives a test. FormulaTexts sets it to 0,
    // which would round the factors in the formula texts of later tests if it were not put back.
    void TearDown() override { GetCOREInterface()->SetSpinnerPrecision(3); }

    PFSubopFunction* New() {
        // The hold is suspended while the object is built, so its creation leaves nothing to undo.
        HoldSuspendGuard guard;
        return own(new PFSubopFunction);
    }
    IParamBlock2* Block(PFSubopFunction* f) { return f->GetParamBlock(0); }
    // A change outside any undo step: only the value changes.
    void Set(PFSubopFunction* f, ParamID id, int v) {
        HoldSuspendGuard guard;
        Block(f)->SetValue(id, 0, v);
    }
    void SetF(PFSubopFunction* f, ParamID id, float v) {
        HoldSuspendGuard guard;
        Block(f)->SetValue(id, 0, v);
    }
    // A user's change, in an undo step: the rules between parameters run.
    void Change(PFSubopFunction* f, ParamID id, int v) {
        theHold.Begin();
        Block(f)->SetValue(id, 0, v);
        theHold.Accept("Change");
    }
    // Operand types: X, whether there is a second operand and Y's type.
    void Shape(PFSubopFunction* f, int x, bool second, int y = -1) {
        // Because Set does not run the parameter rules, Y's type has to be stored directly; it
        // does not follow X here. With y left at -1 the second type keeps its earlier value, which
        // is enough when there is no second operand.
        Set(f, kFunctionFirstOperandType, x);
        Set(f, kFunctionUseSecondOperand, second ? 1 : 0);
        if (y >= 0) Set(f, kFunctionSecondType, y);
    }
    void Wire(PFSubopFunction* f, int socket, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        f->SetInputNode(socket, source);
    }
    void Filter(PFSubopFunction* f, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        f->SetFilterNode(source);
    }
    template <class V>
    TestSubOp* Source(T type, std::vector<V> values, int count) {
        auto* source = own(new TestSubOp(0));
        source->outputType = type;
        // The values are captured by copy, so the node can build a new channel at each evaluation,
        // long after the caller's list is gone. The node's count of calculations is what the tests
        // use to show that an operand was or was not read.
        source->make = [type, values, count](IObject*) { return Values<V>(type, values, count); };
        return source;
    }
    IObject* Run(PFSubopFunction* f, TestContainer& c) {
        // Initialisation is repeated before each evaluation, so a test may change settings or
        // wires between two runs of the same Function. A null result means no output, which
        // several tests expect.
        Initialise(f, c);
        return Evaluate(f, c, globals);
    }
    std::string Text(PFSubopFunction* f, bool* timeDependent = nullptr) {
        CStr name;
        bool td = false;
        EXPECT_TRUE(f->GetDynamicName(name, td));
        if (timeDependent) *timeDependent = td;
        // An empty CStr may have no buffer, and a std::string must not be built from a null
        // pointer.
        return name.data() ? name.data() : "";
    }

    Owned own;
    TestGlobals globals;
};

// ---- shape ----

TEST_F(FunctionClass, SecondTypeFollowsTheFirstInsideUndoSteps) {
    PFSubopFunction* f = New();
    EXPECT_EQ(f->NumInputs(), 2);
    EXPECT_EQ(f->GetInputType(0), T::Vector);
    EXPECT_EQ(f->GetInputType(1), T::Vector);
    EXPECT_EQ(f->GetOutputType(), T::Vector);
    EXPECT_STREQ(f->GetDefaultName(), "Function ");
    EXPECT_EQ(f->FunctionTypeParam(), kFunctionTypeVectorVector);

    // An Integer X takes Y's type from "Second_Operand_Type_For_Integer/Real".
    Change(f, kFunctionFirstOperandType, 1);
    // Integer X with the initial choice 2 (Real) for Y: the mixed pair gives a Real result. Once
    // that choice becomes 1, both operands are Integer and so is the result.
    EXPECT_EQ(Block(f)->GetInt(kFunctionSecondType), 2);
    EXPECT_EQ(f->GetInputType(1), T::Real);
    EXPECT_EQ(f->GetOutputType(), T::Real);
    Change(f, kFunctionSecondTypeForIntReal, 1);
    EXPECT_EQ(f->GetOutputType(), T::Int);
    // The Vector's choice does not leak into an Integer X.
    Change(f, kFunctionSecondTypeForVector, 6);
    // The Vector's choice of 6 is stored but stays dormant while X is an Integer, so the effective
    // second type is still 1. It takes effect at the next change, when X becomes a Vector.
    EXPECT_EQ(Block(f)->GetInt(kFunctionSecondType), 1);
    Change(f, kFunctionFirstOperandType, 4);
    EXPECT_EQ(Block(f)->GetInt(kFunctionSecondType), 6);
    EXPECT_EQ(f->FunctionTypeParam(), kFunctionTypeVectorMatrix);
    EXPECT_EQ(f->GetInputType(1), T::Matrix);
    Change(f, kFunctionFirstOperandType, 0);
    // A Boolean X brings a Boolean Y, whatever the choices kept for the other types are.
    EXPECT_EQ(Block(f)->GetInt(kFunctionSecondType), 0);

    // Outside an undo step (an undo restoring values) nothing follows.
    Set(f, kFunctionFirstOperandType, 4);
    // X is a Vector again and its stored choice is 6, yet the second type stays 0. If the rule
    // also ran here, it could overwrite values that an undo is putting back one by one.
    EXPECT_EQ(Block(f)->GetInt(kFunctionSecondType), 0);
}

TEST_F(FunctionClass, ReverseIdIndexingKeepsTheFirstOperandInteger) {
    PFSubopFunction* f = New();
    Change(f, kFunctionUseSecondOperand, 0);
    Change(f, kFunctionFirstOperandType, 2);
    Change(f, kFunctionTypeIntRealSingle, 45);
    // The parameter changed last wins. Choosing 45 for a Real X turns X into an Integer; making X
    // Real again keeps the type and replaces the operation with 28 instead.
    EXPECT_EQ(Block(f)->GetInt(kFunctionFirstOperandType), 1);
    EXPECT_EQ(f->GetOutputType(), T::Int);
    Change(f, kFunctionFirstOperandType, 2);
    EXPECT_EQ(Block(f)->GetInt(kFunctionTypeIntRealSingle), 28);
    EXPECT_EQ(f->GetOutputType(), T::Real);
}

TEST_F(FunctionClass, BooleanCountsTellDownstreamOfTheirIntegerResult) {
    PFSubopFunction* f = New();
    Shape(f, 0, false);
    EXPECT_EQ(f->GetOutputType(), T::Bool);
    // Attached after Shape, so only the messages sent by the change below are counted. The operand
    // types do not move in that change; only the result goes from Boolean to Integer, and
    // downstream items learn of it through these messages.
    MessageListener listener(f);
    Change(f, kFunctionTypeBoolSingle, 54);
    EXPECT_EQ(f->GetOutputType(), T::Int);
    EXPECT_GE(listener.Count(kMsgInputTypesChanged), 1);
    EXPECT_GE(listener.Count(kMsgItemBoxChanged), 1);
}

TEST_F(FunctionClass, SocketsExposureAndValidity) {
    PFSubopFunction* f = New();
    Shape(f, 2, true, 2);
    Set(f, kFunctionUseSecondFactorSocket, 1);
    // Sockets have fixed places: 0 and 1 for the operands, 2 and 3 for the first and second
    // factor, 4 for the sync time. Using only the second factor's socket therefore still gives
    // four inputs, with socket 2 present but of undefined type. It may stay unwired, as the
    // validity check below shows.
    EXPECT_EQ(f->NumInputs(), 4);
    EXPECT_EQ(f->GetInputType(2), T::Undef);
    EXPECT_EQ(f->GetInputType(3), T::Real);
    for (int socket : {0, 1, 3}) Wire(f, socket, Source<float>(T::Real, {1.0f}, 1));
    // The verdict on validity is kept between calls, so it is cleared after a change of wires
    // before being asked for again.
    f->InvalidateValid();
    EXPECT_TRUE(f->IsValid());
    Set(f, kFunctionSyncType, kSyncTimeDataInput);
    EXPECT_EQ(f->NumInputs(), 5);
    EXPECT_EQ(f->GetInputType(4), T::Time);
    // With the time coming from a socket, the Function offers no sync choices of its own;
    // otherwise it lists four.
    EXPECT_EQ(f->NumChoices(), 0);

    // Integer with Integer Interpolation: the mix factor, and a Real post factor.
    PFSubopFunction* g = New();
    Shape(g, 1, true, 1);
    Set(g, kFunctionTypeIntReal, 27);
    // There is no second pre-factor in this list: Interpolation derives Y's weight as one minus
    // the mix factor. The mix factor is the Real first factor even though X is an Integer.
    ASSERT_EQ(g->NumExposedParams(), 3);
    // Starts at a value the Function would not return, so the later comparison with 0 proves that
    // the call wrote it.
    BlockID block = 9;
    ParamID id = 0;
    EXPECT_STREQ(g->GetExposedParam(0, block, id), "Mix-Factor");
    EXPECT_EQ(id, kFunctionFirstFactor);
    EXPECT_STREQ(g->GetExposedParam(1, block, id), "Post Factor");
    EXPECT_EQ(id, kFunctionPostFactor);
    EXPECT_STREQ(g->GetExposedParam(2, block, id), "Sync By Type");
    EXPECT_EQ(block, 0);
    EXPECT_EQ(g->NumChoices(), 4);
    EXPECT_STREQ(g->GetChoiceName(1), "Particle Age");

    // An aggregate restricted by Group ID needs its Output New; with a
    // second operand only the wires count.
    PFSubopFunction* h = New();
    Shape(h, 2, false);
    Set(h, kFunctionTypeIntRealSingle, 61);
    Set(h, kFunctionRestrictByGroupID, 1);
    Wire(h, 0, Source<float>(T::Real, {1.0f}, 1));
    h->InvalidateValid();
    EXPECT_FALSE(h->IsValid());
    Set(h, kFunctionUseSecondOperand, 1);
    Wire(h, 1, Source<float>(T::Real, {1.0f}, 1));
    h->InvalidateValid();
    EXPECT_TRUE(h->IsValid());

    // A Time X going from an aggregate to Identity is judged again at once.
    PFSubopFunction* t = New();
    Shape(t, 3, false);
    Set(t, kFunctionRestrictByGroupID, 1);
    Wire(t, 0, Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(1)}, 1));
    t->InvalidateValid();
    EXPECT_FALSE(t->IsValid());  // 7 Average, restricted, no Output New
    Set(t, kFunctionTypeTimeSingle, 26);
    EXPECT_TRUE(t->IsValid());
}

TEST_F(FunctionClass, SocketE5SharesTheSyncTypeOfAParameter) {
    PFSubopFunction* f = New();
    Set(f, kFunctionUseE5, 1);
    EXPECT_EQ(f->NumInputs(), 5);
    EXPECT_EQ(f->GetInputType(4), T::EqualSync);
    EXPECT_EQ(f->NumChoices(), 0);
    EXPECT_EQ(f->NumExposedParams(), 3);  // the two pre-factors and the post factor, no sync
    auto* p = own(new PFSubopParameter);
    IParamBlock2* pb = p->GetParamBlock(0);
    {
        HoldSuspendGuard guard;
        // Set to 1 before the wire is made, so that the check further down can tell that the
        // Function took its value from the Parameter.
        pb->SetValue(kParamSyncType, 0, 1);
    }
    Wire(f, 4, p);
    ASSERT_NE(pb->GetController(kParamSyncType), nullptr);
    // Sharing means that both parameter blocks hold the same controller, not equal copies. A
    // change made through it is therefore seen by both without further messages between the two
    // items.
    EXPECT_EQ(Block(f)->GetController(kFunctionSyncType), pb->GetController(kParamSyncType));
    EXPECT_EQ(Block(f)->GetInt(kFunctionSyncType), 1);
    // Unwired: a copy that no longer follows the Parameter.
    Wire(f, 4, nullptr);
    Control* copy = Block(f)->GetController(kFunctionSyncType);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, pb->GetController(kParamSyncType));
    {
        HoldSuspendGuard guard;
        // The value 3 reaches only the Parameter. The Function still reads 1, the value at the
        // moment of unwiring, which shows that its controller is a separate one.
        pb->SetValue(kParamSyncType, 0, 3);
    }
    EXPECT_EQ(Block(f)->GetInt(kFunctionSyncType), 1);
}

// ---- evaluation ----

TEST_F(FunctionClass, RepresentativeOperations) {
    TestContainer c(3);
    {  // Vector Addition with real pre-factors, Y global.
        PFSubopFunction* f = New();
        // For the first particle: 2*(1,0,0) - (1,1,1) = (1,-1,-1). A global Y is combined with
        // each particle's X, so the result has one value per particle.
        SetF(f, kFunctionFirstFactor, 2.0f);
        SetF(f, kFunctionSecondFactor, -1.0f);
        Wire(f, 0, Source<Point3>(T::Vector, {Point3(1, 0, 0), Point3(0, 2, 0), Point3(0, 0, 3)}, 3));
        Wire(f, 1, Source<Point3>(T::Vector, {Point3(1, 1, 1)}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<Point3>(out, T::Vector, 3),
                  (std::vector<Point3>{Point3(1, -1, -1), Point3(-1, 3, -1), Point3(-1, -1, 5)}));
    }
    {  // Integer Square with an integer post factor of 3.
        PFSubopFunction* f = New();
        Shape(f, 1, false);
        // The post factor multiplies the finished square: 3*2*2 = 12, 3*(-3)*(-3) = 27 and 3*4*4 =
        // 48. An Integer result uses the integer post factor rather than the Real one.
        Set(f, kFunctionIntPostFactor, 3);
        Wire(f, 0, Source<int>(T::Int, {2, -3, 4}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<int>(out, T::Int, 3), (std::vector<int>{12, 27, 48}));
    }
    {  // Integer Identity adds its offset; a global X gives a global value.
        PFSubopFunction* f = New();
        Shape(f, 1, false);
        Set(f, kFunctionTypeIntRealSingle, 26);
        // Identity gives 5 + 3 = 8. Had the factor of 100 been applied as well, the result would
        // be 503.
        Set(f, kFunctionFirstIntOffset, 3);
        Set(f, kFunctionFirstIntFactor, 100);  // not used by Identity
        Wire(f, 0, Source<int>(T::Int, {5}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(IsGlobal<int>(out, T::Int));
        EXPECT_EQ(Read<int>(out, T::Int, 1), std::vector<int>{8});
    }
    {  // Boolean XOR gives a Boolean per particle.
        PFSubopFunction* f = New();
        Shape(f, 0, true, 0);
        Set(f, kFunctionTypeBoolBool, 57);
        Wire(f, 0, Source<bool>(T::Bool, {true, false, true}, 3));
        Wire(f, 1, Source<bool>(T::Bool, {true, true, false}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<bool>(out, T::Bool, 3), (std::vector<bool>{false, true, true}));
    }
    {  // Vector Length with factor -2 gives a Real result.
        PFSubopFunction* f = New();
        Shape(f, 4, false);
        // The factor multiplies the length and not the vector before it is measured, so its sign
        // survives: (3,4,0) has length 5 and gives -10, where measuring the scaled vector would
        // give +10.
        SetF(f, kFunctionFirstFactor, -2.0f);
        Wire(f, 0, Source<Point3>(T::Vector, {Point3(3, 4, 0), Point3(0, 0, 1), Point3(0, 0, 0)}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<float>(out, T::Real, 3), (std::vector<float>{-10.0f, -2.0f, 0.0f}));
    }
    {  // Quaternion with a Real Y: Multiplication raises X to the power Y.
        PFSubopFunction* f = New();
        Shape(f, 5, true, 2);
        // A rotation by 0.5 radians about z, stored by its half angle of 0.25. Raised to the power
        // 2 it becomes a rotation by 1 radian, whose half angle is the 0.5 expected below. The
        // comparison allows a small error because the power goes through trigonometric functions.
        const Quat half(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f));
        Wire(f, 0, Source<Quat>(T::Quat, {half}, 3));
        Wire(f, 1, Source<float>(T::Real, {2.0f}, 3));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        const Quat q = Read<Quat>(out, T::Quat, 1)[0];
        EXPECT_NEAR(q.z, std::sin(0.5f), 1e-6f);
        EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
    }
}

TEST_F(FunctionClass, FiltersSelectTheWrittenParticles) {
    TestContainer c(3);
    PFSubopFunction* f = New();
    Shape(f, 2, false);  // Real Square
    Wire(f, 0, Source<float>(T::Real, {1.0f, 2.0f, 3.0f}, 3));
    Filter(f, Source<bool>(T::Bool, {true, false, true}, 3));
    IObject* out = Run(f, c);
    ASSERT_NE(out, nullptr);
    // The second particle is rejected and holds 0, the channel's initial value, and not its square
    // of 4.
    EXPECT_EQ(Read<float>(out, T::Real, 3), (std::vector<float>{1.0f, 0.0f, 9.0f}));

    // A global X gives its result to every particle, the rejected ones too.
    Wire(f, 0, Source<float>(T::Real, {3.0f}, 3));
    // The filter from above is still wired, and it still rejects the second particle; only X has
    // changed.
    out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Read<float>(out, T::Real, 3), (std::vector<float>{9.0f, 9.0f, 9.0f}));

    // A global false filter: valid data without output.
    Filter(f, Source<bool>(T::Bool, {false}, 3));
    EXPECT_EQ(Run(f, c), nullptr);
}

TEST_F(FunctionClass, OperandsFixedByAZeroFactorAreNotEvaluated) {
    TestContainer c(2);
    {  // Real X + Y with a second factor 0: X times its factor, Y unread.
        PFSubopFunction* f = New();
        Shape(f, 2, true, 2);
        SetF(f, kFunctionFirstFactor, 2.0f);
        SetF(f, kFunctionSecondFactor, 0.0f);
        TestSubOp* y = Source<float>(T::Real, {5.0f, 6.0f}, 2);
        Wire(f, 0, Source<float>(T::Real, {1.0f, 2.0f}, 2));
        Wire(f, 1, y);
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<float>(out, T::Real, 2), (std::vector<float>{2.0f, 4.0f}));
        // A count of 0 is the real point here. The values alone would be the same if Y had been
        // evaluated and then multiplied by 0.
        EXPECT_EQ(y->calculations, 0);
        // With the first factor 0 instead, X is the one left unread.
        SetF(f, kFunctionFirstFactor, 0.0f);
        SetF(f, kFunctionSecondFactor, 3.0f);
        auto* x = static_cast<TestSubOp*>(f->GetInputNode(0));
        // X was already evaluated in the first run, so its count cannot be compared with 0.
        // Remembering it here shows whether the second run added to it.
        const int before = x->calculations;
        out = Run(f, c);
        ASSERT_NE(out, nullptr);
        // Only the scaled Y is left: 3*5 = 15 and 3*6 = 18.
        EXPECT_EQ(Read<float>(out, T::Real, 2), (std::vector<float>{15.0f, 18.0f}));
        EXPECT_EQ(x->calculations, before);
    }
    {  // A Vector X with factor 0 divided by a Real Y: the origin, Y unread.
        PFSubopFunction* f = New();
        Shape(f, 4, true, 2);
        Set(f, kFunctionTypeVectorReal, 20);
        // Zero divided by Y is the origin for the Y given here, so the result is known without
        // asking the node for its value.
        SetF(f, kFunctionFirstFactor, 0.0f);
        TestSubOp* y = Source<float>(T::Real, {0.5f}, 2);
        Wire(f, 0, Source<Point3>(T::Vector, {Point3(1, 2, 3)}, 2));
        Wire(f, 1, y);
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Read<Point3>(out, T::Vector, 1)[0], Point3::Origin);
        EXPECT_EQ(y->calculations, 0);
    }
    {  // Boolean AND of a global false X: a global false, Y unread; with a
       // per-particle filter the shortcut is not taken.
        PFSubopFunction* f = New();
        Shape(f, 0, true, 0);
        TestSubOp* y = Source<bool>(T::Bool, {true}, 2);
        Wire(f, 0, Source<bool>(T::Bool, {false}, 2));
        Wire(f, 1, y);
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(IsGlobal<bool>(out, T::Bool));
        EXPECT_FALSE(Read<bool>(out, T::Bool, 1)[0]);
        // This must be checked before the filter is added below, since the next run does evaluate
        // Y.
        EXPECT_EQ(y->calculations, 0);
        Filter(f, Source<bool>(T::Bool, {true, false}, 2));
        ASSERT_NE(Run(f, c), nullptr);
        EXPECT_GT(y->calculations, 0);
    }
    {  // A Real result with post factor 0: a global 0 without reading X or Y.
        PFSubopFunction* f = New();
        Shape(f, 2, true, 2);
        // Zero times the whole result is known in advance, so neither operand is evaluated. The
        // per-particle inputs do not matter, and the result is global.
        SetF(f, kFunctionPostFactor, 0.0f);
        TestSubOp* x = Source<float>(T::Real, {1.0f, 2.0f}, 2);
        TestSubOp* y = Source<float>(T::Real, {1.0f, 2.0f}, 2);
        Wire(f, 0, x);
        Wire(f, 1, y);
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(IsGlobal<float>(out, T::Real));
        EXPECT_EQ(Read<float>(out, T::Real, 1)[0], 0.0f);
        EXPECT_EQ(x->calculations + y->calculations, 0);
    }
    {  // Normalize ignores its factor, so a factor 0 must not replace X.
        PFSubopFunction* f = New();
        Shape(f, 4, false);
        Set(f, kFunctionTypeVectorSingle, 39);
        SetF(f, kFunctionFirstFactor, 0.0f);
        Wire(f, 0, Source<Point3>(T::Vector, {Point3(0, 3, 0), Point3(4, 0, 0)}, 2));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        // Each vector is divided by its own length, so (0,3,0) becomes (0,1,0). Treating the
        // factor 0 as "X is the origin" would lose the directions.
        EXPECT_EQ(Read<Point3>(out, T::Vector, 2), (std::vector<Point3>{Point3(0, 1, 0), Point3(1, 0, 0)}));
    }
    {  // Deflection reads its normal Y unscaled: a second factor 0 keeps Y.
        PFSubopFunction* f = New();
        Set(f, kFunctionTypeVectorVector, 18);
        SetF(f, kFunctionSecondFactor, 0.0f);
        Wire(f, 0, Source<Point3>(T::Vector, {Point3(1, -1, 0)}, 2));
        Wire(f, 1, Source<Point3>(T::Vector, {Point3(0, 1, 0)}, 2));
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr);
        // The part of X along the normal is turned round: the dot product of (1,-1,0) and (0,1,0)
        // is -1, and (1,-1,0) + 2*(0,1,0) = (1,1,0). If the factor 0 had removed the normal, there
        // would be nothing to reflect about.
        EXPECT_EQ(Read<Point3>(out, T::Vector, 1)[0], Point3(1, 1, 0));
    }
}

TEST_F(FunctionClass, AnimatedFactorsFollowTheSyncType) {
    TestContainer c(3);
    SetTimeChannel(c.container, PARTICLECHANNEL_TIME, {4800, 4800, 4800});
    // With a current time of 4800 for all three particles, their ages are 0, 1200 and 4800. The
    // factor is animated to equal the time it is read at, so each result shows directly which time
    // was used.
    SetTimeChannel(c.container, PARTICLECHANNEL_BIRTHTIME, {4800, 3600, 0});
    PFSubopFunction* f = New();
    Shape(f, 4, false);
    Set(f, kFunctionTypeVectorSingle, 26);                                  // Identity: X times the factor
    Animate(Block(f), kFunctionFirstFactor, {{0, 0.0f}, {4800, 4800.0f}});  // the factor is the time
    Wire(f, 0, Source<Point3>(T::Vector, {Point3(1, 0, 0)}, 3));
    // Absolute Time: the factor at the step's end, one global value.
    IObject* out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<Point3>(out, T::Vector));
    EXPECT_EQ(Read<Point3>(out, T::Vector, 1)[0], Point3(4800, 0, 0));

    // Particle Age: the factor at each particle's age; a rejected particle
    // keeps the channel's initial value.
    Set(f, kFunctionSyncType, kSyncParticleAge);
    // The third particle is rejected on purpose: its age of 4800 would otherwise give (4800,0,0).
    // The first also ends at the origin, but by calculation, because its age is 0.
    Filter(f, Source<bool>(T::Bool, {true, true, false}, 3));
    out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Read<Point3>(out, T::Vector, 3),
              (std::vector<Point3>{Point3(0, 0, 0), Point3(1200, 0, 0), Point3(0, 0, 0)}));

    // A global time on the time data input acts as Absolute Time at that time.
    Filter(f, nullptr);
    // The sync type has to be set before the wire, since socket 4 exists for it only while this
    // sync type is chosen.
    Set(f, kFunctionSyncType, kSyncTimeDataInput);
    ASSERT_EQ(f->GetInputType(4), T::Time);
    Wire(f, 4, Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(2400)}, 3));
    out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<Point3>(out, T::Vector));
    EXPECT_EQ(Read<Point3>(out, T::Vector, 1)[0], Point3(2400, 0, 0));
}

TEST_F(FunctionClass, MissingDataAndCodesOutsideTheirLists) {
    TestContainer c(2);
    PFSubopFunction* f = New();
    // Both operands are in use from here on, but only X gets a wire. The Function is then invalid,
    // and evaluating it anyway gives null.
    Shape(f, 2, true, 2);
    Wire(f, 0, Source<float>(T::Real, {1.0f}, 2));
    f->InvalidateValid();
    EXPECT_FALSE(f->IsValid());  // Y unwired
    EXPECT_EQ(Run(f, c), nullptr);

    // A code that a script stored outside the list gives no data, not a
    // channel of defaults.
    PFSubopFunction* g = New();
    Shape(g, 2, false);
    // Set bypasses the parameter rules. The same value given through Change would turn X into an
    // Integer, and this combination could not be reached.
    Set(g, kFunctionTypeIntRealSingle, 45);  // no Real operation
    Wire(g, 0, Source<float>(T::Real, {1.0f, 2.0f}, 2));
    EXPECT_EQ(Run(g, c), nullptr);
    Set(g, kFunctionTypeIntRealSingle, 1);
    EXPECT_EQ(Run(g, c), nullptr);

    // X's data without the read interface of its type.
    PFSubopFunction* h = New();
    Shape(h, 2, false);
    // The node delivers an Integer channel while the Function expects Real data. The read
    // interface for Real values is missing, and the result is null; the integers are not
    // converted.
    Wire(h, 0, Source<int>(T::Int, {1, 2}, 2));
    EXPECT_EQ(Run(h, c), nullptr);
}

TEST_F(FunctionClass, AggregatesPerGroupID) {
    const int n = 5;
    TestContainer c(n);
    auto* creator = own(new FakeOutputNew(7));
    {
        auto* cc = static_cast<IChannelContainer*>(c.container->GetInterface(CHANNELCONTAINER_INTERFACE));
        // The Group ID channel is created under the creator's own interface IDs, because those are
        // what ties the container's data to the linked Output New. A channel under other IDs would
        // not be found through the link.
        auto* write = dynamic_cast<IParticleChannelIntW*>(cc->EnsureInterface(
            creator->GetWriteInterfaceID(), ParticleChannelClassID(kIntChannelClassWord), true,
            creator->GetReadInterfaceID(), creator->GetWriteInterfaceID(), true, nullptr, nullptr, nullptr));
        ASSERT_NE(write, nullptr);
        // Group 1 holds the first and third particle, group 2 the second and fourth, and group 3
        // only the last, which covers a group with a single member.
        const int groups[n] = {1, 2, 1, 2, 3};
        for (int i = 0; i < n; ++i) write->SetValue(i, groups[i]);
    }
    PFSubopFunction* f = New();
    Shape(f, 1, false);
    Wire(f, 0, Source<int>(T::Int, {1, 2, 3, 4, 5}, n));
    Set(f, kFunctionRestrictByGroupID, 1);
    ASSERT_TRUE(f->LinkGroupIDChannel(creator));
    // Linking also stores the creator's handle in the Function. The link is valid while that
    // stored handle equals the one the creator reports.
    EXPECT_EQ(f->GetLinkedDataHandle(0), 7);
    int handle = 0;
    EXPECT_TRUE(f->IsDataChannelLinkValid(0, handle));
    f->InvalidateValid();
    EXPECT_TRUE(f->IsValid());

    struct Case {
        int code;
        std::vector<float> expected;
    };
    // Each particle receives the result of its whole group. With X = 1..5 the sums are 1+3 = 4,
    // 2+4 = 6 and 5; the maxima are 3, 4 and 5, the minima 1, 2 and 5, and the averages 2, 3 and
    // 5.
    const Case cases[] = {
        {61, {4, 6, 4, 6, 5}},
        {32, {3, 4, 3, 4, 5}},
        {34, {1, 2, 1, 2, 5}},
        {7, {2, 3, 2, 3, 5}},
    };
    for (const Case& k : cases) {
        Set(f, kFunctionTypeIntRealSingle, k.code);
        IObject* out = Run(f, c);
        ASSERT_NE(out, nullptr) << k.code;
        std::vector<float> got;
        // The result type depends on the operation: Average gives a Real even for an Integer X.
        // Reading by the current output type and converting to float lets one table serve both
        // kinds.
        if (f->GetOutputType() == T::Int)
            for (int v : Read<int>(out, T::Int, n)) got.push_back(float(v));
        else
            got = Read<float>(out, T::Real, n);
        EXPECT_EQ(got, k.expected) << k.code;
    }

    // Without the restriction: one value over the container (1..5 average 3).
    Set(f, kFunctionRestrictByGroupID, 0);
    IObject* out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<float>(out, T::Real));
    EXPECT_EQ(Read<float>(out, T::Real, 1)[0], 3.0f);

    // Restricted without the link: a global X still answers Maximum; Sum
    // gives no output.
    {
        HoldSuspendGuard guard;
        f->SetDataChannelLink(0, nullptr);
    }
    Set(f, kFunctionRestrictByGroupID, 1);
    f->InvalidateValid();
    EXPECT_FALSE(f->IsValid());
    // A global value is the maximum of any group it appears in, so group membership is not needed.
    // A sum depends on how many particles a group has, which cannot be told without the Group ID
    // channel.
    Wire(f, 0, Source<int>(T::Int, {3}, n));
    Set(f, kFunctionTypeIntRealSingle, 32);
    out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Read<int>(out, T::Int, 1)[0], 3);
    Set(f, kFunctionTypeIntRealSingle, 61);
    EXPECT_EQ(Run(f, c), nullptr);

    // A global X summed under a filter counts the particles that pass it.
    Set(f, kFunctionRestrictByGroupID, 0);
    Filter(f, Source<bool>(T::Bool, {true, false, true, false, false}, n));
    out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Read<int>(out, T::Int, 1)[0], 6);
}

TEST_F(FunctionClass, GroupIDLinkFollowsItsOutputNew) {
    PFSubopFunction* f = New();
    auto* creator = own(new FakeOutputNew(9));
    auto* noHandle = own(new FakeOutputNew(0));
    // A handle of 0 counts as no handle, so such a creator is refused and the link stays empty.
    EXPECT_FALSE(f->LinkGroupIDChannel(noHandle));
    EXPECT_EQ(f->GetGroupIDChannel(), nullptr);
    ASSERT_TRUE(f->LinkGroupIDChannel(creator));
    // Another creator does not replace an existing link.
    {
        HoldSuspendGuard guard;
        f->SetDataChannelLink(0, noHandle);
    }
    EXPECT_EQ(f->GetGroupIDChannel(), creator);
    // A handle that changed makes the link invalid until it is updated.
    creator->handle = 10;
    int handle = 0;
    EXPECT_FALSE(f->IsDataChannelLinkValid(0, handle));
    // The call reports the creator's current handle even when it returns false. The Function still
    // stores the old 9 until the update below brings it to 10.
    EXPECT_EQ(handle, 10);
    {
        HoldSuspendGuard guard;
        f->UpdateDataChannelLink(0, nullptr);
    }
    EXPECT_EQ(f->GetLinkedDataHandle(0), 10);
    EXPECT_TRUE(f->IsDataChannelLinkValid(0, handle));

    // The Output New turning to another type drops the link (in an undo step).
    creator->type = 3;
    theHold.Begin();
    // The part ID carries the creator itself, which lets the receiver tell whose types changed.
    // The message is sent between Begin and Accept because the link is removed as a reaction
    // inside an undo step.
    creator->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(creator)),
                              kMsgInputTypesChanged);
    theHold.Accept("Type");
    EXPECT_EQ(f->GetGroupIDChannel(), nullptr);
    // Here the stored handle is cleared together with the link, unlike in the last case of this
    // test.
    EXPECT_EQ(f->GetLinkedDataHandle(0), 0);

    // Deleting the Output New drops it as well.
    creator->type = 2;
    ASSERT_TRUE(f->LinkGroupIDChannel(creator));
    {
        HoldSuspendGuard guard;
        creator->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(creator)),
                                  kMsgItemDeleted);
    }
    EXPECT_EQ(f->GetGroupIDChannel(), nullptr);

    // Outside the owning operator's graph the link is cleared, the handle kept.
    ASSERT_TRUE(f->LinkGroupIDChannel(creator));
    {
        HoldSuspendGuard guard;
        f->ClearExternalLinks();
    }
    EXPECT_EQ(f->GetGroupIDChannel(), nullptr);
    // The kept handle still names the Output New after the reference to it is gone.
    EXPECT_EQ(f->GetLinkedDataHandle(0), 10);
}

TEST_F(FunctionClass, ReverseIdIndexingReadsTheBirthIDs) {
    TestContainer c(3);
    auto* cc = static_cast<IChannelContainer*>(c.container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* ids = dynamic_cast<IParticleChannelIDW*>(cc->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_ID), ParticleChannelClassID(kIDChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_ID), ParticleWriteID(PARTICLECHANNEL_ID), true, nullptr, nullptr, nullptr));
    ASSERT_NE(ids, nullptr);
    // Birth IDs 0, 1 and 2 equal the particles' positions, so the result can be read as either.
    for (int i = 0; i < 3; ++i) ids->SetID(i, i, i);
    PFSubopFunction* f = New();
    Shape(f, 1, false);
    Set(f, kFunctionTypeIntRealSingle, 45);
    Set(f, kFunctionFirstIntFactor, 0);  // ignored: no factor applies
    // The operation inverts this list: each particle gets the particle whose X names it. Particle
    // 0 is named by particle 1, particle 1 by none and so gets -1, and particle 2 by both 0 and 2,
    // of which the later one stays. Applying the factor 0 or the filter would change this result.
    Wire(f, 0, Source<int>(T::Int, {2, 0, 2}, 3));
    Filter(f, Source<bool>(T::Bool, {false, true, true}, 3));  // ignored too
    IObject* out = Run(f, c);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Read<int>(out, T::Int, 3), (std::vector<int>{1, -1, 2}));
}

// ---- formula text ----

TEST(FunctionFormula, EveryStringItUsesExists) {
    // This test does not use the fixture, so its suite setup does not run for it and the classes
    // are registered here. The loop names the ID of a string that cannot be loaded.
    RegisterSubopsClasses();
    for (int id : FunctionFormula::StringIds()) EXPECT_NE(GetString(id), nullptr) << id;
}

TEST_F(FunctionClass, FormulaTexts) {
    struct Case {
        const char* expected;
        bool timeDependent;
        // Applied to a newly created Function, which starts as the Vector Addition "V1 + V2". A
        // setup therefore states only what differs from that.
        std::function<void(PFSubopFunction*)> setup;
    };
    auto single = [this](int x, int code) {
        // Integer and Real share one operation parameter and Vector has its own; for other types
        // of X the code is ignored and their initial operation stays. The values are captured by
        // copy because the returned function runs later, in the loop.
        return [this, x, code](PFSubopFunction* f) {
            Shape(f, x, false);
            if (x == 1 || x == 2) Set(f, kFunctionTypeIntRealSingle, code);
            if (x == 4) Set(f, kFunctionTypeVectorSingle, code);
        };
    };
    // In the expected texts a letter gives the operand's type and the digit its place. The first
    // factor's socket is number 2 with one operand and 3 with two, so the same setting prints as
    // I2 or I3. A factor of 1 is left out, and a post factor puts brackets around the whole
    // expression.
    const Case cases[] = {
        {"V1 + V2", false, [](PFSubopFunction*) {}},
        {"sin(R1)", false, single(2, 49)},
        {"sin(2*R1)", false, [&](PFSubopFunction* f) { single(2, 49)(f), SetF(f, kFunctionFirstFactor, 2.0f); }},
        {"0.5*(sin(R1))", false, [&](PFSubopFunction* f) { single(2, 49)(f), SetF(f, kFunctionPostFactor, 0.5f); }},
        {"sin(1A*R1)", true,
         [&](PFSubopFunction* f) {
             single(2, 49)(f);
             // Both keys are 1, a factor that would normally be left out. Being animated, it is
             // still printed, with an A after its value, and makes the text depend on time.
             Animate(Block(f), kFunctionFirstFactor, {{0, 1.0f}, {100, 1.0f}});
         }},
        {"abs(-2*I1)", false, [&](PFSubopFunction* f) { single(1, 0)(f), Set(f, kFunctionFirstIntFactor, -2); }},
        {"abs(I2*I1)", false, [&](PFSubopFunction* f) { single(1, 0)(f), Set(f, kFunctionUseFirstFactorSocket, 1); }},
        {"R1 + -1.5", false, [&](PFSubopFunction* f) { single(2, 26)(f), SetF(f, kFunctionFirstOffset, -1.5f); }},
        {"R1 + R2", false, [&](PFSubopFunction* f) { single(2, 26)(f), Set(f, kFunctionUseFirstFactorSocket, 1); }},
        {"(2.5*R1)*(2.5*R1)", false,
         [&](PFSubopFunction* f) { single(2, 50)(f), SetF(f, kFunctionFirstFactor, 2.5f); }},
        {"Reverse Indexing I1", false,
         [&](PFSubopFunction* f) { single(1, 45)(f), Set(f, kFunctionFirstIntFactor, 4); }},
        {"NOT B1", false, [&](PFSubopFunction* f) { Shape(f, 0, false), SetF(f, kFunctionPostFactor, 2.0f); }},
        {"Inverse M1", false, [&](PFSubopFunction* f) { Shape(f, 6, false), SetF(f, kFunctionPostFactor, 2.0f); }},
        {"3*(Reverse 2*Q1)", false,
         [&](PFSubopFunction* f) {
             Shape(f, 5, false), SetF(f, kFunctionFirstFactor, 2.0f), SetF(f, kFunctionPostFactor, 3.0f);
         }},
        {"{sign(V1.x),sign(V1.y),sign(V1.z)}", false, single(4, 58)},
        {"2*(sin(I1))", false,
         [&](PFSubopFunction* f) {
             // The sine of an Integer is Real, so the Real post factor 2 is printed and the
             // integer post factor 5 has no effect.
             single(1, 49)(f), SetF(f, kFunctionPostFactor, 2.0f), Set(f, kFunctionIntPostFactor, 5);
         }},
        {"Sum / All Particles 2*R1", false,
         [&](PFSubopFunction* f) { single(2, 61)(f), SetF(f, kFunctionFirstFactor, 2.0f); }},
        {"2*()", false,
         [&](PFSubopFunction* f) { Set(f, kFunctionTypeVectorVector, 20), SetF(f, kFunctionPostFactor, 2.0f); }},
        // two operands
        {"-2*I1 - I2", false,
         [&](PFSubopFunction* f) {
             Shape(f, 1, true, 1), Set(f, kFunctionTypeIntReal, 52), Set(f, kFunctionFirstIntFactor, -2);
         }},
        {"I1/(0.5*R2)", false,
         [&](PFSubopFunction* f) {
             // Brackets keep the second factor in the denominator. As Y is Real, its Real factor
             // is used, even though X is an Integer.
             Shape(f, 1, true, 2), Set(f, kFunctionTypeIntReal, 20), SetF(f, kFunctionSecondFactor, 0.5f);
         }},
        {"(3*I1*0.5*R2)**1/2", false,
         [&](PFSubopFunction* f) {
             Shape(f, 1, true, 2), Set(f, kFunctionTypeIntReal, 24), Set(f, kFunctionFirstIntFactor, 3),
                 SetF(f, kFunctionSecondFactor, 0.5f);
         }},
        {"(I3*I1)*R2", false,
         [&](PFSubopFunction* f) {
             Shape(f, 1, true, 2), Set(f, kFunctionTypeIntReal, 35), Set(f, kFunctionUseFirstFactorSocket, 1);
         }},
        {"V1*(I4*I2)", false,
         [&](PFSubopFunction* f) {
             // The letter of a factor's socket follows the operand it scales: an Integer Y gives
             // I4. A Time Y, in the next case, takes a Real factor and gives R4.
             Shape(f, 4, true, 1), Set(f, kFunctionTypeVectorReal, 35), Set(f, kFunctionUseSecondFactorSocket, 1);
         }},
        {"V1/(R4*T2)", false,
         [&](PFSubopFunction* f) {
             Shape(f, 4, true, 3), Set(f, kFunctionTypeVectorIntTime, 20), Set(f, kFunctionUseSecondFactorSocket, 1);
         }},
        {"V1 + 1A*V2", true,
         [&](PFSubopFunction* f) {
             Animate(Block(f), kFunctionSecondFactor, {{0, 1.0f}, {100, 1.0f}});
         }},
        {"0.25*I1 + 0.75*R2", false,
         [&](PFSubopFunction* f) {
             // The second weight is derived: 1 - 0.25 = 0.75. The mix factor is always the Real
             // one, so the integer factor 5 does not appear although X is an Integer.
             Shape(f, 1, true, 2), Set(f, kFunctionTypeIntReal, 27), SetF(f, kFunctionFirstFactor, 0.25f),
                 Set(f, kFunctionFirstIntFactor, 5);
         }},
        {"1.5*V1 + (-0.5)*V2", false,
         [&](PFSubopFunction* f) { Set(f, kFunctionTypeVectorVector, 27), SetF(f, kFunctionFirstFactor, 1.5f); }},
        {"1.5*R1 + -0.5*R2", false,
         [&](PFSubopFunction* f) {
             // A mix factor above 1 is allowed and makes the other weight negative: 1 - 1.5 =
             // -0.5. A negative mix works the other way round in the next case, where 1 + 0.25 =
             // 1.25.
             Shape(f, 2, true, 2), Set(f, kFunctionTypeIntReal, 27), SetF(f, kFunctionFirstFactor, 1.5f);
         }},
        {"-0.25*T1 + 1.25*T2", false,
         [&](PFSubopFunction* f) {
             Shape(f, 3, true, 3), Set(f, kFunctionTypeTimeTime, 27), SetF(f, kFunctionFirstFactor, -0.25f);
         }},
        {"R3*M1 + (1.0 - R3)*M2", false,
         [&](PFSubopFunction* f) {
             // The mix comes from a socket, so its value is unknown when the text is built, and
             // the second weight is written out as a difference instead of a number.
             Shape(f, 6, true, 6), Set(f, kFunctionTypeMatrixMatrix, 27), Set(f, kFunctionUseFirstFactorSocket, 1);
         }},
        {"Length(V1) = I2", false,
         [&](PFSubopFunction* f) { Shape(f, 4, true, 1), Set(f, kFunctionTypeVectorReal, 22); }},
        {"2*V1 Transform By M2", false,
         [&](PFSubopFunction* f) {
             // Both factors are set to 2 but only X's is printed, because a Matrix Y is not
             // scaled.
             Shape(f, 4, true, 6), SetF(f, kFunctionFirstFactor, 2.0f), SetF(f, kFunctionSecondFactor, 2.0f);
         }},
        {"V1 Rotate By Q2", false, [&](PFSubopFunction* f) { Shape(f, 4, true, 5); }},
        {"M1*M2", false, [&](PFSubopFunction* f) { Shape(f, 6, true, 6), SetF(f, kFunctionPostFactor, 4.0f); }},
        {"B1 XOR B2", false, [&](PFSubopFunction* f) { Shape(f, 0, true, 0), Set(f, kFunctionTypeBoolBool, 57); }},
        {"2*(I1 + R2)", false, [&](PFSubopFunction* f) { Shape(f, 1, true, 2), SetF(f, kFunctionPostFactor, 2.0f); }},
    };
    for (const Case& k : cases) {
        PFSubopFunction* f = New();
        k.setup(f);
        // Starts as the opposite of the expected answer, so the check fails if the call leaves the
        // flag untouched.
        bool td = !k.timeDependent;
        EXPECT_EQ(Text(f, &td), k.expected);
        EXPECT_EQ(td, k.timeDependent) << k.expected;
    }
    // The spinner precision rounds the printed factors.
    PFSubopFunction* f = New();
    single(2, 50)(f);
    SetF(f, kFunctionFirstFactor, 2.5f);
    GetCOREInterface()->SetSpinnerPrecision(0);
    // At precision 0 the factor 2.5 prints as 3 in both places. TearDown restores the precision
    // afterwards.
    EXPECT_EQ(Text(f), "(3*R1)*(3*R1)");
}

// ---- copies, files and the rollout ----

TEST_F(FunctionClass, CloneAndSavedFilesKeepTheSettings) {
    PFSubopFunction* f = New();
    Change(f, kFunctionUseSecondOperand, 0);
    // Change is used for the operand type so that the second type follows it to 2. This value is
    // not visible in the one-operand formula and is checked separately after loading.
    Change(f, kFunctionFirstOperandType, 2);
    Set(f, kFunctionTypeIntRealSingle, 49);
    SetF(f, kFunctionFirstFactor, 2.5f);
    SetF(f, kFunctionPostFactor, 0.5f);
    // The text shows the operation, the operand type and both factors at once, so comparing it
    // checks all of these settings together.
    const std::string text = Text(f);
    EXPECT_EQ(text, "0.5*(sin(2.5*R1))");

    DefaultRemapDir remap;
    auto* copy = own(static_cast<PFSubopFunction*>(f->Clone(remap)));
    EXPECT_EQ(Text(copy), text);
    EXPECT_NE(Block(copy), Block(f));
    // Changing the copy must not reach the original, which shows that the parameter blocks are
    // separate in content and not only in address.
    SetF(copy, kFunctionPostFactor, 1.0f);
    EXPECT_EQ(Text(f), text);

    ObjectStreamSave save;
    ASSERT_EQ(save.SaveObjects(f), IO_OK);
    ObjectStreamLoad load(save.Bytes());
    ASSERT_EQ(load.Load(), IO_OK);
    ASSERT_EQ(load.Roots().size(), 1u);
    auto* loaded = dynamic_cast<PFSubopFunction*>(load.Roots()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Text(loaded), text);
    EXPECT_EQ(loaded->GetOutputType(), T::Real);
    EXPECT_EQ(loaded->GetParamBlock(0)->GetInt(kFunctionSecondType), 2);
    // The loaded objects belong to the loader and were not handed to the fixture, so they are
    // deleted here, after the last use of the loaded Function.
    load.DeleteObjects();
}

// Shown by its own style (the rollout itself need not be on screen).
bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // Reads the control's own style bit. IsWindowVisible would also need every parent window to be
    // visible and would say no for a rollout that is off screen. A control that does not exist
    // counts as not shown.
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // Unlike in Visible, a missing control is recorded as a failure, so a wrong ID cannot pass for
    // a disabled control.
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
std::string TextOf(HWND dialog, int id) {
    // Zeroed, so that a missing control or an empty caption gives an empty string.
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}
std::string ButtonText(HWND dialog, int id) {
    ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
    if (!button) return "";
    // The text is copied before the release, since the button's buffer may not be used after it.
    // Each GetICustButton needs its own ReleaseICustButton.
    std::string text = button->GetText();
    ReleaseICustButton(button);
    return text;
}

TEST_F(FunctionClass, RolloutShowsTheControlsOfTheCurrentSettings) {
    PFSubopFunction* f = New();
    // Opens the rollout; the map and its window exist only between this call and EndEditParams.
    // Settings are then altered with Change, so that the rules between parameters run and the
    // checks see the controls after each step.
    f->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = Block(f)->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, 1141), "Vector");
    EXPECT_EQ(TextOf(dialog, 1319), "First Operand V1 (X):");
    EXPECT_TRUE(Visible(dialog, 1272));
    EXPECT_FALSE(Visible(dialog, 1268));

    // Integer, one operand, Identity: the offset and the button "I2".
    Change(f, kFunctionUseSecondOperand, 0);
    Change(f, kFunctionFirstOperandType, 1);
    Change(f, kFunctionTypeIntRealSingle, 26);
    EXPECT_EQ(TextOf(dialog, 1136), "Offset:");
    EXPECT_TRUE(Visible(dialog, 1111));
    EXPECT_FALSE(Visible(dialog, 1103));
    // With no second operand the factor's socket is the second one, and it has X's type. With two
    // operands further down, the same button reads R3.
    EXPECT_EQ(ButtonText(dialog, 1501), "I2");
    EXPECT_EQ(TextOf(dialog, 1141), "Integer");
    EXPECT_TRUE(Visible(dialog, 1107));
    EXPECT_FALSE(Visible(dialog, 1101));
    EXPECT_TRUE(Visible(dialog, 1268));
    // Reverse ID Indexing has no first factor.
    Change(f, kFunctionTypeIntRealSingle, 45);
    EXPECT_FALSE(Enabled(dialog, 1136));
    // An aggregate offers the Group ID restriction.
    EXPECT_FALSE(Enabled(dialog, 1350));
    Change(f, kFunctionTypeIntRealSingle, 61);
    EXPECT_TRUE(Enabled(dialog, 1350));
    // The restriction is offered, but no Output New has been linked yet.
    EXPECT_EQ(ButtonText(dialog, 1518), "None");

    // Time with Time Interpolation: the mix factor and no second factor.
    Change(f, kFunctionUseSecondOperand, 1);
    // With X set to Time, Y becomes Time through the parameter rules, which is why the operation
    // set next is the one for two Time operands.
    Change(f, kFunctionFirstOperandType, 3);
    Change(f, kFunctionTypeTimeTime, 27);
    EXPECT_EQ(TextOf(dialog, 1136), "Mix-Factor:");
    EXPECT_TRUE(Visible(dialog, 1097));
    EXPECT_EQ(ButtonText(dialog, 1501), "R3");
    EXPECT_FALSE(Enabled(dialog, 1138));
    EXPECT_EQ(TextOf(dialog, 1142), "Time");
    EXPECT_EQ(TextOf(dialog, 1320), "Second Operand T2 (Y):");

    // Vector with Quaternion: the fixed function's name; a Matrix result
    // disables the post factor.
    Change(f, kFunctionFirstOperandType, 4);
    Change(f, kFunctionSecondTypeForVector, 5);
    EXPECT_TRUE(Visible(dialog, 1143));
    EXPECT_EQ(TextOf(dialog, 1143), "Rotate By");
    Change(f, kFunctionFirstOperandType, 6);
    EXPECT_EQ(TextOf(dialog, 1141), "Matrix");
    EXPECT_FALSE(Enabled(dialog, 1140));
    // Closes the rollout and pairs with BeginEditParams. It has to come before the Function is
    // released at the end of the test, and the window handle must not be used after it.
    f->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

}  // namespace
