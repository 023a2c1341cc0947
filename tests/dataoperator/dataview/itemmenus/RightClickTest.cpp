// A right-button release on a box, a block row or a group frame shows the
// item's menu at the click's screen point, tracked with the right button and
// owned by the graph window, and the entry chosen arrives at the window as
// WM_COMMAND once the mouse walk is over.
#include "tests/dataoperator/dataview/itemmenus/MenuTestSupport.h"

#include <filesystem>

#include "host/ui/Backend.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

// Sends right-button releases to boxes, block rows and group frames and checks the popup menu
// request that comes out. In the first two tests a recorder stands in for the menu, keeps each
// request in Recorded().menus and answers with Recorded().menuAnswer; pumping messages afterwards
// delivers the chosen command to the map's list. The recorder and that list keep what they
// gathered, so they have to be emptied between clicks. The last test takes the responder away and
// steers real popup windows from a dialog responder that runs inside the click.
class RightClick : public DataViewTest {};

// The division drops the fraction: edges at 10 and 21 give 15.
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(RightClick, TheChosenEntryReachesTheGraphWindowAsACommandAfterTheWalk) {
    Fixture f = BlockFixture();
    ReferenceTarget* grouped = AddSub(f.op.get(), kValue, 240, 80);
    ReferenceTarget* group = AddGroup(f.op.get(), {grouped}, true);
    MenuWindow win(f.op.get());
    CommandMap* map = win.map();
    auto* block = dynamic_cast<DMBlock*>(BoxOf(map, f.subs[0]));
    DMOperator* output = BoxOf(map, f.subs[3]);
    DMOperator* inGroup = BoxOf(map, grouped);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(inGroup, nullptr);
    ASSERT_EQ(inGroup->NumGroups(), 1);
    DMGroup* frame = inGroup->GetGroup(0, false);
    ASSERT_EQ(frame->GetGroupObject(), group);
    RECT title = frame->GetRect();

    // One click: where it lands, what the menu answers and what its first entry must read. An
    // answer of 0 stands for a menu closed without a choice.
    struct Row {
        const char* what;
        DMItem* item;
        POINT at;  // client coordinates (the view is at the origin)
        UINT answer;
        std::string firstLine;
    };
    const Row rows[] = {
        {"a box", output, Centre(output->GetRect()), kMenuCopy, "405 Flip grey"},
        {"a block member row", block, Centre(block->GetMemberRect(1)), kMenuDelete, "405 Flip"},
        {"a group frame", frame, POINT{title.left + 10, title.top + 8}, kMenuClose, "505 Flip"},
        {"a menu closed without a choice", output, Centre(output->GetRect()), 0, "405 Flip grey"},
    };
    for (const Row& r : rows) {
        // Menus and commands pile up across rows. Without the clearing the second row would find
        // two requests and fail the check for one.
        Recorded().menus.clear();
        Recorded().menuAnswer = r.answer;
        map->commands.clear();
        OnRButtonUpCallback release(0);
        ASSERT_TRUE(SendMouse(map, release, 0, r.at)) << r.what;
        EXPECT_EQ(release.m_hitItem, r.item) << r.what;
        EXPECT_EQ(release.m_hit.code, 0) << r.what << ": the release changes no mode";

        ASSERT_EQ(Recorded().menus.size(), 1u) << r.what;
        const ui::PopupMenuRequest& shown = Recorded().menus[0];
        EXPECT_EQ(shown.owner, map->m_hWnd) << r.what;
        EXPECT_TRUE(shown.flags & TPM_RIGHTBUTTON) << r.what;
        // ClientToScreen overwrites the point it is given, so a copy is converted and r.at stays
        // in client coordinates.
        POINT screen = r.at;
        ::ClientToScreen(map->m_hWnd, &screen);
        EXPECT_EQ(screen.x, r.at.x + 50) << "the parent stands at (50, 40)";
        EXPECT_EQ(shown.screen.x, screen.x) << r.what;
        EXPECT_EQ(shown.screen.y, screen.y) << r.what;
        ASSERT_FALSE(shown.items.empty()) << r.what;
        EXPECT_EQ(EntryLine(shown.items[0]), r.firstLine) << r.what;

        EXPECT_TRUE(map->commands.empty()) << r.what << ": nothing arrives while the walk runs";
        ui::PumpMessages();
        // A closed menu leaves this list empty, so pumping must bring no command at all, not a
        // command numbered 0.
        std::vector<UINT> expected;
        if (r.answer) expected.push_back(r.answer);
        EXPECT_EQ(map->commands, expected) << r.what;
    }
}

