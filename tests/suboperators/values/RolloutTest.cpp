// The value sub-operators' rollouts on the headless window layer: the
// controls each choice shows, enables and labels, edits made through the
// controls (one undo step each, keys in animate mode), the buttons that send
// commands to the item, and the E buttons' colours.
#include <cmath>

#include "core/CVNRawDataType.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/values/PFSubopVector.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;

namespace {

bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
// The control's own visibility (the rollout itself is not on screen).
bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
std::string TextOf(HWND dialog, int id) {
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

struct Rollouts : ::testing::Test {
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    template <class T>
    T* NewItem() {
        HoldSuspendGuard guard;
        return own(new T);
    }
    HWND Open(CVNSimpleSubOperator* item) {
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        return map ? map->GetHWnd() : nullptr;
    }
    void Close(CVNSimpleSubOperator* item) {
        item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    }
    void Set(CVNSimpleSubOperator* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    void Set(CVNSimpleSubOperator* item, ParamID id, float value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    Owned own;
};

// What a user does to the controls.
void Spin(HWND dialog, int spinner, float value) {
    ISpinnerControl* spin = GetISpinner(GetDlgItem(dialog, spinner));
    ASSERT_NE(spin, nullptr) << spinner;
    spin->SetValue(value, TRUE);
    ReleaseISpinner(spin);
}
float SpinnerValue(HWND dialog, int spinner) {
    ISpinnerControl* spin = GetISpinner(GetDlgItem(dialog, spinner));
    EXPECT_NE(spin, nullptr) << spinner;
    float value = spin ? spin->GetFVal() : NAN;
    if (spin) ReleaseISpinner(spin);
    return value;
}
// A press and release inside a custom button, as the mouse gives them.
void Press(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}
void ClickBox(HWND dialog, int id) { SendMessage(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
void Choose(HWND dialog, int combo, const char* text) {
    HWND control = GetDlgItem(dialog, combo);
    LRESULT index = SendMessage(control, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(index, 0) << text;
    SendMessage(control, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
}
std::string BoxText(CVNSimpleSubOperator* item) {
    CStr text;
    item->GetDynamicName(text);
    return text.data();
}

}  // namespace

TEST_F(Rollouts, ScalarShowsTheControlsOfItsType) {
    auto* scalar = NewItem<PFSubopValue>();
    Set(scalar, kValueOutputType, kScalarAngle);
    HWND dialog = Open(scalar);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Visible(dialog, 1116));  // the angle value
    EXPECT_FALSE(Visible(dialog, 1112));
    EXPECT_EQ(TextOf(dialog, 1384), "Use As Spin Rate");
    EXPECT_TRUE(Enabled(dialog, 1384));
    EXPECT_FALSE(Enabled(dialog, 1387));  // acceleration: world units only

    // Switching to World Unit relabels the speed option and enables the
    // acceleration; an option switched on enables the units.
    Set(scalar, kValueOutputType, kScalarWorld);
    EXPECT_EQ(TextOf(dialog, 1384), "Use As Speed Value");
    EXPECT_TRUE(Enabled(dialog, 1387));
    EXPECT_TRUE(Visible(dialog, 1112));
    EXPECT_FALSE(Visible(dialog, 1116));
    EXPECT_FALSE(Enabled(dialog, 1138));
    Set(scalar, kValueTimeRelatedAddition, 1);
    EXPECT_TRUE(Enabled(dialog, 1138));
    EXPECT_EQ(TextOf(dialog, 1137), "Time Unit:");

    // Boolean: the radio buttons, no seed; E1 drives the value spinner.
    Set(scalar, kValueOutputType, kScalarBoolean);
    EXPECT_TRUE(Visible(dialog, 1378));
    EXPECT_FALSE(Visible(dialog, 1501));
    EXPECT_FALSE(Enabled(dialog, 1042));
    Set(scalar, kValueOutputType, kScalarFloat);
    Set(scalar, kValueUseE1, 1);
    EXPECT_FALSE(Enabled(dialog, 1383));
    Set(scalar, kValueUseE4, 1);
    EXPECT_FALSE(Enabled(dialog, 1041));
    EXPECT_TRUE(Enabled(dialog, 1500));
    Close(scalar);
}

TEST_F(Rollouts, RandomLabelsAndEnablesTheRowsOfItsDistribution) {
    auto* random = NewItem<PFSubopRandom>();  // Real, Normal (Gaussian)
    HWND dialog = Open(random);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Visible(dialog, 1439));
    EXPECT_FALSE(Visible(dialog, 1438));
    EXPECT_EQ(TextOf(dialog, 1429), "Mean:");
    EXPECT_EQ(TextOf(dialog, 1430), "Sigma:");
    EXPECT_TRUE(Visible(dialog, 1390));   // row 1: the float spinner
    EXPECT_TRUE(Visible(dialog, 1400));   // row 2: the positive spinner
    EXPECT_FALSE(Visible(dialog, 1392));  // row 2's float spinner
    EXPECT_FALSE(Enabled(dialog, 1431));

    // Integer output: the integer spinners; rows 1 and 3 used, row 2 not.
    Set(random, kRandomOutputType, kRandomInteger);
    EXPECT_TRUE(Visible(dialog, 1438));
    EXPECT_FALSE(Visible(dialog, 1439));
    EXPECT_EQ(TextOf(dialog, 1429), "Minimum:");
    EXPECT_EQ(TextOf(dialog, 1430), "Param2:");
    EXPECT_EQ(TextOf(dialog, 1431), "Maximum:");
    EXPECT_TRUE(Enabled(dialog, 1429));
    EXPECT_FALSE(Enabled(dialog, 1430));
    for (int spinner : {1433, 1435, 1437}) EXPECT_TRUE(Visible(dialog, spinner)) << spinner;
    EXPECT_FALSE(Visible(dialog, 1390));

    // An E switch disables its row's spinner but not the label; E7 the seed.
    Set(random, ParamID(kRandomUseE3), 1);
    EXPECT_FALSE(Enabled(dialog, 1433));
    EXPECT_TRUE(Enabled(dialog, 1429));
    Set(random, ParamID(kRandomUseE3 + 4), 1);
    EXPECT_FALSE(Enabled(dialog, 1041));
    EXPECT_FALSE(Enabled(dialog, 1042));

    // Turbulence: row 3 is the iterations spinner.
    Set(random, kRandomOutputType, kRandomReal);
    Set(random, kRandomRealDistribution, kRealTurbulenceV);
    EXPECT_EQ(TextOf(dialog, 1431), "Iterations:");
    EXPECT_TRUE(Visible(dialog, 1404));
    EXPECT_FALSE(Visible(dialog, 1396));
    Close(random);
}

TEST_F(Rollouts, VectorShowsAndLabelsTheFieldsOfItsType) {
    auto* vector = NewItem<PFSubopVector>();
    HWND dialog = Open(vector);
    ASSERT_NE(dialog, nullptr);
    struct Case {
        int type;
        const char *first, *third;       // component labels
        int firstSpinner, thirdSpinner;  // shown
        int hiddenSpinner;               // of another type
        int variationSpinner;            // the variation field shown
        const char* variationLabel;
        const char* switchText;
        bool switchEnabled, lengthTyped;
    };
    const Case cases[] = {
        {kVectorFloatTriplet, "X:", "Z:", 1386, 1394, 1157, 1172, "Offset Max:", "Switch Coordinate System", false,
         false},
        {kVectorCartesian, "X/Abscissa:", "Z/Altitude:", 1157, 1161, 1386, 1146, "Length:", "Switch Coordinate System",
         true, true},
        {kVectorSpherical, "Radius:", "Latitude:", 1149, 1155, 1157, 1146, "Length:", "Switch Coordinate System", true,
         true},
        {kVectorCylindrical, "Axial Radius:", "Z/Altitude:", 1151, 1161, 1155, 1146,
         "Length:", "Switch Coordinate System", true, true},
        {kVectorPercentTriplet, "X:", "Z:", 1148, 1165, 1161, 1173, "Offset Max:", "Switch Coordinate System", false,
         false},
        {kVectorEulerAngles, "X:", "Z:", 1167, 1171, 1148, 1174, "Offset Max:", "Switch Orientation System", true,
         false},
        {kVectorRollPitchYaw, "Roll:", "Yaw:", 1167, 1171, 1149, 1174, "Offset Max:", "Switch Orientation System", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Set(vector, kVectorType, c.type);
        EXPECT_EQ(TextOf(dialog, 1111), c.first);
        EXPECT_EQ(TextOf(dialog, 1117), c.third);
        EXPECT_TRUE(Visible(dialog, c.firstSpinner));
        EXPECT_TRUE(Enabled(dialog, c.firstSpinner));
        EXPECT_TRUE(Visible(dialog, c.thirdSpinner));
        EXPECT_FALSE(Visible(dialog, c.hiddenSpinner));
        EXPECT_TRUE(Visible(dialog, c.variationSpinner));
        EXPECT_EQ(TextOf(dialog, 1380), c.variationLabel);
        EXPECT_EQ(TextOf(dialog, 1395), c.switchText);
        EXPECT_EQ(Enabled(dialog, 1395), c.switchEnabled);
        // Divergence, speed and acceleration belong to vectors of world length.
        EXPECT_EQ(Enabled(dialog, 1348), c.lengthTyped);
        EXPECT_EQ(Enabled(dialog, 1384), c.lengthTyped);
        EXPECT_EQ(Enabled(dialog, 1396), c.lengthTyped);
    }
    Close(vector);
}

TEST_F(Rollouts, VectorEnablesWhatItsSwitchesAndSocketsLeaveFree) {
    auto* vector = NewItem<PFSubopVector>();  // Cartesian, no variation, no divergence
    HWND dialog = Open(vector);
    ASSERT_NE(dialog, nullptr);
    // Nothing random in use: no variation field, no seed.
    EXPECT_FALSE(Enabled(dialog, 1146));
    EXPECT_FALSE(Enabled(dialog, 1500));
    EXPECT_FALSE(Enabled(dialog, 1060));
    EXPECT_FALSE(Enabled(dialog, 1503));
    for (int id : {1038, 1041, 1042, 1505}) EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_FALSE(Enabled(dialog, 1138));

    Set(vector, kVectorUseLengthVariation, 1);
    EXPECT_TRUE(Enabled(dialog, 1146));
    EXPECT_TRUE(Enabled(dialog, 1500));
    for (int id : {1038, 1041, 1042, 1505}) EXPECT_TRUE(Enabled(dialog, id)) << id;
    Set(vector, ParamID(kVectorUseE1 + 3), 1);  // E4 drives the variation
    EXPECT_FALSE(Enabled(dialog, 1146));
    Set(vector, ParamID(kVectorUseE1 + 6), 1);  // E7 drives the seed
    EXPECT_FALSE(Enabled(dialog, 1041));
    EXPECT_FALSE(Enabled(dialog, 1042));
    EXPECT_TRUE(Enabled(dialog, 1505));

    Set(vector, kVectorUseDivergence, 1);
    EXPECT_TRUE(Enabled(dialog, 1060));
    EXPECT_TRUE(Enabled(dialog, 1503));
    // A float triplet has no divergence, whatever the switch holds.
    Set(vector, kVectorType, kVectorFloatTriplet);
    EXPECT_FALSE(Enabled(dialog, 1060));
    EXPECT_FALSE(Enabled(dialog, 1503));
    Set(vector, kVectorType, kVectorCartesian);

    Set(vector, kVectorUseAsSpeed, 1);
    EXPECT_TRUE(Enabled(dialog, 1138));
    // Speed and acceleration exclude each other, also when the user clicks.
    ClickBox(dialog, 1396);
    EXPECT_TRUE(vector->GetParamBlock(0)->GetInt(kVectorUseAsAcceleration, 0));
    EXPECT_FALSE(vector->GetParamBlock(0)->GetInt(kVectorUseAsSpeed, 0));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1384), UINT(BST_UNCHECKED));
    EXPECT_TRUE(Enabled(dialog, 1138));
    Set(vector, ParamID(kVectorUseE1 + 5), 1);  // E6 drives the sync type
    EXPECT_FALSE(Enabled(dialog, 1210));
    // A component driven by its socket keeps its field but not its spinner,
    // and the switch needs all three components free.
    Set(vector, kVectorUseE1, 1);
    EXPECT_TRUE(Visible(dialog, 1157));
    EXPECT_FALSE(Enabled(dialog, 1157));
    EXPECT_TRUE(Enabled(dialog, 1159));
    EXPECT_FALSE(Enabled(dialog, 1395));
    Close(vector);
}

TEST_F(Rollouts, VectorSpinnersEditComponentsInUndoStepsAndKeyThemInAnimateMode) {
    auto* vector = NewItem<PFSubopVector>();
    IParamBlock2* block = vector->GetParamBlock(0);
    HWND dialog = Open(vector);
    ASSERT_NE(dialog, nullptr);
    // The controls show the parameters, also values set by code.
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1157), 1.0f);
    Set(vector, kVectorCoordX, 2.5f);
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1157), 2.5f);

