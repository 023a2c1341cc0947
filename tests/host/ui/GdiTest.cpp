// Pixel rules of the drawing layer, checked on pixels: the end pixel of a
// line, null-pen and outlined rectangles, dotted pens, ellipse and arc bounds,
// regions and clipping, constant-alpha blends, flood fill, blits, pixel access
// outside a bitmap, and the COLORREF byte order in the stored image.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

// A COLORREF holds blue, green, red from the high byte down, so red is 0x0000FF and blue is
// 0xFF0000, the reverse of the usual RGB notation.
constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000, kGrey = 0x808080;

// A memory DC holding a colour bitmap filled with one colour.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    // The bitmap the DC held at first. It has to go back before the canvas bitmap is deleted,
    // because a bitmap should not be deleted while it is selected.
    HGDIOBJ old;
    int w, h;
    Canvas(int width, int height, COLORREF fill = kWhite) : w(width), h(height)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made to match the screen DC and not the new memory DC: a fresh memory DC holds a
        // one-pixel monochrome bitmap, and a bitmap made to match that would have no colours.
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // Pens and brushes that a test selects are not restored here. A test that deletes its own pen
    // or brush first selects a stock one in its place.
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // One character per pixel of a row: '#' for `ink`, '.' for anything else.
    std::string Row(int y, COLORREF ink, int from = 0, int to = -1) const
    {
        std::string s;
        for (int x = from; x < (to < 0 ? w : to); ++x)
            s += At(x, y) == ink ? '#' : '.';
        return s;
    }
    std::string Column(int x, COLORREF ink) const
    {
        std::string s;
        for (int y = 0; y < h; ++y)
            s += At(x, y) == ink ? '#' : '.';
        return s;
    }
};

class Gdi : public ::testing::Test {
protected:
    void TearDown() override { ui::ResetForTests(); }
};

TEST_F(Gdi, DibRowsCopyWholeRowsTopDownOrBottomUpOfASelectedBitmap)
{
    Canvas c(3, 2, kWhite);
    SetPixel(c.dc, 0, 0, kRed);
    SetPixel(c.dc, 2, 1, kBlue);
    BITMAPINFO info{};
    // With no buffer the call just fills the header from the bitmap. The header is then reused
    // below, with one field changed at a time.
    ASSERT_NE(GetDIBits(c.dc, c.bmp, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 3);
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);

    info.bmiHeader.biHeight = -2;  // top-down
    uint32_t rows[6] = {};
    ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, rows, &info, DIB_RGB_COLORS), 2);
    // The mask drops the top byte, which carries no colour here. Stored rows have red in the high
    // colour byte, the opposite of a COLORREF, so kRed reads back as 0xFF0000.
    EXPECT_EQ(rows[0] & 0xFFFFFFu, 0xFF0000u) << "red in the third byte";
    // Index 5 is row 1, column 2 (1 * 3 + 2), the pixel set to blue.
    EXPECT_EQ(rows[5] & 0xFFFFFFu, 0x0000FFu);
    info.bmiHeader.biHeight = 2;  // bottom-up: scan 0 is the last row
    ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 1, rows, &info, DIB_RGB_COLORS), 1);
    // One scan rewrites the first three entries. Entry 2 now holds the last pixel of the bottom
    // row, where it held a white pixel of the top row before.
    EXPECT_EQ(rows[2] & 0xFFFFFFu, 0x0000FFu);

    // One row of three pixels is enough: rows 1 to 5 are asked for, but the bitmap has rows 0 and
    // 1, so a single row is read from here.
    uint32_t green[3] = {0x00FF00u, 0x00FF00u, 0x00FF00u};
    info.bmiHeader.biHeight = -2;
    EXPECT_EQ(SetDIBits(c.dc, c.bmp, 1, 5, green, &info, DIB_RGB_COLORS), 1) << "clipped to the bitmap";
    EXPECT_EQ(c.At(1, 1), COLORREF(0x00FF00));
    EXPECT_EQ(c.At(1, 0), kWhite);

    info.bmiHeader.biWidth = 4;
    EXPECT_EQ(GetDIBits(c.dc, c.bmp, 0, 1, rows, &info, DIB_RGB_COLORS), 0) << "only whole rows";
    // The width goes back to 3 so that the bit count is the one thing wrong in the next call.
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(SetDIBits(c.dc, c.bmp, 0, 1, green, &info, DIB_RGB_COLORS), 0) << "only 32-bit rows";
}

