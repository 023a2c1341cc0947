// Display Data's step: the conversion of every data type and show-as choice
// into the operator's display channels, the phase gate, and the sources it
// cannot read (a type that changed after the pick, a channel the container
// does not hold, a deleted Output New), which never stop the particle system
// and leave no display channel behind.
#include <algorithm>
#include <cmath>

#include "core/CVNChannelInterfaces.h"
#include "core/CompoundIndex.h"
#include "host/base/Log.h"
#include "host/math/Quat.h"
#include "host/particles/PFDisplayOperators.h"
#include "tests/dataoperator/display/DisplayDataTestSupport.h"

using namespace displaytest;

namespace {

// Degrees per radian, as the exact value of a float one step below the float nearest to 180/pi. A
// constant computed afresh may therefore differ in the last bit, which EXPECT_FLOAT_EQ, with its
// four steps of tolerance, still accepts.
constexpr float kDeg = 57.2957763671875f;

// A Pair or Complex channel that lacks every part but the integer one, as a
// composite whose sub-channel could not be made: the real class's id and
// read interface, the integer part and the amounts a host Int channel's.
class PartialComposite : public IObject, public IParticleChannel {
public:
    // The ids must be those of the Output New's creator, because GetInterface answers for the
    // composite's parts under readID_ alone; the amounts and the integer values live in ints_.
    PartialComposite(Class_ID classID, Interface_ID readID, Interface_ID writeID, int n)
        : IParticleChannel(readID, writeID), classID_(classID),
          ints_(CreateParticleChannel(ParticleChannelClassID(kIntChannelClassWord))) {
        // The amount comes first, so that the indexed SetValue calls made later through Ints()
        // have n entries to write to.
        static_cast<IParticleChannelAmountW*>(ints_->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))->SetCount(n);
    }
    // ints_ belongs to this object and is released through DeleteIObject, the host's way to free
    // an IObject, not through delete.
    ~PartialComposite() override { ints_->DeleteIObject(); }
    // A copy would release the same ints_ a second time, and its pair_ and complex_ would still
    // point back to the first object.
    PartialComposite(const PartialComposite&) = delete;
    PartialComposite& operator=(const PartialComposite&) = delete;

    // The write id falls through to null, so the composite can be read but not written through its
    // own interface; the test writes through Ints() instead.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
        if (id == PARTICLECHANNELAMOUNTR_INTERFACE || id == PARTICLECHANNELAMOUNTW_INTERFACE)
            return ints_->GetInterface(id);
        // The two arms are pointers to unrelated structs, so one is cast to BaseInterface to give
        // the expression a common type. The class id decides which reader is handed out, so a Pair
        // is never read as a Complex.
        if (id == readID_) return classID_ == kPairClassID ? static_cast<BaseInterface*>(&pair_) : &complex_;
        return nullptr;
    }
    Class_ID GetClassID() const override { return classID_; }
    // Clone gives null, and Save and Load give IO_ERROR, so this channel suits tests that neither
    // copy nor store a container.
    IObject* Clone() const override { return nullptr; }
    IOResult Save(ISave*) const override { return IO_ERROR; }
    IOResult Load(ILoad*) override { return IO_ERROR; }
    int MemoryUsed() const override { return 0; }
    IParticleChannelIntW* Ints() const {
        return static_cast<IParticleChannelIntW*>(ints_->GetInterface(ParticleWriteID(kIntChannelWord)));
    }
    IParticleChannelIntR* IntsRead() const {
        return static_cast<IParticleChannelIntR*>(ints_->GetInterface(ParticleReadID(kIntChannelWord)));
    }

private:
    // Readers are separate objects because both interfaces declare GetIntChannel and
    // GetPoint3Channel; the back pointer lets them reach the ints_ of the composite that holds
    // them.
    struct PairRead : IParticleChannelPairR {
        explicit PairRead(PartialComposite* c) : c(c) {}
        IParticleChannelIntR* GetIntChannel() override { return c->IntsRead(); }
        // The null here is the case under test: the composite itself is found and readable, and
        // just the part asked for is absent.
        IParticleChannelPoint3R* GetPoint3Channel() override { return nullptr; }
        PartialComposite* c;
    };
    struct ComplexRead : IParticleChannelComplexR {
        explicit ComplexRead(PartialComposite* c) : c(c) {}
        IParticleChannelIntR* GetIntChannel() override { return c->IntsRead(); }
        IParticleChannelPoint3R* GetPoint3Channel() override { return nullptr; }
        // Complex has a time part that Pair lacks, which gives the type 9, show-as 4 row its
        // missing part.
        IParticleChannelPTVR* GetTimeChannel() override { return nullptr; }
        PartialComposite* c;
    };
    Class_ID classID_;
    IObject* ints_;
    // Passing this during construction is harmless here, since the reader just stores the pointer
    // and uses it when a part is asked for.
    PairRead pair_{this};
    ComplexRead complex_{this};
};