    // A spinner sets its parameter in one undo step; undo shows the old value.
    int steps = theHold.NumUndoSteps();
    Spin(dialog, 1159, 3.0f);
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordY, 0), 3.0f);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    EXPECT_EQ(BoxText(vector).substr(0, 4), "[2.5");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordY, 0), 0.0f);
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1159), 0.0f);

    // In animate mode at frame 10 the spinner keys the component: the value
    // holds at that time only, the box text marks it animated.
    IParamMap2* map = block->GetMap(0);
    ASSERT_NE(map, nullptr);
    GetCOREInterface()->SetTime(1600);
    map->UpdateUI(1600);
    {
        AnimateOnGuard animate;
        Spin(dialog, 1161, 4.0f);
    }
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordZ, 1600), 4.0f);
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordZ, 0), 0.0f);
    EXPECT_TRUE(IsAnimatedController(block->GetController(kVectorCoordZ)));
    bool timeDependent = false;
    CStr text;
    vector->GetDynamicName(text, timeDependent);
    EXPECT_TRUE(timeDependent);
    EXPECT_NE(std::string(text.data()).find("4.000A]"), std::string::npos) << text.data();
    GetCOREInterface()->SetTime(0);
    map->UpdateUI(0);
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1161), 0.0f);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordZ, 1600), 0.0f);
    Close(vector);
}

