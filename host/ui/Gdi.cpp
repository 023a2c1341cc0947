// Device contexts and GDI objects over cairo image surfaces. Shapes are
// rasterised here pixel by pixel (no antialiasing) so that the platform's
// pixel rules hold exactly; text goes through pango onto the same surface.
// Every primitive works in device coordinates, clips against the DC's
// effective region (visible area of the window or bitmap, intersected with
// the selected clip region) and writes through one pixel routine that checks
// the surface bounds.
#include "host/ui/Gdi.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "host/base/FileSystem.h"
#include "host/base/Resources.h"
#include "host/ui/Region.h"
#include "host/ui/WindowImpl.h"

using ui::SpanRegion;
using namespace ui::detail;

// One structure serves every kind of object, and type tells which group of fields has a meaning.
// Handles are plain pointers to it, so every function first looks the pointer up with LiveObj
// before reading a field.
struct HGDIOBJ__ {
    int type = 0;
    // Set for objects the process keeps for good. DeleteObject answers TRUE for them without
    // freeing anything, and LiveGdiObjectCount leaves them out.
    bool stock = false;
    bool shared = false; // LR_SHARED image: kept for the process, never deleted by DeleteObject
    // Counts the selections SelectObject made and the states SaveDC stored. While it is above zero
    // DeleteObject refuses the object.
    int selectedCount = 0;
    // pen and brush
    int penStyle = PS_SOLID;
    int penWidth = 1;
    // Kept in COLORREF order, blue in the high byte and red in the low one. ToPixel swaps the two
    // when something is drawn.
    COLORREF color = 0;
    bool nullBrush = false;
    // font
    LOGFONT lf;
    // Built from lf at the first use by FontDesc and freed with the object. As it is built once,
    // lf must not change after that.
    PangoFontDescription* desc = nullptr;
    // bitmap
    cairo_surface_t* surface = nullptr;
    // Only the depth that is reported and that decides on black and white. The surface itself
    // holds 32-bit pixels in every case; Quantize keeps a bitmap of depth 1 to two colours.
    int bpp = 32;
    // The DC that holds this bitmap. A bitmap can be in one DC at a time, and SelectObject uses
    // this field to refuse a second one.
    HDC selectedInto = nullptr;
    // region
    SpanRegion region;
};

namespace {

// Everything SaveDC copies and RestoreDC brings back. The selected bitmap and the visible region
// sit in HDC__ instead, so a restore leaves those two alone.
struct DCState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    int fillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    UINT align = TA_LEFT | TA_TOP;
    int arcDirection = AD_COUNTERCLOCKWISE;
    // The current position in logical coordinates, before the viewport origin is added. A later
    // change of the origin therefore moves the place where the next LineTo starts.
    POINT pos{0, 0};
    POINT viewport{0, 0};
    // While this is false the clip region below has no meaning. An empty clip with this flag set
    // is something else: it hides all drawing.
    bool hasClip = false;
    SpanRegion clip;
};

} // namespace

// A DC is one of three kinds: a memory DC drawing into its bitmap, a window DC drawing into the
// surface of the top-level window, or a screen DC without any pixels, which serves only to measure
// and to ask for settings.
struct HDC__ {
    bool memory = false;
    bool screen = false;
    bool nonClient = false;
    HWND window = nullptr;
    HBITMAP bitmap = nullptr;
    // The visible area in device coordinates. For a window it is worked out once when the DC is
    // made and does not follow later moves of the window.
    SpanRegion vis;
    DCState st;
    std::vector<DCState> saved;
    // The cached intersection of vis and the selected clip. Whoever changes either of them must
    // clear effValid, or drawing goes on with the old clip.
    SpanRegion eff;
    bool effValid = false;
    // How far the dash pattern has run, in pixels. It carries on over successive LineTo calls and
    // starts again at MoveToEx, Polyline, Polygon and a dashed Rectangle.
    int dashPos = 0;
};

namespace {

// The registers of live handles. Membership in these sets is what makes a handle valid, so a stale
// pointer can be rejected without being read.
struct GdiState {
    std::unordered_set<HGDIOBJ> objects;
    std::unordered_set<HDC> dcs;
    HGDIOBJ stock[20] = {};
    HBITMAP defaultBitmap = nullptr;
    // LR_SHARED images by (module, resource id, width, height).
    std::map<std::tuple<HINSTANCE, int, int, int>, HBITMAP> shared;
    // A surface of one pixel and its context, used to lay out text where no drawing target exists.
    cairo_surface_t* measureSurface = nullptr;
    cairo_t* measure = nullptr;
};

GdiState& G()
{
    // Allocated and never freed, so it remains usable for code that still runs while static
    // objects are being destroyed.
    static GdiState* g = new GdiState;
    return *g;
}

// Turns a COLORREF into an opaque ARGB pixel by swapping red and blue: pure red is 0x0000FF as a
// COLORREF and 0xFFFF0000 as a pixel. A high byte in the input is dropped.
inline uint32_t ToPixel(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF FromPixel(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

// The set is searched before o is read, so the order of the conditions matters. Type 0 accepts an
// object of whatever kind.
bool LiveObj(HGDIOBJ o, int type = 0) { return o && G().objects.count(o) && (type == 0 || o->type == type); }
bool LiveDC(HDC dc) { return dc && G().dcs.count(dc); }

HGDIOBJ NewObj(int type)
{
    HGDIOBJ o = new HGDIOBJ__;
    o->type = type;
    G().objects.insert(o);
    return o;
}

// Frees without any check. Callers must have made sure that no DC still refers to the object;
// DeleteObject and ResetGdi do this in their own ways.
void FreeObj(HGDIOBJ o)
{
    if (o->desc)
        pango_font_description_free(o->desc);
    if (o->surface)
        cairo_surface_destroy(o->surface);
    G().objects.erase(o);
    delete o;
}

cairo_surface_t* NewSurface(int w, int h, uint32_t fill)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // On failure cairo hands out an error surface, not a null pointer. It is released here and
    // callers need to test only for null.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // The stride comes in bytes and is turned into 32-bit pixels. It can be larger than the width,
    // so rows must be stepped by it and not by w.
    int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < h; ++y)
        std::fill(px + size_t(y) * stride, px + size_t(y) * stride + w, fill);
    cairo_surface_mark_dirty(s);
    return s;
}

// New bitmaps start opaque black. Both sides must lie between 1 and 32768, otherwise no object is
// made and the result is null.
HBITMAP NewBitmap(int w, int h, int bpp)
{
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return nullptr;
    cairo_surface_t* s = NewSurface(w, h, 0xFF000000u);
    if (!s)
        return nullptr;
    HBITMAP b = NewObj(OBJ_BITMAP);
    b->surface = s;
    b->bpp = bpp;
    return b;
}

// A primitive's view of its surface: the pixels, their size, and in ox and oy the distance from
// device coordinates to surface pixels. That distance is zero for a memory DC. GetTarget fills it
// anew for each primitive, since the surface behind a window can be replaced between two calls.
struct Target {
    uint32_t* px = nullptr;
    int stride = 0;
    int w = 0, h = 0;
    int ox = 0, oy = 0;
    cairo_surface_t* s = nullptr;
    bool mono = false;
};

// Every drawing call goes through here first and ends with Done. False means there is nothing to
// draw on: a dead or screen DC, a memory DC without a bitmap, or a window that is gone.
bool GetTarget(HDC dc, Target& t)
{
    if (!LiveDC(dc) || dc->screen)
        return false;
    cairo_surface_t* s = nullptr;
    if (dc->memory) {
        if (!dc->bitmap || !dc->bitmap->surface)
            return false;
        s = dc->bitmap->surface;
        t.mono = dc->bitmap->bpp == 1;
    } else {
        if (!IsLive(dc->window))
            return false;
        // All windows of one tree draw into the surface of their top-level window. A child differs
        // only in its offset and its visible region.
        HWND top = TopLevelOf(dc->window);
        EnsureSurface(top);
        s = top->surface;
        POINT o = ClientOriginInTopLevel(dc->window);
        // A window DC counts from the corner of the frame, so the frame sizes are taken off again.
        // A client origin of (4, 30) with metrics of 4 and 30 gives the offset (0, 0).
        if (dc->nonClient) {
            FrameMetrics m = Metrics(dc->window);
            o.x -= m.left;
            o.y -= m.top;
        }
        t.ox = o.x;
        t.oy = o.y;
    }
    // Cairo requires a flush before its pixels are read or written directly, otherwise pending
    // drawing could be missed.
    cairo_surface_flush(s);
    t.s = s;
    t.px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    t.stride = cairo_image_surface_get_stride(s) / 4;
    t.w = cairo_image_surface_get_width(s);
    t.h = cairo_image_surface_get_height(s);
    return t.px != nullptr;
}

// The counterpart of GetTarget: cairo has to be told that the pixels were changed behind its back
// before it uses the surface again.
void Done(Target& t)
{
    if (t.s)
        cairo_surface_mark_dirty(t.s);
}

const SpanRegion& Eff(HDC dc)
{
    // Computed at the first use after a change and then kept, because Plot asks for it at every
    // single pixel. The reference stays valid only as long as the DC does.
    if (!dc->effValid) {
        dc->eff = dc->st.hasClip ? SpanRegion::Combine(dc->vis, dc->st.clip, SpanRegion::Op::And) : dc->vis;
        dc->effValid = true;
    }
    return dc->eff;
}

uint32_t Quantize(const Target& t, uint32_t p)
{
    // A monochrome surface holds nothing but black and white. The three channels are added and
    // compared with 384: grey 128 sums to exactly 384 and becomes white, grey 127 sums to 381 and
    // becomes black.
    if (!t.mono)
        return p;
    int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
    return lum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
}

// The result is always opaque, as only the lower 24 bits are combined. With R2_XORPEN a white pen
// turns 0x123456 into 0xEDCBA9, and drawing once more brings the first colour back. A mode without
// a case here acts like R2_COPYPEN.
uint32_t Mix(int rop2, uint32_t dst, uint32_t pen)
{
    switch (rop2) {
    case R2_COPYPEN: return pen;
    case R2_NOT: return 0xFF000000u | (~dst & 0xFFFFFFu);
    case R2_XORPEN: return 0xFF000000u | ((dst ^ pen) & 0xFFFFFFu);
    case R2_NOTXORPEN: return 0xFF000000u | (~(dst ^ pen) & 0xFFFFFFu);
    case R2_NOP: return dst;
    case R2_BLACK: return 0xFF000000u;
    case R2_WHITE: return 0xFFFFFFFFu;
    default: return pen;
    }
}

// Takes surface coordinates and checks only the bounds of the surface. The clip is the caller's
// task; Plot and the loops that call this directly test Eff first.
inline void WriteRaw(Target& t, int sx, int sy, uint32_t pix, int rop2)
{
    if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
        return;
    uint32_t& d = t.px[size_t(sy) * t.stride + sx];
    d = Quantize(t, Mix(rop2, d, pix));
}

// One pixel in device coordinates, clipped.
inline void Plot(HDC dc, Target& t, int x, int y, uint32_t pix)
{
    if (!Eff(dc).Contains(x, y))
        return;
    WriteRaw(t, x + t.ox, y + t.oy, pix, dc->st.rop2);
}

void FillShape(HDC dc, Target& t, const SpanRegion& shape, uint32_t pix, int rop2)
{
    // Cutting the shape with the clip once makes a test for each pixel unnecessary. What comes out
    // is a list of bands, each with a top, a bottom and pairs of x values that mark runs without
    // their right end.
    SpanRegion r = SpanRegion::Combine(shape, Eff(dc), SpanRegion::Op::And);
    for (const auto& band : r.Bands()) {
        // The clip is not tied to the size of the surface, so rows and columns are limited once
        // more to the pixels that exist.
        int y0 = std::max(band.top + t.oy, 0), y1 = std::min(band.bottom + t.oy, t.h);
        for (int sy = y0; sy < y1; ++sy) {
            uint32_t* row = t.px + size_t(sy) * t.stride;
            for (size_t i = 0; i < band.xs.size(); i += 2) {
                int x0 = std::max(band.xs[i] + t.ox, 0), x1 = std::min(band.xs[i + 1] + t.ox, t.w);
                for (int sx = x0; sx < x1; ++sx)
                    row[sx] = Quantize(t, Mix(rop2, row[sx], pix));
            }
        }
    }
}

// Answers false for a null brush and for a dead handle and then leaves pix as it was. StretchBlt
// relies on that by setting its pattern to 0 first.
bool BrushPixel(HBRUSH b, uint32_t& pix)
{
    if (!LiveObj(b, OBJ_BRUSH) || b->nullBrush)
        return false;
    pix = ToPixel(b->color);
    return true;
}

// To be asked before PenPixel, which reads the pen without testing it.
bool PenUsable(HDC dc) { return LiveObj(dc->st.pen, OBJ_PEN) && dc->st.pen->penStyle != PS_NULL; }

// Dash patterns of cosmetic pens: alternating on and off runs, in pixels.
const std::vector<int>& DashPattern(int style)
{
    static const std::vector<int> solid{};
    // Runs with an even index are drawn and those with an odd index are gaps. The dash-dot
    // pattern, for example, draws 9 pixels, skips 6, draws 3 and skips 6.
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
    }
}

