// The value sub-operators' rollouts on the headless window layer: the
// controls each choice shows, enables and labels.
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/PFSubopRandom.h"
#include "suboperators/PFSubopValue.h"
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
    Owned own;
};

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