class DisplayDataProceed : public DisplayDataFixture {
protected:
    // A fresh operator and container for the next row of a table.
    void Fresh() {
        // The result of Create is cast to Animatable first and then down to the operator, so that
        // the compiler can adjust the address if the operator has several bases. A new operator
        // also starts with its missing-source warning not yet given.
        op.reset(static_cast<PFOperatorDisplayData*>(
            static_cast<Animatable*>(GetPFOperatorDisplayDataDesc()->Create(FALSE))));
        // Source and display pointers taken from the old container are dead after this, so a row
        // must call Fresh before it makes its source, and must set its parameters afterwards
        // because the operator is new too.
        container->DeleteIObject();
        container = CreateParticleContainer();
        // The particles exist before a source is made, so the channels of a row cover indices 0 to
        // n - 1.
        container->AppendNum(n);
    }
    // Units 0, 1 and 2 give rate factors of 1, 160 and 4800 in the tables below; the units have no
    // effect while the switch is off.
    void Rate(bool on, int units) {
        Set(kDD_RateValue, on ? 1 : 0);
        Set(kDD_UnitsPerType, units);
    }
};

TEST_F(DisplayDataProceed, RealAndVectorValuesTakeTheShowAsAndRateFactors) {
    // Fixes the frame length that the factors rely on: 160 ticks for units 1, against 4800 ticks
    // for units 2. Another frame length would break the rows with units 1.
    GetCOREInterface()->SetTicksPerFrame(160);
    struct Row {
        int showAs;
        bool rate;
        int units;
        float factor;
    };
    // Show-as 0 takes degrees and rate, 1 takes neither, 2 takes a fixed 100 and 3 takes the rate
    // alone. The first row turns 0.5 into 0.5 x 4800 x 57.29578, about 137509.9. Rows 1 and 2 keep
    // the rate switched on to show that it is ignored there.
    const Row realRows[] = {
        {0, true, 2, 4800.0f * kDeg}, {0, false, 2, kDeg}, {0, true, 1, 160.0f * kDeg}, {0, true, 0, kDeg},
        {1, true, 2, 1.0f},           {2, true, 2, 100.0f}, {3, true, 2, 4800.0f},      {3, true, 1, 160.0f},
        {3, false, 2, 1.0f},
    };
    // A negative value is included so that a lost sign or an absolute value would show; the array
    // length must match the fixture's particle count.
    const float values[n] = {0.5f, -1.25f, 2.0f};
    for (const Row& r : realRows) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(3);
        PickQuietly(item, 3);
        Set(kDD_RealShowAs, r.showAs);
        Rate(r.rate, r.units);
        // The write interface has to match the type the Output New was made with, here 3 for Real;
        // a null result would mean that the row has nothing to convert.
        auto* source = MakeSource<IParticleChannelFloatW>(item, ParticleChannelClassID(kFloatChannelClassWord));
        ASSERT_NE(source, nullptr);
        for (int i = 0; i < n; ++i) source->SetValue(i, values[i]);
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelFloatR>(kDisplayRealWord);
        ASSERT_NE(shown, nullptr) << r.showAs;
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(shown->GetValue(i), values[i] * r.factor) << r.showAs << " " << r.rate << " " << r.units;
    }
    // The same show-as numbers as for Real, applied to x, y and z alike: in the first row y
    // becomes -2 x 160 x 57.29578, about -18334.6.
    const Row vectorRows[] = {
        {0, true, 1, 160.0f * kDeg}, {1, true, 2, 1.0f}, {2, false, 2, 100.0f}, {3, true, 2, 4800.0f}};
    for (const Row& r : vectorRows) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(5);
        PickQuietly(item, 5);
        Set(kDD_VectorShowAs, r.showAs);
        Rate(r.rate, r.units);
        auto* source = MakeSource<IParticleChannelPoint3W>(item, ParticleChannelClassID(kPoint3ChannelClassWord));
        ASSERT_NE(source, nullptr);
        source->SetValue(Point3(1.0f, -2.0f, 0.25f));  // one global value
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord);
        ASSERT_NE(shown, nullptr);
        // Every particle is read although the source was set without an index, so a conversion
        // that handled just the first entry would fail here.
        for (int i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(shown->GetValue(i).x, 1.0f * r.factor) << r.showAs;
            EXPECT_FLOAT_EQ(shown->GetValue(i).y, -2.0f * r.factor) << r.showAs;
            EXPECT_FLOAT_EQ(shown->GetValue(i).z, 0.25f * r.factor) << r.showAs;
        }
    }
}