void PenPixel(HDC dc, Target& t, int x, int y)
{
    HPEN pen = dc->st.pen;
    const std::vector<int>& pat = DashPattern(pen->penStyle);
    uint32_t pix = ToPixel(pen->color);
    // Only pens of width 1 show dashes; a wider pen of the same style is drawn solid.
    if (!pat.empty() && pen->penWidth <= 1) {
        int period = 0;
        for (int v : pat)
            period += v;
        // The counter moves on for gaps and clipped pixels too, so the pattern does not shift when
        // part of a line is hidden. With PS_DOT a count of 4 leaves 1 after the first run of 3,
        // which is in segment 1, a gap.
        int p = dc->dashPos++ % period;
        size_t seg = 0;
        while (p >= pat[seg]) {
            p -= pat[seg];
            ++seg;
        }
        // In a gap the background shows through in transparent mode, while in opaque mode it is
        // painted in the background colour.
        if (seg % 2 == 1) {
            if (dc->st.bkMode != OPAQUE)
                return;
            pix = ToPixel(dc->st.bk);
        }
    }
    int w = std::max(1, pen->penWidth);
    if (w == 1) {
        Plot(dc, t, x, y, pix);
        return;
    }
    // A wide pen stamps a square around the point. Width 3 covers x - 1 to x + 1; an even width
    // reaches further to the left and up, so width 2 covers x - 1 and x.
    int off = w / 2;
    for (int dy = 0; dy < w; ++dy)
        for (int dx = 0; dx < w; ++dx)
            Plot(dc, t, x - off + dx, y - off + dy, pix);
}

// Bresenham from (x0, y0) towards (x1, y1); the end pixel is left out.
void LinePixels(HDC dc, Target& t, int x0, int y0, int x1, int y1)
{
    // The error term holds both distances at once, so all eight directions share the same loop.
    // From (0, 0) to (4, 2) it visits (0, 0), (1, 1), (2, 1) and (3, 2) and stops at the end point
    // without drawing it.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    // Equal ends draw nothing at all. Leaving out the end also lets joined lines draw their common
    // point once, which matters for modes such as R2_XORPEN where a second pass would undo the
    // first.
    while (!(x == x1 && y == y1)) {
        PenPixel(dc, t, x, y);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// From logical to device coordinates. The further step to surface pixels, with ox and oy of the
// Target, is taken only where a pixel is touched.
POINT Dev(HDC dc, int x, int y) { return POINT{x + dc->st.viewport.x, y + dc->st.viewport.y}; }

// Keeps the pixels whose left, right, upper and lower neighbours all belong to the region. This
// removes a layer one pixel thick: a square from 0 to 10 becomes one from 1 to 9. Pen outlines are
// found as the difference between a shape and its eroded form.
SpanRegion Erode(const SpanRegion& s)
{
    SpanRegion l = s, r = s, u = s, d = s;
    l.Offset(-1, 0);
    r.Offset(1, 0);
    u.Offset(0, -1);
    d.Offset(0, 1);
    SpanRegion e = SpanRegion::Combine(s, l, SpanRegion::Op::And);
    e = SpanRegion::Combine(e, r, SpanRegion::Op::And);
    e = SpanRegion::Combine(e, u, SpanRegion::Op::And);
    return SpanRegion::Combine(e, d, SpanRegion::Op::And);
}

// ---- Fonts and text through pango ----

constexpr double kSansCellPerEm = 1.164; // (ascent + descent) / em of the sans-serif stand-in

PangoFontDescription* FontDesc(HFONT f)
{
    if (!f->desc) {
        const LOGFONT& lf = f->lf;
        PangoFontDescription* d = pango_font_description_new();
        std::string face = ui::MapFontFace(lf.lfFaceName);
        pango_font_description_set_family(d, face.c_str());
        double em;
        // A negative height is the size of the em, while a positive one is the height of the whole
        // cell and is divided by the cell ratio: 23 becomes about 19.8 pixels. Height 0 falls back
        // to 11.
        if (lf.lfHeight < 0)
            em = -lf.lfHeight;
        else if (lf.lfHeight > 0)
            em = lf.lfHeight / kSansCellPerEm;
        else
            em = 11;
        // The absolute size is in pixels, so pango applies no resolution of its own and the text
        // has the same size on every machine.
        pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
        // A weight of 0 means that the caller does not care and becomes the normal 400.
        int weight = lf.lfWeight == 0 ? 400 : std::clamp<int>(lf.lfWeight, 100, 1000);
        pango_font_description_set_weight(d, PangoWeight(weight));
        pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        f->desc = d;
    }
    return f->desc;
}

HFONT DefaultFont();

// The caller owns the layout and must release it with g_object_unref. The length counts bytes of
// UTF-8, with -1 for a string that ends in a null byte.
PangoLayout* MakeLayout(cairo_t* cr, HFONT font, const char* text, int length, bool antialias)
{
    // A font that has been deleted does not stop the text; the default font takes its place.
    if (!LiveObj(font, OBJ_FONT))
        font = DefaultFont();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Hinted metrics give whole-pixel advances, so measured widths and drawn text match.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(fo, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
    cairo_font_options_destroy(fo);
    // The layout has to be told that the options of its context changed, or it may keep results
    // computed with the old ones.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, FontDesc(font));
    if (font->lf.lfUnderline || font->lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font->lf.lfUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font->lf.lfStrikeOut)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, so this one can be given back.
        pango_attr_list_unref(attrs);
    }
    // Line breaks in the text do not start a new line in this mode. DrawText switches it off again
    // for text of several lines.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text ? text : "", length);
    return layout;
}

cairo_t* MeasureContext()
{
    auto& g = G();
    // Made at the first use and kept from then on; ResetGdi does not touch it either.
    if (!g.measure) {
        g.measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        g.measure = cairo_create(g.measureSurface);
    }
    return g.measure;
}

// Returns the logical size, that is advance widths and line height, not the box of the inked
// pixels. Spaces at the end therefore count.
SIZE MeasureText(HFONT font, const char* text, int length)
{
    PangoLayout* layout = MakeLayout(MeasureContext(), font, text, length, true);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return SIZE{logical.width, logical.height};
}

int Baseline(HFONT font)
{
    PangoLayout* layout = MakeLayout(MeasureContext(), font, "Ay", -1, true);
    // Pango counts in units of 1 / PANGO_SCALE pixel, and the division cuts the fraction off.
    int b = pango_layout_get_baseline(layout) / PANGO_SCALE;
    g_object_unref(layout);
    return b;
}

bool Antialiased(HFONT font)
{
    return !(LiveObj(font, OBJ_FONT) && font->lf.lfQuality == NONANTIALIASED_QUALITY);
}

// Draws a layout at device (x, y), clipped to the DC's effective region.
void ShowLayout(HDC dc, Target& t, PangoLayout* proto, int x, int y, COLORREF color, const SpanRegion* extraClip)
{
    // The fills before this call wrote pixels directly. Cairo must learn of them before it draws
    // text on top.
    cairo_surface_mark_dirty(t.s);
    cairo_t* cr = cairo_create(t.s);
    cairo_translate(cr, t.ox, t.oy);
    SpanRegion clip = extraClip ? SpanRegion::Combine(Eff(dc), *extraClip, SpanRegion::Op::And) : Eff(dc);
    // The clip is handed to cairo as one rectangle for each run of each band. An empty clip adds
    // no rectangle, and clipping to an empty path then hides the text completely.
    for (const auto& band : clip.Bands())
        for (size_t i = 0; i < band.xs.size(); i += 2)
            cairo_rectangle(cr, band.xs[i], band.top, band.xs[i + 1] - band.xs[i], band.bottom - band.top);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    // The layout was made on the measuring context. This adapts it to the context it is now drawn
    // with.
    pango_cairo_update_layout(cr, proto);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, proto);
    cairo_destroy(cr);
    // Primitives that follow read the pixels directly, so the text must have reached them.
    cairo_surface_flush(t.s);
}

// Builds a stock object the first time GetStockObject asks for it. An index without a case gives
// null, which is not remembered as a failure: the next request simply ends up here again.
HGDIOBJ MakeStock(int index)
{
    HGDIOBJ o = nullptr;
    auto brush = [](COLORREF c, bool isNull) {
        HGDIOBJ b = NewObj(OBJ_BRUSH);
        b->color = c;
        b->nullBrush = isNull;
        return b;
    };
    auto pen = [](int style, COLORREF c) {
        HGDIOBJ p = NewObj(OBJ_PEN);
        p->penStyle = style;
        p->penWidth = 1;
        p->color = c;
        return p;
    };
    switch (index) {
    case WHITE_BRUSH: o = brush(0xFFFFFF, false); break;
    case LTGRAY_BRUSH: o = brush(0xC0C0C0, false); break;
    case GRAY_BRUSH: o = brush(0x808080, false); break;
    case DKGRAY_BRUSH: o = brush(0x404040, false); break;
    case BLACK_BRUSH: o = brush(0x000000, false); break;
    case NULL_BRUSH: o = brush(0, true); break;
    case WHITE_PEN: o = pen(PS_SOLID, 0xFFFFFF); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0x000000); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        o = NewObj(OBJ_FONT);
        o->lf.lfHeight = -11;
        o->lf.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
        std::strcpy(o->lf.lfFaceName, "MS Shell Dlg");
        break;
    }
    default: return nullptr;
    }
    // Set in one place for all kinds, so nothing made here can be freed by DeleteObject or
    // ResetGdi.
    o->stock = true;
    return o;
}

HFONT DefaultFont() { return GetStockObject(DEFAULT_GUI_FONT); }

HBITMAP DefaultBitmap()
{
    auto& g = G();
    if (!g.defaultBitmap) {
        g.defaultBitmap = NewBitmap(1, 1, 1);
        // The stock mark keeps DeleteObject and ResetGdi from freeing the bitmap that fresh memory
        // DCs start with.
        g.defaultBitmap->stock = true;
    }
    return g.defaultBitmap;
}

HDC NewDC()
{
    HDC dc = new HDC__;
    // These three are put into their slots without raising selectedCount. That is fine for stock
    // objects, which cannot be deleted, and Unselect copes with a count that is already zero.
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = DefaultFont();
    G().dcs.insert(dc);
    return dc;
}

// Works in the coordinates of the DC that will use the result: first the window's own rectangle,
// then cut by every ancestor, then without the children and the siblings in front where the styles
// ask for it.
SpanRegion WindowVisibleRegion(HWND hwnd, bool nonClient)
{
    RECT client;
    GetClientRect(hwnd, &client);
    FrameMetrics m = Metrics(hwnd);
    SpanRegion vis;
    // The DC's origin in the coordinates of the top-level window. Taking it off turns the
    // rectangles of other windows into this DC's coordinates.
    POINT me = ClientOriginInTopLevel(hwnd);
    if (nonClient) {
        // Window DCs measure from the window's top-left corner.
        vis = SpanRegion::Rect(0, 0, client.right + m.left + m.right, client.bottom + m.top + m.bottom);
        me.x -= m.left;
        me.y -= m.top;
    } else {
        vis = SpanRegion::Rect(0, 0, client.right, client.bottom);
    }
    // A child can be larger than its parent or stick out of it. Every ancestor's client area cuts
    // the region, not just the nearest one's.
    for (HWND p = hwnd->parent; p; p = p->parent) {
        POINT po = ClientOriginInTopLevel(p);
        RECT pc;
        GetClientRect(p, &pc);
        SpanRegion pr = SpanRegion::Rect(po.x - me.x, po.y - me.y, po.x - me.x + pc.right, po.y - me.y + pc.bottom);
        vis = SpanRegion::Combine(vis, pr, SpanRegion::Op::And);
    }
    // The rectangles of the children are relative to this client area, which is also the origin of
    // a client DC, so they can be used without conversion. A window DC has another origin and
    // skips this step.
    if (!nonClient && (hwnd->style & WS_CLIPCHILDREN))
        for (HWND c : hwnd->children)
            if (c->style & WS_VISIBLE)
                vis = SpanRegion::Combine(vis, SpanRegion::Rect(c->rect.left, c->rect.top, c->rect.right, c->rect.bottom),
                                          SpanRegion::Op::Diff);
    if ((hwnd->style & WS_CLIPSIBLINGS) && hwnd->parent) {
        POINT po = ClientOriginInTopLevel(hwnd->parent);
        // Siblings in front come earlier in the list, so the loop stops at the window itself.
        // Their rectangles are relative to the parent and have to be moved by the parent's origin.
        for (HWND s : hwnd->parent->children) {
            if (s == hwnd)
                break; // only siblings above
            if (!(s->style & WS_VISIBLE))
                continue;
            SpanRegion sr = SpanRegion::Rect(po.x + s->rect.left - me.x, po.y + s->rect.top - me.y,
                                             po.x + s->rect.right - me.x, po.y + s->rect.bottom - me.y);
            vis = SpanRegion::Combine(vis, sr, SpanRegion::Op::Diff);
        }
    }
    return vis;
}

HDC MakeWindowDC(HWND hwnd, bool nonClient)
{
    HDC dc = NewDC();
    dc->window = hwnd;
    dc->nonClient = nonClient;
    dc->vis = WindowVisibleRegion(hwnd, nonClient);
    // A font set for the window replaces the default one, so text drawn in a fresh DC already
    // looks like the window's text.
    if (hwnd->font)
        dc->st.font = hwnd->font;
    return dc;
}

// The liveness test comes before the count is read, because ResetGdi and other paths may have
// removed the object already. The count never goes below zero.
void Unselect(HGDIOBJ o)
{
    if (o && LiveObj(o) && o->selectedCount > 0)
        --o->selectedCount;
}

// Gives back everything the DC holds, in the current state and in all saved ones. An object missed
// here would keep its count and could not be deleted any more.
void FreeDC(HDC dc)
{
    Unselect(dc->st.pen);
    Unselect(dc->st.brush);
    Unselect(dc->st.font);
    for (DCState& s : dc->saved) {
        Unselect(s.pen);
        Unselect(s.brush);
        Unselect(s.font);
    }
    if (dc->bitmap && LiveObj(dc->bitmap)) {
        // Without this the bitmap would appear to be in use for ever: DeleteObject would refuse
        // it, and so would SelectObject on another DC.
        dc->bitmap->selectedInto = nullptr;
        Unselect(dc->bitmap);
    }
    G().dcs.erase(dc);
    delete dc;
}

// Takes device coordinates and answers false outside the surface. The clip is not looked at, so a
// caller that needs it, such as GetPixel, has to test it itself.
bool ReadPixel(HDC dc, int x, int y, uint32_t& out)
{
    Target t;
    if (!GetTarget(dc, t))
        return false;
    int sx = x + t.ox, sy = y + t.oy;
    if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
        return false;
    out = t.px[size_t(sy) * t.stride + sx];
    return true;
}

