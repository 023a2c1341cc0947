// The graph window's paint and the off-screen buffer behind it: what the
// first paint and an uncovering repaint draw, the background, the copy to the
// screen, the suppressed paint, and the compositing operations of the buffer
// on pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

constexpr COLORREF kGrey = 0xC5C5C5;
constexpr COLORREF kRed = 0x0000FF;

// A box that notes the dirty rectangle each time it is painted.
class DirtyRecordingBox : public TestBox {
public:
    using TestBox::TestBox;
    std::vector<RECT> dirtyAtDraw;
    void Draw(CDC* dc) override {
        TestBox::Draw(dc);
        dirtyAtDraw.push_back(GetDataMap()->GetDirtyRect());
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& r, int l, int t, int rr, int b) {
    if (SameRect(r, RECT{l, t, rr, b})) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                         << ") is not (" << l << ", " << t << ", " << rr << ", " << b << ")";
}

using GraphPainting = DataViewTest;

TEST_F(GraphPainting, FirstPaintDrawsTheUpdateAreaOnePixelLargerAndEmptiesTheDirtyRectangle) {
    OperatorPtr op = MakeDataOperator();
    op->SetPDViewScroll(30, 20);
    MapWindow window(op.get());
    DataMap* map = window.map();
    // At the far corner: drawn only when the dirty rectangle reaches one pixel
    // past the client area (the paint visitor adds 3 more).
    auto* box = new DirtyRecordingBox(map, RECT{30 + 403, 20 + 303, 30 + 420, 20 + 320});
    map->AppendItemGraph(box);
    EXPECT_FALSE(map->IsShown());
    ui::PaintAll();
    EXPECT_TRUE(map->IsShown());
    ASSERT_EQ(box->dirtyAtDraw.size(), 1u);
    EXPECT_TRUE(RectIs(box->dirtyAtDraw[0], 30, 20, 30 + 401, 20 + 301));
    RECT after = map->GetDirtyRect();
    EXPECT_TRUE(IsRectEmpty(&after));
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 5, 5), kGrey);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 399, 299), kGrey) << "the extra pixel covers the last row and column";
}

TEST_F(GraphPainting, UncoveringRepaintGrowsTheUpdateAreaByTenAndToTouchedItems) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    auto* touched = new DirtyRecordingBox(map, RECT{100, 100, 200, 150});
    auto* far = new DirtyRecordingBox(map, RECT{300, 250, 320, 270});
    map->AppendItemGraph(touched);
    map->AppendItemGraph(far);
    ui::PaintAll();
    touched->dirtyAtDraw.clear();
    far->dirtyAtDraw.clear();

    // An outside repaint just beside the box: the grown area (45..105) meets
    // the box, so the whole box and the grown area are drawn.
    RECT uncovered{55, 55, 95, 110};
    ::InvalidateRect(map->m_hWnd, &uncovered, FALSE);
    ui::PaintAll();
    ASSERT_EQ(touched->dirtyAtDraw.size(), 1u);
    EXPECT_TRUE(RectIs(touched->dirtyAtDraw[0], 45, 45, 200, 150));
    EXPECT_TRUE(far->dirtyAtDraw.empty());

    // Over empty space only the grown area.
    RECT empty{250, 20, 260, 30};
    ::InvalidateRect(map->m_hWnd, &empty, FALSE);
    map->SuppressPaint(true);  // keeps the dirty rectangle for a look
    map->SendMessage(kDataMapAddUpdateRegion);
    EXPECT_TRUE(RectIs(map->GetDirtyRect(), 240, 10, 270, 40));
    map->SuppressPaint(false);
}

TEST_F(GraphPainting, BackgroundItemsAndTheCopyOnePixelShortOfTheDirtyRectangle) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    ui::PaintAll();
    auto* box = new PaintedBox(map, RECT{50, 40, 100, 90}, kRed);
    map->AppendItemGraph(box);
    map->InvalidateMapRect(box->GetRect());
    map->SendMessage(WM_PAINT);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 50, 40), kRed);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 98, 88), kRed);
    // The copy is one pixel narrower and lower than the dirty rectangle.
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 99, 60), kGrey);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 60, 89), kGrey);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 49, 60), kGrey);
    RECT dirty = map->GetDirtyRect();
    EXPECT_TRUE(IsRectEmpty(&dirty));
}

// What the window system asks to paint is painted, whatever the dirty
// rectangle holds: the client's last column and row after a whole-view
// repaint (the copy stops a pixel short of a dirty rectangle that ends at
// the client's edge), and an area painted over from outside while a few
// items wait for their repaint.
TEST_F(GraphPainting, EveryPixelOfTheUpdateAreaIsPaintedAgain) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    ui::PaintAll();
    auto* corner = new PaintedBox(map, RECT{350, 250, 450, 350}, kRed);
    map->AppendItemGraph(corner);
    map->InvalidateView();
    map->SendMessage(WM_PAINT);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 398, 298), kRed);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 399, 280), kRed) << "the last column";
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 380, 299), kRed) << "the last row";

    // Paint from outside over (10, 10)-(40, 40), then that area invalidated
    // while a box elsewhere waits in the dirty rectangle.
    auto* waiting = new PaintedBox(map, RECT{200, 100, 240, 140}, kRed);
    map->AppendItemGraph(waiting);
    map->InvalidateMapRect(waiting->GetRect());
    HDC dc = GetDC(map->m_hWnd);
    RECT over{10, 10, 40, 40};
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    FillRect(dc, &over, blue);
    DeleteObject(blue);
    ReleaseDC(map->m_hWnd, dc);
    ::InvalidateRect(map->m_hWnd, &over, FALSE);
    map->SendMessage(WM_PAINT);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 210, 110), kRed);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 20, 20), kGrey) << "the area painted over from outside";
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 39, 39), kGrey);
}