TEST_F(DisplayDataProceed, SimpleTypesQuaternionsAndMatricesAreCopiedAsTheirChoicesSay) {
    // Boolean, Integer and Time are copied unchanged.
    {
        ReferenceTarget* item = MakeOutputNew(1);
        PickQuietly(item, 1);
        auto* source = MakeSource<IParticleChannelBoolW>(item, ParticleChannelClassID(kBoolChannelClassWord));
        // Particles 0 and 2 are left alone, so the check also relies on a new Boolean channel
        // reading false.
        source->SetValue(1, true);
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelBoolR>(kDisplayBoolWord);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::vector<bool>({shown->GetValue(0), shown->GetValue(1), shown->GetValue(2)}),
                  std::vector<bool>({false, true, false}));
    }
    {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(2);
        PickQuietly(item, 2);
        auto* source = MakeSource<IParticleChannelIntW>(item, ParticleChannelClassID(kIntChannelClassWord));
        // The values are -3, 4 and 11: distinct and partly negative, so a swapped index or a lost
        // sign is caught.
        for (int i = 0; i < n; ++i) source->SetValue(i, 7 * i - 3);
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelIntR>(kDisplayIntWord);
        ASSERT_NE(shown, nullptr);
        for (int i = 0; i < n; ++i) EXPECT_EQ(shown->GetValue(i), 7 * i - 3);
    }
    {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(4);
        PickQuietly(item, 4);
        auto* source = MakeSource<IParticleChannelPTVW>(item, ParticleChannelClassID(kPTVChannelClassWord));
        // The fraction is not zero, so a copy that went through whole ticks would lose 0.25 and
        // fail.
        source->SetValue(2, PreciseTimeValue(321, 0.25f));
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelPTVR>(kDisplayTimeWord);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetTick(2), 321);
        EXPECT_FLOAT_EQ(shown->GetFraction(2), 0.25f) << "the whole precise time is kept";
    }
    // Quaternions: unchanged as "Quaternion"; axis and angle x rate x
    // degrees; Euler angles x rate x degrees.
    const Quat turn = Quat(0.0f, 0.0f, std::sin(0.75f), std::cos(0.75f));  // 1.5 rad about z
    // The rate is on for all three choices, with units 1, so that the unchanged quaternion and the
    // unscaled axis are tested while a scale is on offer.
    for (int showAs : {2, 0, 1}) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(6);
        PickQuietly(item, 6);
        Set(kDD_QuaternionShowAs, showAs);
        Rate(true, 1);
        auto* source = MakeSource<IParticleChannelQuatW>(item, ParticleChannelClassID(kQuatChannelClassWord));
        source->SetValue(turn);
        EXPECT_TRUE(Step());
        // The common scale is 160 x 57.29578, about 9167.3, so the 1.5 radian turn should read
        // about 13751. The tolerance is relative because an absolute one fit for radians would be
        // too tight at this size.
        const float g = 160.0f * kDeg;
        if (showAs == 2) {
            auto* shown = DisplayRead<IParticleChannelQuatR>(kDisplayQuatWord);
            ASSERT_NE(shown, nullptr);
            // Exact comparison is right here: an unchanged copy involves no arithmetic.
            EXPECT_EQ(shown->GetValue(1).z, turn.z);
            EXPECT_EQ(shown->GetValue(1).w, turn.w);
            // A quaternion fills either the quaternion channel or the vector one, so a leftover
            // vector channel would mean that two choices were applied.
            EXPECT_EQ(DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord), nullptr);
        } else if (showAs == 0) {
            // This choice splits one source into two display channels, the axis as a vector and
            // the angle as a real, and both have to be there.
            auto* axes = DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord);
            auto* angles = DisplayRead<IParticleChannelFloatR>(kDisplayRealWord);
            ASSERT_NE(axes, nullptr);
            ASSERT_NE(angles, nullptr);
            EXPECT_NEAR(axes->GetValue(0).z, 1.0f, 1e-6f) << "the axis is not scaled";
            EXPECT_NEAR(angles->GetValue(0), 1.5f * g, 1.5f * g * 1e-5f);
        } else {
            auto* euler = DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord);
            ASSERT_NE(euler, nullptr);
            EXPECT_NEAR(euler->GetValue(0).z, 1.5f * g, 1.5f * g * 1e-5f);
            // Zero leaves no room for a relative tolerance. After the scale of about 9167, 1e-3
            // still allows a rounding error of roughly 1e-7 radians.
            EXPECT_NEAR(euler->GetValue(0).x, 0.0f, 1e-3f);
            // Euler angles fit in the vector channel alone, so a real channel here would be an
            // angle from the axis and angle choice.
            EXPECT_EQ(DisplayRead<IParticleChannelFloatR>(kDisplayRealWord), nullptr);
        }
    }
    // Matrices: the row "Matrix_Show_As" names.
    Matrix3 m;
    // Twelve different numbers, so that a wrong row or a transposed matrix cannot pass by chance.
    m.SetRow(0, Point3(1, 2, 3));
    m.SetRow(1, Point3(4, 5, 6));
    m.SetRow(2, Point3(7, 8, 9));
    m.SetRow(3, Point3(10, 11, 12));
    for (int row = 0; row < 4; ++row) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(7);
        PickQuietly(item, 7);
        Set(kDD_MatrixShowAs, row);
        auto* source = MakeSource<IParticleChannelMatrix3W>(item, ParticleChannelClassID(kMatrix3ChannelClassWord));
        source->SetValue(m);
        EXPECT_TRUE(Step());
        auto* shown = DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord);
        ASSERT_NE(shown, nullptr);
        // Row 2, for example, must give x = 3 x 2 + 1 = 7 and z = 9; a column read in its place
        // would give x = 3.
        EXPECT_EQ(shown->GetValue(2).x, float(3 * row + 1)) << row;
        EXPECT_EQ(shown->GetValue(2).z, float(3 * row + 3)) << row;
    }
}