// Combines destination, source and pattern bit by bit and makes the result opaque. With SRCAND a
// white source keeps the destination and a black one turns it black, which is how masks are
// applied. An unlisted code is treated as SRCCOPY.
uint32_t RopPixel(DWORD rop, uint32_t d, uint32_t s, uint32_t p)
{
    uint32_t r;
    switch (rop) {
    case SRCCOPY: r = s; break;
    case SRCPAINT: r = d | s; break;
    case SRCAND: r = d & s; break;
    case SRCINVERT: r = d ^ s; break;
    case NOTSRCCOPY: r = ~s; break;
    case DSTINVERT: r = ~d; break;
    case MERGECOPY: r = s & p; break;
    case PATCOPY: r = p; break;
    case PATINVERT: r = d ^ p; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = 0xFFFFFF; break;
    default: r = s; break;
    }
    return 0xFF000000u | (r & 0xFFFFFFu);
}

// For the operations named here the source DC may be null, because StretchBlt never reads it.
bool UsesSource(DWORD rop) { return rop != PATCOPY && rop != PATINVERT && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT; }

// Copies a source rectangle (device coordinates of the source DC) into a
// buffer; pixels outside the source surface are marked absent.
bool ReadSource(HDC src, int x, int y, int w, int h, std::vector<uint32_t>& buf, std::vector<char>& present, bool& mono)
{
    // Reading the whole source before anything is written also makes copies within one surface
    // come out right when the two rectangles overlap.
    Target t;
    if (!GetTarget(src, t))
        return false;
    mono = t.mono;
    buf.assign(size_t(w) * h, 0);
    // One flag for each pixel of the buffer. StretchBlt leaves the destination alone where the
    // flag is 0 instead of painting black there.
    present.assign(size_t(w) * h, 0);
    for (int j = 0; j < h; ++j) {
        int sy = y + j + t.oy;
        if (sy < 0 || sy >= t.h)
            continue;
        for (int i = 0; i < w; ++i) {
            int sx = x + i + t.ox;
            if (sx < 0 || sx >= t.w)
                continue;
            buf[size_t(j) * w + i] = t.px[size_t(sy) * t.stride + sx];
            present[size_t(j) * w + i] = 1;
        }
    }
    return true;
}

// An image list owns one surface for each picture, all of the size cx by cy. Pixels are either
// fully opaque or fully transparent, so drawing needs no blending.
struct ImageListObject {
    int cx = 16, cy = 16;
    UINT flags = 0;
    std::vector<cairo_surface_t*> images; // ARGB32 with alpha 0 where the mask is set
};
// The register of live lists. IL looks a handle up here before it is used as a pointer.
std::unordered_set<ImageListObject*>& ImageLists()
{
    static auto* lists = new std::unordered_set<ImageListObject*>;
    return *lists;
}

} // namespace

// ============================================================================
// Rectangles

BOOL SetRect(RECT* r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
// A null pointer and a rectangle whose edges are swapped count as empty too.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p)
{
    // The right and bottom edges are outside, so two rectangles that touch never both contain the
    // same point.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Built in a local first, so dst may be one of the two inputs. Rectangles that only touch have
    // no common area; dst is then set to zero and the answer is FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty rectangle is ignored rather than included. Otherwise an empty one at (0, 0) would
    // stretch the result to the origin.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = RECT{};
        return FALSE;
    }
    if (ea) {
        *dst = *b;
        return TRUE;
    }
    if (eb) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT i;
    // The result has to be a rectangle again, so b takes something away only if it spans a
    // completely in one direction. From (0, 0, 10, 10) the rectangle (0, 0, 4, 10) leaves (4, 0,
    // 10, 10), while (3, 3, 5, 5) lies in the middle and changes nothing.
    if (IntersectRect(&i, a, b)) {
        if (i.top == r.top && i.bottom == r.bottom) {
            // If b covers a completely, the left edge moves to the right one and the result is
            // empty.
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    *dst = IsRectEmpty(&r) ? RECT{} : r;
    return !IsRectEmpty(dst);
}
BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    // Negative amounts shrink the rectangle. Its edges may pass each other that way, which
    // IsRectEmpty recognises.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
// Makes a proper rectangle from two opposite corners given in whichever order, such as the start
// and the end of a mouse drag.
RECT NormalizedRect(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product of two 32-bit values always fits into 64 bits, so only the quotient has to be
    // checked. 7 * 3 / 2 gives 11 and -7 * 3 / 2 gives -11. The answer -1 for a zero denominator
    // or an overflow cannot be told from a real result of -1.
    long long v = static_cast<long long>(number) * numerator;
    // Rounds half away from zero, as the platform does.
    long long q = (v >= 0) == (denominator > 0) ? (std::llabs(v) + std::llabs(denominator) / 2) / std::llabs(denominator)
                                                : -((std::llabs(v) + std::llabs(denominator) / 2) / std::llabs(denominator));
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return int(q);
}

// ============================================================================
// Objects

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    HPEN p = NewObj(OBJ_PEN);
    p->penStyle = style;
    // Width 0 is accepted and means the thinnest line, one pixel.
    p->penWidth = std::max(1, width);
    p->color = color & 0xFFFFFF;
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    HBRUSH b = NewObj(OBJ_BRUSH);
    b->color = color & 0xFFFFFF;
    return b;
}

HGDIOBJ GetStockObject(int index)
{
    // The slot is filled at the first request, and later calls return the same handle. Callers may
    // compare such handles and need not delete them.
    if (index < 0 || index >= 20)
        return nullptr;
    auto& g = G();
    if (!g.stock[index])
        g.stock[index] = MakeStock(index);
    return g.stock[index];
}

HBRUSH GetSysColorBrush(int index)
{
    static HBRUSH brushes[32] = {};
    if (index < 0 || index >= 32)
        return nullptr;
    // Made on demand and marked as stock, so a caller that deletes the brush does no harm. The
    // colour is the one GetSysColor gave at that moment.
    if (!brushes[index] || !LiveObj(brushes[index], OBJ_BRUSH)) {
        brushes[index] = CreateSolidBrush(GetSysColor(index));
        brushes[index]->stock = true;
    }
    return brushes[index];
}

HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return nullptr;
    HFONT f = NewObj(OBJ_FONT);
    f->lf = *lf;
    // The structure comes from the caller and its name may fill the whole array. The last byte is
    // set so that the name can be read as a string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* face)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    // A bitmap compatible with a memory DC takes the format of the bitmap
    // selected into it: monochrome for a fresh memory DC.
    int bpp = 32;
    if (LiveDC(hdc) && hdc->memory && hdc->bitmap && LiveObj(hdc->bitmap))
        bpp = hdc->bitmap->bpp;
    return NewBitmap(width, height, bpp);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    int bpp = int(planes * bitsPerPixel);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    // Whatever the depth, the pixels are stored with 32 bits. Depth 1 is passed on because it
    // limits the colours that can be drawn later.
    HBITMAP b = NewBitmap(width, height, bpp == 1 ? 1 : 32);
    if (!b)
        return nullptr;
    b->bpp = bpp;
    // Initial pixels are read for 1, 24 and 32 bits only. With the other accepted depths the
    // bitmap is made but stays black.
    if (bits && (bpp == 1 || bpp == 24 || bpp == 32)) {
        const BYTE* src = static_cast<const BYTE*>(bits);
        // Ten pixels of 1 bit take (10 + 15) / 16 * 2 = 2 bytes, and three pixels of 24 bits take
        // 10 bytes, although 9 would hold them.
        size_t rowBytes = ((size_t(width) * bpp + 15) / 16) * 2; // rows are WORD-aligned
        uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface));
        int stride = cairo_image_surface_get_stride(b->surface) / 4;
        for (int y = 0; y < height; ++y) {
            const BYTE* row = src + rowBytes * y;
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                // In monochrome data the highest bit is the leftmost pixel and a set bit is white.
                // The wider formats store blue first, then green and red; a fourth byte is ignored
                // and the pixel made opaque.
                if (bpp == 1)
                    p = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
                else if (bpp == 24)
                    p = 0xFF000000u | (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
                else
                    p = 0xFF000000u | (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
                px[size_t(y) * stride + x] = p;
            }
        }
        cairo_surface_mark_dirty(b->surface);
    }
    // The depth of the caller's data is needed only up to here. From now on the bitmap reports 32
    // like the pixels it really has.
    if (b->bpp != 1)
        b->bpp = 32;
    return b;
}

// The tests run from the widest exemption to the narrowest. FALSE leaves the object alive and in
// the caller's hands, so after a refusal the caller can take it out of its DC and try again.
BOOL DeleteObject(HGDIOBJ obj)
{
    if (!LiveObj(obj))
        return FALSE;
    if (obj->stock)
        return TRUE;
    if (obj->shared)
        return FALSE; // a shared image belongs to the process, not to the caller
    if (obj->selectedCount > 0 || obj->selectedInto)
        return FALSE; // still selected into a DC: deleting would leave the DC dangling
    FreeObj(obj);
    return TRUE;
}

// Returns what was selected before, which the caller should select again before it deletes its own
// object. A bitmap also replaces the visible region of the DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    if (!LiveDC(hdc) || !LiveObj(obj))
        return nullptr;
    auto swap = [&](HGDIOBJ& slot) {
        // The old object is released before the new one is counted, so selecting the same object
        // again leaves its count unchanged.
        HGDIOBJ old = slot;
        Unselect(old);
        slot = obj;
        ++obj->selectedCount;
        return old;
    };
    switch (obj->type) {
    case OBJ_PEN: return swap(hdc->st.pen);
    case OBJ_BRUSH: return swap(hdc->st.brush);
    case OBJ_FONT: return swap(hdc->st.font);
    // A region is copied into the DC, so its handle stays free to be deleted. The value returned
    // is the kind of region disguised as a handle, not an object.
    case OBJ_REGION: return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, obj)));
    case OBJ_BITMAP: {
        // Bitmaps go into memory DCs only, and not while another DC holds them. Selecting one
        // again into its own DC is allowed.
        if (!hdc->memory || (obj->selectedInto && obj->selectedInto != hdc))
            return nullptr;
        HBITMAP old = hdc->bitmap;
        if (old && LiveObj(old)) {
            old->selectedInto = nullptr;
            Unselect(old);
        }
        hdc->bitmap = obj;
        obj->selectedInto = hdc;
        ++obj->selectedCount;
        // The drawable area is now the whole new bitmap. The cached clip still describes the old
        // one and must be dropped.
        hdc->vis = SpanRegion::Rect(0, 0, cairo_image_surface_get_width(obj->surface),
                                    cairo_image_surface_get_height(obj->surface));
        hdc->effValid = false;
        return old;
    }
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    if (!LiveDC(hdc))
        return nullptr;
    switch (type) {
    case OBJ_PEN: return hdc->st.pen;
    case OBJ_BRUSH: return hdc->st.brush;
    case OBJ_FONT: return hdc->st.font;
    case OBJ_BITMAP: return hdc->bitmap;
    default: return nullptr;
    }
}

// With a null buffer the answer is the size needed. A buffer that is too small gives 0 and is left
// untouched, so a partial structure is never written.
int GetObject(HGDIOBJ obj, int size, void* out)
{
    if (!LiveObj(obj))
        return 0;
    switch (obj->type) {
    case OBJ_BITMAP: {
        if (!out)
            return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP)))
            return 0;
        BITMAP bm;
        bm.bmWidth = cairo_image_surface_get_width(obj->surface);
        bm.bmHeight = cairo_image_surface_get_height(obj->surface);
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(obj->bpp);
        // The length of a row in bytes, rounded up to an even number as in CreateBitmap. It
        // describes the format to the caller and is not the stride of the surface behind the
        // bitmap.
        bm.bmWidthBytes = LONG(((bm.bmWidth * obj->bpp + 15) / 16) * 2);
        *static_cast<BITMAP*>(out) = bm;
        return int(sizeof(BITMAP));
    }
    case OBJ_FONT:
        if (!out)
            return int(sizeof(LOGFONT));
        if (size < int(sizeof(LOGFONT)))
            return 0;
        *static_cast<LOGFONT*>(out) = obj->lf;
        return int(sizeof(LOGFONT));
    case OBJ_PEN: {
        if (!out)
            return int(sizeof(LOGPEN));
        if (size < int(sizeof(LOGPEN)))
            return 0;
        LOGPEN lp;
        lp.lopnStyle = UINT(obj->penStyle);
        lp.lopnWidth.x = obj->penWidth;
        lp.lopnColor = obj->color;
        *static_cast<LOGPEN*>(out) = lp;
        return int(sizeof(LOGPEN));
    }
    default: return 0;
    }
}

DWORD GetObjectType(HGDIOBJ obj)
{
    // The handle may be a DC or an object. It is only looked up as a DC first and is read as one
    // after that lookup has succeeded.
    if (LiveDC(reinterpret_cast<HDC>(obj)))
        return reinterpret_cast<HDC>(obj)->memory ? OBJ_MEMDC : OBJ_DC;
    return LiveObj(obj) ? DWORD(obj->type) : 0;
}

// ============================================================================
// Device contexts

HDC CreateCompatibleDC(HDC)
{
    HDC dc = NewDC();
    dc->memory = true;
    SelectObject(dc, DefaultBitmap());
    return dc;
}

BOOL DeleteDC(HDC hdc)
{
    if (!LiveDC(hdc))
        return FALSE;
    FreeDC(hdc);
    return TRUE;
}