TEST_F(Rollouts, VectorButtonsSwitchTheCoordinatesAndDrawSeedsInUndoSteps) {
    auto* vector = NewItem<PFSubopVector>();
    IParamBlock2* block = vector->GetParamBlock(0);
    Set(vector, kVectorCoordX, 0.0f);
    Set(vector, kVectorCoordY, 2.0f);
    Set(vector, kVectorCoordZ, 5.0f);
    HWND dialog = Open(vector);
    ASSERT_NE(dialog, nullptr);
    int steps = theHold.NumUndoSteps();
    Press(dialog, 1395);
    EXPECT_EQ(block->GetInt(kVectorType, 0), kVectorCylindrical);
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorAxialRadius, 0), 2.0f);
    EXPECT_NEAR(block->GetFloat(kVectorBearing, 0), 1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(block->GetFloat(kVectorCoordZ, 0), 5.0f);
    EXPECT_EQ(TextOf(dialog, 1111), "Axial Radius:");
    EXPECT_TRUE(Visible(dialog, 1151));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(block->GetInt(kVectorType, 0), kVectorCartesian);
    EXPECT_EQ(TextOf(dialog, 1111), "X/Abscissa:");
    EXPECT_TRUE(Visible(dialog, 1157));

    // "New" draws a seed in its own undo step.
    Set(vector, kVectorUseLengthVariation, 1);
    const int before = block->GetInt(kVectorRandomSeed, 0);
    steps = theHold.NumUndoSteps();
    Press(dialog, 1042);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "New Random Seed");
    const int seed = block->GetInt(kVectorRandomSeed, 0);
    EXPECT_GE(seed, 1);
    EXPECT_LE(seed, 50000);
    EXPECT_EQ(int(SpinnerValue(dialog, 1041)), seed);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(block->GetInt(kVectorRandomSeed, 0), before);
    Close(vector);
}