TEST_F(DisplayDataProceed, PairAndComplexShowTheirPartsAndCompoundIndexMinusOneStaysMinusOne) {
    // Compound index of face 5 on object 3, and -1 (no face on no object).
    const int compound = CompoundIndexFromFaceObjectIndex(5, 3);
    struct Row {
        int type;
        int showAs;
        ULONG word;  // the display channel written
        int expected0, expected1;
    };
    // Show-as 1 gives the whole compound index, 2 the object and 3 the face. Particle 1 holds -1
    // and must stay -1 in all three: split like an ordinary index it would yield numbers that look
    // like a real face and object.
    const Row rows[] = {
        {8, 1, kDisplayIntWord, compound, -1}, {8, 2, kDisplayIntWord, 3, -1}, {8, 3, kDisplayIntWord, 5, -1},
        {9, 1, kDisplayIntWord, compound, -1}, {9, 2, kDisplayIntWord, 3, -1}, {9, 3, kDisplayIntWord, 5, -1},
        {8, 0, kDisplayVectorWord, 0, 0},      {9, 0, kDisplayVectorWord, 0, 0}, {9, 4, kDisplayTimeWord, 0, 0},
    };
    for (const Row& r : rows) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(r.type);
        PickQuietly(item, r.type);
        Set(r.type == 8 ? kDD_PairShowAs : kDD_ComplexShowAs, r.showAs);
        IParticleChannelIntW* ints = nullptr;
        IParticleChannelPoint3W* vectors = nullptr;
        // Stays null for a Pair, which has no time part; the write further down is guarded for
        // that reason.
        IParticleChannelPTVW* times = nullptr;
        if (r.type == 8) {
            auto* pair = MakeSource<IParticleChannelPairW>(item, kPairClassID);
            ASSERT_NE(pair, nullptr);
            ints = pair->GetIntChannel();
            vectors = pair->GetPoint3Channel();
        } else {
            auto* complex = MakeSource<IParticleChannelComplexW>(item, kComplexClassID);
            ASSERT_NE(complex, nullptr);
            ints = complex->GetIntChannel();
            vectors = complex->GetPoint3Channel();
            times = complex->GetTimeChannel();
        }
        // Integer, vector and, for a Complex, time parts are filled in every row, so a conversion
        // that picks the wrong part finds real data there and not an empty channel.
        ints->SetValue(0, compound);
        ints->SetValue(1, -1);
        vectors->SetValue(0, Point3(0.5f, 1.5f, 2.5f));
        if (times) times->SetValue(0, PreciseTimeValue(480));
        EXPECT_TRUE(Step());
        if (r.word == kDisplayIntWord) {
            auto* shown = DisplayRead<IParticleChannelIntR>(kDisplayIntWord);
            ASSERT_NE(shown, nullptr) << r.type << " " << r.showAs;
            EXPECT_EQ(shown->GetValue(0), r.expected0) << r.type << " " << r.showAs;
            EXPECT_EQ(shown->GetValue(1), r.expected1) << r.type << " " << r.showAs;
        } else if (r.word == kDisplayVectorWord) {
            auto* shown = DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord);
            ASSERT_NE(shown, nullptr);
            // Rate and degrees do not apply to the vector part of a Pair or Complex, so the
            // comparison is exact.
            EXPECT_EQ(shown->GetValue(0), Point3(0.5f, 1.5f, 2.5f)) << "not scaled";
        } else {
            auto* shown = DisplayRead<IParticleChannelPTVR>(kDisplayTimeWord);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->GetTick(0), 480);
        }
    }
}

