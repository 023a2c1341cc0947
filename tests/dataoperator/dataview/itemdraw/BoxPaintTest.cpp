// Painting of sub-operator boxes: colours by state, socket plates, stubs and
// bus, the open/close mark, the comments mark, titles, flipped and closed
// boxes, the drag image and the navigator sketch.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "dataoperator/dataview/items/ItemPainting.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"

namespace dataview_test {
namespace {

using BoxPaint = DataViewTest;

// A box here wraps one sub-operator, so its state is always view item 0.
IPDViewItem* StateOf(DMSubop* box) { return box->GetViewItem(0); }

// A Switch with n inputs.
DMSubop* SwitchBox(BoxScene& scene, int n, int x, int y) {
    // The number of inputs is set before the box is wrapped, so the box is created with its n
    // sockets and needs no Relayout.
    ReferenceTarget* sub = AddSub(scene.op.get(), kSwitch, x, y);
    {
        HoldSuspendGuard guard;
        sub->GetParamBlock(0)->SetCount(1, n);
    }
    return scene.Wrap(sub);
}

// The guard is held until change returns, so nested edits run under one suspension. Tests that
// change wires or the stored layout call Relayout afterwards.
void BoxEdit(const std::function<void()>& change) {
    HoldSuspendGuard guard;
    change();
}

// Re-lays a box out after its stored state changed behind its back.
void Relayout(DMSubop* box) {
    // Needed after edits to the item, because the tests read the expected socket and title
    // positions from the box itself; stale positions would send them to the wrong pixels.
    box->UpdateLayout();
    box->UpdateHookLayouts();
    box->UpdateHookVisibility();
}

// The window pixel of a layout point of a box.
COLORREF At(OffscreenDC& dc, DMSubop* box, int x, int y) {
    // The y of a layout point is counted from the item's location and not from the body, so the
    // tests write 7 + 12 for 12 rows into the body.
    POINT p = WindowPointOf(box, POINT{x, y});
    return dc.Pixel(p.x, p.y);
}

// The body's top in window pixels: 7 below the location.
int BodyTop(DMSubop* box) { return box->GetLocation().y - box->GetDataMap()->GetViewOrigin().y + 7; }

// The title area of a box in window pixels: from the title's left edge to
// the end of its room, over the body's rows between the outlines.
RECT TitleArea(DMSubop* box, int tx) {
    // The right and bottom edges are exclusive. For a box 120 wide at (20, 20) with no scrolling
    // and tx 29, the area runs from column 49 to 136 and from row 30 to 50.
    POINT o = WindowPointOf(box, POINT{0, 0});
    int top = BodyTop(box);
    return RECT{o.x + tx, top + 3, o.x + box->GetSize().cx - 3, top + 24};
}

TEST_F(BoxPaint, OutlineStubsTitleAndHighlightFollowTheStateTable) {
    struct Row {
        const char* state;
        bool active;
        int highlight;
        bool selected, boxSelected;
        COLORREF outline, stubs, text;
        bool whiteTitle;
    };
    // Highlight 1 turns outline and stubs white, while 2 and 3 recolour the outline alone. The
    // text follows activity throughout, and either kind of selection whitens the title area
    // without touching the outline.
    const Row rows[] = {
        {"active", true, 0, false, false, kBlack, kBlack, kBlack, false},
        {"inactive", false, 0, false, false, kGrey117, kGrey117, kGrey117, false},
        {"pressed", true, 1, false, false, kWhite, kWhite, kBlack, false},
        {"pressed, inactive", false, 1, false, false, kWhite, kWhite, kGrey117, false},
        {"dragged", true, 2, false, false, kDragged, kBlack, kBlack, false},
        {"dragged, inactive", false, 2, false, false, kDragged, kGrey117, kGrey117, false},
        {"stacking partner", true, 3, false, false, kPartner, kBlack, kBlack, false},
        {"selected", true, 0, true, false, kBlack, kBlack, kBlack, true},
        {"box-selected", true, 0, false, true, kBlack, kBlack, kBlack, true},
    };
    for (const Row& r : rows) {
        // A new scene for each row keeps highlight and selection from carrying over to the next
        // state.
        BoxScene scene;
        DMSubop* box = scene.Box(kConvert, 20, 20);
        IPDViewItem* s = StateOf(box);
        BoxEdit([&] {
            // The dynamic name is switched off first so that the box shows the fixed name set on
            // the next line.
            s->UseDynamicName(false, false);
            s->SetName(CStr("Illi"));
            if (!r.active) s->Activate(false, nullptr, true);
            s->SetSelected(r.selected);
            s->SetBoxSelected(r.boxSelected);
        });
        // The highlight is kept by the box and not by the item, so it is set outside the edit.
        box->SetHighlight(r.highlight);
        OffscreenDC dc(200, 80);
        PaintItem(box, dc.dc(), r.state);
        POINT t = box->GetTitleOrigin(0);
        int w = box->GetSize().cx;
        EXPECT_EQ(Hex(At(dc, box, 0, 7 + 12)), Hex(r.outline)) << r.state << ": left edge of the body";
        EXPECT_EQ(Hex(At(dc, box, w - 1, 7 + 12)), Hex(r.outline)) << r.state << ": right edge of the body";
        EXPECT_EQ(Hex(At(dc, box, w - 3, 7 + 2)), Hex(kBody)) << r.state << ": body fill";
        // The bus runs in the row directly above the icon, so it is sampled at t.y - 1.
        EXPECT_EQ(Hex(At(dc, box, t.x + 11, t.y - 1)), Hex(r.stubs)) << r.state << ": the bus";
        // Column 22 lies between the icon and the text, which starts at 29, so the fill is seen
        // here without any glyph in the way.
        EXPECT_EQ(Hex(At(dc, box, t.x + 22, t.y + 2)), Hex(r.whiteTitle ? kWhite : kBody))
            << r.state << ": title area left of the text";
        // Column w - 4 still belongs to the highlight and w - 3 does not; the pair of checks fixes
        // the right end exactly.
        EXPECT_EQ(Hex(At(dc, box, w - 4, t.y + 9)), Hex(r.whiteTitle ? kWhite : kBody))
            << r.state << ": last filled column of the title area";
        EXPECT_EQ(Hex(At(dc, box, w - 3, t.y + 9)), Hex(kBody)) << r.state << ": the highlight leaves out a column";
        EXPECT_EQ(Hex(At(dc, box, t.x + 22, t.y + 18)), Hex(kBody)) << r.state << ": ...and a row";
        // The ink is counted against the fill of the row's state, since a selected title stands on
        // white and the others on the body colour.
        EXPECT_GT(CountInk(dc, TitleArea(box, 29), r.text, r.whiteTitle ? kWhite : kBody), 10)
            << r.state << ": title pixels in the text colour";
    }
}

TEST_F(BoxPaint, SocketPlatesAreFilledWithTheirTypesAndNumberedFromTwoInputsOn) {
    BoxScene scene;
    DMSubop* one = scene.Box(kConvert, 20, 20);
    // Placed 80 pixels below the first box so that both fit into one bitmap without touching.
    DMSubop* three = SwitchBox(scene, 3, 20, 100);
    OffscreenDC dc(200, 160);
    PaintItem(one, dc.dc(), "one input");
    PaintItem(three, dc.dc(), "three inputs");

    // One input: a full plate and no number.
    IPDViewItem* s = StateOf(one);
    RECT in = one->GetInputSocket(0);
    COLORREF inFill = s->GetInputType(0).FillColor();
    // Sampling both halves shows that a single input has a full plate; with three inputs the plate
    // ends at the socket's middle.
    EXPECT_EQ(Hex(At(dc, one, in.left + 1, 3)), Hex(inFill)) << "left half of the plate";
    EXPECT_EQ(Hex(At(dc, one, in.right - 2, 3)), Hex(inFill)) << "right half of the plate";
    EXPECT_EQ(Hex(At(dc, one, in.left, 3)), Hex(kBlack)) << "plate outline";
    POINT numberAt = WindowPointOf(one, POINT{(in.left + in.right) / 2 + 3, -5});
    EXPECT_EQ(CountOther(dc, RECT{in.right, numberAt.y, numberAt.x + 10, numberAt.y + 5}, kBackground), 0)
        << "no number beside a single input";

    // Filter and output plates.
    RECT f = one->GetFilterSocket();
    // The filter plate has the colour of the Bool type and is not asked from the item, unlike the
    // input and output plates.
    EXPECT_EQ(Hex(At(dc, one, f.left + 1, 2)), Hex(CVNRawDataType::Bool.FillColor())) << "filter plate";
    RECT out = one->GetOutputSocket();
    EXPECT_EQ(Hex(At(dc, one, out.left + 1, out.top + 2)), Hex(s->GetOutputType().FillColor())) << "output plate";

    // Three inputs: half plates, each numbered right of its middle.
    IPDViewItem* t = StateOf(three);
    for (int i = 0; i < 3; ++i) {
        RECT r = three->GetInputSocket(i);
        // The middle serves twice: the half plate's right outline stands on it, and the input's
        // number begins 3 to its right.
        int middle = (r.left + r.right) / 2;
        EXPECT_EQ(Hex(At(dc, three, r.left + 1, 2)), Hex(t->GetInputType(i).FillColor())) << "half plate " << i;
        EXPECT_EQ(Hex(At(dc, three, middle, 2)), Hex(kBlack)) << "the half plate's right outline, " << i;
        POINT n = WindowPointOf(three, POINT{middle + 3, -5});
        // A box of 9 by 12 pixels is searched for black ink, so the test depends neither on the
        // font's exact glyphs nor on which digit is drawn.
        EXPECT_GT(CountInk(dc, RECT{n.x, n.y, n.x + 9, n.y + 12}, kBlack, kBackground), 3)
            << "number of input " << i + 1;
    }
    EXPECT_EQ(Hex(At(dc, three, three->GetInputSocket(0).right - 2, 1)), Hex(kBackground))
        << "the right half of a socket stays free (above the number's glyphs)";
}

TEST_F(BoxPaint, StubsJoinTheSocketsAndTheBusReachesTheRightmostSocket) {
    BoxScene scene;
    DMSubop* loose = scene.Box(kConvert, 20, 20);
    // The source lies at (300, 300), outside the bitmap, and is never painted; it exists to give
    // the second box a wired filter.
    ReferenceTarget* condition = AddSub(scene.op.get(), kCondition, 300, 300);
    DMSubop* wired = scene.Box(kConvert, 20, 90);
    WireFilter(condition, wired->GetSubOperator(0));
    // The wire is added after the box was wrapped, so the box must take up the changed connection
    // before it is painted.
    Relayout(wired);
    OffscreenDC dc(200, 160);
    PaintItem(loose, dc.dc(), "unwired filter");
    PaintItem(wired, dc.dc(), "wired filter");
    COLORREF boolFill = CVNRawDataType::Bool.FillColor();
    for (DMSubop* box : {loose, wired}) {
        bool hasSource = box == wired;
        RECT f = box->GetFilterSocket();
        int fx = (f.left + f.right) / 2;
        // Near the top of the filter socket the plate's own fill shows while nothing is wired.
        // With a source the stub begins higher and covers that pixel.
        EXPECT_EQ(Hex(At(dc, box, fx, 1)), Hex(hasSource ? kBlack : boolFill))
            << "a filter stub starts at the row's top only with a source";
        EXPECT_EQ(Hex(At(dc, box, fx, (f.top + f.bottom) / 2)), Hex(kBlack)) << "the filter stub";
        EXPECT_EQ(Hex(At(dc, box, fx, f.bottom + 1)), Hex(kBlack)) << "down to the bus";
        RECT in = box->GetInputSocket(0);
        int ix = (in.left + in.right) / 2;
        // The input stub reaches the row's top in both boxes, although neither has its input
        // wired; the dependence on a source is the filter's alone.
        EXPECT_EQ(Hex(At(dc, box, ix, 0)), Hex(kBlack)) << "input stub from the row's top";
        EXPECT_EQ(Hex(At(dc, box, ix, 8)), Hex(kBlack)) << "input stub down to the bus";
        POINT t = box->GetTitleOrigin(0);
        EXPECT_EQ(Hex(At(dc, box, t.x + 10, t.y - 1)), Hex(kBlack)) << "bus from the icon's middle";
        // The bus ends exactly at the filter socket's middle: fx is black and fx + 1 is body
        // again. On this box the filter is the rightmost socket.
        EXPECT_EQ(Hex(At(dc, box, fx, t.y - 1)), Hex(kBlack)) << "bus to the rightmost socket's middle";
        EXPECT_EQ(Hex(At(dc, box, fx + 1, t.y - 1)), Hex(kBody)) << "and no further";
        RECT out = box->GetOutputSocket();
        int ox = (out.left + out.right) / 2;
        // The icon area is 21 high, so t.y + 21 is the first row under it, where the output stub
        // begins.
        EXPECT_EQ(Hex(At(dc, box, ox, t.y + 21)), Hex(kBlack)) << "output stub from under the icon";
        EXPECT_EQ(Hex(At(dc, box, ox, out.bottom - 1)), Hex(kBlack)) << "output stub to the socket's bottom";
    }
}

TEST_F(BoxPaint, OpenCloseMarkShowsItsLowerRightHalfAndKeepsTheClip) {
    struct Row {
        const char* name;
        bool open, active;
    };
    const Row rows[] = {{"open", true, true}, {"closed", false, true}, {"inactive open", true, false},
                        {"inactive closed", false, false}};
    for (const Row& r : rows) {
        BoxScene scene;
        ReferenceTarget* value = AddSub(scene.op.get(), kValue, 300, 300);
        DMSubop* box = scene.Box(kConvert, 20, 20);
        Wire(value, box->GetSubOperator(0), 0);
        // The one-letter name keeps the title away from the mark, so the pixels around the mark
        // come from the box itself.
        BoxEdit([&] {
            StateOf(box)->UseDynamicName(false, false);
            StateOf(box)->SetName(CStr("M"));
            StateOf(box)->SetOpen(r.open);
            StateOf(box)->Activate(r.active, nullptr, true);
        });
        Relayout(box);
        OffscreenDC dc(200, 80);
        // A clip the caller set must survive the mark's own clipping.
        IntersectClipRect(dc.dc()->m_hDC, 5, 5, 190, 75);
        PaintItem(box, dc.dc(), r.name);
        // The bitmap depends on the open and active states, so it is asked from the box after the
        // edit and the relayout.
        HBITMAP mark = box->GetActivityBitmap();
        ASSERT_NE(mark, nullptr) << r.name;
        POINT c = box->GetActivityButtonOrigin();
        int shown = 0;
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i) {
                COLORREF got = At(dc, box, c.x + i, c.y + j);
                // The mark is cut along its diagonal. Of its 100 pixels the 36 with i + j of 11 or
                // more must be the bitmap's, the 45 with a sum up to 8 must not, and the 19 on
                // sums 9 and 10 are left unchecked because the cut runs there.
                if (i + j >= 11) {
                    EXPECT_EQ(Hex(got), Hex(BitmapPixel(mark, i, j))) << r.name << " mark pixel " << i << "," << j;
                    ++shown;
                } else if (i + j <= 8) {
                    EXPECT_NE(Hex(got), Hex(BitmapPixel(mark, i, j))) << r.name << ": upper-left half clipped, " << i << "," << j;
                }
            }
        EXPECT_GT(shown, 0);
        RECT clip;
        // Had the mark's clipping replaced or removed the caller's, the box would start at 0 or
        // end at 80 instead of 5 and 75.
        GetClipBox(dc.dc()->m_hDC, &clip);
        EXPECT_EQ(clip.left, 5);
        EXPECT_EQ(clip.bottom, 75) << "the caller's clip is still in force";
    }
}

TEST_F(BoxPaint, NoOpenCloseMarkInAClosedGroup) {
    BoxScene scene;
    DMSubop* box = scene.Box(kConvert, 20, 20);
    BoxEdit([&] {
        StateOf(box)->UseDynamicName(false, false);
        StateOf(box)->SetName(CStr("M"));
    });
    ReferenceTarget* group = AddGroup(scene.op.get(), {box->GetSubOperator(0)}, false);
    // The frame is put into the box's group list by hand, so the box counts as a member of a
    // closed group without the map building one.
    auto* frame = new TestGroup(scene.map(), RECT{0, 0, 10, 10}, Group(group));
    box->GroupList().push_back(frame);
    OffscreenDC dc(200, 80);
    PaintItem(box, dc.dc(), "in a closed group");
    POINT c = box->GetActivityButtonOrigin();
    POINT p = WindowPointOf(box, c);
    // A 10 x 10 square at the mark's origin is searched, which is the mark's full size; a single
    // foreign pixel fails the test.
    EXPECT_EQ(CountOther(dc, RECT{p.x, p.y, p.x + 10, p.y + 10}, kBody), 0) << "the mark's place is plain body";
}

TEST_F(BoxPaint, CommentsMarkOnlyOnBoxesWiderThan32Pixels) {
    BoxScene scene;
    // Both sources are placed outside the bitmap and merely provide wires, since the number of
    // wired sockets decides how wide a closed box is.
    ReferenceTarget* a = AddSub(scene.op.get(), kValue, 300, 300);
    ReferenceTarget* b = AddSub(scene.op.get(), kCondition, 300, 300);
    DMSubop* open = scene.Box(kConvert, 20, 20);
    DMSubop* narrow = scene.Box(kConvert, 20, 80);    // closed, one wired socket: 25 wide
    DMSubop* twoWired = scene.Box(kConvert, 80, 80);  // closed, two wired sockets: 41 wide
    Wire(a, narrow->GetSubOperator(0), 0);
    Wire(a, twoWired->GetSubOperator(0), 0);
    WireFilter(b, twoWired->GetSubOperator(0));
    for (DMSubop* box : {open, narrow, twoWired})
        BoxEdit([&] {
            StateOf(box)->SetComments(CStr("a note"));
            if (box != open) StateOf(box)->SetOpen(false);
        });
    // The open box is left out because its edit changed just the comments; the other two were also
    // wired and closed, which changes their width.
    for (DMSubop* box : {narrow, twoWired}) Relayout(box);
    ASSERT_EQ(narrow->GetSize().cx, 25);
    ASSERT_EQ(twoWired->GetSize().cx, 41);
    OffscreenDC dc(200, 140);
    for (DMSubop* box : {open, narrow, twoWired}) PaintItem(box, dc.dc());
    for (DMSubop* box : {open, narrow, twoWired}) {
        POINT t = box->GetTitleOrigin(0);
        // With a limit of 32 the box of 25 shows plain body at the mark's place, while the one of
        // 41 and the open one show red.
        bool expected = box->GetSize().cx > 32;
        EXPECT_EQ(Hex(At(dc, box, t.x + 21, t.y + 2)), Hex(expected ? kCommentsRed : kBody))
            << "width " << box->GetSize().cx;
        // The corner and the open side are compared where a mark is expected, which checks that it
        // is a triangle and not a filled square.
        if (expected) {
            EXPECT_EQ(Hex(At(dc, box, t.x + 21, t.y + 1)), Hex(kCommentsRed)) << "the triangle's corner";
            EXPECT_NE(Hex(At(dc, box, t.x + 26, t.y + 6)), Hex(kCommentsRed)) << "the triangle's open side";
        }
    }
}

// The title painted by a box equals its label written in the box's font at
// its place: left edge 29 right of the layout origin, middle 12 (upright) or
// 10 (flipped) below the body's top; italic for an instanced sub-operator.
TEST_F(BoxPaint, TitleIsWrittenInTheBoxFontAtItsPlaceAndItalicWhenInstanced) {
    struct Row {
        const char* name;
        bool instanced;
        bool flipped;
    };
    const Row rows[] = {{"plain", false, false}, {"instanced", true, false}, {"flipped", false, true}};
    for (const Row& r : rows) {
        BoxScene scene;
        DMSubop* box = scene.Box(kConvert, 20, 20);
        // The twin stands at y 200, below the 80 rows of the bitmap. Its one purpose is to share
        // its object with the box in the instanced row.
        DMSubop* twin = scene.Box(kConvert, 20, 200);
        BoxEdit([&] {
            StateOf(box)->UseDynamicName(false, false);
            StateOf(box)->SetName(CStr("Whirl"));
            // Both sub-operators now refer to the same object through reference 0, and that
            // sharing is what makes IsInstanced true.
            if (r.instanced) twin->GetSubOperator(0)->ReplaceReference(0, box->GetSubOperator(0)->GetReference(0));
            if (r.flipped) StateOf(box)->Flip(true);
        });
        ASSERT_EQ(StateOf(box)->IsInstanced(), r.instanced) << r.name;
        Relayout(box);
        OffscreenDC painted(200, 80);
        PaintItem(box, painted.dc(), r.name);

        OffscreenDC expected(200, 80);
        HDC dc = expected.dc()->m_hDC;
        // Between the bus rows, left of the open/close mark.
        RECT area = TitleArea(box, 29);
        // Trims the area from 21 rows to 18 to leave out the bus rows, and 9 columns on the right
        // to leave out the mark. The expected bitmap draws neither of them.
        area.bottom -= 3;
        area.right -= 9;
        HBRUSH body = CreateSolidBrush(kBody);
        FillRect(dc, &area, body);
        DeleteObject(body);
        // Selecting the font comes first, because both the measured height and the written glyphs
        // depend on it.
        HGDIOBJ old = SelectObject(dc, r.instanced ? box->GetItalicFont() : box->GetTitleFont());
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, "Whirl", 5, &size);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kBlack);
        POINT o = WindowPointOf(box, POINT{29, 0});
        // The text is placed by its middle. With the body's top at 27 and a font 16 high, it
        // starts at 27 + 12 - 8 = 31 upright and at 29 flipped.
        TextOut(dc, o.x, BodyTop(box) + (r.flipped ? 10 : 12) - size.cy / 2, "Whirl", 5);
        SelectObject(dc, old);
        int differing = 0, inked = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                if (painted.Pixel(x, y) != expected.Pixel(x, y)) ++differing;
                // Ink is counted in the expected bitmap, so the comparison cannot pass on two
                // empty areas.
                if (expected.Pixel(x, y) != kBody) ++inked;
            }
        EXPECT_GT(inked, 10) << r.name;
        EXPECT_EQ(differing, 0) << r.name;
    }
}

