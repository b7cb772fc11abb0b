// The window layer's forms, in-process on a small layout of the test program.
#include "forms.h"

#include "test_form_ids.h"

#include <gtest/gtest.h>

namespace {

// The width of an icon's picture.
int IconWidth(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return 0;
    BITMAP picture{};
    GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return picture.bmWidth;
}

// Title bar and task bar show the program's icon, each in the size the system asks for.
TEST(FormsTest, EveryFormCarriesTheProgramIconInBothSizes) {
    TForm form(IDD_TestForm, nullptr);
    ASSERT_NE(form.Handle(), nullptr);
    const auto small = reinterpret_cast<HICON>(SendMessage(form.Handle(), WM_GETICON, ICON_SMALL, 0));
    const auto big = reinterpret_cast<HICON>(SendMessage(form.Handle(), WM_GETICON, ICON_BIG, 0));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(IconWidth(small), GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(IconWidth(big), GetSystemMetrics(SM_CXICON));
    DestroyWindow(form.Handle());
}

// A move to a screen of another DPI: the window takes the size Windows
// proposes and places its controls anew, once.
TEST(FormsTest, DpiChangeTakesTheProposedSizeAndLaysTheFormOutAgain) {
    class TCounting : public TForm {
    public:
        TCounting() : TForm(IDD_TestForm, nullptr) {}
        int Layouts = 0;

    protected:
        void FormDpiChanged() override { ++Layouts; }
    } form;
    ASSERT_NE(form.Handle(), nullptr);
    RECT proposed{40, 50, 40 + 333, 50 + 222};
    SendMessage(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&proposed));
    const RECT now = form.BoundsRect();
    EXPECT_EQ(now.left, 40);
    EXPECT_EQ(now.top, 50);
    EXPECT_EQ(now.right - now.left, 333);
    EXPECT_EQ(now.bottom - now.top, 222);
    EXPECT_EQ(form.Layouts, 1);
    DestroyWindow(form.Handle());
}

}  // namespace