TEST_F(DisplayDataProceed, ThePhaseGateRunsEachOrderOnlyInItsPass) {
    // Per execution order, whether a step copies outside any pass, inside the
    // pre-proceed pass and inside the post-proceed pass.
    struct Row {
        int order;
        bool normal, pre, post;
        bool hasPre, hasPost;
    };
    // Order 0 copies in the pre-proceed pass, 1 outside both passes and 2 in the post-proceed
    // pass. HasPreProceed and HasPostProceed must agree with that, as they tell the caller which
    // extra pass the operator wants.
    const Row rows[] = {
        {0, false, true, false, true, false},
        {1, true, false, false, false, false},
        {2, false, false, true, false, true},
    };
    for (const Row& r : rows) {
        Fresh();
        ReferenceTarget* item = MakeOutputNew(2);
        PickQuietly(item, 2);
        Set(kDD_ExecutionOrder, r.order);
        auto* source = MakeSource<IParticleChannelIntW>(item, ParticleChannelClassID(kIntChannelClassWord));
        source->SetValue(0, 11);
        EXPECT_EQ(op->HasPreProceed(container, PreciseTimeValue(0)), r.hasPre);
        EXPECT_EQ(op->HasPostProceed(container, PreciseTimeValue(0)), r.hasPost);
        // Reports whether the last step made a display channel and then removes it, so the next
        // phase is not credited with an earlier copy. It has a side effect, so it must be called
        // once after each step.
        auto copied = [&] {
            bool made = DisplayRead<IParticleChannelIntR>(kDisplayIntWord) != nullptr;
            for (int i = 0; i < Channels()->NumChannels(); ++i) {
                auto* channel = dynamic_cast<IParticleChannel*>(Channels()->GetChannel(i));
                // The owner test spares the source channel, which the later phases still have to
                // read.
                if (made && channel && channel->GetPrivateOwner() == op.get()) Channels()->RemoveChannel(i);
            }
            return made;
        };
        EXPECT_TRUE(Step());
        // The step returns true in every phase, even when it copies nothing; the gate skips work
        // and does not report failure.
        EXPECT_EQ(copied(), r.normal) << r.order;
        // Begin and End bracket the step and mark this container as being in the pass. A missing
        // End would let the checks after it run with the flag still set.
        op->PreProceedBegin(container, PreciseTimeValue(0), PreciseTimeValue(160));
        EXPECT_TRUE(Step());
        op->PreProceedEnd(container, PreciseTimeValue(160));
        EXPECT_EQ(copied(), r.pre) << r.order;
        op->PostProceedBegin(container, PreciseTimeValue(160));
        EXPECT_TRUE(Step());
        op->PostProceedEnd(container, PreciseTimeValue(160));
        EXPECT_EQ(copied(), r.post) << r.order;
    }
    // Release forgets the container's flags.
    op->PreProceedBegin(container, PreciseTimeValue(0), PreciseTimeValue(160));
    // Begin was called without its End, so an entry is sure to be there for Release to clear.
    EXPECT_GT(op->NumPhaseEntries(), 0);
    op->Release(container);
    EXPECT_EQ(op->NumPhaseEntries(), 0);
    EXPECT_FALSE(op->IsPreProceedPhase(container)) << "a container at a freed one's address starts clean";
}