// The number returned is the level just stored, counted from 1, and can be given to RestoreDC.
int SaveDC(HDC hdc)
{
    if (!LiveDC(hdc))
        return 0;
    hdc->saved.push_back(hdc->st);
    // The saved copy refers to these objects as well, so it counts as a selection of its own.
    // Otherwise a pen could be deleted while a saved state still needs it.
    for (HGDIOBJ o : {hdc->st.pen, hdc->st.brush, hdc->st.font})
        if (LiveObj(o))
            ++o->selectedCount;
    return int(hdc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved)
{
    if (!LiveDC(hdc) || hdc->saved.empty())
        return FALSE;
    int n = int(hdc->saved.size());
    // Negative numbers count back from the newest state and positive ones name a level. With three
    // states stored, -1 gives index 2, the newest, and 2 gives index 1, which also throws level 3
    // away.
    int index = saved < 0 ? n + saved : saved - 1;
    if (index < 0 || index >= n)
        return FALSE;
    // The current objects lose one selection each. The counts of the restored state were raised by
    // SaveDC and pass over to the DC, so they are not raised again here.
    Unselect(hdc->st.pen);
    Unselect(hdc->st.brush);
    Unselect(hdc->st.font);
    hdc->st = hdc->saved[size_t(index)];
    // States newer than the restored one can no longer be reached and release their objects before
    // they are removed.
    for (int i = index + 1; i < n; ++i) {
        Unselect(hdc->saved[size_t(i)].pen);
        Unselect(hdc->saved[size_t(i)].brush);
        Unselect(hdc->saved[size_t(i)].font);
    }
    hdc->saved.resize(size_t(index));
    // The restored state can have another clip region.
    hdc->effValid = false;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    switch (index) {
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // A fixed 96 dots per inch, whatever the real screen has, so layouts computed from it are the
    // same everywhere.
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case HORZRES: return ui::MonitorRect().right - ui::MonitorRect().left;
    case VERTRES: return ui::MonitorRect().bottom - ui::MonitorRect().top;
    default: (void)hdc; return 0;
    }
}

HWND WindowFromDC(HDC hdc) { return LiveDC(hdc) ? hdc->window : nullptr; }

#define DC_SETTER(name, field, type)                                                                                   \
    type name(HDC hdc, type value)                                                                                     \
    {                                                                                                                  \
        if (!LiveDC(hdc))                                                                                              \
            return type{};                                                                                             \
        type old = hdc->st.field;                                                                                      \
        hdc->st.field = value;                                                                                         \
        return old;                                                                                                    \
    }
// Each setter returns the value it replaced so that a caller can put it back. A dead DC gives the
// zero of the type, which can also be a real old value, for example black for the text colour.
DC_SETTER(SetTextColor, text, COLORREF)
DC_SETTER(SetBkColor, bk, COLORREF)
DC_SETTER(SetBkMode, bkMode, int)
DC_SETTER(SetPolyFillMode, fillMode, int)
DC_SETTER(SetROP2, rop2, int)
DC_SETTER(SetTextAlign, align, UINT)
DC_SETTER(SetArcDirection, arcDirection, int)
#undef DC_SETTER
COLORREF GetTextColor(HDC hdc) { return LiveDC(hdc) ? hdc->st.text : CLR_INVALID; }
COLORREF GetBkColor(HDC hdc) { return LiveDC(hdc) ? hdc->st.bk : CLR_INVALID; }
int GetBkMode(HDC hdc) { return LiveDC(hdc) ? hdc->st.bkMode : 0; }

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old)
{
    if (!LiveDC(hdc))
        return FALSE;
    if (old)
        *old = hdc->st.viewport;
    // The cached clip stays valid, because clip and visible area are kept in device coordinates
    // and the origin affects only logical ones.
    hdc->st.viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org)
{
    if (!LiveDC(hdc) || !org)
        return FALSE;
    *org = hdc->st.viewport;
    return TRUE;
}

// ============================================================================
// Drawing

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    if (!LiveDC(hdc))
        return FALSE;
    if (old)
        *old = hdc->st.pos;
    hdc->st.pos = POINT{x, y};
    // A new line starts the dash pattern from its beginning, while LineTo calls that follow each
    // other continue it around corners.
    hdc->dashPos = 0;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    if (!LiveDC(hdc))
        return FALSE;
    POINT from = hdc->st.pos;
    // The position moves even if there is nothing to draw on or the pen is null, so the lines
    // after it still start in the right place.
    hdc->st.pos = POINT{x, y};
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    if (PenUsable(hdc)) {
        POINT a = Dev(hdc, from.x, from.y), b = Dev(hdc, x, y);
        LinePixels(hdc, t, a.x, a.y, b.x, b.y);
    }
    Done(t);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* p)
{
    if (!LiveDC(hdc) || !p)
        return FALSE;
    *p = hdc->st.pos;
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    // Neither reads nor changes the current position. The very last point stays undrawn, since
    // each segment leaves out its end.
    if (!LiveDC(hdc) || !points || count < 2)
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    hdc->dashPos = 0;
    if (PenUsable(hdc))
        for (int i = 0; i + 1 < count; ++i) {
            POINT a = Dev(hdc, points[i].x, points[i].y), b = Dev(hdc, points[i + 1].x, points[i + 1].y);
            LinePixels(hdc, t, a.x, a.y, b.x, b.y);
        }
    Done(t);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    if (!LiveDC(hdc) || !points || count < 2)
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    uint32_t pix;
    // The inside is filled before the outline so that the pen stays visible on the edge. A null
    // brush skips the fill and leaves the outline only.
    if (BrushPixel(hdc->st.brush, pix)) {
        std::vector<SpanRegion::Point> pts(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            POINT d = Dev(hdc, points[i].x, points[i].y);
            pts[size_t(i)] = {d.x, d.y};
        }
        SpanRegion shape = SpanRegion::Polygon(pts.data(), count,
                                               hdc->st.fillMode == WINDING ? SpanRegion::FillMode::Winding
                                                                           : SpanRegion::FillMode::Alternate);
        FillShape(hdc, t, shape, pix, hdc->st.rop2);
    }
    hdc->dashPos = 0;
    if (PenUsable(hdc))
        for (int i = 0; i < count; ++i) {
            POINT a = Dev(hdc, points[i].x, points[i].y);
            // The modulo joins the last point to the first. Because the figure is closed, every
            // corner is the start of one segment and gets drawn.
            POINT b = Dev(hdc, points[(i + 1) % count].x, points[(i + 1) % count].y);
            LinePixels(hdc, t, a.x, a.y, b.x, b.y);
        }
    Done(t);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    if (!LiveDC(hdc))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    POINT a = Dev(hdc, left, top), b = Dev(hdc, right, bottom);
    // The corners may come in any order. As elsewhere, the right and bottom edges are not part of
    // the figure.
    int l = std::min(a.x, b.x), r = std::max(a.x, b.x), tp = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    uint32_t brush;
    bool hasBrush = BrushPixel(hdc->st.brush, brush);
    if (!PenUsable(hdc)) {
        // The null pen leaves out the last column and row.
        if (hasBrush)
            FillShape(hdc, t, SpanRegion::Rect(l, tp, r - 1, bt - 1), brush, hdc->st.rop2);
        Done(t);
        return TRUE;
    }
    // The pen lies wholly inside the rectangle, and the brush fills only what the pen leaves free.
    // No pixel is painted twice, which keeps modes such as R2_XORPEN correct.
    int w = std::max(1, hdc->st.pen->penWidth);
    if (hasBrush)
        FillShape(hdc, t, SpanRegion::Rect(l + w, tp + w, r - w, bt - w), brush, hdc->st.rop2);
    if (DashPattern(hdc->st.pen->penStyle).empty() || w > 1) {
        // A solid or wide outline is a single region. For (0, 0, 10, 10) and width 1 it has 100 -
        // 64 = 36 pixels.
        SpanRegion ring = SpanRegion::Combine(SpanRegion::Rect(l, tp, r, bt), SpanRegion::Rect(l + w, tp + w, r - w, bt - w),
                                              SpanRegion::Op::Diff);
        FillShape(hdc, t, ring, ToPixel(hdc->st.pen->color), hdc->st.rop2);
    } else if (r - l >= 1 && bt - tp >= 1) {
        // A dashed outline must be walked in order so that the pattern runs on around the corners.
        // Each side leaves out its end, which the next one starts with.
        hdc->dashPos = 0;
        LinePixels(hdc, t, l, tp, r - 1, tp);
        LinePixels(hdc, t, r - 1, tp, r - 1, bt - 1);
        LinePixels(hdc, t, r - 1, bt - 1, l, bt - 1);
        LinePixels(hdc, t, l, bt - 1, l, tp);
        // A rectangle of one pixel has four lines of no length, so its pixel is drawn here.
        if (r - l == 1 && bt - tp == 1)
            PenPixel(hdc, t, l, tp);
    }
    Done(t);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!LiveDC(hdc) || !rect)
        return 0;
    // The platform accepts a system colour index + 1 in place of a brush.
    if (reinterpret_cast<uintptr_t>(brush) > 0 && reinterpret_cast<uintptr_t>(brush) <= 31)
        brush = GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brush)) - 1);
    uint32_t pix;
    if (!BrushPixel(brush, pix))
        return 0;
    Target t;
    if (!GetTarget(hdc, t))
        return 0;
    POINT a = Dev(hdc, rect->left, rect->top), b = Dev(hdc, rect->right, rect->bottom);
    // Always a plain copy; the mode set with SetROP2 has no effect on this call.
    FillShape(hdc, t, SpanRegion::Rect(a.x, a.y, b.x, b.y), pix, R2_COPYPEN);
    Done(t);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!LiveDC(hdc) || !rect)
        return 0;
    uint32_t pix;
    if (!BrushPixel(brush, pix))
        return 0;
    Target t;
    if (!GetTarget(hdc, t))
        return 0;
    POINT a = Dev(hdc, rect->left, rect->top), b = Dev(hdc, rect->right, rect->bottom);
    // The frame is one pixel wide and inside the rectangle. It takes its colour from the brush,
    // not from the DC's pen.
    SpanRegion ring = SpanRegion::Combine(SpanRegion::Rect(a.x, a.y, b.x, b.y),
                                          SpanRegion::Rect(a.x + 1, a.y + 1, b.x - 1, b.y - 1), SpanRegion::Op::Diff);
    FillShape(hdc, t, ring, pix, R2_COPYPEN);
    Done(t);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    if (!LiveDC(hdc) || !rect)
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    POINT a = Dev(hdc, rect->left, rect->top), b = Dev(hdc, rect->right, rect->bottom);
    // R2_NOT ignores the colour passed here. A second call on the same rectangle brings the old
    // picture back.
    FillShape(hdc, t, SpanRegion::Rect(a.x, a.y, b.x, b.y), 0, R2_NOT);
    Done(t);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect)
{
    if (!LiveDC(hdc) || !rect)
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    POINT a = Dev(hdc, rect->left, rect->top), b = Dev(hdc, rect->right, rect->bottom);
    // Inverts every second pixel, those whose x + y is even in device coordinates. The pattern
    // depends on the position alone, so the same call again hits the same pixels and removes the
    // frame.
    for (int x = a.x; x < b.x; ++x)
        for (int y : {a.y, b.y - 1})
            if (((x + y) & 1) == 0 && Eff(hdc).Contains(x, y))
                WriteRaw(t, x + t.ox, y + t.oy, 0, R2_NOT);
    // The first and last row are left out because the loop above has already handled the corners;
    // inverting them again would erase them.
    for (int y = a.y + 1; y < b.y - 1; ++y)
        for (int x : {a.x, b.x - 1})
            if (((x + y) & 1) == 0 && Eff(hdc).Contains(x, y))
                WriteRaw(t, x + t.ox, y + t.oy, 0, R2_NOT);
    Done(t);
    return TRUE;
}