TEST_F(Gdi, LineToLeavesOutTheEndPixel)
{
    Canvas c(12, 12);
    MoveToEx(c.dc, 2, 5, nullptr);
    LineTo(c.dc, 8, 5);
    // From x = 2 to x = 8 draws x 2 to 7, six pixels.
    EXPECT_EQ(c.Row(5, kBlack), "..######....");
    LineTo(c.dc, 8, 10); // continues from (8, 5): (8, 5) now drawn, (8, 10) not
    EXPECT_EQ(c.Column(8, kBlack), ".....#####..");
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 4, 4);
    EXPECT_EQ(c.At(3, 3), kBlack);
    EXPECT_EQ(c.At(4, 4), kWhite);
    // The first segment draws x 0 to 4 of row 11, and the second starts on the corner (5, 11),
    // which makes the six pixels. It then runs up column 5 and stops at y = 7.
    POINT pts[3] = {{0, 11}, {5, 11}, {5, 6}};
    Polyline(c.dc, pts, 3); // the last point is left out too
    EXPECT_EQ(c.Row(11, kBlack, 0, 7), "######.");
    EXPECT_EQ(c.At(5, 6), kWhite);
}

TEST_F(Gdi, RectangleEdgesFollowThePenAndBrushRules)
{
    // Each case gives four rows as text: the top edge, an inner row, the bottom edge and the row
    // below it. With a pen the shape covers x 1 to 5 and y 1 to 4; the null pen takes one more off
    // the right and bottom, leaving x 1 to 4 and y 1 to 3.
    struct Case {
        const char* name;
        int pen;     // stock pen or -1 for a red 1-px pen
        int brush;   // stock brush or -1 for a blue brush
        const char* row1;
        const char* row2;
        const char* row4;
        const char* row5;
    };
    // Rectangle(1, 1, 6, 5) on an 8 x 7 white canvas; 'R' red, 'B' blue, 'K' black, '.' white.
    const Case cases[] = {
        {"null pen, black brush", NULL_PEN, BLACK_BRUSH, ".KKKK...", ".KKKK...", "........", "........"},
        {"red pen, blue brush", -1, -1, ".RRRRR..", ".RBBBR..", ".RRRRR..", "........"},
        {"red pen, hollow brush", -1, NULL_BRUSH, ".RRRRR..", ".R...R..", ".RRRRR..", "........"},
    };
    for (const Case& k : cases) {
        Canvas c(8, 7);
        HPEN red = CreatePen(PS_SOLID, 1, kRed);
        HBRUSH blue = CreateSolidBrush(kBlue);
        SelectObject(c.dc, k.pen < 0 ? red : GetStockObject(k.pen));
        SelectObject(c.dc, k.brush < 0 ? blue : GetStockObject(k.brush));
        Rectangle(c.dc, 1, 1, 6, 5);
        // Any colour outside the four expected ones becomes '?', so a blended edge pixel fails the
        // comparison instead of passing as background.
        auto row = [&](int y) {
            std::string s;
            for (int x = 0; x < 8; ++x) {
                COLORREF p = c.At(x, y);
                s += p == kRed ? 'R' : p == kBlue ? 'B' : p == kBlack ? 'K' : p == kWhite ? '.' : '?';
            }
            return s;
        };
        EXPECT_EQ(row(1), k.row1) << k.name;
        EXPECT_EQ(row(2), k.row2) << k.name;
        EXPECT_EQ(row(4), k.row4) << k.name;
        EXPECT_EQ(row(5), k.row5) << k.name;
        // The stock objects replace the red pen and blue brush first, so that neither is still
        // selected when it is deleted.
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(red);
        DeleteObject(blue);
    }
}

