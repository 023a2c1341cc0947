// Controllers: values with validity intervals, keys under animate mode,
// interpolation, the animated answer, change notification, undo and copies.
#include "RefTestDoubles.h"

#include "host/object/Control.h"

namespace {

// Drives float and Boolean controllers through setting, reading, undo and copying. ValueAt and Set
// wrap the pointer-based calls so that the tests read as plain times and values. Whether a Set
// makes a key or changes what is there depends on the animate mode, which is state outside the
// controller. TearDown switches it off because some tests end with it on, and a failed assertion
// can leave any test early; the next test would otherwise start by setting keys.
class ControlTest : public ObjectModelTest {
protected:
    void TearDown() override {
        AnimateOff();
        ObjectModelTest::TearDown();
    }
};

// Starts from FOREVER, so the interval handed back is the controller's own and not narrowed by the
// caller. The initial -1 shows up in a comparison if GetValue writes nothing.
float ValueAt(Control* c, TimeValue t, Interval* valid = nullptr) {
    float v = -1.0f;
    Interval iv = FOREVER;
    c->GetValue(t, &v, iv);
    if (valid) *valid = iv;
    return v;
}

void Set(Control* c, TimeValue t, float v) { c->SetValue(t, &v); }

TEST_F(ControlTest, ConstantControllerIsValidForeverAndNotAnimated) {
    Control* c = NewDefaultFloatController();
    Set(c, 320, 2.5f);  // animate mode off, no keys: a new constant
    Interval valid;
    EXPECT_EQ(ValueAt(c, -1000, &valid), 2.5f);
    EXPECT_TRUE(valid.IsInfinite());
    EXPECT_EQ(c->IsAnimated(), 0);
    EXPECT_EQ(c->NumKeys(), 0);
    c->DeleteThis();
}

TEST_F(ControlTest, AnimateModeSetsKeysWithExactValuesAndLinearInBetween) {
    Control* c = NewDefaultFloatController();
    Set(c, 0, 1.0f);
    AnimateOn();
    // The first key away from time 0 also turns the constant 1 into a key at 0, so keys at 160 and
    // 480 make three in all.
    Set(c, 160, 5.0f);
    Set(c, 480, 3.0f);
    Set(c, 160, 7.0f);  // replaces the key at 160
    AnimateOff();

    ASSERT_EQ(c->NumKeys(), 3);
    EXPECT_EQ(c->IsAnimated(), 1);
    struct Case {
        TimeValue t;
        float value;
        Interval valid;
    };
    // Between keys the value differs at each time, so it is valid for that one time only: at 80 it
    // is 1 + (7 - 1) * 80/160 = 4. Outside the keys the end value holds to infinity.
    const Case cases[] = {
        {-500, 1.0f, Interval(TIME_NegInfinity, 0)},  // before the first key: its value
        {0, 1.0f, Interval(TIME_NegInfinity, 0)},     // the key at 0 holds the former constant
        {80, 4.0f, Interval(80, 80)},                 // halfway 1 -> 7
        {160, 7.0f, Interval(160, 160)},
        {320, 5.0f, Interval(320, 320)},  // halfway 7 -> 3
        {480, 3.0f, Interval(480, TIME_PosInfinity)},
        {9000, 3.0f, Interval(480, TIME_PosInfinity)},
    };
    for (const Case& k : cases) {
        Interval valid;
        EXPECT_FLOAT_EQ(ValueAt(c, k.t, &valid), k.value) << "t=" << k.t;
        EXPECT_TRUE(valid == k.valid) << "t=" << k.t << " [" << valid.Start() << "," << valid.End() << "]";
    }

    // Outside animate mode a key at t is replaced, elsewhere the curve moves.
    Set(c, 480, 4.0f);
    EXPECT_FLOAT_EQ(ValueAt(c, 480), 4.0f);
    Set(c, 80, 5.0f);  // was 4: every key moves up by 1
    // The key at 0 goes from 1 to 2, and the key at 480 from the 4 just set to 5.
    EXPECT_FLOAT_EQ(ValueAt(c, 0), 2.0f);
    EXPECT_FLOAT_EQ(ValueAt(c, 480), 5.0f);
    c->DeleteThis();
}

TEST_F(ControlTest, ValidityNarrowsTheCallersInterval) {
    Control* c = NewDefaultFloatController();
    AnimateOn();
    Set(c, 0, 0.0f);
    Set(c, 160, 10.0f);
    Interval valid(100, 1000);
    float v = 0;
    c->GetValue(500, &v, valid);
    // Time 500 lies after the last key, where the value holds from 160 on; cut with the caller's
    // 100 to 1000 this leaves 160 to 1000.
    EXPECT_TRUE(valid == Interval(160, 1000));
    c->DeleteThis();
}

TEST_F(ControlTest, BoolControllerHoldsTheEarlierKey) {
    Control* c = NewDefaultBoolController();
    Set(c, 0, 1.0f);
    AnimateOn();
    Set(c, 160, 0.0f);
    Set(c, 320, 3.0f);  // any non-zero value is true
    Interval valid;
    EXPECT_EQ(ValueAt(c, 100, &valid), 1.0f);
    // A held value lasts until the tick before the next key, here 159.
    EXPECT_TRUE(valid == Interval(0, 159));
    EXPECT_EQ(ValueAt(c, 200), 0.0f);
    EXPECT_EQ(ValueAt(c, 320), 1.0f);
    c->DeleteThis();
}

TEST_F(ControlTest, SetValueNotifiesDependentsOnlyOnChange) {
    Control* c = NewDefaultFloatController();
    auto* owner = new TestObject("owner", 1);
    owner->ReplaceReference(0, c);
    Set(c, 0, 2.0f);
    Set(c, 0, 2.0f);
    ASSERT_EQ(owner->CountReceived(REFMSG_CHANGE), 1);
    EXPECT_EQ(owner->received[0].part, PART_ALL);
    EXPECT_EQ(owner->received[0].from, c);
    // The owner's reference is the only one, so the controller goes with it and is not deleted
    // separately.
    owner->DeleteMe();
}

TEST_F(ControlTest, KeyChangesUnderTheHoldAreUndoable) {
    Control* c = NewDefaultFloatController();
    Set(c, 0, 1.0f);
    theHold.Begin();
    {
        AnimateOnGuard animate;
        Set(c, 320, 9.0f);
    }
    theHold.Accept("key");
    EXPECT_FALSE(Animating()) << "the guard restores the former mode";
    // One is the new key at 320, the other the former constant at 0. Both belong to the same step,
    // so a single undo takes the count back to 0.
    EXPECT_EQ(c->NumKeys(), 2);
    theHold.Undo();
    EXPECT_EQ(c->NumKeys(), 0);
    EXPECT_EQ(ValueAt(c, 320), 1.0f);
    theHold.Redo();
    EXPECT_EQ(ValueAt(c, 320), 9.0f);
    theHold.Reset();
    c->DeleteThis();
}

TEST_F(ControlTest, CloneControlIsAnIndependentCopy) {
    Control* c = NewDefaultFloatController();
    AnimateOn();
    Set(c, 0, 1.0f);
    Set(c, 160, 2.0f);
    AnimateOff();
    Control* copy = c->CloneControl();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassID(), c->ClassID());
    EXPECT_EQ(copy->NumKeys(), 2);
    Set(c, 160, 8.0f);
    EXPECT_EQ(ValueAt(copy, 160), 2.0f);

    Control* asBool = NewDefaultBoolController();
    asBool->Copy(c);
    // The copied key at 160 holds 8, which a Boolean controller reads as 1.
    EXPECT_EQ(ValueAt(asBool, 160), 1.0f);
    EXPECT_EQ(asBool->NumKeys(), 2);
    c->DeleteThis();
    copy->DeleteThis();
    asBool->DeleteThis();
}

}  // namespace