// Draws up to two rings of one pixel, the outer and then the inner one. Light on the upper left
// and dark on the lower right makes the box look raised, and the reverse makes it look sunken.
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags)
{
    if (!LiveDC(hdc) || !rect)
        return FALSE;
    const COLORREF light = 0xFFFFFF, face = 0xE3E3E3, shadow = 0xA0A0A0, dark = 0x696969;
    // The edge value is a set of bits. When both the raised and the sunken bit of one ring are
    // set, raised wins.
    bool raisedOuter = (edge & 0x1) != 0, sunkenOuter = (edge & 0x2) != 0;
    bool raisedInner = (edge & 0x4) != 0, sunkenInner = (edge & 0x8) != 0;
    // Bottom and right are painted after top and left and so decide the colour of the two corners
    // they share with them.
    auto ring = [&](RECT& r, COLORREF topLeft, COLORREF bottomRight) {
        HBRUSH tl = CreateSolidBrush(topLeft), br = CreateSolidBrush(bottomRight);
        RECT s;
        if (flags & BF_TOP) {
            s = RECT{r.left, r.top, r.right, r.top + 1};
            FillRect(hdc, &s, tl);
        }
        if (flags & BF_LEFT) {
            s = RECT{r.left, r.top, r.left + 1, r.bottom};
            FillRect(hdc, &s, tl);
        }
        if (flags & BF_BOTTOM) {
            s = RECT{r.left, r.bottom - 1, r.right, r.bottom};
            FillRect(hdc, &s, br);
        }
        if (flags & BF_RIGHT) {
            s = RECT{r.right - 1, r.top, r.right, r.bottom};
            FillRect(hdc, &s, br);
        }
        DeleteObject(tl);
        DeleteObject(br);
        // The next ring starts one pixel further in, even on the sides the flags left out.
        InflateRect(&r, -1, -1);
    };
    RECT r = *rect;
    if (raisedOuter)
        ring(r, face, dark);
    else if (sunkenOuter)
        ring(r, shadow, light);
    if (raisedInner)
        ring(r, light, shadow);
    else if (sunkenInner)
        ring(r, dark, face);
    if (flags & 0x2000) // BF_ADJUST
        *rect = r;
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    if (!LiveDC(hdc))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    POINT a = Dev(hdc, left, top), b = Dev(hdc, right, bottom);
    int l = std::min(a.x, b.x), r = std::max(a.x, b.x), tp = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    uint32_t brush;
    bool hasBrush = BrushPixel(hdc->st.brush, brush);
    if (!PenUsable(hdc)) {
        if (hasBrush)
            FillShape(hdc, t, SpanRegion::Ellipse(l, tp, r - 1, bt - 1), brush, hdc->st.rop2);
        Done(t);
        return TRUE;
    }
    // The outline is what erosion takes away, one layer for each pixel of pen width. The brush
    // fills the rest, so pen and brush never share a pixel. A shape too small for the pen ends up
    // with an empty inside and is all outline.
    SpanRegion shape = SpanRegion::Ellipse(l, tp, r, bt);
    SpanRegion inner = shape;
    for (int i = 0; i < std::max(1, hdc->st.pen->penWidth); ++i)
        inner = Erode(inner);
    if (hasBrush)
        FillShape(hdc, t, inner, brush, hdc->st.rop2);
    FillShape(hdc, t, SpanRegion::Combine(shape, inner, SpanRegion::Op::Diff), ToPixel(hdc->st.pen->color),
              hdc->st.rop2);
    Done(t);
    return TRUE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    if (!LiveDC(hdc))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    if (!PenUsable(hdc)) {
        Done(t);
        return TRUE;
    }
    POINT a = Dev(hdc, left, top), b = Dev(hdc, right, bottom);
    POINT s = Dev(hdc, xStart, yStart), e = Dev(hdc, xEnd, yEnd);
    int l = std::min(a.x, b.x), r = std::max(a.x, b.x), tp = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    SpanRegion shape = SpanRegion::Ellipse(l, tp, r, bt);
    // The ring is one pixel thick for every pen width, and only its pixels between the two angles
    // are drawn.
    SpanRegion ring = SpanRegion::Combine(shape, Erode(shape), SpanRegion::Op::Diff);
    double cx = (l + r) / 2.0, cy = (tp + bt) / 2.0;
    const double twoPi = 6.283185307179586;
    // Angles are measured counter-clockwise as seen on screen (y grows down).
    auto angle = [&](double x, double y) {
        // Results run from 0 to just under a full turn: 0 points right and a quarter turn points
        // up. The y difference is negated because y grows downwards.
        double v = std::atan2(-(y - cy), x - cx);
        return v < 0 ? v + twoPi : v;
    };
    double a0 = angle(s.x, s.y), a1 = angle(e.x, e.y);
    // A clockwise arc from start to end covers the same pixels as a counter-clockwise one from end
    // to start, so swapping is enough.
    if (hdc->st.arcDirection == AD_CLOCKWISE)
        std::swap(a0, a1);
    double sweep = a1 - a0;
    // When start and end lie in the same direction the sweep becomes a full turn and the whole
    // ellipse is drawn.
    if (sweep <= 0)
        sweep += twoPi;
    uint32_t pix = ToPixel(hdc->st.pen->color);
    for (const auto& band : ring.Bands())
        for (int y = band.top; y < band.bottom; ++y)
            for (size_t i = 0; i < band.xs.size(); i += 2)
                for (int x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    // The angle of the pixel's centre, measured from the start of the arc and
                    // brought into the range of one turn. With the start at 350 degrees and a
                    // sweep of 20, a pixel at 5 degrees gives -345, then 15, and is drawn.
                    double d = angle(x + 0.5, y + 0.5) - a0;
                    if (d < 0)
                        d += twoPi;
                    if (d <= sweep)
                        Plot(hdc, t, x, y, pix);
                }
    Done(t);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush)
{
    if (!LiveDC(hdc) || !LiveObj(region, OBJ_REGION))
        return FALSE;
    uint32_t pix;
    if (!BrushPixel(brush, pix))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    // The region is in logical coordinates. A copy is moved by the viewport origin, so the
    // caller's region stays where it is.
    SpanRegion shape = region->region;
    shape.Offset(hdc->st.viewport.x, hdc->st.viewport.y);
    FillShape(hdc, t, shape, pix, R2_COPYPEN);
    Done(t);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN region) { return LiveDC(hdc) ? FillRgn(hdc, region, hdc->st.brush) : FALSE; }

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height)
{
    if (!LiveDC(hdc) || !LiveObj(region, OBJ_REGION))
        return FALSE;
    uint32_t pix;
    if (!BrushPixel(brush, pix))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    SpanRegion shape = region->region;
    shape.Offset(hdc->st.viewport.x, hdc->st.viewport.y);
    SpanRegion inner = shape;
    // Erosion works evenly in all directions, so the larger of the two sizes is used for both.
    for (int i = 0; i < std::max(width, height); ++i)
        inner = Erode(inner);
    FillShape(hdc, t, SpanRegion::Combine(shape, inner, SpanRegion::Op::Diff), pix, R2_COPYPEN);
    Done(t);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    if (!LiveDC(hdc))
        return CLR_INVALID;
    Target t;
    if (!GetTarget(hdc, t))
        return CLR_INVALID;
    POINT d = Dev(hdc, x, y);
    int sx = d.x + t.ox, sy = d.y + t.oy;
    // A pixel outside the clip or the surface is not set, and the answer tells the caller so.
    // SetPixelV builds its result on this.
    if (!Eff(hdc).Contains(d.x, d.y) || sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
        return CLR_INVALID;
    WriteRaw(t, sx, sy, ToPixel(color), R2_COPYPEN);
    Done(t);
    // Read back from the surface rather than returned as given: on a monochrome bitmap the colour
    // has become black or white.
    return FromPixel(t.px[size_t(sy) * t.stride + sx]);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    if (!LiveDC(hdc))
        return CLR_INVALID;
    POINT d = Dev(hdc, x, y);
    // A hidden pixel answers CLR_INVALID although the surface holds something there, since that
    // would belong to another window or lie outside the clip.
    if (!Eff(hdc).Contains(d.x, d.y))
        return CLR_INVALID;
    uint32_t p;
    if (!ReadPixel(hdc, d.x, d.y, p))
        return CLR_INVALID;
    return FromPixel(p);
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type)
{
    if (!LiveDC(hdc))
        return FALSE;
    uint32_t brush;
    if (!BrushPixel(hdc->st.brush, brush))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    POINT d = Dev(hdc, x, y);
    const SpanRegion& eff = Eff(hdc);
    if (!eff.Contains(d.x, d.y))
        return FALSE;
    int bl, bt, br, bb;
    eff.Box(bl, bt, br, bb);
    // Only the colour counts in the comparison; the alpha byte is cut off on both sides.
    uint32_t key = ToPixel(color) & 0xFFFFFFu;
    const int bw = br - bl, bh = bb - bt;
    // Which pixels of the clip's box the clip lets through, from its spans
    // row by row: a test of the region for every pixel of a large fill costs
    // more than the fill itself.
    std::vector<char> open(size_t(bw) * size_t(bh), 0);
    // The two vectors cover the clip's box row by row, and the pixel (x, y) has the index (y - bt)
    // * bw + (x - bl). With a box starting at (10, 20) and 100 wide, (12, 21) is number 102.
    for (const SpanRegion::Band& band : eff.Bands())
        for (int y = std::max(band.top, bt); y < std::min(band.bottom, bb); ++y)
            for (size_t k = 0; k + 1 < band.xs.size(); k += 2) {
                const int x0 = std::max(band.xs[k], bl), x1 = std::min(band.xs[k + 1], br);
                if (x0 < x1)
                    std::fill_n(open.begin() + std::ptrdiff_t(size_t(y - bt) * size_t(bw) + size_t(x0 - bl)), x1 - x0, 1);
            }
    // 0: not reached yet; 1: filled.
    std::vector<char> seen(open.size(), 0);
    auto fillable = [&](int px, int py) {
        if (px < bl || px >= br || py < bt || py >= bb)
            return false;
        const size_t i = size_t(py - bt) * size_t(bw) + size_t(px - bl);
        // The seen marks and not the colours tell what is done. Otherwise a brush with the same
        // colour as the area being replaced would be found again and again and the loop would
        // never end.
        if (seen[i] || !open[i])
            return false;
        const int sx = px + t.ox, sy = py + t.oy;
        if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
            return false;
        const uint32_t p = t.px[size_t(sy) * t.stride + size_t(sx)] & 0xFFFFFFu;
        // FLOODFILLSURFACE spreads over pixels of the given colour. The other mode spreads over
        // everything until it meets that colour.
        return type == FLOODFILLSURFACE ? p == key : p != key;
    };
    // A start on the border colour, or on a pixel of another colour in surface mode, fills nothing
    // and reports failure.
    if (!fillable(d.x, d.y))
        return FALSE;
    // Row by row: the run through a seed is filled whole, and each run of
    // fillable pixels just above and below it gives one new seed. The area
    // is the 4-connected one a pixel-by-pixel fill reaches.
    std::vector<POINT> stack{d};
    while (!stack.empty()) {
        const POINT p = stack.back();
        stack.pop_back();
        // Several runs can leave seeds for the same stretch. The first one popped fills it and the
        // others are skipped here.
        if (!fillable(p.x, p.y))
            continue;
        int x0 = p.x, x1 = p.x;
        while (fillable(x0 - 1, p.y))
            --x0;
        while (fillable(x1 + 1, p.y))
            ++x1;
        for (int x = x0; x <= x1; ++x) {
            seen[size_t(p.y - bt) * size_t(bw) + size_t(x - bl)] = 1;
            WriteRaw(t, x + t.ox, p.y + t.oy, brush, hdc->st.rop2);
        }
        for (int ny : {p.y - 1, p.y + 1}) {
            // Remembers whether the pixel before was fillable, so a connected stretch adds one
            // seed at its left end instead of one for each pixel.
            bool previous = false;
            for (int x = x0; x <= x1; ++x) {
                const bool now = fillable(x, ny);
                if (now && !previous)
                    stack.push_back(POINT{x, ny});
                previous = now;
            }
        }
    }
    Done(t);
    return TRUE;
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) { return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER); }

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop)
{
    if (!LiveDC(dst) || width == 0 || height == 0)
        return FALSE;
    bool needSource = UsesSource(rop);
    if (needSource && !LiveDC(src))
        return FALSE;
    Target t;
    if (!GetTarget(dst, t))
        return FALSE;
    int aw = std::abs(width), ah = std::abs(height);
    std::vector<uint32_t> buf;
    std::vector<char> present;
    bool srcMono = false;
    if (needSource) {
        POINT s = Dev(src, xSrc, ySrc);
        // Sizes of the source must be positive. The pixels are taken into a buffer now, before the
        // loop below starts to write.
        if (wSrc <= 0 || hSrc <= 0 || !ReadSource(src, s.x, s.y, wSrc, hSrc, buf, present, srcMono))
            return FALSE;
    }
    // With a null brush the pattern stays 0 and acts as black.
    uint32_t pat = 0;
    BrushPixel(dst->st.brush, pat);
    POINT d = Dev(dst, x, y);
    const SpanRegion& eff = Eff(dst);
    // The clip's spans row by row (its bands lie top to bottom): only the
    // pixels inside are visited, with no test of the region for each.
    const std::vector<SpanRegion::Band>& bands = eff.Bands();
    size_t band = 0;
    for (int j = 0; j < ah; ++j) {
        const int dy = d.y + j;
        // Rows are visited from top to bottom, so the band index only ever moves forward. Bands
        // that end above the row are finished for good.
        while (band < bands.size() && bands[band].bottom <= dy)
            ++band;
        if (band == bands.size())
            break;
        // The row lies in a gap between two bands and is completely clipped.
        if (bands[band].top > dy)
            continue;
        const std::vector<int>& xs = bands[band].xs;
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            for (int i = std::max(0, xs[k] - d.x), end = std::min(aw, xs[k + 1] - d.x); i < end; ++i) {
                int dx = d.x + i;
                int sx = dx + t.ox, sy = dy + t.oy;
                if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
                    continue;
                uint32_t s = 0;
                if (needSource) {
                    // Picks the source pixel by scaling down without smoothing. When 4 pixels are
                    // stretched to 10, column 5 takes 5 * 4 / 10 = 2. For equal sizes this is the
                    // identity.
                    int si = int(int64_t(i) * wSrc / aw), sj = int(int64_t(j) * hSrc / ah);
                    size_t at = size_t(sj) * wSrc + si;
                    if (!present[at])
                        continue;
                    s = buf[at];
                    // Monochrome and colour meet through the text and background colours.
                    if (srcMono && !t.mono)
                        s = (s & 0xFFFFFFu) ? ToPixel(dst->st.bk) : ToPixel(dst->st.text);
                    else if (!srcMono && t.mono)
                        s = (FromPixel(s) == src->st.bk) ? 0xFFFFFFFFu : 0xFF000000u;
                }
                uint32_t& dp = t.px[size_t(sy) * t.stride + sx];
                // On a monochrome destination the combined value may again be a colour in between
                // and is brought back to black or white.
                dp = Quantize(t, RopPixel(rop, dp, s, pat));
            }
        }
    }
    Done(t);
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    // An empty size counts as success here, while StretchBlt reports failure for a size of zero.
    if (width <= 0 || height <= 0)
        return LiveDC(dst) ? TRUE : FALSE;
    return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// ---- device-independent rows ----

