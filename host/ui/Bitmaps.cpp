// Bitmaps from module resources and files. Resource bitmaps (RT_BITMAP) and
// icons are PNG data embedded in the module; files may be PNG or BMP (the
// uncompressed 24- and 32-bit and the palette 8-bit forms). Every reader checks
// sizes and offsets before it touches a byte.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/Gdi.h"
#include "host/ui/WindowImpl.h"

namespace {

// Turns PNG and BMP bytes into bitmap handles. LoadImage is the wider entry: without
// LR_LOADFROMFILE it goes through LoadBitmap, which finds PNG data by numeric resource id, and
// with LR_SHARED it looks in a cache first; with LR_LOADFROMFILE it reads the whole file and tries
// PNG, then DecodeBmp. U32 and U16 build little-endian values byte by byte, so fields may sit at
// unaligned offsets.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

namespace ui {

// Output is top row first, 0xAARRGGBB per pixel with alpha forced to 255. Width and height are
// written only on success; bgra may already be partly filled when a bad palette index makes it
// fail.
bool DecodeBmp(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint32_t>& bgra)
{
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    uint32_t offset = U32(data + 10);
    uint32_t header = U32(data + 14);
    if (header < 40 || 14 + size_t(header) > size)
        return false;
    int32_t w = int32_t(U32(data + 18)), h = int32_t(U32(data + 22));
    uint16_t bpp = U16(data + 28);
    uint32_t compression = U32(data + 30);
    // A negative height marks a top-down image. Bounding both signs here keeps the negation and
    // the size products below from overflowing.
    if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384 || compression != 0)
        return false;
    if (bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    bool topDown = h < 0;
    int rows = topDown ? -h : h;
    // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, so (72 + 31) / 32 = 3 words,
    // 12 bytes.
    size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    // Testing offset first keeps size - offset from wrapping around.
    if (offset > size || stride * size_t(rows) > size - offset)
        return false;
    std::vector<uint32_t> palette;
    if (bpp == 8) {
        uint32_t colors = U32(data + 46);
        if (colors == 0 || colors > 256)
            colors = 256;
        size_t at = 14 + header;
        // The palette has to end before the pixels start, which also keeps it inside the data.
        if (at + size_t(colors) * 4 > offset)
            return false;
        for (uint32_t i = 0; i < colors; ++i)
            palette.push_back(U32(data + at + i * 4) | 0xFF000000u);
    }
    bgra.assign(size_t(w) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = data + offset + stride * size_t(topDown ? y : rows - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            if (bpp == 8) {
                uint8_t index = row[x];
                if (index >= palette.size())
                    return false;
                p = palette[index];
            } else {
                const uint8_t* q = row + size_t(x) * (bpp / 8);
                p = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            }
            bgra[size_t(y) * w + x] = p;
        }
    }
    width = w;
    height = rows;
    return true;
}

} // namespace ui

HBITMAP LoadBitmap(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* e = FindModuleResource(instance, RT_BITMAP, int(reinterpret_cast<uintptr_t>(name)));
    if (!e || !e->data)
        return nullptr;
    return ui::CreateBitmapFromPng(e->data, e->size);
}

HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags)
{
    if (type != IMAGE_BITMAP)
        return nullptr;
    if (!(flags & LR_LOADFROMFILE)) {
        if (!(flags & LR_SHARED) || !IS_INTRESOURCE(name))
            return LoadBitmap(instance, name);
        int id = int(reinterpret_cast<uintptr_t>(name));
        // The requested size is part of the cache key, though the picture is loaded at its own
        // size.
        if (HBITMAP kept = ui::detail::FindSharedBitmap(instance, id, cx, cy))
            return kept;
        HBITMAP loaded = LoadBitmap(instance, name);
        if (loaded)
            ui::detail::KeepSharedBitmap(instance, id, cx, cy, loaded);
        return loaded;
    }
    if (!name || IS_INTRESOURCE(name))
        return nullptr;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The content decides the format, not the file name's extension.
    if (HBITMAP png = ui::CreateBitmapFromPng(bytes.data(), bytes.size()))
        return png;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!ui::DecodeBmp(bytes.data(), bytes.size(), w, h, pixels))
        return nullptr;
    return CreateBitmap(w, h, 1, 32, pixels.data());
}
