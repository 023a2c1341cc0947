// Painting of block boxes: member rows, the closed pictures, the name band
// with the block's number, outlines by state, pressed and extracted members
// and the members' comments marks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/PluginCommon.h"
#include "tests/dataoperator/dataview/blocks/BlockTestSupport.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"

namespace dataview_test {
namespace {

using BlockPaint = DataViewTest;

// The block fixture's three members (Value, Convert, Convert) as one block in
// a graph window, located at (40, 30).
struct BlockScene {
    // Members are destroyed in reverse order of declaration, so the window goes before the fixture
    // whose operator it was built on. Keep f above window.
    Fixture f = BlockFixture();
    std::unique_ptr<MapWindow> window;
    // Stays null unless the map holds exactly one block. Each test asserts on it before using the
    // scene, because the helpers below dereference it unchecked.
    DMBlock* block = nullptr;
    // Builds in a fixed order: location first, then the test's own changes through prepare, then
    // the window. What prepare stores is therefore already in the sub-operators when the map
    // creates its block, and no relayout is needed afterwards.
    explicit BlockScene(const std::function<void(Fixture&)>& prepare = nullptr) {
        {
            // The inner braces end this guard before prepare runs, so prepare has to bring its own
            // guard, which the tests do through Edit.
            HoldSuspendGuard guard;
            Item(f.subs[0])->SetLocation(40, 30);
        }
        if (prepare) prepare(f);
        window = std::make_unique<MapWindow>(f.op.get());
        std::vector<DMBlock*> blocks = Blocks(window->map());
        // With no block or several, no block is picked at random; the null pointer makes the
        // test's first assertion fail.
        if (blocks.size() == 1) block = blocks[0];
    }
    IPDViewItem* Member(int i) { return block->GetViewItem(i); }
    // Takes a point in the block's layout coordinates, as returned by GetTitleOrigin or
    // GetOutputSocket, and gives the pixel it has in the painted bitmap.
    POINT At(POINT layout) { return WindowPoint(block, layout); }
    COLORREF Pixel(OffscreenDC& dc, int x, int y) {
        POINT p = At(POINT{x, y});
        return dc.Pixel(p.x, p.y);
    }
    // The body starts 7 below the item's location. At y 30 with a view origin of 0 the body's top
    // is row 37. The result is in window pixels, so it goes straight to dc.Pixel and not through
    // At.
    int BodyTop() { return block->GetLocation().y - block->GetDataMap()->GetViewOrigin().y + 7; }
    int ItemX() { return block->GetLocation().x - block->GetDataMap()->GetViewOrigin().x; }
};

// The guard lives until change has returned, so several edits made in one call share a single
// suspension.
void Edit(const std::function<void()>& change) {
    HoldSuspendGuard guard;
    change();
}

// Switches the middle member off while the block stays on. Switching it
// through the item spreads along the wires to the whole chain, so its stored
// flag is written as a scene file holds it (a one-byte chunk).
void DeactivateMiddleMember(Fixture& f) {
    // Works on the middle of the three members; the tests then expect Member(1) to be inactive
    // while the block itself is still active.
    ReferenceTarget* t = f.subs[1];
    auto* data = static_cast<unsigned char*>(std::malloc(1));
    data[0] = 0;
    HoldSuspendGuard guard;
    // The old flag is removed before the new one is added under the same class ids and chunk id,
    // so the stored 0 does not end up beside an earlier value.
    t->RemoveAppDataChunk(t->ClassID(), t->SuperClassID(), PDViewItemChunk::kActive);
    t->AddAppDataChunk(t->ClassID(), t->SuperClassID(), PDViewItemChunk::kActive, 1, data);
}

// LR_SHARED leaves the bitmap owned by the system, so callers must not pass the handle to
// DeleteObject. LoadImage returns null when the resource is missing, which the caller asserts on.
HBITMAP Picture(int id, int width, int height) {
    return static_cast<HBITMAP>(
        LoadImage(CorvaneShared::PluginModuleHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, width, height, LR_SHARED));
}

// Paints the open block upright and flipped with an inactive middle member. Each member is looked
// up in the row where it should be, which checks order, icon and title colour together.
TEST_F(BlockPaint, OpenBlockShowsOneRowPerMemberInChainOrder) {
    for (bool flipped : {false, true}) {
        BlockScene s([&](Fixture& f) {
            // This has to run before the window is built, and it must touch the stored flag alone:
            // the test needs an active block with one inactive member.
            DeactivateMiddleMember(f);
            Edit([&] {
                if (flipped)
                    for (int i = 0; i < 3; ++i) Item(f.subs[size_t(i)])->Flip(true);
            });
        });
        ASSERT_NE(s.block, nullptr);
        ASSERT_EQ(s.block->IsFlipped(), flipped);
        ASSERT_TRUE(s.block->IsActive() && !s.Member(1)->IsActive());
        const char* name = flipped ? "flipped" : "upright";
        ASSERT_EQ(s.block->GetSize().cy, 67) << "3 x 21 + 4";
        OffscreenDC dc(260, 200);
        PaintItem(s.block, dc.dc(), name);
        int top = s.BodyTop(), x = s.ItemX(), w = s.block->GetSize().cx;
        EXPECT_EQ(Hex(dc.Pixel(x + w / 2, top)), Hex(kBlack)) << name << ": top edge";
        EXPECT_EQ(Hex(dc.Pixel(x + w / 2, top + 66)), Hex(kBlack)) << name << ": bottom edge, 67 high";
        // One row below the bottom edge must no longer be body, which together with the black row
        // at 66 fixes the painted height at 67.
        EXPECT_NE(Hex(dc.Pixel(x + w / 2, top + 67)), Hex(kBody)) << name;
        for (int i = 0; i < 3; ++i) {
            // Flipping reverses the chain on screen: member 0 is in row 0 upright and in row 2
            // flipped, while the middle member stays in row 1. Member 0's icon thus starts at top
            // + 3 upright and at top + 42 + 1 = top + 43 flipped.
            int row = flipped ? 2 - i : i;
            // The icon 3 (upright) or 1 (flipped) below the top of its row.
            int iconTop = top + 21 * row + (flipped ? 1 : 3);
            // An inactive member has its own icon, so the expected bitmap is chosen by the
            // member's state and not by the block's.
            HBITMAP icon = s.Member(i)->IsActive() ? s.Member(i)->GetActiveIcon() : s.Member(i)->GetInactiveIcon();
            // Three sample points stand for the whole icon, whose left column is 1 right of the
            // block's edge.
            for (POINT p : {POINT{3, 3}, POINT{10, 10}, POINT{15, 5}})
                EXPECT_EQ(Hex(dc.Pixel(x + 1 + p.x, iconTop + p.y)), Hex(BitmapPixel(icon, p.x, p.y)))
                    << name << ": member " << i << " icon in row " << row;
            COLORREF text = i == 1 ? kGrey117 : kBlack;
            // The rectangle starts right of the icon and ends 12 short of the block's right edge.
            // It covers 18 of the row's 21 pixels, so ink from a neighbouring row's title is not
            // counted.
            RECT label{x + 28, top + 21 * row + 2, x + w - 12, top + 21 * row + 20};
            EXPECT_GT(CountInk(dc, label, text, kBody), 5) << name << ": member " << i << "'s title";
            if (i == 1) {
                // Grey pixels alone would not rule out a title written twice or partly in black,
                // hence the second count.
                EXPECT_EQ(CountInk(dc, label, kBlack, kBody), 0) << name << ": no black in the inactive title";
            }
        }
    }
}

TEST_F(BlockPaint, ClosedBlockShowsThePictureOfItsActivity) {
    struct Row {
        const char* name;
        bool blockActive;
        bool memberActive;
        int picture;
    };
    // An inactive block has picture 456 whatever its members say; an active block has 455 or 454
    // depending on whether a member is off.
    const Row rows[] = {
        {"all active", true, true, 455},
        {"a member inactive", true, false, 454},
        {"block inactive", false, true, 456},
    };
    for (const Row& r : rows) {
        BlockScene s([&](Fixture& f) {
            if (!r.memberActive) DeactivateMiddleMember(f);
            Edit([&] {
                Item(f.subs[0])->SetOpen(false);
                if (!r.blockActive) Item(f.subs[0])->Activate(false, nullptr, true);
            });
        });
        ASSERT_NE(s.block, nullptr);
        ASSERT_EQ(s.block->GetSize().cy, 30) << r.name;
        ASSERT_EQ(s.block->IsActive(), r.blockActive) << r.name;
        // Not checked for an inactive block: switching the block off spreads along the wires, so
        // the member is off too although its row says true.
        if (r.blockActive) {
            ASSERT_EQ(s.Member(1)->IsActive(), r.memberActive) << r.name;
        }
        OffscreenDC dc(200, 160);
        PaintItem(s.block, dc.dc(), r.name);
        HBITMAP picture = Picture(r.picture, 28, 26);
        ASSERT_NE(picture, nullptr);
        // The picture lies 3 below the body's top at x 1; the open/close mark
        // covers its lower-right corner.
        POINT mark = s.block->GetActivityButtonOrigin();
        POINT markAt = s.At(mark);
        int compared = 0;
        for (int y = 0; y < 26; ++y)
            for (int xx = 0; xx < 28; ++xx) {
                // The column comes from the layout point, while the row is replaced on the next
                // line because it is counted from the body's top.
                POINT p = s.At(POINT{1 + xx, 0});
                p.y = s.BodyTop() + 3 + y;
                // Skips the open/close mark's corner with a margin of one pixel to the left and
                // above, where the picture is painted over.
                if (p.x >= markAt.x - 1 && p.y >= markAt.y - 1) continue;
                ASSERT_EQ(Hex(dc.Pixel(p.x, p.y)), Hex(BitmapPixel(picture, xx, y)))
                    << r.name << ": picture " << r.picture << " pixel " << xx << "," << y;
                ++compared;
            }
        // The picture has 28 x 26 = 728 pixels. The lower limit keeps the test from passing when
        // the skipped corner has grown to cover most of it.
        EXPECT_GT(compared, 500);
        // The pictures' own frame: left column and top row 210, right column
        // and bottom row 197.
        EXPECT_EQ(Hex(BitmapPixel(picture, 0, 12)), Hex(kBody));
        EXPECT_EQ(Hex(BitmapPixel(picture, 12, 0)), Hex(kBody));
        EXPECT_EQ(Hex(BitmapPixel(picture, 27, 12)), Hex(kBackground));
        EXPECT_EQ(Hex(BitmapPixel(picture, 12, 25)), Hex(kBackground));
    }
}

// The band: white with the number in black while block-selected, else grey
// 117 with a white number; 117 and 214 for an inactive block.
TEST_F(BlockPaint, NameBandAndNumberFollowSelectionAndActivity) {
    struct Row {
        const char* name;
        bool selected, active;
        COLORREF band, number, outline;
    };
    // Block selection decides the band and the outline regardless of activity. Activity changes
    // the number's colour in both cases, and the outline just while the block is not selected.
    const Row rows[] = {
        {"plain", false, true, kGrey117, kWhite, kBlack},
        {"inactive", false, false, kGrey117, RGB(214, 214, 214), kGrey117},
        {"block-selected", true, true, kWhite, kBlack, kWhite},
        {"block-selected, inactive", true, false, kWhite, kGrey117, kWhite},
    };
    for (const Row& r : rows) {
        BlockScene s([&](Fixture& f) {
            Edit([&] {
                Item(f.subs[0])->SetBlockSelected(r.selected);
                Item(f.subs[0])->Activate(r.active, nullptr, true);
            });
        });
        ASSERT_NE(s.block, nullptr);
        OffscreenDC dc(260, 200);
        PaintItem(s.block, dc.dc(), r.name);
        int top = s.BodyTop(), x = s.ItemX();
        EXPECT_EQ(Hex(dc.Pixel(x - 17, top + 40)), Hex(r.band)) << r.name << ": band's left column";
        EXPECT_EQ(Hex(dc.Pixel(x - 1, top + 40)), Hex(r.band)) << r.name << ": band's right column";
        // The band covers columns x - 17 to x - 1, so x - 18 is the first pixel outside it.
        EXPECT_EQ(Hex(dc.Pixel(x - 18, top + 40)), Hex(kBackground)) << r.name << ": 17 wide";
        EXPECT_EQ(Hex(dc.Pixel(x - 10, top + 66)), Hex(r.band)) << r.name << ": as high as the body";
        EXPECT_EQ(Hex(dc.Pixel(x - 10, top + 67)), Hex(kBackground)) << r.name;
        // The number: "01" in the band font, centred in the band, its top at
        // the body's top.
        OffscreenDC expected(260, 200);
        // The expected band is drawn with plain GDI calls into a second bitmap at the same
        // coordinates, so the two can be compared pixel by pixel.
        HDC e = expected.dc()->m_hDC;
        RECT band{x - 17, top, x, top + 67};
        HBRUSH fill = CreateSolidBrush(r.band);
        FillRect(e, &band, fill);
        DeleteObject(fill);
        // The font must be selected before the text is measured, because the extent is taken from
        // the font in the device context. The old one is put back before the comparison.
        HGDIOBJ old = SelectObject(e, s.block->GetBandFont());
        SIZE size{0, 0};
        GetTextExtentPoint32(e, "01", 2, &size);
        // Without transparent mode TextOut would fill the character cells with the context's
        // background colour and spoil the band.
        SetBkMode(e, TRANSPARENT);
        SetTextColor(e, r.number);
        // Centring uses integer division: a text 12 wide starts at (17 - 12) / 2 = 2 inside the
        // band, at x - 15.
        TextOut(e, x - 17 + (17 - size.cx) / 2, top, "01", 2);
        SelectObject(e, old);
        int differing = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int xx = band.left; xx < band.right; ++xx)
                if (dc.Pixel(xx, y) != expected.Pixel(xx, y)) ++differing;
        EXPECT_EQ(differing, 0) << r.name << ": the band and its number";
        // Equal bitmaps are not enough, since two bands without any visible number would match as
        // well.
        EXPECT_GT(CountInk(dc, band, r.number, r.band), 3) << r.name << ": the number's ink";
        // Column x is the first one right of the band. The outline has to be unbroken there, both
        // beside the number and further down.
        EXPECT_EQ(Hex(dc.Pixel(x, top + 40)), Hex(r.outline)) << r.name << ": outline over the band's edge";
        EXPECT_EQ(Hex(dc.Pixel(x, top + 5)), Hex(r.outline)) << r.name << ": outline over the number";
    }
}

// Only the first two characters of the block name are written.
TEST_F(BlockPaint, BandShowsTheFirstTwoCharactersOfTheName) {
    // Returns the pixels around the band's top so that names can be compared by their looks. An
    // ASSERT cannot be used in a lambda that returns a value, so a missing block is reported by
    // EXPECT and yields an empty vector.
    auto band = [](const char* name) {
        BlockScene s([&](Fixture& f) { SetBlockName({f.subs[0], f.subs[1], f.subs[2]}, name); });
        EXPECT_NE(s.block, nullptr) << name;
        std::vector<COLORREF> pixels;
        if (!s.block) return pixels;
        OffscreenDC dc(260, 200);
        PaintItem(s.block, dc.dc(), name);
        int top = s.BodyTop(), x = s.ItemX();
        // Takes 20 rows of 37 columns: the 17 of the band and 20 of the body beside it, so a
        // number running out of the band would show up too.
        for (int y = top; y < top + 20; ++y)
            for (int xx = x - 17; xx < x + 20; ++xx) pixels.push_back(dc.Pixel(xx, y));
        return pixels;
    };
    std::vector<COLORREF> full = band("01_AB12"), two = band("01"), other = band("02_AB12"), one = band("7");
    EXPECT_EQ(full, two) << "\"01_AB12\" shows as \"01\"";
    EXPECT_NE(full, other) << "the number tells blocks apart";
    EXPECT_NE(full, one) << "a one-character name shows that character";
}

TEST_F(BlockPaint, OutlineAndStubsFollowTheHighlight) {
    struct Row {
        const char* name;
        bool selected;
        int highlight;
        COLORREF outline, stubs;
    };
    // Highlight 1 colours outline and stubs alike, white normally and black on a block-selected
    // block. Highlights 2 and 3 change the outline and leave the stubs black.
    const Row rows[] = {
        {"pressed", false, 1, kWhite, kWhite},
        {"pressed, block-selected", true, 1, kBlack, kBlack},
        {"dragged", false, 2, kDragged, kBlack},
        {"stacking partner", true, 3, kPartner, kBlack},
    };
    for (const Row& r : rows) {
        BlockScene s([&](Fixture& f) { Edit([&] { Item(f.subs[0])->SetBlockSelected(r.selected); }); });
        ASSERT_NE(s.block, nullptr);
        // The highlight belongs to the painted block, not to a sub-operator, so it is set after
        // the scene is built, unlike the selection.
        s.block->SetHighlight(r.highlight);
        OffscreenDC dc(260, 200);
        PaintItem(s.block, dc.dc(), r.name);
        int top = s.BodyTop(), x = s.ItemX(), w = s.block->GetSize().cx;
        EXPECT_EQ(Hex(dc.Pixel(x, top + 40)), Hex(r.outline)) << r.name;
        EXPECT_EQ(Hex(dc.Pixel(x + w - 1, top + 40)), Hex(r.outline)) << r.name;
        RECT out = s.block->GetOutputSocket();
        EXPECT_EQ(Hex(s.Pixel(dc, (out.left + out.right) / 2, out.top + 3)), Hex(r.stubs)) << r.name << ": output stub";
    }
}

TEST_F(BlockPaint, PressedMemberIsOutlinedAndExtractedMembersAreMissing) {
    BlockScene s([&](Fixture& f) { Edit([&] { Item(f.subs[0])->SetSelected(true); }); });
    ASSERT_NE(s.block, nullptr);
    HitRecord hit;
    RECT label = s.block->GetLabelRect(1);
    // The press goes through the real mouse handler at a point inside member 1's label, so the
    // pressed member is set the way a user sets it.
    ASSERT_TRUE(s.block->OnLButtonDown(MK_LBUTTON, WindowPoint(s.block, Inside(label)), hit));
    ASSERT_EQ(s.block->GetPressedMember(), 1);
    // Member 2 is entered in the list directly, without a drag, since the painting is what is
    // tested here.
    s.block->ExtractedMembers().push_back(2);
    OffscreenDC dc(260, 200);
    PaintItem(s.block, dc.dc(), "extracting");
    int w = s.block->GetSize().cx;
    // Member 0 selected: its title area is white, one column and row short.
    POINT t0 = s.block->GetTitleOrigin(0);
    EXPECT_EQ(Hex(s.Pixel(dc, t0.x + 22, t0.y + 2)), Hex(kWhite)) << "selected member";
    EXPECT_EQ(Hex(s.Pixel(dc, w - 3, t0.y + 5)), Hex(kBody)) << "the highlight leaves out a column";
    // Member 1 pressed: a black outline around its title area.
    POINT t1 = s.block->GetTitleOrigin(1);
    EXPECT_EQ(Hex(s.Pixel(dc, t1.x + 21, t1.y + 10)), Hex(kBlack)) << "pressed outline, left";
    EXPECT_EQ(Hex(s.Pixel(dc, w - 3, t1.y + 10)), Hex(kBlack)) << "pressed outline, right";
    EXPECT_EQ(Hex(s.Pixel(dc, t1.x + 30, t1.y + 1)), Hex(kBlack)) << "pressed outline, top";
    EXPECT_EQ(Hex(s.Pixel(dc, t1.x + 30, t1.y + 19)), Hex(kBlack)) << "pressed outline, bottom";
    // The first pixel inside the outline keeps the body colour, which tells a pressed member from
    // a selected one.
    EXPECT_EQ(Hex(s.Pixel(dc, t1.x + 22, t1.y + 2)), Hex(kBody)) << "not filled";
    // Member 2 extracted: its row is plain body.
    POINT t2 = s.block->GetTitleOrigin(2);
    POINT from = s.At(POINT{t2.x, t2.y});
    // Counts pixels that differ from the body over 18 rows from the title's origin, so a leftover
    // icon or title would be found. The width stops well short of the block's right outline.
    EXPECT_EQ(CountOther(dc, RECT{from.x, from.y, from.x + w - 16, from.y + 18}, kBody), 0) << "extracted row";
}

TEST_F(BlockPaint, MembersShowCommentsMarksAtAnyWidthButNotInTheDragImage) {
    BlockScene s([&](Fixture& f) {
        Edit([&] {
            Item(f.subs[1])->SetComments(CStr("note"));
            Item(f.subs[0])->SetOpen(true);
        });
    });
    ASSERT_NE(s.block, nullptr);
    {
        HoldSuspendGuard guard;
        // Width is changed through member 0 after the window exists, so the block has to be laid
        // out again before its size is read.
        s.Member(0)->SetWidth(s.block->GetMinWidth());
    }
    s.block->UpdateLayout();
    ASSERT_LE(s.block->GetSize().cx, 60);
    OffscreenDC drawn(260, 200), dragged(260, 200);
    PaintItem(s.block, drawn.dc(), "Draw");
    // Drawing at the block's own location puts both images on the same pixels, which the
    // comparison at the end needs.
    Checked(dragged.dc(), [&](CDC* d) { s.block->DrawAt(d, s.block->GetLocation()); }, "DrawAt");
    POINT t = s.block->GetTitleOrigin(1);
    EXPECT_EQ(Hex(s.Pixel(drawn, t.x + 21, t.y + 1)), Hex(kCommentsRed)) << "the mark's corner";
    EXPECT_EQ(Hex(s.Pixel(drawn, t.x + 22, t.y + 2)), Hex(kCommentsRed));
    // The mark is a triangle in the upper-left corner: 5 pixels further right and down its area
    // has already ended.
    EXPECT_NE(Hex(s.Pixel(drawn, t.x + 26, t.y + 6)), Hex(kCommentsRed)) << "the open side";
    EXPECT_NE(Hex(s.Pixel(dragged, t.x + 22, t.y + 2)), Hex(kCommentsRed)) << "no mark in the drag image";
    POINT t0 = s.block->GetTitleOrigin(0);
    EXPECT_NE(Hex(s.Pixel(drawn, t0.x + 22, t0.y + 2)), Hex(kCommentsRed)) << "a member without comments";
    // Apart from the mark the drag image is the same picture.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x)
            if (drawn.Pixel(x, y) != dragged.Pixel(x, y) && drawn.Pixel(x, y) != kCommentsRed) ++differing;
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace dataview_test