namespace {

// The rows a DIB request covers, checked against the bitmap; false when the
// request is not one this layer offers (32-bit BI_RGB rows of full width).
bool DibRows(HBITMAP bitmap, const BITMAPINFO* info, UINT start, UINT lines, int& first, int& count, bool& topDown)
{
    if (!LiveObj(bitmap, OBJ_BITMAP) || !bitmap->surface || !info)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int w = cairo_image_surface_get_width(bitmap->surface);
    int hgt = cairo_image_surface_get_height(bitmap->surface);
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != w || h.biHeight == 0)
        return false;
    // The smallest value has no positive counterpart, so taking its absolute value below would
    // overflow.
    if (h.biHeight == std::numeric_limits<LONG>::min())
        return false;
    int rows = std::min(hgt, int(std::abs(h.biHeight)));
    // The scans asked for are limited to those that exist: with 10 rows, a start of 8 and 5 lines
    // the count is 2. A start at or after the last row is refused before the subtraction could
    // wrap around.
    if (start >= UINT(rows))
        return false;
    count = int(std::min<UINT>(lines, UINT(rows) - start));
    // A negative height means that the first row in memory is the top one; a positive one means
    // that it is the bottom row.
    topDown = h.biHeight < 0;
    first = int(start);
    return count > 0;
}

} // namespace

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT)
{
    if (!info)
        return 0;
    // Without a buffer the call is a question: it fills in the size and format to use, and the
    // caller then allocates biSizeImage bytes and calls again.
    if (!bits) {
        if (!LiveObj(bitmap, OBJ_BITMAP) || !bitmap->surface)
            return 0;
        BITMAPINFOHEADER& h = info->bmiHeader;
        h.biWidth = cairo_image_surface_get_width(bitmap->surface);
        h.biHeight = cairo_image_surface_get_height(bitmap->surface);
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(h.biWidth) * DWORD(h.biHeight) * 4u;
        return 1;
    }
    int first, count;
    bool topDown;
    if (!DibRows(bitmap, info, start, lines, first, count, topDown))
        return 0;
    cairo_surface_t* s = bitmap->surface;
    cairo_surface_flush(s);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    int w = cairo_image_surface_get_width(s), hgt = cairo_image_surface_get_height(s);
    auto* out = static_cast<uint32_t*>(bits);
    for (int k = 0; k < count; ++k) {
        int scan = first + k;
        // In a bottom-up picture of height 10, scan 0 is row 9 of the surface.
        int row = topDown ? scan : hgt - 1 - scan;
        // The caller's rows are packed without a gap, while the surface may have padding, so rows
        // are copied one at a time.
        std::memcpy(out + size_t(k) * size_t(w), px + size_t(row) * size_t(stride), size_t(w) * 4u);
    }
    return count;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT)
{
    int first, count;
    bool topDown;
    if (!bits || !DibRows(bitmap, info, start, lines, first, count, topDown))
        return 0;
    cairo_surface_t* s = bitmap->surface;
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    int w = cairo_image_surface_get_width(s), hgt = cairo_image_surface_get_height(s);
    bool mono = bitmap->bpp == 1;
    const auto* in = static_cast<const uint32_t*>(bits);
    for (int k = 0; k < count; ++k) {
        int scan = first + k;
        int row = topDown ? scan : hgt - 1 - scan;
        uint32_t* dst = px + size_t(row) * size_t(stride);
        const uint32_t* src = in + size_t(k) * size_t(w);
        for (int i = 0; i < w; ++i) {
            // The fourth byte of the caller's data is often undefined. Bitmaps are always opaque,
            // so it is overwritten.
            uint32_t p = 0xFF000000u | src[i];
            // The same threshold as in Quantize, so a monochrome bitmap holds only black and white
            // whichever way it is filled.
            if (mono) {
                int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                p = lum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
            }
            dst[i] = p;
        }
    }
    cairo_surface_mark_dirty(s);
    return count;
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend)
{
    if (!LiveDC(dst) || !LiveDC(src) || width < 0 || height < 0 || wSrc < 0 || hSrc < 0)
        return FALSE;
    if (width == 0 || height == 0)
        return TRUE;
    Target st;
    // Only the size and offset are needed here, for the bounds check. ReadSource fetches the
    // pixels through a target of its own.
    if (!GetTarget(src, st))
        return FALSE;
    POINT s = Dev(src, xSrc, ySrc);
    // The source rectangle must lie inside the source surface.
    if (s.x + st.ox < 0 || s.y + st.oy < 0 || s.x + st.ox + wSrc > st.w || s.y + st.oy + hSrc > st.h)
        return FALSE;
    std::vector<uint32_t> buf;
    std::vector<char> present;
    bool mono = false;
    // Copied before the destination is opened, so blending a surface onto itself reads the old
    // pixels.
    if (!ReadSource(src, s.x, s.y, wSrc, hSrc, buf, present, mono))
        return FALSE;
    Target t;
    if (!GetTarget(dst, t))
        return FALSE;
    POINT d = Dev(dst, x, y);
    const SpanRegion& eff = Eff(dst);
    unsigned a = blend.SourceConstantAlpha;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            int dx = d.x + i, dy = d.y + j;
            if (!eff.Contains(dx, dy))
                continue;
            int sx = dx + t.ox, sy = dy + t.oy;
            if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h)
                continue;
            int si = int(int64_t(i) * wSrc / width), sj = int(int64_t(j) * hSrc / height);
            uint32_t sp = buf[size_t(sj) * wSrc + si];
            uint32_t& dp = t.px[size_t(sy) * t.stride + sx];
            uint32_t out = 0xFF000000u;
            // Blue, green and red are treated alike, 8 bits at a time; alpha stays at the opaque
            // value set above.
            for (int shift = 0; shift <= 16; shift += 8) {
                unsigned sc = (sp >> shift) & 0xFF, dc = (dp >> shift) & 0xFF;
                unsigned v;
                if (blend.AlphaFormat & AC_SRC_ALPHA) {
                    // Premultiplied source with its own alpha, scaled by the constant alpha.
                    unsigned sa = ((sp >> 24) & 0xFF) * a / 255;
                    v = (sc * a + 127) / 255 + (dc * (255 - sa) + 127) / 255;
                } else {
                    // Constant alpha mixes the two in proportion. With alpha 128, source 200 and
                    // destination 100 this is (25600 + 12700 + 127) / 255 = 150.
                    v = (sc * a + dc * (255 - a) + 127) / 255;
                }
                // The two parts are rounded separately above and can add up to more than 255,
                // which would spill into the next channel.
                out |= std::min(v, 255u) << shift;
            }
            dp = Quantize(t, out);
        }
    Done(t);
    return TRUE;
}

BOOL DrawState(HDC hdc, HBRUSH, void*, LPARAM data, WPARAM, int x, int y, int cx, int cy, UINT flags)
{
    if (!LiveDC(hdc))
        return FALSE;
    UINT kind = flags & 0xF;
    if (kind == DST_BITMAP) {
        HBITMAP bmp = reinterpret_cast<HBITMAP>(data);
        if (!LiveObj(bmp, OBJ_BITMAP))
            return FALSE;
        // A size of 0 means the bitmap's own size.
        int w = cx ? cx : cairo_image_surface_get_width(bmp->surface);
        int h = cy ? cy : cairo_image_surface_get_height(bmp->surface);
        HDC mem = CreateCompatibleDC(hdc);
        // The bitmap has to go into a temporary DC, and it can be in only one at a time.
        if (bmp->selectedInto) {
            DeleteDC(mem);
            return FALSE;
        }
        HGDIOBJ old = SelectObject(mem, bmp);
        BOOL ok = BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCCOPY);
        // The disabled look comes from laying a light grey at about half strength over the picture
        // just drawn, which pales all colours.
        if (ok && (flags & DSS_DISABLED)) {
            HBRUSH grey = CreateSolidBrush(0xC0C0C0);
            HDC fill = CreateCompatibleDC(hdc);
            HBITMAP layer = CreateCompatibleBitmap(hdc, w, h);
            HGDIOBJ oldLayer = SelectObject(fill, layer);
            RECT all{0, 0, w, h};
            FillRect(fill, &all, grey);
            BLENDFUNCTION bf;
            bf.SourceConstantAlpha = 128;
            AlphaBlend(hdc, x, y, w, h, fill, 0, 0, w, h, bf);
            // The layer must leave its DC before it can be deleted.
            SelectObject(fill, oldLayer);
            DeleteObject(layer);
            DeleteDC(fill);
            DeleteObject(grey);
        }
        // The caller's bitmap is given back first, so it is free again when this returns.
        SelectObject(mem, old);
        DeleteDC(mem);
        return ok;
    }
    if (kind == DST_TEXT) {
        const char* text = reinterpret_cast<const char*>(data);
        return TextOut(hdc, x, y, text, -1);
    }
    return FALSE;
}

namespace {
struct IconReader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};
// Cairo calls this for each piece of the PNG it wants. The position never passes the size, so the
// subtraction cannot wrap, and a request beyond the end makes the decoder stop with an error.
cairo_status_t ReadIconPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<IconReader*>(closure);
    if (length > r->size - r->pos)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// The picture of an icon with its alpha (premultiplied ARGB): a module's
// RT_ICON resource (PNG data), or a built-in picture for the system's
// application icon. Null when there is none.
cairo_surface_t* IconPicture(HICON icon)
{
    // The surface returned belongs to the caller, who must destroy it; DrawIconEx does so on every
    // path.
    int id = ui::CursorId(icon);
    HINSTANCE module = ui::CursorModule(icon);
    if (module) {
        const ResourceEntry* res = FindModuleResource(module, RT_ICON, id);
        if (!res || !res->data)
            return nullptr;
        IconReader reader{static_cast<const unsigned char*>(res->data), res->size, 0};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadIconPng, &reader);
        // Pictures that carry only alpha and no colour are refused along with data that cannot be
        // decoded.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8 ||
            cairo_image_surface_get_format(s) == CAIRO_FORMAT_A1) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
            // RGB24 data: the same layout with the alpha byte undefined.
            int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(argb);
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(s);
            s = argb;
        }
        cairo_surface_flush(s);
        return s;
    }
    // Without a module this is the only id that has a picture.
    if (id != 32512)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The picture fills columns 2 to 29 and rows 4 to 27 of the 32 by 32 square: a dark
            // frame, a blue strip above row 9 and white below it. The rest stays transparent.
            bool inside = x >= 2 && x < 30 && y >= 4 && y < 28;
            bool frame = inside && (x == 2 || x == 29 || y == 4 || y == 27);
            px[size_t(y) * stride + x] = !inside ? 0u : frame ? 0xFF404040u : y < 9 ? 0xFF3070C0u : 0xFFFFFFFFu;
        }
    cairo_surface_mark_dirty(s);
    return s;
}
} // namespace

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT)
{
    if (!LiveDC(hdc) || !icon)
        return FALSE;
    cairo_surface_t* pic = IconPicture(icon);
    if (!pic)
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t)) {
        cairo_surface_destroy(pic);
        return FALSE;
    }
    const uint32_t* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(pic));
    int sw = cairo_image_surface_get_width(pic), sh = cairo_image_surface_get_height(pic);
    int stride = cairo_image_surface_get_stride(pic) / 4;
    // A size of 0 or less takes the size of the picture itself, which is what DrawIcon uses.
    int w = cx > 0 ? cx : sw, h = cy > 0 ? cy : sh;
    POINT d = Dev(hdc, x, y);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Nearest source pixel when the icon is drawn at another size.
            uint32_t p = src[size_t(j * sh / h) * stride + size_t(i * sw / w)];
            uint32_t a = p >> 24;
            if (a == 0)
                continue;
            int dx = d.x + i, dy = d.y + j;
            if (a < 255) {
                // Premultiplied source over the destination.
                uint32_t under;
                // The pixel underneath is needed for blending, and where it lies outside the
                // surface there is nothing to draw either.
                if (!ReadPixel(hdc, dx, dy, under))
                    continue;
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    uint32_t sc = (p >> shift) & 0xFF, dc = (under >> shift) & 0xFF;
                    // The source is already multiplied by its alpha, so only the destination is
                    // scaled. With alpha 128, source 100 and destination 200 this gives 100 + 100
                    // = 200.
                    out |= std::min(255u, sc + (dc * (255 - a) + 127) / 255) << shift;
                }
                p = out;
            }
            // Plot applies the clip and the current drawing mode. The pixel is made opaque because
            // the surface has no transparency of its own.
            Plot(hdc, t, dx, dy, p | 0xFF000000u);
        }
    Done(t);
    cairo_surface_destroy(pic);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, 0); }

// ============================================================================
// Text

BOOL TextOut(HDC hdc, int x, int y, const char* text, int length)
{
    if (!LiveDC(hdc) || !text)
        return FALSE;
    if (length < 0)
        length = int(std::strlen(text));
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    HFONT font = hdc->st.font;
    PangoLayout* layout = MakeLayout(MeasureContext(), font, text, length, Antialiased(font));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // With TA_UPDATECP the text starts at the current position and x and y are ignored. After
    // drawing, the position moves on by the width, so the next call continues the line.
    POINT p = (hdc->st.align & TA_UPDATECP) ? hdc->st.pos : POINT{x, y};
    POINT d = Dev(hdc, p.x, p.y);
    // The alignment is a set of bits: 6 covers the horizontal choice and 24 the vertical one. Left
    // and top need no correction because the layout is placed by its upper left corner.
    UINT h = hdc->st.align & 6, v = hdc->st.align & 24;
    if (h == TA_RIGHT)
        d.x -= logical.width;
    else if (h == TA_CENTER)
        d.x -= logical.width / 2;
    if (v == TA_BOTTOM)
        d.y -= logical.height;
    else if (v == TA_BASELINE)
        d.y -= pango_layout_get_baseline(layout) / PANGO_SCALE;
    // In opaque mode the whole text box is painted first, and the text goes over it.
    if (hdc->st.bkMode == OPAQUE)
        FillShape(hdc, t, SpanRegion::Rect(d.x, d.y, d.x + logical.width, d.y + logical.height), ToPixel(hdc->st.bk),
                  R2_COPYPEN);
    ShowLayout(hdc, t, layout, d.x, d.y, hdc->st.text, nullptr);
    if (hdc->st.align & TA_UPDATECP)
        hdc->st.pos.x += logical.width;
    g_object_unref(layout);
    Done(t);
    return TRUE;
}