TEST_F(Gdi, DottedPenDrawsThreeOnThreeOffWithBackgroundInTheGapsWhenOpaque)
{
    // Grey differs from both the black dashes and the white background colour, so a gap that was
    // painted can be told from one that was left alone.
    Canvas c(12, 3, kGrey);
    HPEN dot = CreatePen(PS_DOT, 0, kBlack);
    SelectObject(c.dc, dot);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 12, 0);
    // The first line was drawn in the default OPAQUE mode, so the mode may change only after it.
    // Twelve pixels hold exactly two periods of three on and three off.
    SetBkMode(c.dc, TRANSPARENT);
    MoveToEx(c.dc, 0, 2, nullptr);
    LineTo(c.dc, 12, 2);
    EXPECT_EQ(c.Row(0, kBlack), "###...###...");
    EXPECT_EQ(c.Row(0, kWhite), "...###...###"); // OPAQUE: the gaps take the background colour
    EXPECT_EQ(c.Row(2, kBlack), "###...###...");
    EXPECT_EQ(c.Row(2, kGrey), "...###...###"); // TRANSPARENT: the gaps are left alone
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dot);
}

TEST_F(Gdi, EllipseAndArcHaveExclusiveRightAndBottomAndArcsRunCounterClockwise)
{
    Canvas c(24, 24);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    Ellipse(c.dc, 0, 0, 15, 15);
    // The box ends at 15 and that edge is excluded, so the outline's last column and row are 14.
    EXPECT_EQ(c.At(14, 7), kBlack);
    EXPECT_EQ(c.At(15, 7), kWhite);
    EXPECT_EQ(c.At(7, 14), kBlack);
    EXPECT_EQ(c.At(7, 15), kWhite);
    EXPECT_EQ(c.At(0, 7), kBlack);
    EXPECT_EQ(c.At(7, 7), kWhite); // hollow brush

    // A new canvas, because the ellipse has already blackened pixels that would be mistaken for
    // parts of the arc.
    Canvas a(24, 24);
    // From the right-hand point to the top point, counter-clockwise: the upper-right quarter only.
    Arc(a.dc, 0, 0, 21, 21, 21, 10, 10, 0);
    EXPECT_EQ(a.At(20, 9), kBlack);  // right end
    EXPECT_EQ(a.At(17, 3), kBlack);  // upper right
    EXPECT_EQ(a.At(3, 3), kWhite);   // upper left: not on the arc
    EXPECT_EQ(a.At(17, 17), kWhite); // lower right: not on the arc
    // The direction is a state of the DC and applies to later arcs. The second arc is drawn over
    // the first, so the check uses the lower-right pixel, which was still white.
    SetArcDirection(a.dc, AD_CLOCKWISE);
    Arc(a.dc, 0, 0, 21, 21, 21, 10, 10, 0); // clockwise: the other three quarters
    EXPECT_EQ(a.At(17, 17), kBlack);
}

