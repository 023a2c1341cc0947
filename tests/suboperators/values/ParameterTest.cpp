// The Parameter sub-operator: kinds, exposure, box texts, and the modifier
// wire that makes its value follow another Parameter (its expression, its
// numbers in any locale, rebuilding on every change, the source's own value).
#include <clocale>
#include <cmath>
#include <locale>

#include "host/params/ParamWire.h"
#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;

namespace {

constexpr float kDeg = 3.1415927f / 180.0f;

struct ParameterFixture : ::testing::Test {
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    PFSubopParameter* NewParameter(int kind) {
        auto* p = owned(new PFSubopParameter);
        p->GetParamBlock(0)->SetValue(kParamType, 0, kind);
        return p;
    }
    // Makes `modifier` a modifier of `source` inside one undo step, as the
    // rollout and the Data View do.
    void Wire(PFSubopParameter* modifier, PFSubopParameter* source, int mode = 0) {
        theHold.Begin();
        modifier->GetParamBlock(0)->SetValue(kParamModifierType, 0, mode);
        modifier->GetParamBlock(0)->SetValue(kParamUseAsModifier, 0, 1);
        modifier->SetInputNode(0, source);
        theHold.Accept("Parameter Change");
    }
    std::string Expression(PFSubopParameter* p, ParamID id) {
        auto* wire = dynamic_cast<ParamWireControl*>(p->GetParamBlock(0)->GetController(id));
        return wire ? wire->Expression() : std::string("<no wire>");
    }
    std::string Text(PFSubopParameter* p) {
        CStr text;
        p->GetDynamicName(text);
        return text.data();
    }
    Owned owned;
};

}  // namespace

TEST_F(ParameterFixture, KindsGiveTheirTypesExposureAndText) {
    struct Case {
        int kind;
        CVNRawDataType type;
        const char* exposed;
        ParamID id;
        const char* text;
    };
    const Case cases[] = {
        {kKindInteger, CVNRawDataType::EqualInt, "Value", 3, "Integer: 1"},
        {kKindFloat, CVNRawDataType::EqualReal, "Value", 2, "Float: 1"},
        {kKindWorld, CVNRawDataType::EqualReal, "Value", 6, "World: 1.000"},
        {kKindPercent, CVNRawDataType::EqualReal, "Value", 4, "Percent: 100%"},
        {kKindAngle, CVNRawDataType::EqualReal, "Value", 1, "Angle: 90"},
        {kKindTime, CVNRawDataType::EqualTime, "Value", 5, nullptr},
        {kKindSync, CVNRawDataType::EqualSync, "Sync By Type", 9, "Sync: Absolute Time"},
        {kKindSeed, CVNRawDataType::EqualSeed, "Random Seed", 10, nullptr},
    };
    for (const Case& c : cases) {
        PFSubopParameter* p = NewParameter(c.kind);
        EXPECT_EQ(p->GetOutputType(), c.type) << c.kind;
        EXPECT_EQ(p->NumExposedParams(), 1);
        BlockID block = -1;
        ParamID id = -1;
        EXPECT_STREQ(p->GetExposedParam(0, block, id), c.exposed);
        EXPECT_EQ(block, 0);
        EXPECT_EQ(id, c.id);
        if (c.text) {
            EXPECT_EQ(Text(p), c.text);
        }
        EXPECT_EQ(p->NumInputs(), 0);
    }
    // An Animation Sync Parameter offers the four sync names and is never a modifier.
    PFSubopParameter* sync = NewParameter(kKindSync);
    sync->GetParamBlock(0)->SetValue(kParamUseAsModifier, 0, 1);
    EXPECT_EQ(sync->NumInputs(), 0);
    EXPECT_EQ(sync->GetInputType(0), CVNRawDataType::Undef);
    EXPECT_EQ(sync->NumChoices(), 4);
    EXPECT_STREQ(sync->GetChoiceName(3), "Event Duration");
    // Animated values carry the mark.
    PFSubopParameter* animated = NewParameter(kKindFloat);
    Animate(animated->GetParamBlock(0), kParamFloatValue, {{0, 2.0f}, {100, 3.0f}});
    bool timeDependent = false;
    CStr text;
    animated->GetDynamicName(text, timeDependent);
    EXPECT_STREQ(text.data(), "Float: 2A");
    EXPECT_TRUE(timeDependent);
}