TEST_F(GraphPainting, NothingIsPaintedWhilePaintIsSuppressed) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    ui::PaintAll();
    auto* box = new PaintedBox(map, RECT{10, 10, 60, 60}, kRed);
    map->AppendItemGraph(box);
    map->SuppressPaint(true);
    map->InvalidateMapRect(box->GetRect());
    map->SendMessage(WM_PAINT);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 20, 20), kGrey);
    EXPECT_TRUE(RectIs(map->GetDirtyRect(), 10, 10, 60, 60)) << "the request waits for the next paint";
    map->SuppressPaint(false);
    map->SendMessage(WM_PAINT);
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 20, 20), kRed);
}

// ---- the buffer's operations on pixels ----

// A plain window whose buffer the tests paint outside any paint message.
class Canvas {
public:
    Canvas() {
        m_parent = CreateWindowEx(0, "STATIC", "canvas", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr,
                                  nullptr, nullptr);
        m_wnd.CreateEx(0, AfxRegisterWndClass(0), "canvas", WS_CHILD | WS_VISIBLE, CRect(0, 0, 64, 32),
                       CWnd::FromHandle(m_parent), 1);
        ::InvalidateRect(m_wnd.m_hWnd, nullptr, FALSE);
    }
    ~Canvas() {
        m_wnd.DestroyWindow();
        DestroyWindow(m_parent);
    }
    CWnd* wnd() { return &m_wnd; }

private:
    HWND m_parent;
    CWnd m_wnd;
};

// Fills the whole buffer with one colour.
void Fill(DMBufferedDC& dc, COLORREF c) {
    RECT all = dc.GetClientRect();
    dc.FillSolidRect(&all, c);
}

int Red(COLORREF c) { return int(c & 0xFF); }

TEST_F(GraphPainting, LayerKeyColourIsTransparentAndEveryOtherPixelBlendsByColumn) {
    Canvas canvas;
    DMBufferedDC dc(canvas.wnd(), RECT{0, 0, 65, 33});
    Fill(dc, RGB(0, 0, 0));
    CDC* layer = dc.BeginTransparentLayer();
    // The layer starts white (its DC's brush) and the key colour marks holes.
    EXPECT_EQ(layer->GetPixel(5, 5), RGB(255, 255, 255));
    layer->SetPixel(12, 3, DMBufferedDC::kKeyColor);
    // A 21-pixel-wide rectangle: half 10, the middle column at 20.
    dc.BlendTransparentLayer(RECT{10, 2, 31, 6});
    // Weight w: 0.45 in the middle, falling to 0.15 at distance `half`.
    auto expected = [](int column) {
        float x = float(std::abs(column - 10 - 10)) / 10.0f;
        float w = (1.0f - x) * 0.45f + x * 0.15f;
        return int(0.0f * (1.0f - w) + 255.0f * w);
    };
    EXPECT_EQ(Red(dc.GetPixel(20, 3)), int(255 * 0.45f));
    EXPECT_EQ(Red(dc.GetPixel(10, 3)), int(255 * 0.15f));
    EXPECT_EQ(Red(dc.GetPixel(15, 3)), expected(15));
    EXPECT_EQ(Red(dc.GetPixel(30, 3)), expected(30));
    EXPECT_EQ(dc.GetPixel(12, 3), RGB(0, 0, 0)) << "a key-coloured layer pixel leaves the buffer alone";
    EXPECT_EQ(dc.GetPixel(31, 3), RGB(0, 0, 0)) << "outside the rectangle";
    EXPECT_EQ(dc.GetPixel(20, 6), RGB(0, 0, 0));
}