TEST_F(RightClick, ABlockInAClosedGroupShowsNothingForItsBandButItsRowMenu) {
    Fixture f = BlockFixture();
    AddGroup(f.op.get(), {f.subs[0], f.subs[1], f.subs[2]}, false);
    MenuWindow win(f.op.get());
    auto* block = dynamic_cast<DMBlock*>(BoxOf(win.map(), f.subs[0]));
    ASSERT_NE(block, nullptr);
    RECT band = block->GetRect();
    // Level with the first row but 6 pixels from the block's left edge, so the click misses the
    // row's own rectangle and counts as the band (sub -1).
    POINT onBand{band.left + 6, Centre(block->GetMemberRect(0)).y};
    HitRecord hit;
    EXPECT_TRUE(block->OnRButtonUp(0, onBand, hit));
    EXPECT_EQ(hit.sub, -1);
    EXPECT_TRUE(Recorded().menus.empty()) << "no menu for the band of a block in a closed group";

    // The same record is used again: this hit must overwrite the -1 of the band with row 0.
    EXPECT_TRUE(block->OnRButtonUp(0, Centre(block->GetMemberRect(0)), hit));
    EXPECT_EQ(hit.sub, 0);
    ASSERT_EQ(Recorded().menus.size(), 1u);
    EXPECT_EQ(Recorded().menus[0].items.size(), 4u) << "the four data entries";
}

// On screen (the popup menu windows of the desktop, no responder standing
// in): the box menu opens at the click, its Group submenu opens beside it,
// and a right-button release on an entry chooses it. The pictures go to the
// build folder.
TEST_F(RightClick, OnScreenTheBoxMenuShowsItsGroupSubmenuAndTakesARightButtonChoice) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 20, 20);
    Quietly([&] { Item(v)->SetOpen(true); });
    MenuWindow win(op.get());
    DMOperator* box = BoxOf(win.map(), v);
    ASSERT_NE(box, nullptr);
    ui::SetMenuResponder(nullptr);
    ui::UseInteractiveFallbacks(true);
    auto centre = [](HWND level, int i) {
        RECT r{};
        EXPECT_TRUE(ui::PopupMenuItemRect(level, i, &r)) << "entry " << i;
        return Centre(r);
    };
    auto click = [](POINT p, UINT down, UINT up, UINT key) {
        ui::MouseEvent(WM_MOUSEMOVE, p);
        ui::MouseEvent(down, p, key);
        ui::MouseEvent(up, p);
    };
    // Set from inside the responder and read after the click returns; it would still be 0 if the
    // responder had not run.
    size_t levelsShown = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        click(centre(r.dialog, 6), WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);  // the Group submenu
        std::vector<HWND> levels = ui::OpenPopupMenus();
        levelsShown = levels.size();
        for (size_t i = 0; i < levels.size(); ++i) {
            std::string name = "itemmenus_box_menu_level" + std::to_string(i) + ".png";
            EXPECT_TRUE(ui::WriteScreenPng(levels[i], (TestFolder::Process() / name).string()));
        }
        // r.dialog is the first level, so this picks from the box menu while the submenu is still
        // open.
        click(centre(r.dialog, 2), WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);  // Copy
    });
    HitRecord hit;
    RECT body = box->GetRect();
    EXPECT_TRUE(box->OnRButtonUp(0, Centre(body), hit));
    EXPECT_EQ(levelsShown, 2u) << "the menu and its Group submenu";
    EXPECT_TRUE(ui::OpenPopupMenus().empty());
    // The walk has ended, but the command waits in the message queue until it is pumped.
    ui::PumpMessages();
    EXPECT_EQ(win.map()->commands, std::vector<UINT>{kMenuCopy});
}

}  // namespace
}  // namespace dataview_test