TEST_F(Rollouts, ParameterShowsTheFieldsOfItsKindAndMode) {
    auto* parameter = NewItem<PFSubopParameter>();
    HWND dialog = Open(parameter);
    ASSERT_NE(dialog, nullptr);
    struct Case {
        int kind;
        int modifier, mode;
        std::vector<int> enabled, disabled, hidden;
    };
    const Case cases[] = {
        // A plain value: its own field, the modifier's fields shown but off.
        {kKindFloat, 0, 0, {1383, 1099, 1514}, {1387, 1389, 1515, 1516, 1210}, {1110, 1119, 1128, 1038, 1041}},
        {kKindInteger, 0, 0, {1110}, {1119, 1128}, {1383, 1387, 1389}},
        // The sync type is picked from its list and is never a modifier.
        {kKindSync, 1, 0, {1210, 1225}, {1110, 1099, 1514, 1515, 1119}, {1041, 1042, 1383}},
        {kKindSeed, 0, 0, {1041, 1042}, {1110, 1099}, {1210, 1245}},
        // Modifiers: the value follows its source; offset or factor by mode.
        {kKindFloat, 1, 0, {1515, 1516, 1387}, {1383, 1099, 1389}, {}},
        {kKindFloat, 1, 1, {1389}, {1387}, {}},
        {kKindAngle, 1, 0, {1125}, {1115, 1389}, {1387}},
        // A seed always adds: its offset stays live, the factor never is.
        {kKindSeed, 1, 1, {1119, 1515}, {1516, 1128, 1041, 1042}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " modifier " << c.modifier << " mode " << c.mode);
        Set(parameter, kParamType, c.kind);
        Set(parameter, kParamUseAsModifier, c.modifier);
        Set(parameter, kParamModifierType, c.mode);
        for (int id : c.enabled) EXPECT_TRUE(Visible(dialog, id) && Enabled(dialog, id)) << id;
        for (int id : c.disabled) EXPECT_TRUE(Visible(dialog, id) && !Enabled(dialog, id)) << id;
        for (int id : c.hidden) EXPECT_FALSE(Visible(dialog, id)) << id;
    }
    // A seed's "New" draws in its own undo step; the field shows the draw.
    Set(parameter, kParamType, kKindSeed);
    Set(parameter, kParamUseAsModifier, 0);
    const int steps = theHold.NumUndoSteps();
    Press(dialog, 1042);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "New Random Seed");
    EXPECT_EQ(int(SpinnerValue(dialog, 1041)), parameter->GetRand());
    EXPECT_EQ(BoxText(parameter), "Seed: " + std::to_string(parameter->GetRand()));
    Close(parameter);
}

