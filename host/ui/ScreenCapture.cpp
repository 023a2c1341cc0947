// What the screen shows of a top-level window. On the SDL2 backend the
// window's X11 window is read back from the X server (XGetImage), so a test
// sees what reached the screen, not what the layer meant to draw; headless,
// the window's own surface stands in. A window that is not shown (hidden,
// minimised, not yet mapped by the server) has no picture.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/WindowImpl.h"

// Last: the X11 headers define macros that the layer's own names would meet.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace ui::detail;

namespace {

int Shift(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int Scale(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    unsigned long v = (pixel & mask) >> Shift(mask);
    unsigned long max = mask >> Shift(mask);
    return int((v * 255 + max / 2) / max);
}

// A new ARGB surface of the window as the X server holds it, or nullptr.
cairo_surface_t* FromServer(HWND top)
{
    SDL_Window* window = SDL_GetWindowFromID(ui::SdlWindowId(top));
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) ||
        (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable)
        return nullptr;
    int w = attributes.width, h = attributes.height;
    if (w <= 0 || h <= 0)
        return nullptr;
    // Only the part of the window that lies on the screen can be read (the
    // server refuses the rest, and its refusal would end the program); what
    // lies beyond the screen's edges stays black, as nothing shows it.
    XWindowAttributes root;
    int rx = 0, ry = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(display, attributes.root, &root) ||
        !XTranslateCoordinates(display, xwindow, attributes.root, 0, 0, &rx, &ry, &child))
        return nullptr;
    const int x0 = std::max(0, -rx), y0 = std::max(0, -ry);
    const int x1 = std::min(w, root.width - rx), y1 = std::min(h, root.height - ry);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* rows = cairo_image_surface_get_data(out);
    int stride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(stride)), w, 0xFF000000u);
    if (x1 > x0 && y1 > y0) {
        XImage* image =
            XGetImage(display, xwindow, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
        if (!image) {
            cairo_surface_destroy(out);
            return nullptr;
        }
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(stride));
            for (int x = x0; x < x1; ++x) {
                unsigned long p = XGetPixel(image, x - x0, y - y0);
                row[x] = 0xFF000000u | (uint32_t(Scale(p, image->red_mask)) << 16) |
                         (uint32_t(Scale(p, image->green_mask)) << 8) | uint32_t(Scale(p, image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    cairo_surface_mark_dirty(out);
    return out;
}

cairo_surface_t* Capture(HWND top)
{
    if (!IsWindow(top))
        return nullptr;
    ui::PaintAll();
    if (!IsLive(top) || top->parent || !(top->style & WS_VISIBLE) || top->minimized)
        return nullptr;
    if (ui::SdlBackendActive())
        return FromServer(top);
    EnsureSurface(top);
    cairo_surface_flush(top->surface);
    return cairo_surface_reference(top->surface);
}

} // namespace

namespace ui {

bool WriteScreenPng(HWND topLevel, const std::string& path, std::string* why)
{
    cairo_surface_t* s = Capture(topLevel);
    if (!s) {
        if (why)
            *why = "the window is not shown";
        return false;
    }
    bool ok = detail::WriteSurfacePng(s, path, why);
    cairo_surface_destroy(s);
    return ok;
}

bool ReadScreen(HWND topLevel, int& width, int& height, std::vector<uint32_t>& pixels)
{
    cairo_surface_t* s = Capture(topLevel);
    if (!s)
        return false;
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xFFFFFFu;
    }
    cairo_surface_destroy(s);
    return true;
}

COLORREF ScreenPixel(HWND topLevel, int x, int y)
{
    cairo_surface_t* s = Capture(topLevel);
    if (!s)
        return CLR_INVALID;
    POINT o = ClientOriginInTopLevel(topLevel);
    int sx = o.x + x, sy = o.y + y;
    COLORREF c = CLR_INVALID;
    if (sx >= 0 && sy >= 0 && sx < cairo_image_surface_get_width(s) && sy < cairo_image_surface_get_height(s)) {
        uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                       size_t(sy) * size_t(cairo_image_surface_get_stride(s)))[sx];
        c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    cairo_surface_destroy(s);
    return c;
}

} // namespace ui
