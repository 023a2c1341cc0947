// BMP decoding and the bitmap manager.
#include "host/scene/BitmapManager.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

BitmapManager gManager;

// Assembles the bytes low first, whatever the host's byte order. The top byte is widened to
// unsigned before the shift because a value of 128 or more would not fit a signed int.
std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Largest side this host accepts: far beyond any icon, small enough that the
// pixel buffer stays bounded.
constexpr std::int64_t kMaxSide = 16384;

}  // namespace

BitmapManager* TheManager = &gManager;

int Bitmap::GetPixels(int x, int y, int count, BMM_Color_fl* out) const {
    if (!out || y < 0 || y >= m_height || x < 0 || x >= m_width || count <= 0) return 0;
    // Clips the run at the right edge: with width 10, x 8 and count 5, only 2 pixels are copied.
    const int n = std::min(count, m_width - x);
    std::memcpy(out, &m_pixels[size_t(y) * size_t(m_width) + size_t(x)], size_t(n) * sizeof(BMM_Color_fl));
    return n;
}

Bitmap* DecodeBMP(const unsigned char* data, size_t size) {
    // The 54-byte minimum covers every fixed header field read below, the last of which ends at
    // byte 50.
    if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return nullptr;
    const std::uint32_t pixelOffset = U32(data + 10);
    const std::uint32_t headerSize = U32(data + 14);
    // The sum is done in 64 bits so that a huge header size cannot wrap round and pass the check.
    if (headerSize < 40 || 14ull + headerSize > size) return nullptr;
    const std::int64_t width = std::int32_t(U32(data + 18));
    std::int64_t height = std::int32_t(U32(data + 22));
    const std::uint16_t planes = U16(data + 26);
    const std::uint16_t bits = U16(data + 28);
    const std::uint32_t compression = U32(data + 30);
    std::uint32_t colorsUsed = U32(data + 46);
    const bool topDown = height < 0;
    // Height is held in 64 bits, so even the lowest 32-bit value can be negated.
    if (topDown) height = -height;
    if (planes != 1 || compression != 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    // Palette.
    std::vector<BMM_Color_fl> palette;
    if (bits <= 8) {
        const std::uint32_t maxColors = 1u << bits;
        // A zero or oversized count means a full palette, for example 16 entries at 4 bits.
        if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
        const std::uint64_t paletteStart = 14ull + headerSize;
        if (paletteStart + std::uint64_t(colorsUsed) * 4 > size) return nullptr;
        for (std::uint32_t i = 0; i < colorsUsed; ++i) {
            const unsigned char* p = data + paletteStart + i * 4;
            palette.push_back({p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f});
        }
    }
    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits make 120 bits, which round up to
    // 4 units, or 16 bytes.
    const std::uint64_t rowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    // The offset is tested first, since the unsigned subtraction would wrap if it exceeded the
    // size.
    if (pixelOffset > size || rowBytes * std::uint64_t(height) > size - pixelOffset) return nullptr;
    Bitmap* bm = new Bitmap(int(width), int(height));
    for (std::int64_t row = 0; row < height; ++row) {
        const unsigned char* src = data + pixelOffset + rowBytes * std::uint64_t(row);
        // A positive height means the bottom row comes first: with height 3, file row 0 becomes y
        // 2.
        const int y = int(topDown ? row : height - 1 - row);
        for (std::int64_t x = 0; x < width; ++x) {
            BMM_Color_fl c;
            if (bits == 24 || bits == 32) {
                const unsigned char* p = src + x * (bits / 8);
                // Channels are stored blue, green, red. The fourth byte of a 32-bit pixel is
                // ignored and alpha stays 1.
                c = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f};
            } else {
                const std::uint64_t bit = std::uint64_t(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x 2 starts at bit 8 and
                // gives shift 4, while x 3 starts at bit 12 and gives shift 0, both in byte 1.
                const unsigned shift = unsigned(8 - bits - (bit % 8));
                const unsigned index = (src[bit / 8] >> shift) & ((1u << bits) - 1);
                // A palette may hold fewer colours than the bit depth can address, so an index can
                // be past its end.
                if (index >= palette.size()) {
                    delete bm;
                    return nullptr;
                }
                c = palette[index];
            }
            bm->SetPixel(int(x), y, c);
        }
    }
    return bm;
}

Bitmap* BitmapManager::Load(BitmapInfo* bi, BMMRES* status) {
    // Failure is set up front, so every early return reports it.
    if (status) *status = BMMRES_ERRORTAKENCARE;
    if (!bi) return nullptr;
    std::ifstream in(bi->Name(), std::ios::binary);
    std::vector<unsigned char> bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        in.seekg(0);
        // A BMP of the largest accepted size is well under 2 GiB.
        if (length > 0 && length < (std::streamoff(1) << 31)) {
            bytes.resize(size_t(length));
            in.read(reinterpret_cast<char*>(bytes.data()), length);
            // A short read empties the buffer and so joins the common failure path below.
            if (!in) bytes.clear();
        }
    }
    Bitmap* bm = bytes.empty() ? nullptr : DecodeBMP(bytes.data(), bytes.size());
    if (!bm) {
        GetHostLog().LogEntry(SYSLOG_ERROR, m_silent ? NO_DIALOG : DISPLAY_DIALOG, "Bitmap", "Cannot load %s",
                              bi->Name());
        return nullptr;
    }
    if (status) *status = BMMRES_SUCCESS;
    return bm;
}
