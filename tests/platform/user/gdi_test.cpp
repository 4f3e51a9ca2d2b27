// Graphics objects as state: fonts, brushes, stock objects and device contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"

namespace {

TEST(GdiTest, FontsGiveBackTheirDescription) {
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof(LOGFONTA)));
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, TRUE);
    EXPECT_EQ(lf.lfPitchAndFamily, DEFAULT_PITCH | FF_SWISS);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");

    // A copy made from the description is another font with the same one.
    HFONT copy = CreateFontIndirectA(&lf);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, font);
    LOGFONTA again{};
    GetObjectA(copy, sizeof again, &again);
    EXPECT_EQ(std::memcmp(&lf, &again, sizeof lf), 0);

    // A short buffer takes what fits.
    LONG height = 0;
    EXPECT_EQ(GetObjectA(font, sizeof height, &height), static_cast<int>(sizeof height));
    EXPECT_EQ(height, -11);

    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(copy));
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), 0);
    EXPECT_FALSE(DeleteObject(font));
}

TEST(GdiTest, StockObjectsStay) {
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), gui);
    EXPECT_EQ(GetObjectType(gui), static_cast<DWORD>(OBJ_FONT));
    EXPECT_TRUE(DeleteObject(gui));
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(gui, sizeof lf, &lf), static_cast<int>(sizeof lf));  // still there

    LOGBRUSH white{}, none{};
    ASSERT_EQ(GetObjectA(GetStockObject(WHITE_BRUSH), sizeof white, &white),
              static_cast<int>(sizeof white));
    EXPECT_EQ(white.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(white.lbColor, RGB(255, 255, 255));
    GetObjectA(GetStockObject(NULL_BRUSH), sizeof none, &none);
    EXPECT_EQ(none.lbStyle, static_cast<UINT>(BS_NULL));
    EXPECT_EQ(GetStockObject(-1), nullptr);

    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(face, nullptr);
    LOGBRUSH lb{};
    GetObjectA(face, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    GetObjectA(red, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
    EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiTest, DeviceContextsKeepColoursAndMode) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetBkMode(dc, 99), 0);

    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(dc, old), font);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);

    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
}

}  // namespace