TEST_F(BoxPaint, LongTitlesEndInDotsAndVanishWhenEvenTheDotsDoNotFit) {
    BoxScene scene;
    DMSubop* wide = scene.Box(kConvert, 20, 20);
    DMSubop* tight = scene.Box(kValue, 20, 80);  // open, 33 wide: 1 pixel of room
    const char* longName = "A rather long name that no box of 120 pixels holds";
    for (DMSubop* box : {wide, tight})
        BoxEdit([&] {
            StateOf(box)->UseDynamicName(false, false);
            StateOf(box)->SetName(CStr(longName));
        });
    // The title starts at 29 and its room ends at 33 - 3 = 30, which leaves a single pixel, too
    // little for the dots.
    BoxEdit([&] { StateOf(tight)->SetWidth(33); });
    Relayout(tight);
    ASSERT_EQ(tight->GetSize().cx, 33) << "the narrowest open Value";
    OffscreenDC dc(200, 140);
    PaintItem(wide, dc.dc());
    PaintItem(tight, dc.dc());
    RECT wideArea = TitleArea(wide, 29);
    int right = RightmostOf(dc, wideArea, kBlack);
    EXPECT_GT(right, wideArea.left + 40) << "the shortened title fills its room";
    EXPECT_LT(right, wideArea.right) << "and stays inside width - 3";
    // From the icon to the outline, above the open/close mark.
    POINT from = WindowPointOf(tight, POINT{23, 10});
    // The searched strip is 33 - 24 = 9 wide, from column 23 to 31, and stops right before the
    // outline in column 32.
    EXPECT_EQ(CountOther(dc, RECT{from.x, from.y, from.x + 33 - 24, from.y + 11}, kBody), 0)
        << "no title where \"...\" does not fit";
}