TEST_F(GraphPainting, NarrowAndOutsideLayerRectanglesAreClippedAndTakeTheCentreWeight) {
    Canvas canvas;
    DMBufferedDC dc(canvas.wnd(), RECT{0, 0, 65, 33});
    Fill(dc, RGB(0, 0, 0));
    dc.BeginTransparentLayer();
    std::vector<RECT> rects{RECT{5, 5, 6, 7},        // one pixel wide: no slope
                            RECT{-40, -40, 2, 2},    // mostly outside the buffer
                            RECT{60, 28, 200, 200}};  // past the right and bottom
    dc.BlendTransparentLayerRects(rects);
    EXPECT_EQ(Red(dc.GetPixel(5, 5)), int(255 * 0.45f));
    EXPECT_EQ(Red(dc.GetPixel(5, 6)), int(255 * 0.45f));
    EXPECT_NE(dc.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_NE(dc.GetPixel(63, 31), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(6, 5), RGB(0, 0, 0));
}

TEST_F(GraphPainting, MaskedBlendWeighsByMaskBrightnessAndRefusesDifferentSizes) {
    Canvas canvas;
    DMBufferedDC dc(canvas.wnd(), RECT{0, 0, 65, 33});
    Fill(dc, RGB(255, 255, 255));
    // A black 3 x 1 image over white, through a mask of white, black and the
    // faintest grey.
    uint32_t imagePixels[3] = {0xFF000000, 0xFF000000, 0xFF000000};
    uint32_t maskPixels[3] = {0xFFFFFFFF, 0xFF000000, 0xFF000001};
    HBITMAP image = CreateBitmap(3, 1, 1, 32, imagePixels);
    HBITMAP mask = CreateBitmap(3, 1, 1, 32, maskPixels);
    // Buffer 255 x (1 - w) + image 0 x w, w = (red + green + blue) / 768.
    auto blended = [](int brightness) {
        float w = float(brightness) * (1.0f / 768.0f);
        return int(255.0f * (1.0f - w));
    };
    dc.BlendMasked(POINT{20, 10}, image, mask);
    EXPECT_EQ(Red(dc.GetPixel(20, 10)), blended(765)) << "white weighs 765 / 768";
    EXPECT_EQ(dc.GetPixel(21, 10), RGB(255, 255, 255)) << "black leaves the buffer alone";
    EXPECT_EQ(Red(dc.GetPixel(22, 10)), blended(1)) << "1 / 768 lies above 0.001";
    EXPECT_EQ(dc.GetPixel(23, 10), RGB(255, 255, 255));
    EXPECT_TRUE(Recorded().messageBoxes.empty());

    // Near the edge: the part outside the buffer is left out.
    dc.BlendMasked(POINT{63, 31}, image, mask);
    EXPECT_EQ(Red(dc.GetPixel(63, 31)), blended(765));

    HBITMAP wide = CreateBitmap(5, 1, 1, 32, nullptr);
    Fill(dc, RGB(255, 255, 255));
    dc.BlendMasked(POINT{20, 10}, wide, mask);
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not draw transparent bitmap");
    EXPECT_TRUE(Recorded().messageBoxes[0].style & MB_ICONERROR);
    EXPECT_EQ(dc.GetPixel(20, 10), RGB(255, 255, 255)) << "nothing is drawn";
    DeleteObject(image);
    DeleteObject(mask);
    DeleteObject(wide);
}

TEST_F(GraphPainting, FillRectAlphaCoversAtOneMinusTransparencyInsideTheClientArea) {
    Canvas canvas;
    DMBufferedDC dc(canvas.wnd(), RECT{0, 0, 65, 33});
    Fill(dc, RGB(0, 0, 0));
    dc.FillRectAlpha(RECT{-10, -10, 4, 4}, RGB(255, 0, 0), 0.0f);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0)) << "opaque, and the part outside is ignored";
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 0));
    dc.FillRectAlpha(RECT{10, 10, 20, 20}, RGB(255, 0, 0), 1.0f);
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(0, 0, 0)) << "fully transparent";
    dc.FillRectAlpha(RECT{30, 10, 40, 20}, RGB(255, 0, 0), 0.5f);
    // Alpha (1 - 0.5) x 255 truncated: 127 of 255.
    EXPECT_EQ(Red(dc.GetPixel(35, 15)), (255 * 127 + 127) / 255);
    dc.FillRectAlpha(RECT{50, 10, 60, 20}, RGB(255, 0, 0), -3.0f);
    EXPECT_EQ(dc.GetPixel(55, 15), RGB(255, 0, 0)) << "a transparency below 0 is held to opaque";
}

TEST_F(GraphPainting, TheBufferReachesTheWindowWhenItGoes) {
    Canvas canvas;
    {
        DMBufferedDC dc(canvas.wnd());
        Fill(dc, RGB(0, 128, 0));
        EXPECT_NE(ui::WindowPixel(canvas.wnd()->m_hWnd, 5, 5), RGB(0, 128, 0)) << "still off screen";
    }
    // Without an update rectangle the whole paint rectangle is copied.
    EXPECT_EQ(ui::WindowPixel(canvas.wnd()->m_hWnd, 0, 0), RGB(0, 128, 0));
    EXPECT_EQ(ui::WindowPixel(canvas.wnd()->m_hWnd, 63, 31), RGB(0, 128, 0));
}

// The picture of a fixture graph with the navigator, for a look.
TEST_F(GraphPainting, FixtureGraphWithNavigatorPicture) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    ShowNavigator(map);
    ui::PaintAll();
    EXPECT_GT(map->GetNavigator()->GetScale(), 0.0f);
    EXPECT_TRUE(ui::WriteWindowPng(window.parent(), (TestFolder::Process() / "dataview-graph.png").string()));
}

}  // namespace
}  // namespace dataview_test
