// Controllers on parameters: any numeric parameter takes one, float drives
// int by rounding, keys under animate mode with validity narrowing, sharing
// across blocks through save, load and clone, and parameter wires with their
// expressions in a comma-decimal locale, judged at every value and keeping
// their last good value where they fail.
#include "TestBlocks.h"
#include "host/params/ParamWire.h"
#include "host/params/WireExpression.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        SetAnimateMode(FALSE);
        RegisterTestClasses();
    }
    void TearDown() override {
        theHold.Reset();
        SetAnimateMode(FALSE);
        for (ReferenceTarget* t : kept) t->ReleaseKeepAlive();
    }
    TestOwner* NewOwner() {
        auto* o = new TestOwner(TheTestOwnerDesc());
        o->KeepAlive();
        kept.push_back(o);
        return o;
    }
    std::vector<ReferenceTarget*> kept;
};

TEST_F(ControllerTest, AnyNumericParameterTakesAControllerAndIntsRoundToNearest) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    Control* c = NewDefaultFloatController();
    pb->SetValue(kInt, 0, 12);
    // Integer_Value is not animatable; the controller is accepted and keeps the value.
    ASSERT_TRUE(pb->SetController(kInt, 0, c, TRUE));
    EXPECT_EQ(pb->GetInt(kInt), 12);
    struct Case {
        float driven;
        int expected;
    };
    for (Case k : {Case{2.4f, 2}, Case{2.6f, 3}, Case{2.5f, 3}, Case{-2.6f, -3}, Case{-0.4f, 0}}) {
        c->SetValue(0, &k.driven);
        EXPECT_EQ(pb->GetInt(kInt), k.expected) << k.driven;
    }
    // Strings and references take none.
    Control* refused = NewDefaultFloatController();
    EXPECT_FALSE(pb->SetController(kString, 0, refused));
    refused->DeleteThis();

    // Removing keeps the frame-0 value; undo brings the controller back.
    theHold.Begin();
    pb->RemoveController(kInt, 0);
    theHold.Accept("Remove");
    EXPECT_EQ(pb->GetController(kInt), nullptr);
    EXPECT_EQ(pb->GetInt(kInt), 0);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->GetController(kInt), c);
}

TEST_F(ControllerTest, AnimateModeSetsKeysAndNarrowsValidity) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    Interval valid = FOREVER;
    float v = 0.0f;
    pb->GetValue(kFloat, 2400, v, valid);
    EXPECT_EQ(valid.Start(), FOREVER.Start());  // a constant is valid forever
    EXPECT_FALSE(pb->IsAnimated());

    {
        AnimateOnGuard animate;
        EXPECT_TRUE(pb->SetValue(kFloat, 4800, 5.5f));
    }
    Control* c = pb->GetController(kFloat);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(pb->IsAnimated());
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 0), 1.5f);  // the value before the key is kept at 0
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 4800), 5.5f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 2400), 3.5f);  // linear between keys
    valid = FOREVER;
    pb->GetValue(kFloat, 2400, v, valid);
    EXPECT_TRUE(valid.InInterval(2400));
    EXPECT_FALSE(valid.InInterval(0) && valid.InInterval(4800));
    EXPECT_EQ(pb->SubAnim(pb->ParamIDToAnimNum(kFloat)), c);

    // Without animate mode a set on a keyed parameter changes no key count at a key time.
    int keys = c->NumKeys();
    pb->SetValue(kFloat, 4800, 6.0f);
    EXPECT_EQ(c->NumKeys(), keys);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 4800), 6.0f);
}