// The fitting loop itself, measured with the box's title font.
TEST_F(BoxPaint, FittingKeepsWholeCharactersAndTheLongestPrefixThatFits) {
    // Nothing is painted in this test; the small bitmap just provides a device context for
    // measuring text.
    OffscreenDC dc(10, 10);
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    HDC h = dc.dc()->m_hDC;
    HGDIOBJ old = SelectObject(h, box->GetTitleFont());
    // Measures with whatever font is selected in h, so it gives useful widths just while the title
    // font is in place. The rooms in the table are computed with it and thus fit any font.
    auto width = [h](const std::string& s) {
        SIZE size{0, 0};
        GetTextExtentPoint32(h, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    const std::string word = "Position";
    const int dots = width("...");
    struct Row {
        const char* name;
        std::string text;
        int room;
        bool shown;
        std::string result;
    };
    // A shown row with an empty result has no fixed text to compare. For "one pixel short" the
    // checks further down decide, since how many characters give way to the dots depends on the
    // font. An empty text still fits a room of 0 but not a negative one.
    const Row rows[] = {
        {"fits exactly", word, width(word), true, word},
        {"one pixel short", word, width(word) - 1, true, ""},
        {"room for the dots only", word, dots, true, "..."},
        {"no room for the dots", word, dots - 1, false, ""},
        {"empty text", "", 0, true, ""},
        {"empty text, negative room", "", -1, false, ""},
        {"accents stay whole", "\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C", width("\xC3\x9C\xC3\x9C...") , true,
         "\xC3\x9C\xC3\x9C..."},
    };
    for (const Row& r : rows) {
        RADudeda::painting::FittedText fit = RADudeda::painting::FitText(h, r.text, r.room);
        EXPECT_EQ(fit.shown, r.shown) << r.name;
        // When nothing is shown, the text is not looked at; callers go by the flag.
        if (!r.shown) continue;
        EXPECT_LE(width(fit.text), r.room) << r.name;
        if (!r.result.empty()) {
            EXPECT_EQ(fit.text, r.result) << r.name;
        }
        if (fit.text != r.text) {
            // The longest prefix: one more character would not fit.
            ASSERT_GE(fit.text.size(), 3u);
            // Cuts off the three dots to get back the kept part of the text. The size check before
            // it matters, as size() - 3 would wrap around on a shorter text.
            std::string prefix = fit.text.substr(0, fit.text.size() - 3);
            // Finds the end of the next whole character by skipping UTF-8 continuation bytes. With
            // two accented letters kept the prefix has 4 bytes, next starts at 5, byte 5 is a
            // continuation, and next becomes 6.
            size_t next = prefix.size() + 1;
            while (next < r.text.size() && (static_cast<unsigned char>(r.text[next]) & 0xC0) == 0x80) ++next;
            // Adding one more character must exceed the room; otherwise the fitting has stopped
            // too early.
            EXPECT_GT(width(r.text.substr(0, next) + "..."), r.room) << r.name;
            EXPECT_EQ(r.text.compare(0, prefix.size(), prefix), 0) << r.name;
        }
    }
    // Puts the old font back before the device context and the box with its font go away.
    SelectObject(h, old);
}

TEST_F(BoxPaint, FlippedBoxPutsTheOutputAboveAndTheBusUnderTheIcon) {
    BoxScene scene;
    DMSubop* box = scene.Box(kConvert, 20, 20);
    // Flipping changes the stored state, and the Relayout that follows moves the sockets and the
    // title origin read below.
    BoxEdit([&] { StateOf(box)->Flip(true); });
    Relayout(box);
    ASSERT_TRUE(box->IsFlipped());
    OffscreenDC dc(200, 80);
    PaintItem(box, dc.dc(), "flipped");
    IPDViewItem* s = StateOf(box);
    int bodyTop = BodyTop(box);
    RECT out = box->GetOutputSocket();
    RECT in = box->GetInputSocket(0);
    // The sample points are turned into window pixels first, because the order above and below the
    // body is compared as well as the colour.
    POINT outAt = WindowPointOf(box, POINT{out.left + 1, out.top + 2});
    POINT inAt = WindowPointOf(box, POINT{in.left + 1, in.bottom - 2});
    EXPECT_LT(outAt.y, bodyTop) << "the output plate lies above the body";
    EXPECT_EQ(Hex(dc.Pixel(outAt.x, outAt.y)), Hex(s->GetOutputType().FillColor()));
    EXPECT_GT(inAt.y, bodyTop + 25) << "the input plate lies below the body";
    EXPECT_EQ(Hex(dc.Pixel(inAt.x, inAt.y)), Hex(s->GetInputType(0).FillColor()));
    POINT t = box->GetTitleOrigin(0);
    EXPECT_EQ(WindowPointOf(box, t).y, bodyTop + 1) << "the icon lies 1 pixel below the body's top";
    // Upright, the bus lies at t.y - 1 above the icon. Flipped, it moves to the first row under
    // the 21 rows of the icon area, and the row above belongs to the output stub.
    EXPECT_EQ(Hex(At(dc, box, t.x + 11, t.y + 21)), Hex(kBlack)) << "bus along the bottom of the icon area";
    EXPECT_EQ(Hex(At(dc, box, (out.left + out.right) / 2, t.y - 1)), Hex(kBlack)) << "output stub down to the icon";
}

TEST_F(BoxPaint, ClosedBoxWithoutARowAboveKeepsItsIconInTheBody) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue, 20, 20);
    BoxEdit([&] { StateOf(box)->SetOpen(false); });
    Relayout(box);
    // The case depends on a sub-operator with neither inputs nor a filter, so there is no socket
    // row above the body; the assertion guards this premise.
    ASSERT_FALSE(box->HasInputs() || box->HasFilter());
    OffscreenDC dc(120, 80);
    PaintItem(box, dc.dc(), "closed");
    int bodyTop = BodyTop(box);
    // The location's y of 20 plus 7: the body keeps its offset although no socket row fills the
    // space above it.
    EXPECT_EQ(bodyTop, 27);
    EXPECT_EQ(Hex(dc.Pixel(20, bodyTop)), Hex(kBlack)) << "the body's top-left corner";
    EXPECT_EQ(Hex(dc.Pixel(20, bodyTop - 1)), Hex(kBackground)) << "nothing above the body";
    HBITMAP icon = StateOf(box)->GetActiveIcon();
    ASSERT_NE(icon, nullptr);
    // (The open/close mark covers the icon's lower-right corner in a box this narrow.)
    for (POINT p : {POINT{0, 0}, POINT{10, 10}, POINT{12, 3}, POINT{5, 15}})
        EXPECT_EQ(Hex(dc.Pixel(22 + p.x, bodyTop + 3 + p.y)), Hex(BitmapPixel(icon, p.x, p.y)))
            << "icon pixel " << p.x << "," << p.y << " at 2 right and 3 below the body's corner";
}