TEST_F(Gdi, RegionsHaveExactRectangleEdgesAndCombineResultCodes)
{
    // Covers 2 to 4 in both directions; the right and bottom edges at 5 are outside.
    HRGN r = CreateRectRgn(2, 2, 5, 5);
    EXPECT_TRUE(PtInRegion(r, 2, 2));
    EXPECT_TRUE(PtInRegion(r, 4, 4));
    EXPECT_FALSE(PtInRegion(r, 5, 4));
    EXPECT_FALSE(PtInRegion(r, 4, 5));
    EXPECT_FALSE(PtInRegion(r, 1, 3));

    // One code serves two checks: CombineRgn must return it, and GetRgnBox must report the same
    // kind for the stored result.
    struct Case {
        RECT a, b;
        int mode;
        int code;
        RECT box;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, RGN_AND, NULLREGION, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {0, 5, 10, 10}, RGN_DIFF, SIMPLEREGION, {0, 0, 10, 5}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, RGN_XOR, NULLREGION, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, RGN_OR, SIMPLEREGION, {0, 0, 10, 20}}, // touching bands merge
        {{3, 3, 4, 4}, {0, 0, 1, 1}, RGN_COPY, SIMPLEREGION, {3, 3, 4, 4}},
    };
    for (const Case& k : cases) {
        // The destination has to exist before CombineRgn, which replaces the contents of a region
        // and does not create one. An empty rectangle is enough.
        HRGN a = CreateRectRgnIndirect(&k.a), b = CreateRectRgnIndirect(&k.b), d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.code) << k.mode;
        RECT box;
        EXPECT_EQ(GetRgnBox(d, &box), k.code);
        EXPECT_EQ(box, k.box) << k.mode;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    // The failed call names r as its destination too. The checks that follow still find a simple
    // region at its old place plus the offset, so the failure left r as it was.
    EXPECT_EQ(CombineRgn(r, r, reinterpret_cast<HRGN>(0x1234), RGN_OR), ERROR);
    EXPECT_EQ(OffsetRgn(r, 10, 20), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(r, 12, 22));
    EXPECT_FALSE(PtInRegion(r, 2, 2));
    // After the offset, r covers x 12 to 14 and y 22 to 24. The first rectangle starts at x = 15,
    // on the excluded edge; the second shares the single pixel (14, 24).
    RECT touching{15, 20, 20, 30}, overlapping{14, 24, 20, 30};
    EXPECT_FALSE(RectInRegion(r, &touching));
    EXPECT_TRUE(RectInRegion(r, &overlapping));
    DeleteObject(r);

    // A self-overlapping star: its centre is outside under ALTERNATE, inside under WINDING.
    POINT star[5] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    // The five points are joined in an order that crosses itself and goes round the centre twice.
    // Two is even, so ALTERNATE leaves the centre out, while WINDING takes any count other than
    // zero. The tips are wound once.
    HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE), win = CreatePolygonRgn(star, 5, WINDING);
    EXPECT_FALSE(PtInRegion(alt, 50, 50));
    EXPECT_TRUE(PtInRegion(win, 50, 50));
    EXPECT_TRUE(PtInRegion(alt, 50, 10)); // a point of the star is inside either way
    EXPECT_TRUE(PtInRegion(win, 50, 10));
    DeleteObject(alt);
    DeleteObject(win);
}

TEST_F(Gdi, FillRgnAndClippingStopAtRegionEdges)
{
    Canvas c(10, 10);
    HRGN r = CreateRectRgn(2, 2, 5, 5);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRgn(c.dc, r, red);
    EXPECT_EQ(c.Row(3, kRed), "..###.....");
    EXPECT_EQ(c.Column(3, kRed), "..###.....");

    HRGN clip = CreateRectRgn(6, 0, 8, 10);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
    HRGN band = CreateRectRgn(0, 0, 10, 7);
    // The intersection of x 6 to 7 with y 0 to 6 is again a single rectangle, hence SIMPLEREGION.
    // The fill below covers the whole canvas, so its visible part shows the clip exactly.
    EXPECT_EQ(ExtSelectClipRgn(c.dc, band, RGN_AND), SIMPLEREGION);
    RECT all{0, 0, 10, 10};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(c.dc, &all, blue);
    EXPECT_EQ(c.Row(6, kBlue), "......##..");
    EXPECT_EQ(c.Column(6, kBlue), "#######...");
    // A null region removes the clip, and the next fill reaches row 9, which the clip had shut
    // out.
    SelectClipRgn(c.dc, nullptr);
    FillRect(c.dc, &all, blue);
    EXPECT_EQ(c.Row(9, kBlue), "##########");
    for (HGDIOBJ o : {HGDIOBJ(r), HGDIOBJ(clip), HGDIOBJ(band), HGDIOBJ(red), HGDIOBJ(blue)})
        DeleteObject(o);
}