TEST_F(ControllerTest, SharedControllerSurvivesSaveLoadAndClone) {
    TestOwner* root = NewOwner();
    TestOwner* a = NewOwner();
    TestOwner* b = NewOwner();
    root->blocks[1]->SetValue(kInput1, 0, a);
    root->blocks[1]->SetValue(kInput2, 0, b);
    Control* shared = NewDefaultFloatController();
    ASSERT_TRUE(a->blocks[0]->SetController(kFloat, 0, shared, TRUE));
    ASSERT_TRUE(b->blocks[0]->SetController(kInt, 0, shared, FALSE));
    {
        AnimateOnGuard animate;
        a->blocks[0]->SetValue(kFloat, 480, 4.0f);
    }
    EXPECT_EQ(b->blocks[0]->GetInt(kInt, 480), 4);

    // A change through one block reaches both owners.
    a->heard.clear();
    b->heard.clear();
    b->blocks[0]->SetValue(kInt, 0, 2);
    EXPECT_GE(a->Count(REFMSG_CHANGE), 1);
    EXPECT_GE(b->Count(REFMSG_CHANGE), 1);
    EXPECT_FLOAT_EQ(a->blocks[0]->GetFloat(kFloat, 0), 2.0f);

    auto check = [](TestOwner* r, Control* original) {
        auto* la = dynamic_cast<TestOwner*>(r->blocks[1]->GetReferenceTarget(kInput1));
        auto* lb = dynamic_cast<TestOwner*>(r->blocks[1]->GetReferenceTarget(kInput2));
        ASSERT_TRUE(la && lb);
        Control* ca = la->blocks[0]->GetController(kFloat);
        ASSERT_NE(ca, nullptr);
        EXPECT_NE(ca, original);
        EXPECT_EQ(lb->blocks[0]->GetController(kInt), ca);  // still one controller
        EXPECT_EQ(ca->NumKeys(), original->NumKeys());
        EXPECT_FLOAT_EQ(la->blocks[0]->GetFloat(kFloat, 480), 4.0f);
        EXPECT_EQ(lb->blocks[0]->GetInt(kInt, 0), 2);
    };

    LoadedGraph graph;
    IOResult io = IO_ERROR;
    auto* loaded = dynamic_cast<TestOwner*>(graph.Load(SaveGraph(root), &io));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(io, IO_OK);
    check(loaded, shared);

    auto* copy = dynamic_cast<TestOwner*>(CloneRefHierarchy(root));
    ASSERT_TRUE(copy);
    copy->KeepAlive();
    kept.push_back(copy);
    check(copy, shared);
}

// Sets a locale whose decimal separator is a comma for the lifetime of the
// guard, building it into a scratch folder when the system has none.
class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name)) return;
        }
        dir_ = std::filesystem::temp_directory_path() / ("zava-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            ::setenv("LOCPATH", dir_.c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!dir_.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    bool Active() const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        return std::string(buf) == "1,5";
    }

private:
    std::filesystem::path dir_;
};

TEST_F(ControllerTest, WireExpressionsReadCNumbersInACommaLocale) {
    CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a comma decimal separator could be set";
    auto source = [](std::string_view name, double& v) {
        if (name != "Float_Value") return false;
        v = 2.0;
        return true;
    };
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"Float_Value+(1.500000)", true, 3.5},
        {"Float_Value*(-0.250000)", true, -0.5},
        {"Float_Value+(-3)", true, -1.0},
        {"Float_Value*(2)", true, 4.0},
        {" ( Float_Value - 1 ) / 4 ", true, 0.25},
        {"Float_Value+(1,5)", false, 0.0},
        {"Random_Seed+(1)", false, 0.0},
        {"Float_Value/(0)", false, 0.0},
        {"Float_Value+", false, 0.0},
        {"Float_Value+(1))", false, 0.0},
        {"system(\"rm\")", false, 0.0},
        {"", false, 0.0},
    };
    for (const Case& c : cases) {
        double v = 0.0;
        EXPECT_EQ(WireExpression::Evaluate(c.text, source, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    std::string deep(100, '(');
    double v = 0.0;
    EXPECT_FALSE(WireExpression::Evaluate(deep + "1" + std::string(100, ')'), source, v));

    // A wire between two blocks, in the same locale.
    IParamBlock2* src = NewOwner()->blocks[0];
    TestOwner* target = NewOwner();
    IParamBlock2* dst = target->blocks[0];
    src->SetValue(kFloat, 0, 2.0f);
    int fromSub = src->ParamIDToAnimNum(kFloat);
    int toSub = dst->ParamIDToAnimNum(kAngle);
    ASSERT_GE(fromSub, 0);
    ASSERT_GE(toSub, 0);
    EXPECT_FALSE(GetParamWireMgr()->Connect(src, fromSub, dst, toSub, "Other+(1)"));
    ASSERT_TRUE(GetParamWireMgr()->Connect(src, fromSub, dst, toSub, "Float_Value+(1.500000)"));
    EXPECT_FLOAT_EQ(dst->GetFloat(kAngle), 3.5f);
    target->heard.clear();
    src->SetValue(kFloat, 0, 4.0f);
    EXPECT_FLOAT_EQ(dst->GetFloat(kAngle), 5.5f);
    EXPECT_GE(target->Count(REFMSG_CHANGE), 1);  // the target's owner hears its source change
}

TEST_F(ControllerTest, WireIsAnimatedWithItsSourceAndPersists) {
    TestOwner* root = NewOwner();
    IParamBlock2* pb = root->blocks[0];
    // Within one block: the angle follows Float_Value times two.
    ASSERT_TRUE(GetParamWireMgr()->Connect(pb, pb->ParamIDToAnimNum(kFloat), pb, pb->ParamIDToAnimNum(kAngle),
                                           "Float_Value*(2.000000)"));
    auto* wire = dynamic_cast<ParamWireControl*>(pb->GetController(kAngle));
    ASSERT_NE(wire, nullptr);
    EXPECT_FALSE(wire->IsAnimated());
    {
        AnimateOnGuard animate;
        pb->SetValue(kFloat, 960, 4.0f);
    }
    EXPECT_TRUE(wire->IsAnimated());
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle, 960), 8.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle, 0), 3.0f);
    pb->SetValue(kAngle, 0, 100.0f);  // a wired parameter follows its source only
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle, 0), 3.0f);

    LoadedGraph graph;
    IOResult io = IO_ERROR;
    auto* loaded = dynamic_cast<TestOwner*>(graph.Load(SaveGraph(root), &io));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(io, IO_OK);
    IParamBlock2* lb = loaded->blocks[0];
    auto* lw = dynamic_cast<ParamWireControl*>(lb->GetController(kAngle));
    ASSERT_NE(lw, nullptr);
    EXPECT_EQ(lw->Source(), lb->GetController(kFloat));
    EXPECT_EQ(lw->Expression(), "Float_Value*(2.000000)");
    EXPECT_FLOAT_EQ(lb->GetFloat(kAngle, 960), 8.0f);

    // Unwiring leaves a plain controller with the wire's value.
    ASSERT_TRUE(GetParamWireMgr()->Disconnect(wire));
    Control* plain = pb->GetController(kAngle);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<ParamWireControl*>(plain), nullptr);
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle, 0), 3.0f);
    pb->SetValue(kFloat, 0, 10.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle, 0), 3.0f);
}