TEST_F(BoxPaint, DrawAtPaintsTheSamePixelsAsDrawMovedToTheGivenPlace) {
    BoxScene scene;
    // A scrolled view makes location and window position differ, so an offset that is forgotten or
    // applied twice would show in the comparison.
    scene.op->SetPDViewScroll(-15, 10);
    DMSubop* box = scene.Box(kConvert, 20, 40);
    BoxEdit([&] {
        StateOf(box)->SetSelected(true);
        // Boxes differ from blocks here: the comparison below allows no differing pixel, so the
        // comments mark has to appear in DrawAt as well.
        StateOf(box)->SetComments(CStr("c"));
    });
    OffscreenDC drawn(260, 160), at(260, 160), moved(260, 160);
    PaintItem(box, drawn.dc(), "Draw");
    Checked(at.dc(), [box](CDC* d) { box->DrawAt(d, box->GetLocation()); }, "DrawAt");
    // The target is the location (20, 40) moved by 60 both ways, which is the shift used in the
    // comparison.
    Checked(moved.dc(), [box](CDC* d) { box->DrawAt(d, POINT{80, 100}); }, "DrawAt elsewhere");
    int differing = 0, shiftedDiffering = 0, inked = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 260; ++x) {
            if (drawn.Pixel(x, y) != at.Pixel(x, y)) ++differing;
            // The moved image is compared just where Draw left something other than background, so
            // x + 60 and y + 60 stay inside the bitmap for this box.
            if (drawn.Pixel(x, y) != kBackground) {
                ++inked;
                if (moved.Pixel(x + 60, y + 60) != drawn.Pixel(x, y)) ++shiftedDiffering;
            }
        }
    // Makes sure that the box was really painted, as the loop finds no differences in empty
    // bitmaps.
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(differing, 0) << "DrawAt at the item's own location";
    EXPECT_EQ(shiftedDiffering, 0) << "DrawAt 60 pixels right and down";
    // The scroll enters with its sign: 20 - (-15) = 35 across and 40 - 10 + 7 = 37 down.
    EXPECT_EQ(Hex(drawn.Pixel(35, 37)), Hex(kBlack)) << "the body's corner at the location minus the view origin";
}