namespace {

// The text without its prefix marks ("&&" shows one ampersand); `underlined`
// receives the byte range of the character the first single "&" marks, the
// letter that answers the control (empty when there is none).
std::string StripPrefix(const std::string& s, std::pair<size_t, size_t>* underlined = nullptr)
{
    // For example "Save && E&xit" becomes "Save & Exit" and the range is 8 to 9, the letter x. The
    // range counts bytes in the result, not in the input, because pango wants it that way.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                // Skips the second ampersand, which would otherwise be taken as a mark for the
                // next letter.
                ++i;
            } else if (underlined && underlined->first == underlined->second && i + 1 < s.size()) {
                size_t end = i + 2;
                // A marked letter can take several bytes in UTF-8. Continuation bytes have the
                // form 10xxxxxx and are included, so the range never ends inside a character.
                while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
                    ++end;
                *underlined = {out.size(), out.size() + (end - i - 1)};
            }
            // A single ampersand is dropped in all cases, also at the end of the text or when a
            // letter has been marked already.
            continue;
        }
        out += s[i];
    }
    return out;
}

// Removes a whole character: continuation bytes are taken off until the first byte of the
// character has gone too. Cutting at a byte would leave invalid UTF-8.
void PopUtf8(std::string& s)
{
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

} // namespace

// The text is prepared first (prefix marks, ellipsis, line breaking), then measured, and only then
// placed in the rectangle and drawn. With DT_CALCRECT it stops after measuring. The result is the
// height of the text.
int DrawText(HDC hdc, const char* text, int length, RECT* rect, UINT format)
{
    if (!LiveDC(hdc) || !text || !rect)
        return 0;
    std::string s(text, length < 0 ? std::strlen(text) : size_t(length));
    std::pair<size_t, size_t> underlined{0, 0};
    if (!(format & DT_NOPREFIX))
        s = StripPrefix(s, &underlined);
    HFONT font = hdc->st.font;
    int boxW = rect->right - rect->left;
    bool single = (format & DT_SINGLELINE) != 0;
    if ((format & DT_END_ELLIPSIS) && single) {
        SIZE sz = MeasureText(font, s.c_str(), int(s.size()));
        if (sz.cx > boxW) {
            // Remove the last character until the text with "..." fits.
            std::string base = s;
            // Each step measures the shortened text again. If not even one character fits, the
            // dots alone are drawn, and the clip to the rectangle cuts them.
            while (!base.empty()) {
                PopUtf8(base);
                std::string candidate = base + "...";
                if (MeasureText(font, candidate.c_str(), int(candidate.size())).cx <= boxW)
                    break;
            }
            s = base + "...";
            // The marked letter has been cut off; without this the underline would fall on the
            // dots.
            if (underlined.second > base.size())
                underlined = {0, 0};
        }
    }
    PangoLayout* layout = MakeLayout(MeasureContext(), font, s.c_str(), int(s.size()), Antialiased(font));
    if (underlined.second > underlined.first && underlined.second <= s.size()) {
        // The marked letter is drawn underlined, as the platform shows it.
        PangoAttrList* attributes = pango_layout_get_attributes(layout);
        // The list belongs to the layout and may hold the underline or strike-out of the font, so
        // a copy is extended and set again.
        attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
        PangoAttribute* line = pango_attr_underline_new(PANGO_UNDERLINE_LOW);
        line->start_index = guint(underlined.first);
        line->end_index = guint(underlined.second);
        pango_attr_list_insert(attributes, line);
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    if (!single) {
        pango_layout_set_single_paragraph_mode(layout, FALSE);
        if (format & DT_WORDBREAK) {
            // The width is at least one pixel, because pango takes a negative width as no wrapping
            // at all. Words too long for a line are broken between characters.
            pango_layout_set_width(layout, std::max(1, boxW) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        PangoAlignment al = (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
        pango_layout_set_alignment(layout, al);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    int height = logical.height;
    // Only the right and bottom edges change. This returns before a target is needed, so text can
    // also be measured with a screen DC.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + logical.width;
        // Wrapped text never reports more than the width it was given.
        if (!single && (format & DT_WORDBREAK))
            rect->right = rect->left + std::min(boxW, logical.width);
        rect->bottom = rect->top + height;
        g_object_unref(layout);
        return height;
    }
    Target t;
    if (!GetTarget(hdc, t)) {
        g_object_unref(layout);
        return 0;
    }
    int x = rect->left, y = rect->top;
    if (single || !(format & DT_WORDBREAK)) {
        if (format & DT_CENTER)
            x = rect->left + (boxW - logical.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - logical.width;
    } else {
        x = rect->left - logical.x;
    }
    // Vertical placing is offered for a single line only; text of several lines always starts at
    // the top.
    if (single && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - height) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect->bottom - height;
    POINT d = Dev(hdc, x, y);
    POINT r0 = Dev(hdc, rect->left, rect->top), r1 = Dev(hdc, rect->right, rect->bottom);
    SpanRegion box = SpanRegion::Rect(r0.x, r0.y, r1.x, r1.y);
    // Text is cut at the rectangle unless DT_NOCLIP is set. A null clip here means that only the
    // DC's own region limits it.
    const SpanRegion* clip = (format & DT_NOCLIP) ? nullptr : &box;
    if (hdc->st.bkMode == OPAQUE) {
        SpanRegion bg = SpanRegion::Rect(d.x + logical.x, d.y, d.x + logical.x + logical.width, d.y + height);
        if (clip)
            bg = SpanRegion::Combine(bg, box, SpanRegion::Op::And);
        FillShape(hdc, t, bg, ToPixel(hdc->st.bk), R2_COPYPEN);
    }
    ShowLayout(hdc, t, layout, d.x, d.y, hdc->st.text, clip);
    g_object_unref(layout);
    Done(t);
    return height;
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int length, SIZE* size)
{
    if (!LiveDC(hdc) || !text || !size)
        return FALSE;
    // A negative length stands for a string that ends in a null byte, as in TextOut. The size
    // comes from the same layout code as the drawing.
    if (length < 0)
        length = int(std::strlen(text));
    *size = MeasureText(hdc->st.font, text, length);
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm)
{
    if (!LiveDC(hdc) || !tm)
        return FALSE;
    HFONT f = LiveObj(hdc->st.font, OBJ_FONT) ? hdc->st.font : DefaultFont();
    SIZE cell = MeasureText(f, "Ay", 2);
    SIZE alpha = MeasureText(f, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52);
    tm->tmHeight = cell.cy;
    tm->tmAscent = Baseline(f);
    tm->tmDescent = cell.cy - tm->tmAscent;
    tm->tmInternalLeading = 0;
    tm->tmExternalLeading = 0;
    // The average over 52 letters, rounded to the nearest: a total of 312 pixels gives (312 / 26 +
    // 1) / 2 = 6. DialogBaseUnits uses the same formula, and the two should stay alike.
    tm->tmAveCharWidth = (alpha.cx / 26 + 1) / 2;
    tm->tmMaxCharWidth = MeasureText(f, "W", 1).cx;
    tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
    return TRUE;
}

// ============================================================================
// Regions

namespace {
// The answer most region functions give. One rectangle counts as simple, and whatever needs more
// spans as complex.
int RegionKind(const SpanRegion& r) { return r.Empty() ? NULLREGION : r.IsRectangle() ? SIMPLEREGION : COMPLEXREGION; }
HRGN NewRegion(SpanRegion&& r)
{
    HRGN h = NewObj(OBJ_REGION);
    h->region = std::move(r);
    return h;
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    // Corners in the wrong order are put right, so the region is never inverted.
    return NewRegion(SpanRegion::Rect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                      std::max(top, bottom)));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return NewRegion(SpanRegion::Ellipse(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                         std::max(top, bottom)));
}
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (!points || count < 0)
        return nullptr;
    std::vector<SpanRegion::Point> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pts[size_t(i)] = {points[i].x, points[i].y};
    return NewRegion(SpanRegion::Polygon(pts.data(), count,
                                         fillMode == WINDING ? SpanRegion::FillMode::Winding : SpanRegion::FillMode::Alternate));
}
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    if (!LiveObj(region, OBJ_REGION))
        return FALSE;
    region->region = SpanRegion::Rect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                      std::max(top, bottom));
    return TRUE;
}

// The destination must already be a region; its old content is replaced. It may be one of the
// sources, as the result is complete before it is stored. After an error it keeps what it had.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode)
{
    if (!LiveObj(dst, OBJ_REGION) || !LiveObj(a, OBJ_REGION))
        return ERROR;
    // A copy needs no second region, so b is tested only after this.
    if (mode == RGN_COPY) {
        dst->region = a->region;
        return RegionKind(dst->region);
    }
    if (!LiveObj(b, OBJ_REGION))
        return ERROR;
    SpanRegion::Op op;
    switch (mode) {
    case RGN_AND: op = SpanRegion::Op::And; break;
    case RGN_OR: op = SpanRegion::Op::Or; break;
    case RGN_XOR: op = SpanRegion::Op::Xor; break;
    case RGN_DIFF: op = SpanRegion::Op::Diff; break;
    default: return ERROR;
    }
    dst->region = SpanRegion::Combine(a->region, b->region, op);
    return RegionKind(dst->region);
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    if (!LiveObj(region, OBJ_REGION))
        return ERROR;
    region->region.Offset(dx, dy);
    return RegionKind(region->region);
}

BOOL PtInRegion(HRGN region, int x, int y) { return LiveObj(region, OBJ_REGION) && region->region.Contains(x, y); }

BOOL RectInRegion(HRGN region, const RECT* r)
{
    return LiveObj(region, OBJ_REGION) && r && region->region.IntersectsRect(r->left, r->top, r->right, r->bottom);
}

int GetRgnBox(HRGN region, RECT* rect)
{
    if (!LiveObj(region, OBJ_REGION) || !rect)
        return ERROR;
    int l, t, r, b;
    // The smallest rectangle around the region, which for a complex region also contains points
    // that are not in it.
    region->region.Box(l, t, r, b);
    *rect = RECT{l, t, r, b};
    return RegionKind(region->region);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    return LiveObj(a, OBJ_REGION) && LiveObj(b, OBJ_REGION) && a->region == b->region;
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    if (!LiveDC(hdc))
        return ERROR;
    DCState& st = hdc->st;
    // A null region with RGN_COPY removes the clip, and the DC can again draw on its whole visible
    // area. For the other modes a region is required.
    if (!region) {
        if (mode != RGN_COPY)
            return ERROR;
        st.hasClip = false;
        hdc->effValid = false;
        return RegionKind(Eff(hdc));
    }
    if (!LiveObj(region, OBJ_REGION))
        return ERROR;
    if (mode == RGN_COPY || !st.hasClip) {
        // Without a clip there is nothing to subtract from, so the visible area takes its place:
        // excluding a region leaves everything else visible.
        if (mode == RGN_DIFF) {
            st.clip = SpanRegion::Combine(hdc->vis, region->region, SpanRegion::Op::Diff);
        } else if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR) {
            // The region is copied, so the caller may change or delete it afterwards without
            // affecting the DC.
            st.clip = region->region;
        } else if (mode == RGN_XOR) {
            st.clip = SpanRegion::Combine(hdc->vis, region->region, SpanRegion::Op::Xor);
        } else {
            return ERROR;
        }
    } else {
        SpanRegion::Op op;
        switch (mode) {
        case RGN_AND: op = SpanRegion::Op::And; break;
        case RGN_OR: op = SpanRegion::Op::Or; break;
        case RGN_XOR: op = SpanRegion::Op::Xor; break;
        case RGN_DIFF: op = SpanRegion::Op::Diff; break;
        default: return ERROR;
        }
        // From the second selection on, the region is combined with the clip that is already set.
        // An unknown mode has returned before this and left the clip as it was.
        st.clip = SpanRegion::Combine(st.clip, region->region, op);
    }
    st.hasClip = true;
    hdc->effValid = false;
    // The kind describes what can really be drawn on, the clip cut by the visible area. NULLREGION
    // tells a caller that drawing would have no effect.
    return RegionKind(Eff(hdc));
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    // A temporary region is enough because ExtSelectClipRgn copies it.
    HRGN r = CreateRectRgn(left, top, right, bottom);
    int kind = ExtSelectClipRgn(hdc, r, RGN_AND);
    DeleteObject(r);
    return kind;
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    HRGN r = CreateRectRgn(left, top, right, bottom);
    int kind = ExtSelectClipRgn(hdc, r, RGN_DIFF);
    DeleteObject(r);
    return kind;
}

int GetClipBox(HDC hdc, RECT* rect)
{
    if (!LiveDC(hdc) || !rect)
        return ERROR;
    int l, t, r, b;
    Eff(hdc).Box(l, t, r, b);
    *rect = RECT{l - hdc->st.viewport.x, t - hdc->st.viewport.y, r - hdc->st.viewport.x, b - hdc->st.viewport.y};
    return RegionKind(Eff(hdc));
}

// ============================================================================
// Window DCs and painting

namespace ui::detail {
bool InUpdate();
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!IsLive(hwnd) || !paint)
        return nullptr;
    // Taken before the flags are cleared. Without a pending update the rectangle is empty, and so
    // is the area that can be painted.
    RECT upd = hwnd->hasUpdate ? hwnd->update : RECT{};
    bool erase = hwnd->hasUpdate && hwnd->updateErase;
    // Cleared before WM_ERASEBKGND is sent, so an area invalidated by that handler stays pending
    // and is not lost.
    hwnd->hasUpdate = false;
    hwnd->updateErase = false;
    HDC dc = MakeWindowDC(hwnd, false);
    // Painting is limited to the part that needs it, although the handler may draw the whole
    // window.
    dc->vis = SpanRegion::Combine(dc->vis, SpanRegion::Rect(upd.left, upd.top, upd.right, upd.bottom), SpanRegion::Op::And);
    paint->hdc = dc;
    paint->rcPaint = upd;
    paint->fErase = FALSE;
    // A handler that answers 0 has not erased the background, and fErase passes that duty on to
    // the code that paints.
    if (erase && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0))
        paint->fErase = TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !LiveDC(paint->hdc))
        return FALSE;
    // The DC goes first and is freed even if the window was destroyed while it painted. Only a
    // live window is then shown, and not while an update is running.
    FreeDC(paint->hdc);
    if (IsLive(hwnd) && !ui::detail::InUpdate())
        BackendPresent(TopLevelOf(hwnd));
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    // Without a window the DC can be used to measure text and to read settings. Drawing calls fail
    // on it because GetTarget finds no surface.
    if (!hwnd) {
        HDC dc = NewDC();
        dc->screen = true;
        return dc;
    }
    if (!IsLive(hwnd))
        return nullptr;
    return MakeWindowDC(hwnd, false);
}