// A wire saved while its source parameter had another name (the parameter
// was renamed since) loads reading its source, and is saved under the name
// the parameter has now, in its source name and in its expression.
TEST_F(ControllerTest, AWireFollowsItsSourceParameterRenamedSinceItWasSaved) {
    TestOwner* root = NewOwner();
    IParamBlock2* pb = root->blocks[0];
    Control* source = NewDefaultFloatController();
    ASSERT_TRUE(pb->SetController(kFloat, 0, source, FALSE));
    pb->SetValue(kFloat, 0, 4.0f);
    ASSERT_TRUE(pb->SetController(kAngle, 0, new ParamWireControl(source, "Float_Before", "Float_Before*(2.5e1)"),
                                  FALSE));

    LoadedGraph graph;
    IOResult io = IO_ERROR;
    auto* loaded = dynamic_cast<TestOwner*>(graph.Load(SaveGraph(root), &io));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(io, IO_OK);
    IParamBlock2* lb = loaded->blocks[0];
    auto* lw = dynamic_cast<ParamWireControl*>(lb->GetController(kAngle));
    ASSERT_NE(lw, nullptr);
    EXPECT_EQ(lw->SourceName(), "Float_Value");
    EXPECT_EQ(lw->Expression(), "Float_Value*(2.5e1)");
    EXPECT_FLOAT_EQ(lb->GetFloat(kAngle, 0), 100.0f);
    EXPECT_TRUE(lw->LastEvaluationOK());
    lb->SetValue(kFloat, 0, 2.0f);
    EXPECT_FLOAT_EQ(lb->GetFloat(kAngle, 0), 50.0f);

    // Saved again, the old name is gone from the file.
    const std::vector<std::uint8_t> again = SaveGraph(loaded);
    const std::string bytes(again.begin(), again.end());
    EXPECT_EQ(bytes.find("Float_Before"), std::string::npos);
    EXPECT_NE(bytes.find("Float_Value*(2.5e1)"), std::string::npos);
}

TEST_F(ControllerTest, RenamingANameInAnExpressionLeavesNumbersAndOtherNamesAlone) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{"Old*(2)", "New*(2)"},
                          {"Old+Old_2-(Old)/Olde", "New+Old_2-(New)/Olde"},
                          {"1e5*Old", "1e5*New"},
                          {"e5+1.5e5", "e5+1.5e5"},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(WireExpression::RenameName(c.text, "Old", "New"), c.expected) << c.text;
    // With "e5" as the name: the exponent of a number is no name.
    EXPECT_EQ(WireExpression::RenameName("1e5+e5", "e5", "X"), "1e5+X");
}

// The wire tests that concern one wire's expression and value.
class WireControlTest : public ControllerTest {};