TEST_F(ParameterFixture, AModifierFollowsItsSourceThroughAWire) {
    struct Case {
        int kind;
        int mode;
        std::function<void(IParamBlock2*)> set;
        const char* expression;
        const char* text;
        float sourceValue, expected;  // the modifier's value for the source's
    };
    const Case cases[] = {
        {kKindFloat, 0, [](IParamBlock2* b) { b->SetValue(kParamFloatOffset, 0, -2.5f); }, "Float_Value+(-2.5)",
         "E-2.5", 4.0f, 1.5f},
        {kKindFloat, 1, [](IParamBlock2* b) { b->SetValue(kParamRealFactor, 0, 3.0f); }, "Float_Value*(3)", "3*E", 4.0f,
         12.0f},
        {kKindInteger, 0, [](IParamBlock2* b) { b->SetValue(kParamIntegerOffset, 0, -3); }, "Integer_Value+(-3)", "E-3",
         10.0f, 7.0f},
        {kKindInteger, 1, [](IParamBlock2*) {}, "Integer_Value*(2)", "2*E", 10.0f, 20.0f},
        // Angles wire radians and show degrees.
        {kKindAngle, 0, [](IParamBlock2*) {}, "Angle_Value+(0.17453295)", "E+10", 0.0f, 10 * kDeg},
        // The seed always adds, whatever the mode.
        {kKindSeed, 1, [](IParamBlock2*) {}, "Random_Seed+(1)", "E+1", 500.0f, 501.0f},
        // A time offset is a whole number of ticks.
        {kKindTime, 0, [](IParamBlock2*) {}, "Time_Value+(4800)", nullptr, 100.0f, 4900.0f},
        // Small offsets keep their digits.
        {kKindFloat, 0, [](IParamBlock2* b) { b->SetValue(kParamFloatOffset, 0, 1.0e-7f); }, "Float_Value+(1e-07)",
         nullptr, 0.0f, 1.0e-7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        PFSubopParameter* source = NewParameter(c.kind);
        PFSubopParameter* modifier = NewParameter(c.kind);
        c.set(modifier->GetParamBlock(0));
        Wire(modifier, source, c.mode);
        ParamID value = ParameterValueParam(c.kind);
        EXPECT_EQ(Expression(modifier, value), c.expression);
        if (c.text) {
            EXPECT_EQ(Text(modifier), c.text);
        }
        if (c.kind == kKindInteger || c.kind == kKindSeed || c.kind == kKindTime)
            source->GetParamBlock(0)->SetValue(value, 0, int(c.sourceValue));
        else
            source->GetParamBlock(0)->SetValue(value, 0, c.sourceValue);
        EXPECT_FLOAT_EQ(modifier->GetParamBlock(0)->GetFloat(value, 0), c.expected);
        EXPECT_EQ(modifier->GetInputType(0), modifier->GetOutputType());
    }
}

TEST_F(ParameterFixture, WireNumbersIgnoreTheProcessLocale) {
    // A locale with a decimal comma must not change what the wire reads.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = before ? before : "C";
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    EXPECT_EQ(WireNumberText(-2.5f), "-2.5");
    EXPECT_EQ(WireNumberText(0.1f), "0.1");
    float tiny = 3.0e-9f;
    EXPECT_EQ(std::stof(WireNumberText(tiny)), tiny);  // enough digits to read back the same float
    PFSubopParameter* source = NewParameter(kKindFloat);
    PFSubopParameter* modifier = NewParameter(kKindFloat);
    modifier->GetParamBlock(0)->SetValue(kParamFloatOffset, 0, 0.25f);
    Wire(modifier, source);
    EXPECT_EQ(Expression(modifier, kParamFloatValue), "Float_Value+(0.25)");
    EXPECT_FLOAT_EQ(modifier->GetParamBlock(0)->GetFloat(kParamFloatValue, 0), 1.25f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma) GTEST_LOG_(INFO) << "no de_DE locale here: checked in the C locale only";
}

TEST_F(ParameterFixture, TheWireIsRebuiltOnEveryChangeAndReadsTheSourcesOwnValue) {
    // A World Unit modifier of a Float source follows the source's Float
    // value, the one the source shows and exposes.
    PFSubopParameter* source = NewParameter(kKindFloat);
    PFSubopParameter* modifier = NewParameter(kKindWorld);
    Wire(modifier, source);
    EXPECT_EQ(Expression(modifier, kParamWorldValue), "Float_Value+(1)");
    source->GetParamBlock(0)->SetValue(kParamFloatValue, 0, 5.0f);
    EXPECT_FLOAT_EQ(modifier->GetParamBlock(0)->GetFloat(kParamWorldValue, 0), 6.0f);

    // A new kind moves the wire: nothing stays behind on the old value.
    theHold.Begin();
    modifier->GetParamBlock(0)->SetValue(kParamType, 0, int(kKindFloat));
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Expression(modifier, kParamWorldValue), "<no wire>");
    EXPECT_EQ(Expression(modifier, kParamFloatValue), "Float_Value+(1)");

    // A new offset or mode rewrites the expression.
    theHold.Begin();
    modifier->GetParamBlock(0)->SetValue(kParamFloatOffset, 0, 2.0f);
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Expression(modifier, kParamFloatValue), "Float_Value+(2)");
    theHold.Begin();
    modifier->GetParamBlock(0)->SetValue(kParamModifierType, 0, 1);
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Expression(modifier, kParamFloatValue), "Float_Value*(2)");

    // Switching the modifier off disconnects the wire and frees the socket.
    theHold.Begin();
    modifier->GetParamBlock(0)->SetValue(kParamUseAsModifier, 0, 0);
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Expression(modifier, kParamFloatValue), "<no wire>");
    EXPECT_EQ(modifier->GetInputType(0), CVNRawDataType::Undef);
    EXPECT_EQ(modifier->GetInputNode(0), nullptr);
    EXPECT_FLOAT_EQ(modifier->GetParamBlock(0)->GetFloat(kParamFloatValue, 0), 10.0f);  // the last value stays
    EXPECT_EQ(Text(modifier), "Float: 10");
}