TEST_F(Gdi, AlphaBlendWithConstantAlphaMixesEachChannel)
{
    struct Case {
        COLORREF dst, src;
        BYTE alpha;
        COLORREF expected;
    };
    // out = (src * a + dst * (255 - a) + 127) / 255 per channel
    const Case cases[] = {
        {kBlack, kWhite, 127, 0x7F7F7F}, {kBlack, kWhite, 255, kWhite}, {kBlack, kWhite, 0, kBlack},
        {kRed, kBlue, 64, RGB(191, 0, 64)}, {RGB(10, 20, 30), RGB(200, 100, 0), 200, RGB(159, 83, 6)},
    };
    for (const Case& k : cases) {
        Canvas dst(4, 4, k.dst), src(4, 4, k.src);
        BLENDFUNCTION bf;
        bf.SourceConstantAlpha = k.alpha;
        // The blend covers x and y 1 to 2 of a 4 x 4 canvas, so (1, 1) and (2, 2) are its opposite
        // corners and (3, 3) lies just past it.
        ASSERT_TRUE(AlphaBlend(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, 2, 2, bf));
        EXPECT_EQ(dst.At(1, 1), k.expected) << int(k.alpha);
        EXPECT_EQ(dst.At(2, 2), k.expected);
        EXPECT_EQ(dst.At(3, 3), k.dst); // outside the destination rectangle
    }
    Canvas dst(4, 4), src(4, 4, kBlack);
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = 127;
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 1, 1, 4, 4, bf)); // source rectangle leaves the bitmap
    // A refused blend draws nothing at all, not even the part of the source that does exist.
    EXPECT_EQ(dst.At(0, 0), kWhite);
}

TEST_F(Gdi, PixelAccessOutsideTheBitmapIsRefusedAndBlitsCopyTheirRectangle)
{
    Canvas c(5, 5);
    EXPECT_EQ(GetPixel(c.dc, 5, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, -1, 2), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, 5, 5, kRed), CLR_INVALID);
    // On success the call returns the colour that was set, so CLR_INVALID is distinct from any
    // real result.
    EXPECT_EQ(SetPixel(c.dc, 4, 4, kRed), kRed);
    EXPECT_EQ(GetPixel(c.dc, 4, 4), kRed);

    Canvas dst(6, 6, kGrey);
    // Copy a 2 x 3 block whose source reaches the red pixel at (4, 4).
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 3, c.dc, 3, 2, SRCCOPY));
    // The copy shifts by (-2, -1), from source (3, 2) to target (1, 1), so the red pixel at (4, 4)
    // lands on (2, 3), the last pixel of the block.
    EXPECT_EQ(dst.At(2, 3), kRed);
    EXPECT_EQ(dst.At(1, 1), kWhite);
    EXPECT_EQ(dst.At(3, 1), kGrey); // one column past the width
    EXPECT_EQ(dst.At(1, 4), kGrey); // one row past the height
    // Source pixels outside the source bitmap are not copied.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 6, 1, c.dc, 2, 0, SRCCOPY));
    // The source starts at x = 2 and has three columns left, so three pixels are copied and the
    // other three keep the grey. Unlike AlphaBlend, the call still succeeds.
    EXPECT_EQ(dst.Row(0, kWhite), "###...");
}

TEST_F(Gdi, FloodFillStopsAtTheBorderColour)
{
    Canvas c(8, 8);
    HBRUSH key = CreateSolidBrush(0x00FF00);
    RECT frame{1, 1, 6, 6};
    // The frame covers 1 to 5 in both directions with a one-pixel edge, which leaves 2 to 4 to be
    // filled.
    FrameRect(c.dc, &frame, key);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(c.dc, red);
    // The fill uses the brush selected in the DC; the colour passed here is the border to stop at,
    // not the colour to paint.
    EXPECT_TRUE(FloodFill(c.dc, 3, 3, 0x00FF00));
    EXPECT_EQ(c.Row(3, kRed), "..###...");
    EXPECT_EQ(c.At(1, 3), 0x00FF00u);
    EXPECT_EQ(c.At(7, 7), kWhite);
    EXPECT_FALSE(FloodFill(c.dc, 1, 1, 0x00FF00)); // starting on the border fills nothing
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(key);
    DeleteObject(red);
}

