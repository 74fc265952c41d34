// The view's handle owners: each gives its handle back once, when it ends or is given another,
// and not while a move has handed it on; a selection puts back what it replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "view_win/gdi.h"
#include "view_win/look.h"

namespace {

using namespace view_win;

TEST(WinGdi, AnObjectIsDeletedWhenItsLastOwnerEndsAndNotBefore) {
    HBRUSH raw = nullptr;
    {
        gdi::Brush first(::CreateSolidBrush(RGB(1, 2, 3)));
        // The plain copy outlives both owners and owns nothing; it is kept only to ask GDI about
        // the handle after the block.
        raw = first.get();
        // Without this check a failed creation would pass the last line too, since a null handle
        // also has type 0.
        ASSERT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));
        gdi::Brush second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));  // the move deleted nothing
    }
    EXPECT_EQ(::GetObjectType(raw), 0u);
}

TEST(WinGdi, AnOwnerGivenAnotherObjectDeletesTheOneItHad) {
    gdi::Pen kept(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    gdi::Pen replaced(::CreatePen(PS_SOLID, 2, RGB(0, 0, 0)));
    HPEN first = kept.get(), second = replaced.get();
    // The width 2 pen has to go here, as no owner is left for it; the width 1 pen changes owner
    // and stays alive.
    replaced = std::move(kept);
    EXPECT_EQ(::GetObjectType(second), 0u);
    EXPECT_EQ(replaced.get(), first);
    EXPECT_EQ(::GetObjectType(first), static_cast<DWORD>(OBJ_PEN));
    // After the release the owner is empty, so the reset below has nothing to delete and the test
    // must delete the pen itself.
    HPEN released = replaced.release();
    replaced.reset();
    EXPECT_EQ(::GetObjectType(released), static_cast<DWORD>(OBJ_PEN));  // released: the caller's now
    ::DeleteObject(released);
}

TEST(WinGdi, ASelectionPutsBackWhatItReplacedSoTheObjectCanGo) {
    // Declared outside the block so that it can still be asked for its font after the selection
    // has ended.
    const gdi::MemoryDc dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ before = ::GetCurrentObject(dc.get(), OBJ_FONT);
    HFONT raw = nullptr;
    {
        const gdi::Font font = makeUiFont(13);
        raw = font.get();
        ASSERT_NE(raw, nullptr);
        // Declared after the font, so it ends first: locals are destroyed in reverse order.
        // Swapped, the font would be deleted while still selected into the DC.
        const gdi::Selection selected(dc.get(), font);
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), raw);
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), before);
    EXPECT_EQ(::GetObjectType(raw), 0u);  // deselected first, so deleted
}

TEST(WinGdi, AMemoryDcIsDeletedAndAWindowDestroyedWithTheirOwners) {
    HDC dc = nullptr;
    {
        const gdi::MemoryDc owner(::CreateCompatibleDC(nullptr));
        dc = owner.get();
        ASSERT_EQ(::GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(::GetObjectType(dc), 0u);

    HWND w = nullptr;
    {
        // A message-only window of a system class: it needs no class registration and never
        // appears on screen.
        const gdi::Window owner(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr));
        w = owner.get();
        ASSERT_TRUE(::IsWindow(w));
    }
    EXPECT_FALSE(::IsWindow(w));
}

TEST(WinGdi, AnIconIsDestroyedWithItsOwner) {
    const GdiplusScope gdiplus;
    HICON raw = nullptr;
    {
        const gdi::Icon icon = makeProgramIcon(32);
        raw = icon.get();
        ICONINFO info{};
        // GetIconInfo creates new bitmaps for the caller, apart from the icon, so they are deleted
        // here and not by the owner.
        ASSERT_TRUE(::GetIconInfo(raw, &info));
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
    ICONINFO info{};
    // The call fails on a destroyed icon and so creates no bitmaps to delete.
    EXPECT_FALSE(::GetIconInfo(raw, &info));
}

} // namespace