TEST_F(Rollouts, ParameterRolloutBuildsTheModifierWireAndRefusesASourceOfAnotherKind) {
    auto* source = NewItem<PFSubopParameter>();
    auto* modifier = NewItem<PFSubopParameter>();
    Set(source, kParamType, kKindFloat);
    Set(modifier, kParamType, kKindFloat);
    IParamBlock2* block = modifier->GetParamBlock(0);
    auto expression = [block](ParamID id) {
        auto* wire = dynamic_cast<ParamWireControl*>(block->GetController(id));
        return wire ? wire->Expression() : std::string("<no wire>");
    };
    HWND dialog = Open(modifier);
    ASSERT_NE(dialog, nullptr);

    // The check box opens the socket; a Float source wired into it drives
    // the value through the wire.
    ClickBox(dialog, 1514);
    EXPECT_TRUE(block->GetInt(kParamUseAsModifier, 0));
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    EXPECT_EQ(modifier->NumInputs(), 1);
    EXPECT_TRUE(Enabled(dialog, 1387));
    EXPECT_FALSE(Enabled(dialog, 1383));
    theHold.Begin();
    modifier->SetInputNode(0, source);
    theHold.Accept("Wire");
    EXPECT_EQ(modifier->GetInputNode(0), source);
    EXPECT_EQ(expression(kParamFloatValue), "Float_Value+(1)");

    // The offset spinner and the mode rewrite the expression.
    Spin(dialog, 1387, -2.5f);
    EXPECT_EQ(expression(kParamFloatValue), "Float_Value+(-2.5)");
    {
        HoldSuspendGuard guard;
        source->GetParamBlock(0)->SetValue(kParamFloatValue, 0, 4.0f);
    }
    EXPECT_FLOAT_EQ(block->GetFloat(kParamFloatValue, 0), 1.5f);
    EXPECT_EQ(BoxText(modifier), "E-2.5");
    ClickBox(dialog, 1516);
    EXPECT_EQ(block->GetInt(kParamModifierType, 0), 1);
    EXPECT_EQ(expression(kParamFloatValue), "Float_Value*(2)");
    EXPECT_FLOAT_EQ(block->GetFloat(kParamFloatValue, 0), 8.0f);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(expression(kParamFloatValue), "Float_Value+(-2.5)");

    // A new kind that the source does not fit drops the source and leaves no
    // wire behind; undo brings both back.
    Choose(dialog, 1136, "Integer");
    EXPECT_EQ(block->GetInt(kParamType, 0), kKindInteger);
    EXPECT_EQ(modifier->GetInputNode(0), nullptr);
    EXPECT_EQ(expression(kParamFloatValue), "<no wire>");
    EXPECT_EQ(expression(kParamIntegerValue), "<no wire>");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(modifier->GetInputNode(0), source);
    EXPECT_EQ(expression(kParamFloatValue), "Float_Value+(-2.5)");

    // Sources that cannot drive this value are refused: another kind, an
    // item that is no Parameter of that kind, the item itself.
    auto* integer = NewItem<PFSubopParameter>();
    Set(integer, kParamType, kKindInteger);
    auto* scalar = NewItem<PFSubopValue>();
    for (ReferenceTarget* wrong : std::initializer_list<ReferenceTarget*>{integer, scalar, modifier}) {
        theHold.Begin();
        modifier->SetInputNode(0, wrong);
        theHold.Accept("Wire");
        EXPECT_EQ(modifier->GetInputNode(0), source);
        EXPECT_EQ(expression(kParamFloatValue), "Float_Value+(-2.5)");
    }
    Close(modifier);
}