// A winding corridor: the fill goes down, back up and round its turns, and
// stops at the clip (the corridor's last column is clipped away); a pixel
// walled off stays as it was.
TEST_F(Gdi, FloodFillFollowsAWindingAreaWithinTheClip)
{
    // From (3, 1) the way splits: left and down column 1 to the bottom corridor, and down column
    // 3, through row 3 and up column 5 to row 1. A fill that scans in one direction only would
    // miss part of it.
    const char* walls[] = {"##########",
                           "#...#...##",
                           "#.#.#.#.##",
                           "#.#...#.#.",
                           "#.#####.##",
                           "#.......##",
                           "##########"};
    Canvas c(10, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            if (walls[y][x] == '#')
                SetPixel(c.dc, x, y, 0x00FF00);
    // Set after the walls are drawn, because a clip of x 0 to 6 would also have kept the walls at
    // x 7 to 9 from being drawn.
    HRGN clip = CreateRectRgn(0, 0, 7, 7);
    SelectClipRgn(c.dc, clip);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(c.dc, red);
    EXPECT_TRUE(FloodFill(c.dc, 3, 1, 0x00FF00));
    // Removed before the checks, which read the full width: GetPixel gives CLR_INVALID for a pixel
    // outside the clip, and (9, 3) would then not read as white.
    SelectClipRgn(c.dc, nullptr);
    const char* filled[] = {"..........",
                            ".###.##...",
                            ".#.#.#....",
                            ".#.###....",
                            ".#........",
                            ".######...",
                            ".........."};
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(c.Row(y, kRed), filled[y]) << "row " << y;
    EXPECT_EQ(c.At(9, 3), kWhite) << "walled off";
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(clip);
}

TEST_F(Gdi, ColorrefRedIsStoredAsRedInTheImage)
{
    Canvas c(2, 1);
    SetPixel(c.dc, 0, 0, 0x0000FF);
    SetPixel(c.dc, 1, 0, 0xFF0000);
    std::string path = TestFolder::InProcess("ui-colorref.png");
    ASSERT_TRUE(ui::WriteBitmapPng(c.bmp, path));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // Cairo keeps each pixel as one 32-bit number in the machine's byte order, so whole numbers
    // are compared, not bytes. Both pixels are in a single row, so the row stride plays no part.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    EXPECT_EQ(px[0], 0xFFFF0000u); // ARGB: red
    EXPECT_EQ(px[1], 0xFF0000FFu); // ARGB: blue
    cairo_surface_destroy(s);
    // And back: a PNG resource becomes a bitmap with the same colours.
    HBITMAP loaded = ui::LoadPngFile(path);
    ASSERT_NE(loaded, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, loaded);
    EXPECT_EQ(GetPixel(dc, 0, 0), 0x0000FFu);
    // The DC goes first, so the bitmap is no longer selected when it is deleted.
    DeleteDC(dc);
    DeleteObject(loaded);
}

// Its address is used as well as its value: ModuleHandleOf takes the address to find the module
// this program's own resources belong to.
const COLORREF expectedRed = kRed;

// A 2 x 2 BMP, 24 bits, bottom-up: bottom row red, green; top row blue, white.
std::vector<uint8_t> SmallBmp()
{
    // 14 bytes of file header and 40 of info header, then two rows of 8 bytes: two pixels of 3
    // bytes and 2 bytes of padding.
    std::vector<uint8_t> b(54 + 16, 0);
    // Writes the low byte first, as the BMP format wants: 54 becomes 0x36, 0, 0, 0.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    // A positive height marks the rows as stored bottom-up, which is why the decoder has to turn
    // them round.
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}; // BGR, rows padded to 4
    std::memcpy(b.data() + 54, rows, 16);
    return b;
}