TEST_F(BoxPaint, ABoxWithoutStatePaintsNothing) {
    BoxScene scene;
    // A null sub-operator gives a box without a view item, and painting it must neither fail nor
    // leave a mark.
    auto* empty = new DMSubop(static_cast<ReferenceTarget*>(nullptr), scene.map());
    scene.Own(empty);
    OffscreenDC dc(60, 60);
    PaintItem(empty, dc.dc(), "no state");
    EXPECT_EQ(CountOther(dc, RECT{0, 0, 60, 60}, kBackground), 0);
}

TEST_F(BoxPaint, SketchIsTheBodyScaledWithTruncatedProducts) {
    BoxScene scene;
    // The odd x of 41 and the body's top at 60 + 7 = 67 both give halves when scaled by 0.5, so
    // rounding up instead of truncating would move the sketch by a pixel.
    DMSubop* box = scene.Box(kConvert, 41, 60);
    OffscreenDC dc(120, 80);
    Checked(dc.dc(), [box](CDC* d) { box->DrawSketch(d, 0.5f, POINT{3, 4}); }, "DrawSketch");
    // left int(41 * 0.5) + 3 = 23, top int(67 * 0.5) + 4 = 37, 60 by 12.
    EXPECT_EQ(Hex(dc.Pixel(23, 37)), Hex(kBlack));
    EXPECT_EQ(Hex(dc.Pixel(22, 37)), Hex(kBackground));
    EXPECT_EQ(Hex(dc.Pixel(23, 36)), Hex(kBackground));
    // The last column is 23 + 60 - 1 = 82 and the last row 37 + 12 - 1 = 48; the next two checks
    // find background one pixel further right and one further down.
    EXPECT_EQ(Hex(dc.Pixel(82, 48)), Hex(kBlack)) << "bottom-right corner";
    EXPECT_EQ(Hex(dc.Pixel(83, 48)), Hex(kBackground));
    EXPECT_EQ(Hex(dc.Pixel(83 - 40, 49)), Hex(kBackground));
    EXPECT_EQ(Hex(dc.Pixel(40, 42)), Hex(RGB(220, 220, 220))) << "fill";
}

}  // namespace
}  // namespace dataview_test
