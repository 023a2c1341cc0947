// The colour dialog through its responder, and BMP loading through the
// bitmap manager: depths, row order, silent mode, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/scene/BitmapManager.h"
#include "host/scene/ColorDialog.h"

namespace {

struct ColorLog : HSVCallback {
    std::vector<DWORD> colors;
    void ColorChanged(DWORD color, BOOL) override { colors.push_back(color); }
};

void Put32(std::vector<unsigned char>& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// A BMP of width x height: 24 bits, or 8 bits with a two-colour palette.
// Pixel (x, y) from the top is red where x == y, black elsewhere.
std::vector<unsigned char> MakeBMP(int width, int height, int bits, bool topDown) {
    const int paletteColors = bits == 8 ? 2 : 0;
    const size_t rowBytes = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
    const size_t offset = 14 + 40 + size_t(paletteColors) * 4;
    std::vector<unsigned char> b(offset + rowBytes * size_t(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, std::uint32_t(b.size()));
    Put32(b, 10, std::uint32_t(offset));
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(width));
    Put32(b, 22, std::uint32_t(topDown ? -height : height));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    Put32(b, 46, std::uint32_t(paletteColors));
    if (paletteColors) {
        b[54 + 4 + 2] = 255;  // colour 1: red (stored B, G, R, 0)
    }
    for (int y = 0; y < height; ++y) {
        const int row = topDown ? y : height - 1 - y;
        unsigned char* p = b.data() + offset + rowBytes * size_t(row);
        for (int x = 0; x < width; ++x)
            if (x == y) {
                if (bits == 24)
                    p[x * 3 + 2] = 255;
                else
                    p[x] = 1;
            }
    }
    return b;
}

}  // namespace

TEST(ColorDialog, ReportsEachPickAndAnswersOkOrCancel) {
    ColorLog log;
    DWORD color = RGB(1, 2, 3);
    std::string caption;
    SetColorDialogResponder([&](const ColorDialogRequest& request, std::vector<COLORREF>& picked) {
        caption = request.caption;
        EXPECT_EQ(request.initial, RGB(1, 2, 3));
        picked = {RGB(10, 0, 0), RGB(20, 0, 0)};
        return true;
    });
    EXPECT_EQ(HSVDlg_Do(nullptr, &color, nullptr, &log, "Group Color"), 1);
    EXPECT_EQ(caption, "Group Color");
    EXPECT_EQ(color, RGB(20, 0, 0));
    EXPECT_EQ(log.colors, (std::vector<DWORD>{RGB(10, 0, 0), RGB(20, 0, 0)}));

    // Cancel keeps the colour and shows the caller the original again.
    log.colors.clear();
    SetColorDialogResponder([](const ColorDialogRequest&, std::vector<COLORREF>& picked) {
        picked = {RGB(99, 0, 0)};
        return false;
    });
    EXPECT_EQ(HSVDlg_Do(nullptr, &color, nullptr, &log, "Group Color"), 0);
    EXPECT_EQ(color, RGB(20, 0, 0));
    EXPECT_EQ(log.colors, (std::vector<DWORD>{RGB(99, 0, 0), RGB(20, 0, 0)}));

    SetColorDialogResponder(nullptr);
    ResetAssertions();
    EXPECT_EQ(HSVDlg_Do(nullptr, &color, nullptr, &log, "x"), 0);
    EXPECT_EQ(AssertionCount(), 1);
}

TEST(BitmapManager, LoadsBmpDepthsAndRefusesDamagedFiles) {
    struct Case {
        int width, height, bits;
        bool topDown;
    };
    for (const Case& c :
         {Case{16, 16, 24, false}, Case{22, 22, 24, true}, Case{17, 5, 8, false}, Case{3, 9, 8, true}}) {
        std::vector<unsigned char> bytes = MakeBMP(c.width, c.height, c.bits, c.topDown);
        Bitmap* bm = DecodeBMP(bytes.data(), bytes.size());
        ASSERT_NE(bm, nullptr) << c.width << "x" << c.height << "/" << c.bits;
        EXPECT_EQ(bm->Width(), c.width);
        EXPECT_EQ(bm->Height(), c.height);
        std::vector<BMM_Color_fl> row(size_t(c.width));
        ASSERT_EQ(bm->GetPixels(0, 2, c.width, row.data()), c.width);
        EXPECT_EQ(row[2].r, 1.0f);  // the diagonal, top-down whatever the stored order
        EXPECT_EQ(row[1].r, 0.0f);
        EXPECT_EQ(bm->GetPixels(c.width, 0, 1, row.data()), 0);
        bm->DeleteThis();
    }

    // Damage: every prefix, and sizes, offsets or palette indices out of range.
    const std::vector<unsigned char> good = MakeBMP(8, 8, 8, false);
    for (size_t len = 0; len < good.size(); len += 7) EXPECT_EQ(DecodeBMP(good.data(), len), nullptr) << len;
    auto damaged = [&](size_t at, std::uint32_t value) {
        std::vector<unsigned char> b = good;
        Put32(b, at, value);
        Bitmap* bm = DecodeBMP(b.data(), b.size());
        if (bm) bm->DeleteThis();
        return bm == nullptr;
    };
    EXPECT_TRUE(damaged(10, 0xFFFFFFF0u));  // pixel offset beyond the file
    EXPECT_TRUE(damaged(18, 0x7FFFFFFFu));  // absurd width
    EXPECT_TRUE(damaged(22, 0));            // no rows
    EXPECT_TRUE(damaged(14, 0x7FFFFFFFu));  // header larger than the file
    std::vector<unsigned char> badIndex = good;
    badIndex[good.size() - 1] = 7;  // palette has two colours
    EXPECT_EQ(DecodeBMP(badIndex.data(), badIndex.size()), nullptr);

    // Through the manager: a missing file answers null; silent mode is restored by the caller.
    const BOOL was = TheManager->SetSilentMode(TRUE);
    EXPECT_TRUE(TheManager->SilentMode());
    BitmapInfo missing("/nonexistent/icon.bmp");
    BMMRES status = BMMRES_SUCCESS;
    EXPECT_EQ(TheManager->Load(&missing, &status), nullptr);
    EXPECT_NE(status, BMMRES_SUCCESS);
    TheManager->SetSilentMode(was);
    const auto path = std::filesystem::temp_directory_path() / ("zava_icon_test_" + std::to_string(getpid()) + ".bmp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    BitmapInfo info(path.string().c_str());
    Bitmap* bm = TheManager->Load(&info, &status);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(status, BMMRES_SUCCESS);
    EXPECT_EQ(bm->Width(), 8);
    bm->DeleteThis();
    std::filesystem::remove(path);
}