// Connect judges an expression at every source value, not at one trial
// value: with the source at 3, what fails only at some values is accepted
// ("10/(Float_Value-1)" at 1), what is wrong at every value is refused and
// changes nothing (bad syntax, another name, a divisor that is zero whatever
// the source is).
TEST_F(WireControlTest, ConnectRefusesOnlyWhatIsWrongAtEveryValue) {
    IParamBlock2* src = NewOwner()->blocks[0];
    IParamBlock2* dst = NewOwner()->blocks[0];
    const int fromSub = src->ParamIDToAnimNum(kFloat);
    const int toSub = dst->ParamIDToAnimNum(kFloat);
    src->SetValue(kFloat, 0, 3.0f);
    dst->SetValue(kFloat, 0, 7.0f);
    struct Case {
        const char* expr;
        bool accepted;
        float atThree;
    };
    const Case cases[] = {
        {"10/(Float_Value-1)", true, 5.0f},
        {"10/(Float_Value-2)", true, 10.0f},
        {"Float_Value/(Float_Value)", true, 1.0f},
        {"(Float_Value-3)*0+1", true, 1.0f},
        {"Float_Value/(0)", false, 0},
        {"Float_Value/(2-2)", false, 0},
        {"Float_Value/(-(0.5*2-1))", false, 0},
        {"Float_Value/(0*Float_Value)", false, 0},
        {"Float_Value/(Float_Value*(1-1))", false, 0},
        {"Other+(1)", false, 0},
        {"Float_Value+", false, 0},
        {"(Float_Value", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(GetParamWireMgr()->Connect(src, fromSub, dst, toSub, c.expr), c.accepted);
        auto* wire = dynamic_cast<ParamWireControl*>(dst->GetController(kFloat));
        if (!c.accepted) {
            EXPECT_EQ(dst->GetController(kFloat), nullptr);
            EXPECT_FLOAT_EQ(dst->GetFloat(kFloat), 7.0f);
            continue;
        }
        ASSERT_NE(wire, nullptr);
        EXPECT_FLOAT_EQ(dst->GetFloat(kFloat), c.atThree);
        EXPECT_TRUE(wire->LastEvaluationOK());
        ASSERT_TRUE(GetParamWireMgr()->Disconnect(wire));
        dst->RemoveController(kFloat);
        dst->SetValue(kFloat, 0, 7.0f);
    }
}

// Where a wire's expression cannot be evaluated (a division by zero at the
// source's value), the target keeps its last good value, not 0, and the wire
// says why; a wire made at such a value keeps the value the target had. The
// last good value survives a save and load and a clone.
TEST_F(WireControlTest, AFailedEvaluationKeepsTheLastGoodValue) {
    TestOwner* root = NewOwner();
    IParamBlock2* pb = root->blocks[0];
    pb->SetValue(kFloat, 0, 2.0f);
    pb->SetValue(kAngle, 0, 7.0f);
    ASSERT_TRUE(GetParamWireMgr()->Connect(pb, pb->ParamIDToAnimNum(kFloat), pb, pb->ParamIDToAnimNum(kAngle),
                                           "10/(Float_Value-2)"));
    auto* wire = dynamic_cast<ParamWireControl*>(pb->GetController(kAngle));
    ASSERT_NE(wire, nullptr);
    struct Step {
        float source, target;
        bool ok;
    };
    for (const Step& step : {Step{2.0f, 7.0f, false}, Step{4.0f, 5.0f, true}, Step{2.0f, 5.0f, false},
                             Step{7.0f, 2.0f, true}, Step{2.0f, 2.0f, false}}) {
        SCOPED_TRACE(step.source);
        pb->SetValue(kFloat, 0, step.source);
        EXPECT_FLOAT_EQ(pb->GetFloat(kAngle), step.target);
        EXPECT_EQ(wire->LastEvaluationOK(), step.ok);
        if (step.ok) {
            EXPECT_EQ(wire->LastEvaluationError(), "");
        } else {
            EXPECT_EQ(wire->LastEvaluationError(), "division by zero with Float_Value at 2");
        }
    }

    LoadedGraph graph;
    IOResult io = IO_ERROR;
    auto* loaded = dynamic_cast<TestOwner*>(graph.Load(SaveGraph(root), &io));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(io, IO_OK);
    EXPECT_FLOAT_EQ(loaded->blocks[0]->GetFloat(kAngle), 2.0f) << "the source is still at 2";
    loaded->blocks[0]->SetValue(kFloat, 0, 12.0f);
    EXPECT_FLOAT_EQ(loaded->blocks[0]->GetFloat(kAngle), 1.0f);

    auto* copy = dynamic_cast<TestOwner*>(CloneRefHierarchy(root));
    ASSERT_NE(copy, nullptr);
    copy->KeepAlive();
    kept.push_back(copy);
    EXPECT_FLOAT_EQ(copy->blocks[0]->GetFloat(kAngle), 2.0f);
}

}  // namespace
