// Host bitmaps and the bitmap manager. The manager loads BMP files (1, 4, 8,
// 24 and 32 bits per pixel, uncompressed, bottom-up or top-down) into bitmaps
// whose pixels are read as floating-point colours in 0..1. It has a silent
// mode in which a failed load shows no message (headless it only logs). A
// file it cannot read whole answers null: every size, offset and palette
// index is checked against the file before it is used.
#pragma once

#include <string>
#include <vector>

#include "host/base/Base.h"

struct BMM_Color_fl {
    float r = 0, g = 0, b = 0, a = 1;
};

class BitmapInfo {
public:
    BitmapInfo() = default;
    explicit BitmapInfo(const char* name) : m_name(name ? name : "") {}
    void SetName(const char* name) { m_name = name ? name : ""; }
    const char* Name() const { return m_name.c_str(); }

private:
    std::string m_name;
};

class Bitmap {
public:
    Bitmap(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height)) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Copies `count` pixels of row y from column x; answers how many were copied.
    int GetPixels(int x, int y, int count, BMM_Color_fl* out) const;
    void SetPixel(int x, int y, const BMM_Color_fl& c) { m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = c; }
    void DeleteThis() { delete this; }

private:
    int m_width, m_height;
    std::vector<BMM_Color_fl> m_pixels;
};

typedef int BMMRES;
constexpr BMMRES BMMRES_SUCCESS = 0;
constexpr BMMRES BMMRES_ERRORTAKENCARE = 1;

class BitmapManager {
public:
    // Sets silent mode and answers the former mode.
    BOOL SetSilentMode(BOOL silent) {
        BOOL was = m_silent;
        m_silent = silent;
        return was;
    }
    BOOL SilentMode() const { return m_silent; }
    // A new bitmap from the file named in bi (the caller deletes it), or null.
    Bitmap* Load(BitmapInfo* bi, BMMRES* status = nullptr);

private:
    BOOL m_silent = FALSE;
};

extern BitmapManager* TheManager;

// The pure reader: a bitmap from the bytes of a BMP file, or null.
Bitmap* DecodeBMP(const unsigned char* data, size_t size);