TEST_F(DisplayDataProceed, AnUndefinedOutputNewGivesTypeZeroAndNoCopy) {
    ReferenceTarget* item = MakeOutputNew(0);
    // The pick under an open hold: the data type follows the Output New.
    Set(kDD_DataType, 5);
    // The pick is made inside the hold so that the change of type is recorded with it; the last
    // test suspends the hold and has to set the type by hand.
    theHold.Begin();
    Block()->SetValue(kDD_DataChannel, 0, item);
    theHold.Accept("Pick");
    // The 5 set beforehand proves that the type was really written, since 0 could otherwise be
    // just the default.
    EXPECT_EQ(Block()->GetInt(kDD_DataType, 0), 0);
    EXPECT_TRUE(Step());
    EXPECT_EQ(Channels()->NumChannels(), 0) << "nothing written for type 0";

    // A Real Output New gives Real; undo gives back both the pick and the type.
    ReferenceTarget* real = MakeOutputNew(3);
    theHold.Begin();
    Block()->SetValue(kDD_DataChannel, 0, real);
    theHold.Accept("Pick");
    EXPECT_EQ(Block()->GetInt(kDD_DataType, 0), 3);
    // A single Undo has to restore both parameters, so the type change must sit in the same undo
    // step as the pick.
    theHold.Undo();
    EXPECT_EQ(Block()->GetReferenceTarget(kDD_DataChannel, 0), item);
    EXPECT_EQ(Block()->GetInt(kDD_DataType, 0), 0);
    theHold.Redo();
    EXPECT_EQ(Block()->GetReferenceTarget(kDD_DataChannel, 0), real);
    EXPECT_EQ(Block()->GetInt(kDD_DataType, 0), 3);
}

TEST_F(DisplayDataProceed, UnreadableSourcesLeaveNoDisplayChannelAndNeverStopTheStep) {
    // Starts from an empty log, so that what is counted below comes from this test.
    GetHostLog().Clear();
    ReferenceTarget* item = MakeOutputNew(3);
    PickQuietly(item, 3);
    // The container does not hold the channel yet.
    EXPECT_TRUE(Step());
    EXPECT_EQ(DisplayRead<IParticleChannelFloatR>(kDisplayRealWord), nullptr);
    EXPECT_TRUE(op->LoggedMissingSource());
    // The count is taken after the first failed step and compared after the second, so it checks
    // that no new entry is added, whatever the first step logged.
    const size_t entries = GetHostLog().Entries().size();
    EXPECT_TRUE(Step());
    EXPECT_EQ(GetHostLog().Entries().size(), entries) << "logged once per operator";

    // With the channel, the values come; the Output New then changes its
    // type: the old type's channel is not read through the new type's ids.
    auto* source = MakeSource<IParticleChannelFloatW>(item, ParticleChannelClassID(kFloatChannelClassWord));
    source->SetValue(2.0f);
    EXPECT_TRUE(Step());
    ASSERT_NE(DisplayRead<IParticleChannelFloatR>(kDisplayRealWord), nullptr);
    {
        // With the hold suspended, the operator's stored type stays at 3 while the Output New
        // becomes 2, which is the mismatch this part needs.
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(0, 0, 2);  // now an Integer Output New
    }
    // The container now offers an integer channel under the new ids as well, so a careless read
    // would find data to misinterpret as Real.
    auto* wrongType = MakeSource<IParticleChannelIntW>(item, ParticleChannelClassID(kIntChannelClassWord));
    ASSERT_NE(wrongType, nullptr);
    EXPECT_EQ(Block()->GetInt(kDD_DataType, 0), 3) << "changed outside a hold: the type stays";
    EXPECT_TRUE(Step());
    // The previous step left a filled display channel, so the operator has to remove it when the
    // source turns unreadable, not just skip the copy.
    EXPECT_EQ(DisplayRead<IParticleChannelFloatR>(kDisplayRealWord), nullptr) << "no stale values";
    EXPECT_EQ(DisplayRead<IParticleChannelIntR>(kDisplayIntWord), nullptr) << "no wrong-type read";

    // A Pair without its vector part counts as missing too.
    Fresh();
    ReferenceTarget* pair = MakeOutputNew(8);
    PickQuietly(pair, 8);
    Set(kDD_PairShowAs, 0);
    ICVNDataCreator* creator = Creator(pair);
    // An integer channel under the Pair's ids: the Pair parts are missing.
    Channels()->EnsureInterface(creator->GetWriteInterfaceID(), ParticleChannelClassID(kIntChannelClassWord), true,
                                creator->GetReadInterfaceID(), creator->GetWriteInterfaceID(), true, nullptr, nullptr,
                                nullptr);
    EXPECT_TRUE(Step());
    EXPECT_EQ(DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord), nullptr);
}

