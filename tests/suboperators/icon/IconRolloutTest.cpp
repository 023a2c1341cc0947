// The Icon's rollout on the headless window layer: the description and the
// controls each Type enables or shows, the output type's name, the New
// button and the E4 button's colour. A screenshot goes to the build folder
// (subops-icon-rollout.png).
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/suboperators/icon/IconTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace SubOperators;
using namespace IconTest;

namespace {

bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
std::string TextOf(HWND dialog, int id) {
    char text[256] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

using IconSubopRollout = IconFixture;

}  // namespace

TEST_F(IconSubopRollout, TypesLayOutTheirControls) {
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);

    // A new Icon: Icon Pivot, a Vector, no seed controls.
    EXPECT_EQ(TextOf(dialog, 1458), "Position of the icon's pivot point.");
    EXPECT_EQ(TextOf(dialog, 1417), "Vector");
    EXPECT_TRUE(Enabled(dialog, 1457));
    EXPECT_FALSE(Enabled(dialog, 1274));
    EXPECT_FALSE(Enabled(dialog, 1042));
    EXPECT_TRUE(Visible(dialog, 1274));
    EXPECT_FALSE(Visible(dialog, 1277));

    struct Row {
        int type;
        const char* output;
        bool staticBox, timing, position, speed, seed;
    };
    const Row rows[] = {
        {kIconID, "Integer", false, false, false, false, false},
        {kIconCollisionPoint, "Complex", true, true, true, true, false},
        {kIconInside, "Boolean", true, true, true, false, false},
        {kIconSpin, "Quaternion", true, true, false, false, false},
        {kIconTM, "Matrix", true, true, false, false, false},
        {kIconRandomSurface, "Vector", true, true, false, false, true},
    };
    for (const Row& r : rows) {
        {
            HoldSuspendGuard guard;
            Set(kIconType, r.type);
        }
        EXPECT_EQ(TextOf(dialog, 1417), r.output) << r.type;
        EXPECT_EQ(Enabled(dialog, 1457), r.staticBox) << r.type;
        EXPECT_EQ(Enabled(dialog, 1266), r.staticBox) << r.type;
        EXPECT_EQ(Enabled(dialog, 1272), r.timing) << r.type;
        EXPECT_EQ(Enabled(dialog, 1274), r.position) << r.type;
        EXPECT_EQ(Enabled(dialog, 1275), r.speed) << r.type;
        EXPECT_EQ(Enabled(dialog, 1042), r.seed) << r.type;
        EXPECT_EQ(Enabled(dialog, 1500), r.seed) << r.type;
    }
    // A static icon has no subframe sampling; the point Types show the greyed local box.
    {
        HoldSuspendGuard guard;
        Set(kIconStatic, 1);
    }
    EXPECT_FALSE(Enabled(dialog, 1266));
    EXPECT_FALSE(Enabled(dialog, 1267));
    {
        HoldSuspendGuard guard;
        Set(kIconType, kIconPointSpeed);
    }
    EXPECT_TRUE(Visible(dialog, 1277));
    EXPECT_TRUE(Visible(dialog, 1137));
    EXPECT_FALSE(Visible(dialog, 1274));
    EXPECT_FALSE(Enabled(dialog, 1277));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1277), static_cast<UINT>(BST_CHECKED));

    // The seed shared through E4 cannot be edited here; New draws a fresh one in one undo step.
    {
        HoldSuspendGuard guard;
        Set(kIconStatic, 0);
        Set(kIconType, kIconRandomVolume);
        Set(kIconRandomSeed, 5);
    }
    const int undoSteps = theHold.NumUndoSteps();
    SendMessage(dialog, WM_COMMAND, 1042, 0);
    EXPECT_NE(item->GetRand(), 5);
    EXPECT_GE(item->GetRand(), 1);
    EXPECT_EQ(theHold.NumUndoSteps(), undoSteps + 1);
    {
        HoldSuspendGuard guard;
        Set(kIconUseE4, 1);
    }
    EXPECT_FALSE(Enabled(dialog, 1040));
    EXPECT_FALSE(Enabled(dialog, 1042));
    EXPECT_TRUE(Enabled(dialog, 1500));
    ICustButton* e4 = GetICustButton(GetDlgItem(dialog, 1500));
    ASSERT_NE(e4, nullptr);
    EXPECT_EQ(e4->GetHighlightColor(), CVNRawDataType::EqualSeed.FillColor());
    ReleaseICustButton(e4);

    // The rollout's panel is not on screen in the headless layer: show it to draw it.
    for (HWND w = dialog; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-icon-rollout.png")));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}