HDC GetWindowDC(HWND hwnd)
{
    if (!IsLive(hwnd))
        return nullptr;
    return MakeWindowDC(hwnd, true);
}

int ReleaseDC(HWND hwnd, HDC hdc)
{
    // Memory DCs are refused here and must be ended with DeleteDC.
    if (!LiveDC(hdc) || hdc->memory)
        return 0;
    FreeDC(hdc);
    // Drawing outside of a paint cycle becomes visible at this point, so a DC that is kept without
    // being released leaves its drawing unseen.
    if (IsLive(hwnd) && !ui::detail::InUpdate())
        BackendPresent(TopLevelOf(hwnd));
    return 1;
}

// ============================================================================
// Image lists

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    // The size is fixed for all pictures of the list. The list itself grows as pictures are added,
    // so the last two arguments are not used.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
        return nullptr;
    auto* list = new ImageListObject;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    ImageLists().insert(list);
    return reinterpret_cast<HIMAGELIST>(list);
}

namespace {
// Turns a handle into a pointer after finding it in the register, and gives null for one that was
// destroyed.
ImageListObject* IL(HIMAGELIST h)
{
    auto* p = reinterpret_cast<ImageListObject*>(h);
    return (p && ImageLists().count(p)) ? p : nullptr;
}
void FreeImageList(ImageListObject* list)
{
    for (cairo_surface_t* s : list->images)
        cairo_surface_destroy(s);
    ImageLists().erase(list);
    delete list;
}

// Splits a strip into images; a pixel is transparent where the mask says so.
int AddImages(ImageListObject* list, HBITMAP image, const std::function<bool(int, int, uint32_t)>& transparent)
{
    int w = cairo_image_surface_get_width(image->surface), h = cairo_image_surface_get_height(image->surface);
    cairo_surface_flush(image->surface);
    const uint32_t* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image->surface));
    int sstride = cairo_image_surface_get_stride(image->surface) / 4;
    int first = int(list->images.size());
    // A strip 40 pixels wide with pictures of 16 gives two; the 8 columns left over are ignored.
    // The answer is the index of the first new picture, or -1 if the strip is too narrow for even
    // one.
    int count = w / list->cx;
    for (int k = 0; k < count; ++k) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, list->cx, list->cy);
        uint32_t* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
        int dstride = cairo_image_surface_get_stride(s) / 4;
        for (int y = 0; y < list->cy; ++y)
            for (int x = 0; x < list->cx; ++x) {
                // A strip that is lower than the pictures is continued with opaque black, and the
                // mask is not asked about those rows.
                uint32_t p = y < h ? src[size_t(y) * sstride + k * list->cx + x] : 0xFF000000u;
                // Transparency applies only to lists made with ILC_MASK; in others the mask has no
                // effect.
                bool clear = (list->flags & ILC_MASK) && y < h && transparent(k * list->cx + x, y, p);
                dst[size_t(y) * dstride + x] = clear ? 0u : (p | 0xFF000000u);
            }
        cairo_surface_mark_dirty(s);
        list->images.push_back(s);
    }
    return count > 0 ? first : -1;
}
} // namespace

BOOL ImageList_Destroy(HIMAGELIST h)
{
    ImageListObject* list = IL(h);
    if (!list)
        return FALSE;
    FreeImageList(list);
    return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask)
{
    ImageListObject* list = IL(h);
    if (!list || !LiveObj(image, OBJ_BITMAP))
        return -1;
    const uint32_t* mpx = nullptr;
    int mstride = 0, mw = 0, mh = 0;
    // The mask is optional. Without one mpx stays null and every pixel is opaque; outside a mask
    // that is too small the picture is opaque as well.
    if (LiveObj(mask, OBJ_BITMAP)) {
        cairo_surface_flush(mask->surface);
        mpx = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mask->surface));
        mstride = cairo_image_surface_get_stride(mask->surface) / 4;
        mw = cairo_image_surface_get_width(mask->surface);
        mh = cairo_image_surface_get_height(mask->surface);
    }
    return AddImages(list, image, [&](int x, int y, uint32_t) {
        // A set (white) mask pixel marks a transparent image pixel.
        return mpx && x < mw && y < mh && (mpx[size_t(y) * mstride + x] & 0xFFFFFFu) != 0;
    });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF maskColor)
{
    ImageListObject* list = IL(h);
    if (!list || !LiveObj(image, OBJ_BITMAP))
        return -1;
    // Compared without alpha, so every pixel with exactly this colour becomes transparent, inside
    // the picture too.
    uint32_t key = ToPixel(maskColor) & 0xFFFFFFu;
    return AddImages(list, image, [&](int, int, uint32_t p) { return (p & 0xFFFFFFu) == key; });
}

BOOL ImageList_Remove(HIMAGELIST h, int index)
{
    ImageListObject* list = IL(h);
    if (!list)
        return FALSE;
    if (index == -1) {
        for (cairo_surface_t* s : list->images)
            cairo_surface_destroy(s);
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || size_t(index) >= list->images.size())
        return FALSE;
    cairo_surface_destroy(list->images[size_t(index)]);
    // Pictures behind the removed one move down by one, so indexes kept by the caller have to be
    // adjusted.
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h)
{
    ImageListObject* list = IL(h);
    return list ? int(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy)
{
    ImageListObject* list = IL(h);
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC hdc, int x, int y, UINT)
{
    ImageListObject* list = IL(h);
    if (!list || index < 0 || size_t(index) >= list->images.size() || !LiveDC(hdc))
        return FALSE;
    Target t;
    if (!GetTarget(hdc, t))
        return FALSE;
    cairo_surface_t* img = list->images[size_t(index)];
    const uint32_t* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img));
    int sstride = cairo_image_surface_get_stride(img) / 4;
    POINT d = Dev(hdc, x, y);
    for (int j = 0; j < list->cy; ++j)
        for (int i = 0; i < list->cx; ++i) {
            uint32_t p = src[size_t(j) * sstride + i];
            // Pixels are either transparent or opaque, so skipping the first kind is all the
            // masking that is needed. Plot then applies the clip and the drawing mode.
            if ((p >> 24) == 0)
                continue;
            Plot(hdc, t, d.x + i, d.y + j, p);
        }
    Done(t);
    return TRUE;
}

// ============================================================================
// Substitute services

namespace ui {

namespace {
struct PngReader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    if (r->pos + length > r->size)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Takes over the surface it is given and destroys it on every path, also when decoding has failed.
// Callers can therefore pass the result of a cairo call straight in.
HBITMAP BitmapFromSurface(cairo_surface_t* png)
{
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    HBITMAP b = NewBitmap(w, h, 32);
    if (!b) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Flatten: bitmaps are opaque; transparent PNG pixels take the face colour.
    cairo_t* cr = cairo_create(b->surface);
    cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(b->surface);
    cairo_surface_destroy(png);
    return b;
}
} // namespace

HBITMAP CreateBitmapFromPng(const void* data, size_t size)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Data too short for the signature or with other bytes in it is turned away before cairo sees
    // it.
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return nullptr;
    PngReader r{static_cast<const unsigned char*>(data), size, 0};
    return BitmapFromSurface(cairo_image_surface_create_from_png_stream(ReadPng, &r));
}

HBITMAP LoadPngFile(const std::string& path) { return BitmapFromSurface(cairo_image_surface_create_from_png(path.c_str())); }

bool detail::WriteSurfacePng(cairo_surface_t* surface, const std::string& path, std::string* why)
{
    // The writer gets a scratch path to write to and only reports whether that worked. An empty
    // cause means success.
    const std::string cause = WriteThroughScratch(path, [surface](const std::string& scratch) {
        return cairo_surface_write_to_png(surface, scratch.c_str()) == CAIRO_STATUS_SUCCESS;
    });
    if (why)
        *why = cause;
    return cause.empty();
}

bool WriteWindowPng(HWND hwnd, const std::string& path, std::string* why)
{
    if (!IsLive(hwnd))
        return false;
    // Pending painting is finished first so that the picture is up to date. Paint handlers can
    // destroy windows, which is why the handle is tested again below.
    PaintAll();
    if (!IsLive(hwnd))
        return false;
    HWND top = TopLevelOf(hwnd);
    EnsureSurface(top);
    cairo_surface_flush(top->surface);
    // The surface belongs to the top-level window and shows exactly that window, so it needs no
    // cropping.
    if (top == hwnd)
        return detail::WriteSurfacePng(top->surface, path, why);
    POINT o = ClientOriginInTopLevel(hwnd);
    FrameMetrics m = Metrics(hwnd);
    int w = hwnd->rect.right - hwnd->rect.left, h = hwnd->rect.bottom - hwnd->rect.top;
    if (w <= 0 || h <= 0)
        return false;
    cairo_surface_t* crop = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(crop);
    // Moves the child's outer corner, frame included, to (0, 0). With a client origin of (50, 80)
    // and metrics of 2 the offset is (-48, -78).
    cairo_set_source_surface(cr, top->surface, -(o.x - m.left), -(o.y - m.top));
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = detail::WriteSurfacePng(crop, path, why);
    cairo_surface_destroy(crop);
    return ok;
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* why)
{
    if (!LiveObj(bitmap, OBJ_BITMAP))
        return false;
    cairo_surface_flush(bitmap->surface);
    return detail::WriteSurfacePng(bitmap->surface, path, why);
}

COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    if (!IsLive(hwnd))
        return CLR_INVALID;
    HWND top = TopLevelOf(hwnd);
    // Reads what is on the surface now and does not paint first. Coordinates count from the client
    // area, so the frame can be reached with negative ones.
    EnsureSurface(top);
    cairo_surface_flush(top->surface);
    POINT o = ClientOriginInTopLevel(hwnd);
    int sx = o.x + x, sy = o.y + y;
    int w = cairo_image_surface_get_width(top->surface), h = cairo_image_surface_get_height(top->surface);
    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
        return CLR_INVALID;
    const uint32_t* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(top->surface));
    return FromPixel(px[size_t(sy) * (cairo_image_surface_get_stride(top->surface) / 4) + sx]);
}

std::string MapFontFace(const std::string& face)
{
    std::string f;
    for (char c : face)
        f += char(std::tolower(static_cast<unsigned char>(c)));
    // Fixed-width names are tested first, since such a name may contain "sans" as well. The second
    // test leaves out names with "sans", so "Sans Serif" is not taken for a serif face. Whatever
    // matches nothing gets the sans-serif font.
    if (f.find("mono") != std::string::npos || f.find("courier") != std::string::npos ||
        f.find("console") != std::string::npos || f.find("consolas") != std::string::npos ||
        f.find("fixedsys") != std::string::npos || f.find("terminal") != std::string::npos)
        return "DejaVu Sans Mono";
    if (f.find("sans") == std::string::npos &&
        (f.find("serif") != std::string::npos || f.find("times") != std::string::npos ||
         f.find("georgia") != std::string::npos || f.find("roman") != std::string::npos))
        return "DejaVu Serif";
    return "DejaVu Sans";
}

int LiveGdiObjectCount()
{
    // Counts DCs and all objects that are not stock, shared images included. Comparing the number
    // before and after an action shows objects that were not released.
    int n = int(G().dcs.size());
    for (HGDIOBJ o : G().objects)
        if (!o->stock)
            ++n;
    return n;
}

} // namespace ui

namespace ui::detail {

SIZE DialogBaseUnits(HFONT font)
{
    if (!LiveObj(font, OBJ_FONT))
        font = DefaultFont();
    SIZE alpha = MeasureText(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52);
    SIZE cell = MeasureText(font, "Ay", 2);
    // The average letter width and the line height of the font, the two measures dialog units are
    // based on.
    return SIZE{(alpha.cx / 26 + 1) / 2, cell.cy};
}

void ResetGdi()
{
    auto& g = G();
    // The order matters: the shared table goes first, as its bitmaps are freed below, then the DCs
    // let go of their objects, and the objects come last. Stock objects survive, so their handles
    // stay good.
    g.shared.clear();
    // Loops over a copy, because FreeDC removes the entry from the set and would spoil the
    // iteration. The loops over objects and image lists do the same.
    for (HDC dc : std::vector<HDC>(g.dcs.begin(), g.dcs.end()))
        FreeDC(dc);
    for (HGDIOBJ o : std::vector<HGDIOBJ>(g.objects.begin(), g.objects.end()))
        if (!o->stock) {
            o->selectedCount = 0;
            o->selectedInto = nullptr;
            FreeObj(o);
        }
    for (ImageListObject* l : std::vector<ImageListObject*>(ImageLists().begin(), ImageLists().end()))
        FreeImageList(l);
}


HBITMAP FindSharedBitmap(HINSTANCE module, int id, int cx, int cy)
{
    auto& g = G();
    auto it = g.shared.find(std::make_tuple(module, id, cx, cy));
    if (it == g.shared.end())
        return nullptr;
    // The table does not own the bitmaps. An entry whose bitmap is no longer alive is removed, and
    // the caller loads the image again.
    if (!LiveObj(it->second, OBJ_BITMAP)) {
        g.shared.erase(it);
        return nullptr;
    }
    return it->second;
}

void KeepSharedBitmap(HINSTANCE module, int id, int cx, int cy, HBITMAP bitmap)
{
    if (!LiveObj(bitmap, OBJ_BITMAP))
        return;
    // From here on DeleteObject refuses the bitmap, so several callers can hold the same handle
    // without one of them taking it from the others.
    bitmap->shared = true;
    G().shared[std::make_tuple(module, id, cx, cy)] = bitmap;
}

} // namespace ui::detail