TEST_F(DisplayDataProceed, APickedOutputNewDeletedOrAMissingChannelLeavesTheSystemRunning) {
    // A real system: Birth in one event with the Display Data; the Output
    // New's channel is never made (no Data Operator writes it).
    Interface* ip = GetCOREInterface();
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    auto* list = new PFActionListObject;
    INode* event = ip->CreateObjectNode(list, "Event");
    // The node takes the operator over from the fixture, so op is null from here on; the test goes
    // through display and must not use the helpers that need op.
    PFOperatorDisplayData* display = op.release();
    list->AppendAction(ip->CreateObjectNode(display, "Display Data"));
    ParticleBirth birth;
    birth.enabled = true;
    birth.useRate = true;
    birth.ratePerFrame = 5.0f;
    birth.emitStart = 0;
    // Emission runs for 10 frames of 160 ticks at 5 particles a frame, so particles are still
    // being born at each of the times tested below.
    birth.emitStop = 10 * 160;
    system->AddEvent(event, birth, "Particles");
    ReferenceTarget* item = MakeOutputNew(3);
    {
        // No hold is open for this pick, so the type is not left to follow it and is set
        // explicitly to 3.
        HoldSuspendGuard guard;
        display->Block()->SetValue(kDD_DataChannel, 0, item);
        display->Block()->SetValue(kDD_DataType, 0, 3);
    }
    EXPECT_TRUE(system->Engine().UpdateToTime(5 * 160)) << "a missing channel does not stop the system";
    EXPECT_EQ(system->Engine().GetCurrentTime().Tick(), 5 * 160);
    // The texts show "???" for every particle.
    auto texts = [&] {
        // A new view for each call keeps the records of earlier drawings out of the result;
        // records that are not text are skipped.
        ViewExp view(800, 600);
        display->Display(system->Engine().GetEvent(0)->GetContainer(), 0, system, systemNode,
                         system->GetGroupNode(0), &view, 0);
        std::vector<std::string> lines;
        for (const GWRecord& r : view.getGW()->Records())
            if (r.kind == GWRecord::Text) lines.push_back(r.text);
        return lines;
    };
    // Kept for later: these particles exist when the source is filled, and they are the ones
    // expected to show 2.5.
    const int count = system->Engine().GetEvent(0)->GetContainer()->Count();
    ASSERT_GT(count, 0);
    EXPECT_EQ(texts(), std::vector<std::string>(size_t(count), "???"));
    // Once the channel is there, its values show.
    ICVNDataCreator* creator = Creator(item);
    auto* cc = static_cast<IChannelContainer*>(
        system->Engine().GetEvent(0)->GetContainer()->GetInterface(CHANNELCONTAINER_INTERFACE));
    // The channel is made under the ids that the Output New's creator gives, standing in for the
    // Data Operator that would write it in a full system.
    auto* source = static_cast<IParticleChannelFloatW*>(cc->EnsureInterface(
        creator->GetWriteInterfaceID(), ParticleChannelClassID(kFloatChannelClassWord), true,
        creator->GetReadInterfaceID(), creator->GetWriteInterfaceID(), true, nullptr, nullptr, nullptr));
    ASSERT_NE(source, nullptr);
    source->SetValue(2.5f);
    EXPECT_TRUE(system->Engine().UpdateToTime(6 * 160));
    // (Particles born since then hold the channel's default.)
    const std::vector<std::string> shown = texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "???"), 0);
    // Compared with the earlier count and not with the number of lines, since particles born in
    // frame 6 add lines of their own.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "2.5"), count);
    // The Output New is deleted: the pick empties, the system goes on.
    watchers.clear();
    item->DeleteMe();
    // The reference is cleared by the deletion itself, so the operator meets an empty pick and not
    // a dangling pointer.
    EXPECT_EQ(display->Block()->GetReferenceTarget(kDD_DataChannel, 0), nullptr);
    EXPECT_TRUE(system->Engine().UpdateToTime(10 * 160));
    EXPECT_EQ(system->Engine().GetCurrentTime().Tick(), 10 * 160);
    EXPECT_GT(system->Engine().NumParticles(), 0);
    // The count is read again because more particles were born by frame 10. The source channel was
    // never removed from the container, yet without a pick its values may not show.
    EXPECT_EQ(texts(), std::vector<std::string>(size_t(system->Engine().GetEvent(0)->GetContainer()->Count()), "???"));
}

}  // namespace

