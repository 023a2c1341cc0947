// Module cursor pictures. A module's RT_CURSOR resource holds a PNG; its text
// chunk "hotspot" gives the hot spot as "x,y" (the picture's centre when the
// chunk is absent or unreadable). A picture is decoded once per cursor handle;
// a resource without a readable PNG is logged once and shows as the arrow.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/ui/WindowImpl.h"

namespace {

// PNG stores its lengths most significant byte first, so the bytes 00 00 01 02 give 258. The top
// byte is widened to unsigned before its shift, as 0x80 or more moved up 24 bits would not fit a
// signed int.
uint32_t BigEndian32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

cairo_status_t Read(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<Reader*>(closure);
    // Cairo expects a read callback to fill the whole request or fail, so a request that runs past
    // the end copies nothing and leaves pos where it was.
    if (r->pos + length > r->size)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Made on first use and never freed, so picture pointers taken from it stay good during static
// destruction too.
std::map<HCURSOR, std::unique_ptr<ui::detail::CursorPicture>>& Cache()
{
    static auto* cache = new std::map<HCURSOR, std::unique_ptr<ui::detail::CursorPicture>>;
    return *cache;
}

} // namespace

namespace ui::detail {

bool ReadPngHotspot(const unsigned char* data, size_t size, POINT* hotspot)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    static const char kKey[] = "hotspot";
    for (size_t pos = 8; pos + 12 <= size;) {
        uint32_t length = BigEndian32(data + pos);
        // The loop condition keeps size - pos at 12 or more, so the subtraction cannot wrap. The
        // 12 are the length, type and checksum fields around a chunk's body; a body longer than
        // what is left ends the search.
        if (length > size - pos - 12)
            return false;
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        // sizeof kKey is 8 because it counts the closing zero, which is also what separates
        // keyword from text in a tEXt chunk; "hotspots" therefore does not match, and at least one
        // byte of text must follow.
        if (std::memcmp(type, "tEXt", 4) == 0 && length > sizeof kKey && std::memcmp(body, kKey, sizeof kKey) == 0) {
            std::string value(reinterpret_cast<const char*>(body + sizeof kKey), length - sizeof kKey);
            int x = 0, y = 0;
            char tail = 0;
            // The extra %c catches trailing characters: "5,7" converts two fields and is taken,
            // "5,7x" converts three and is refused, as is a negative number.
            if (std::sscanf(value.c_str(), "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && y >= 0) {
                *hotspot = POINT{x, y};
                return true;
            }
            return false;
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }
    return false;
}

const CursorPicture* ModuleCursorPicture(HCURSOR cursor)
{
    HINSTANCE module = ui::CursorModule(cursor);
    if (!cursor || !module)
        return nullptr;
    auto& cache = Cache();
    auto found = cache.find(cursor);
    // A null entry counts as found, which is what keeps a bad resource from being decoded and
    // logged again.
    if (found != cache.end())
        return found->second.get();
    int id = ui::CursorId(cursor);
    std::unique_ptr<CursorPicture> picture;
    const ResourceEntry* e = FindModuleResource(module, RT_CURSOR, id);
    if (e && e->data) {
        Reader r{static_cast<const unsigned char*>(e->data), e->size, 0};
        cairo_surface_t* png = e->size >= 8 ? cairo_image_surface_create_from_png_stream(Read, &r) : nullptr;
        if (png && cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
            int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
            cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(argb);
            cairo_set_source_surface(cr, png, 0, 0);
            // Cairo may load a PNG in another pixel layout; painting with SOURCE replaces the
            // ARGB32 surface's pixels, alpha included, so the loop below reads one format.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(argb);
            picture = std::make_unique<CursorPicture>();
            picture->width = w;
            picture->height = h;
            picture->argb.resize(size_t(w) * size_t(h));
            const unsigned char* rows = cairo_image_surface_get_data(argb);
            int stride = cairo_image_surface_get_stride(argb);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Cairo keeps premultiplied alpha; cursors want it straight.
                    uint32_t p = reinterpret_cast<const uint32_t*>(rows + size_t(y) * size_t(stride))[x];
                    uint32_t a = p >> 24;
                    auto channel = [&](int shift) {
                        // Rounded division by alpha: with a = 128 and c = 64 this gives (16320 +
                        // 64) / 128 = 128. Alpha 0 has no colour to recover and yields 0, which
                        // also avoids dividing by zero.
                        uint32_t c = (p >> shift) & 0xFF;
                        return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0;
                    };
                    picture->argb[size_t(y) * size_t(w) + size_t(x)] =
                        (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
                }
            cairo_surface_destroy(argb);
            if (!ReadPngHotspot(static_cast<const unsigned char*>(e->data), e->size, &picture->hotspot))
                picture->hotspot = POINT{w / 2, h / 2};
            // Keeps the hot spot inside the picture: "40,5" on a 32 by 32 picture becomes 31,5.
            picture->hotspot.x = std::min<LONG>(picture->hotspot.x, std::max(0, w - 1));
            picture->hotspot.y = std::min<LONG>(picture->hotspot.y, std::max(0, h - 1));
        }
        if (png)
            cairo_surface_destroy(png);
    }
    if (!picture)
        GetHostLog().LogEntry(SYSLOG_ERROR, FALSE, "Cursor",
                              "cursor resource %d holds no readable PNG picture; the arrow is shown instead", id);
    return (cache[cursor] = std::move(picture)).get();
}

} // namespace ui::detail

namespace ui {

bool CursorHotspot(HCURSOR cursor, POINT* hotspot)
{
    const detail::CursorPicture* p = detail::ModuleCursorPicture(cursor);
    if (!p || !hotspot)
        return false;
    *hotspot = p->hotspot;
    return true;
}

} // namespace ui