TEST_F(Gdi, BitmapsLoadFromPngResourcesAndCheckedBmpFiles)
{
    Canvas c(3, 2, kBlue);
    SetPixel(c.dc, 0, 0, kRed);
    std::string path = TestFolder::InProcess("ui-resource.png");
    ASSERT_TRUE(ui::WriteBitmapPng(c.bmp, path));
    std::ifstream in(path, std::ios::binary);
    // The resource entry carries a pointer into this vector, so it is static and the bytes outlive
    // the test body. The assign fills it afresh if the test runs again.
    static std::vector<char> png;
    png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An invented handle, used here just as the key under which the resource is registered, looked
    // up and removed.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x4000);
    ASSERT_TRUE(RegisterResource(module, ResourceEntry{RT_BITMAP, 101, png.data(), png.size()}));
    HBITMAP bmp = LoadBitmap(module, MAKEINTRESOURCE(101));
    ASSERT_NE(bmp, nullptr);
    BITMAP info;
    ASSERT_EQ(GetObject(bmp, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HIMAGELIST list = ImageList_Create(1, 2, ILC_COLOR24 | ILC_MASK, 3, 0);
    // The result is the index of the first image added, so 0 means success here. The 3-pixel
    // bitmap is cut into images of the list's width, 1.
    EXPECT_EQ(ImageList_AddMasked(list, bmp, kBlue), 0); // three 1-pixel-wide images
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    Canvas target(3, 2, kWhite);
    // Image 0 is the bitmap's first column, red above blue. Drawn at x = 1, its red pixel shows,
    // and its blue one lets the white canvas through.
    ImageList_Draw(list, 0, target.dc, 1, 0, ILD_TRANSPARENT);
    EXPECT_EQ(target.At(1, 0), kRed);
    EXPECT_EQ(target.At(1, 1), kWhite); // the blue key colour is transparent
    ImageList_Destroy(list);
    DeleteObject(bmp);
    EXPECT_EQ(LoadBitmap(module, MAKEINTRESOURCE(102)), nullptr);
    UnregisterModuleResources(module);
    // The same picture compiled into this program by zava_embed_resources.
    HBITMAP embedded = LoadBitmap(ModuleHandleOf(&expectedRed), MAKEINTRESOURCE(7));
    ASSERT_NE(embedded, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, embedded);
    EXPECT_EQ(GetPixel(dc, 0, 0), expectedRed);
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlue);
    DeleteDC(dc);
    DeleteObject(embedded);

    std::vector<uint8_t> good = SmallBmp();
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(ui::DecodeBmp(good.data(), good.size(), w, h, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // Each value is alpha, red, green, blue from the high byte down. The row stored last comes out
    // first: blue, white, then red, green.
    std::vector<uint32_t> expected{0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u}; // top row first
    EXPECT_EQ(px, expected);
    // Each case overwrites one byte of a valid file; a `keep` other than zero also cuts the file
    // to that length.
    struct Bad {
        const char* why;
        size_t at;
        uint8_t value;
        size_t keep;
    };
    // The truncated case writes the 'B' that is already there, so its only fault is the length, 60
    // of 70 bytes. In the offset case the second byte turns 54 into 0x7F36, or 32566, far beyond
    // the end.
    const Bad bad[] = {
        {"magic", 0, 'X', 0}, {"truncated pixels", 0, 'B', 60}, {"compressed", 30, 1, 0},
        {"zero width", 18, 0, 0}, {"offset past the end", 11, 0x7F, 0}, {"4-bit", 28, 4, 0},
    };
    for (const Bad& k : bad) {
        // A fresh copy for each case, so that a rejection is due to that case's fault alone.
        std::vector<uint8_t> b = SmallBmp();
        b[k.at] = k.value;
        if (k.keep)
            b.resize(k.keep);
        EXPECT_FALSE(ui::DecodeBmp(b.data(), b.size(), w, h, px)) << k.why;
    }
}

TEST_F(Gdi, TextExtentMatchesWhatTextOutCoversAndEmptyTextHasALineHeight)
{
    Canvas c(120, 30);
    SIZE abc, empty, abcd;
    // The sizes depend on the font in use, so the test compares them with each other and with the
    // pixels, never with fixed numbers.
    GetTextExtentPoint32(c.dc, "abc", 3, &abc);
    GetTextExtentPoint32(c.dc, "", 0, &empty);
    GetTextExtentPoint32(c.dc, "abcd", 4, &abcd);
    EXPECT_GT(abc.cx, 0);
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, abc.cy);
    EXPECT_GT(abcd.cx, abc.cx);
    SetBkColor(c.dc, kBlue);
    TextOut(c.dc, 10, 5, "abc", 3); // OPAQUE: the extent is filled with the background colour
    // The box covers x from 10 to 10 + abc.cx - 1 and as many rows as abc.cy. The checks take its
    // first and last column and then one pixel past it to the right and below.
    EXPECT_EQ(c.At(10, 5), kBlue);
    EXPECT_EQ(c.At(10 + abc.cx - 1, 5), kBlue);
    EXPECT_EQ(c.At(10 + abc.cx, 5), kWhite);
    EXPECT_EQ(c.At(10, 5 + abc.cy), kWhite);
}

TEST_F(Gdi, DrawingTestScreenshot)
{
    // A window drawn with every primitive, written to the build folder for a person to look at.
    HWND w = CreateWindowEx(0, "ZavaHostMain", "Drawing", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 260, 200,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HDC dc = GetDC(w);
    RECT all{0, 0, 260, 200};
    HBRUSH bg = CreateSolidBrush(0xC5C5C5);
    FillRect(dc, &all, bg);
    HPEN red2 = CreatePen(PS_SOLID, 2, kRed);
    HPEN dot = CreatePen(PS_DOT, 1, 0x646464);
    HBRUSH blue = CreateSolidBrush(kBlue);
    SelectObject(dc, red2);
    SelectObject(dc, blue);
    Rectangle(dc, 10, 10, 60, 50);
    Ellipse(dc, 70, 10, 120, 50);
    SelectObject(dc, dot);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 10, 60, nullptr);
    LineTo(dc, 240, 60);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // From the right-hand point to the top point in the default direction, so the upper-right
    // quarter of the circle.
    Arc(dc, 130, 10, 170, 50, 170, 30, 150, 10);
    POINT tri[3] = {{190, 50}, {240, 50}, {215, 10}};
    Polygon(dc, tri, 3);
    SetTextColor(dc, kBlack);
    TextOut(dc, 10, 70, "Riredove Zava: text via pango", -1);
    HDC layer = CreateCompatibleDC(dc);
    HBITMAP lb = CreateCompatibleBitmap(dc, 100, 60);
    HGDIOBJ oldL = SelectObject(layer, lb);
    RECT lr{0, 0, 100, 60};
    FillRect(layer, &lr, GetStockObject(WHITE_BRUSH));
    BLENDFUNCTION bf;
    // About half: the white layer lightens the grey window background beneath it, and the last
    // check below reads one of those mixed pixels.
    bf.SourceConstantAlpha = 127;
    AlphaBlend(dc, 20, 100, 100, 60, layer, 0, 0, 100, 60, bf);
    SelectObject(layer, oldL);
    DeleteObject(lb);
    DeleteDC(layer);
    // The window DC has to let go of the dotted pen and the blue brush before they are deleted
    // below.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ReleaseDC(w, dc);
    for (HGDIOBJ o : {HGDIOBJ(bg), HGDIOBJ(red2), HGDIOBJ(dot), HGDIOBJ(blue)})
        DeleteObject(o);
    ValidateRect(w, nullptr); // keep what was drawn: no repaint before the screenshot
    std::string path = TestFolder::InProcess("ui-drawing.png");
    ASSERT_TRUE(ui::WriteWindowPng(w, path));
    // Inside the blue rectangle, which spans x 10 to 59 and y 10 to 49.
    EXPECT_EQ(ui::WindowPixel(w, 30, 30), kBlue);
    // Inside the blended layer, which starts at (20, 100). 197 is the 0xC5 of the background, and
    // 57728 / 255 drops its remainder to give 226.
    EXPECT_EQ(ui::WindowPixel(w, 30, 130), RGB(226, 226, 226)); // (255 * 127 + 197 * 128 + 127) / 255
}

} // namespace