TEST_F(Rollouts, EButtonsShowTheColourOfTheirSocketsTypeWhileOn) {
    auto colourOf = [](HWND dialog, int id) {
        ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
        EXPECT_NE(button, nullptr) << id;
        COLORREF colour = button ? button->GetHighlightColor() : CLR_INVALID;
        if (button) ReleaseICustButton(button);
        return colour;
    };
    const COLORREF real = CVNRawDataType::EqualReal.FillColor(), integer = CVNRawDataType::EqualInt.FillColor(),
                   time = CVNRawDataType::EqualTime.FillColor(), sync = CVNRawDataType::EqualSync.FillColor(),
                   seed = CVNRawDataType::EqualSeed.FillColor();

    // Scalar: the value sockets follow the output type.
    auto* scalar = NewItem<PFSubopValue>();
    HWND dialog = Open(scalar);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(colourOf(dialog, 1506), sync);
    EXPECT_EQ(colourOf(dialog, 1500), seed);
    const std::pair<int, COLORREF> scalarCases[] = {
        {kScalarInteger, integer}, {kScalarTime, time}, {kScalarFloat, real}, {kScalarAngle, real}};
    for (auto [type, colour] : scalarCases) {
        Set(scalar, kValueOutputType, type);
        EXPECT_EQ(colourOf(dialog, 1501), colour) << type;
        EXPECT_EQ(colourOf(dialog, 1502), colour) << type;
    }
    // The colour is what the button shows while its socket is in use.
    Set(scalar, kValueUseE1, 1);
    HWND e1 = GetDlgItem(dialog, 1501);
    ICustButton* button = GetICustButton(e1);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsChecked());
    ReleaseICustButton(button);
    UpdateWindow(e1);
    HDC dc = GetDC(e1);
    EXPECT_EQ(GetPixel(dc, 2, 2), real);
    ReleaseDC(e1, dc);
    Set(scalar, kValueUseE1, 0);
    UpdateWindow(e1);
    dc = GetDC(e1);
    EXPECT_NE(GetPixel(dc, 2, 2), real);
    ReleaseDC(e1, dc);
    Close(scalar);

    // Vector: E1 to E5 real, E6 the sync type, E7 the seed.
    auto* vector = NewItem<PFSubopVector>();
    dialog = Open(vector);
    ASSERT_NE(dialog, nullptr);
    for (int id : {1501, 1502, 1506, 1500, 1503}) EXPECT_EQ(colourOf(dialog, id), real) << id;
    EXPECT_EQ(colourOf(dialog, 1504), sync);
    EXPECT_EQ(colourOf(dialog, 1505), seed);
    Close(vector);

    // Random: the rows' sockets take integers for Integer output.
    auto* random = NewItem<PFSubopRandom>();
    dialog = Open(random);
    ASSERT_NE(dialog, nullptr);
    for (int id : {1506, 1500, 1503}) EXPECT_EQ(colourOf(dialog, id), real) << id;
    EXPECT_EQ(colourOf(dialog, 1504), sync);
    EXPECT_EQ(colourOf(dialog, 1505), seed);
    Set(random, kRandomOutputType, kRandomInteger);
    for (int id : {1506, 1500, 1503}) EXPECT_EQ(colourOf(dialog, id), integer) << id;
    Close(random);
}