// A Pair or Complex source of the right class that lacks the part shown (a
// composite whose sub-channel could not be made): no display channel, the
// texts "???", one warning, and the step goes on; the part it has still
// shows.
TEST_F(DisplayDataProceed, APairOrComplexWithoutThePartShownLeavesNoDisplayChannel) {
    struct Row {
        int type, showAs;
        bool shows;  // the part shown is the integer one
        ULONG word;  // the display channel the part would fill
    };
    // The rows that show the integer part are the control: they prove that the composite is found
    // and read, so the other rows fail because of the missing part alone.
    const Row rows[] = {{8, 0, false, kDisplayVectorWord}, {8, 1, true, kDisplayIntWord},
                        {9, 0, false, kDisplayVectorWord}, {9, 4, false, kDisplayTimeWord},
                        {9, 1, true, kDisplayIntWord}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << ", shown as " << r.showAs);
        Fresh();
        // Cleared for every row, because the check below expects exactly one entry and each row
        // brings a new operator that may warn again.
        GetHostLog().Clear();
        ReferenceTarget* item = MakeOutputNew(r.type);
        PickQuietly(item, r.type);
        Set(r.type == 8 ? kDD_PairShowAs : kDD_ComplexShowAs, r.showAs);
        ICVNDataCreator* creator = Creator(item);
        // Class and ids are those a real source of this type would have, so the operator gets past
        // the lookup and meets the missing part itself.
        auto* partial = new PartialComposite(r.type == 8 ? kPairClassID : kComplexClassID,
                                             creator->GetReadInterfaceID(), creator->GetWriteInterfaceID(), n);
        partial->Ints()->SetValue(0, 7);
        partial->Ints()->SetValue(1, 8);
        partial->Ints()->SetValue(2, 9);
        ASSERT_TRUE(Channels()->AddChannel(partial));
        EXPECT_TRUE(Step());
        if (r.shows) {
            auto* shown = DisplayRead<IParticleChannelIntR>(kDisplayIntWord);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->GetValue(2), 9);
            EXPECT_FALSE(op->LoggedMissingSource());
            continue;
        }
        // All three channels are checked, as the integer part is present and could wrongly be
        // shown in place of the missing one.
        EXPECT_EQ(DisplayRead<IParticleChannelPoint3R>(kDisplayVectorWord), nullptr);
        EXPECT_EQ(DisplayRead<IParticleChannelPTVR>(kDisplayTimeWord), nullptr);
        EXPECT_EQ(DisplayRead<IParticleChannelIntR>(kDisplayIntWord), nullptr);
        EXPECT_TRUE(op->LoggedMissingSource());
        ASSERT_EQ(GetHostLog().Entries().size(), 1u);
        EXPECT_NE(GetHostLog().Entries().front().text.find("could not be read"), std::string::npos)
            << GetHostLog().Entries().front().text;
        // The second step fails on the same part, so it shows both that the failure is not fatal
        // and that the warning is not repeated.
        EXPECT_TRUE(Step()) << "the next step goes on too";
        EXPECT_EQ(GetHostLog().Entries().size(), 1u) << "logged once per operator";
    }
}
